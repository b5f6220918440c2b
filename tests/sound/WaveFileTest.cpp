/*
 * Runs CWaveFile::ParseWave over images held in memory: a well-formed one, one whose samples are
 * cut short, and a table of broken ones. The images come from MakeWave and are then damaged at
 * fixed offsets, so these tests depend on its layout: without a LIST chunk the fmt body starts at
 * 20, the "data" tag at 36 and the samples at 44.
 */
#include "sound/WaveFile.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sound_test;

TEST(WaveFile, ReadsPcmAndSkipsChunksBeforeData)
{
    WaveSpec spec;
    spec.channels = 2;
    spec.rate = 44100;
    spec.samples = ConstantSamples(8, 2, 1234);
    spec.listChunk = {'I', 'N', 'F', 'O', 'x'}; // odd size: padded
    const std::vector<uint8_t> image = MakeWave(spec);

    CWaveFile wave;
    ASSERT_TRUE(wave.ParseWave(image.data(), image.size(), "list.wav"));
    EXPECT_EQ(wave.GetChannels(), 2);
    EXPECT_EQ(wave.GetSampleRate(), 44100u);
    EXPECT_EQ(wave.GetBitsPerSample(), 16);
    ASSERT_EQ(wave.GetDataSize(), spec.samples.size());
    EXPECT_EQ(std::memcmp(wave.GetSamples(), spec.samples.data(), spec.samples.size()), 0);
}

TEST(WaveFile, DataLongerThanTheFileIsCutAndReported)
{
    WaveSpec spec;
    spec.samples = ConstantSamples(100, 1, 7);
    std::vector<uint8_t> image = MakeWave(spec);
    // 100 samples take 200 bytes, which the header still states after the last 50 are gone, so 150
    // are left to read.
    image.erase(image.end() - 50, image.end());

    testing_support::LogCapture log;
    CWaveFile wave;
    ASSERT_TRUE(wave.ParseWave(image.data(), image.size(), "cut.wav"));
    EXPECT_EQ(wave.GetDataSize(), 150u);
    EXPECT_TRUE(log.Contains("Bad Header Length in file cut.wav! (header:200 bytes, actual: "
                             "150 bytes)"));
}

TEST(WaveFile, BrokenFilesAreRefused)
{
    WaveSpec spec;
    spec.samples = ConstantSamples(4, 1, 1);
    const std::vector<uint8_t> good = MakeWave(spec);
    // Works on a fresh copy, so one case cannot spoil the next. All four bytes from at on are
    // replaced, low byte first.
    auto patched = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    WaveSpec list = spec;
    list.listChunk = std::vector<uint8_t>(8, 0);
    std::vector<uint8_t> listTooLong = MakeWave(list);
    // The LIST tag follows the 12-byte RIFF header and the 24-byte fmt chunk at 36, so its size is
    // at 40. Changing the low byte turns 8 into 255, while the image has only 68 bytes.
    listTooLong[40] = 0xFF; // the LIST chunk's size, far past the end
    std::vector<uint8_t> stereo24 = good;
    stereo24[34] = 24; // bits per sample

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall on field borders: 16 keeps the "fmt " tag without its size, 36 ends right
    // after the fmt body, and 40 keeps the "data" tag without its size. The patch at 20 spans two
    // fields, so 0x00010002 sets format 2 and leaves the channel count at 1.
    const Case cases[] = {
        {"empty", {}},
        {"shorter than the RIFF header", cut(10)},
        {"not RIFF", patched(0, 0x46464952u + 1)},
        {"not WAVE", patched(8, 0)},
        {"ends inside the fmt chunk header", cut(16)},
        {"fmt size past the end", patched(16, 0x7FFFFFF0u)},
        {"fmt size below 16", patched(16, 8)},
        {"no data chunk", cut(36)},
        {"data chunk header cut", cut(40)},
        {"LIST size past the end", listTooLong},
        {"24-bit samples", stereo24},
        {"compressed format", patched(20, 0x00010002u)},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps an earlier case's message from passing for this one's.
        testing_support::LogCapture log;
        CWaveFile wave;
        EXPECT_FALSE(wave.ParseWave(c.bytes.data(), c.bytes.size(), "bad.wav")) << c.what;
        EXPECT_EQ(wave.GetSamples(), nullptr) << c.what;
        EXPECT_TRUE(log.Text().rfind("CWaveFile: ", 0) == 0) << c.what;
    }
}
