/*
 * Tests the disk cache of encoded sounds. Loading a wave encodes it to Ogg Vorbis and keeps the
 * audio pages in a ".cgg" file, while the header pages go into an index, OTF_Cache.dat, that files
 * of one format share. A ".cgg" names its header by a key, so it can be decoded only while the
 * index holds that key. The header cache is one object for the whole process, so the fixture
 * resets it around each test, and OpenHeaderCache reads it from disk again. Damage is made by
 * editing bytes, and file times are moved to decide whether the wave or its cache file is newer.
 */
#include "sound/OTFOggFile.h"
#include "sound/OggHeaderCache.h"
#include "tests/sound/OggTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sound_test;
namespace fs = std::filesystem;

namespace
{
// A missing file gives an empty vector, so a test that indexes into the result relies on the file
// having been written.
std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each test runs in its own folder, which also holds its user's cache
// folder, with its own empty header cache.
class OggCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_CACHE_HOME");
        m_bHadCacheHome = previous != nullptr;
        // Copied before setenv runs, which may invalidate the pointer from getenv. The flag beside
        // it tells a variable that was unset from one set to nothing, so TearDown can restore
        // either.
        m_PreviousCacheHome = previous ? previous : "";
        setenv("XDG_CACHE_HOME", (m_Dir.Path() / "cache").c_str(), 1);
        ResetHeaderCache(false);
        fs::create_directories(m_Dir.Path() / "data/sounds");
    }
    void TearDown() override
    {
        // Done while the variable still points into the test's folder, which exists until m_Dir is
        // destroyed after TearDown.
        ResetHeaderCache(false);
        if (m_bHadCacheHome)
            setenv("XDG_CACHE_HOME", m_PreviousCacheHome.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    // Where the cache keeps what it makes for a data path.
    static std::string Kept(const std::string& dataPath) { return GetOggCacheWritePath(dataPath); }

    // A second of tone at root/path.
    void WriteTone(const std::string& path, int channels, double amplitude, int bits = 16,
                   uint32_t rate = 22050)
    {
        WaveSpec spec;
        spec.channels = static_cast<uint16_t>(channels);
        spec.bits = static_cast<uint16_t>(bits);
        spec.rate = rate;
        // As many frames as the rate, hence one second. The amplitude is on the 16-bit scale even
        // when bits is 8.
        spec.samples = SineSamples(static_cast<int>(rate), channels, static_cast<int>(rate), 440.0,
                                   amplitude, bits);
        WriteBytes(m_Dir.Path() / path, MakeWave(spec));
    }

    static void Age(const fs::path& path, int seconds)
    {
        // Moves the file's own time back instead of waiting. Calls add up: ageing by 100 and then
        // by 300 leaves the file 400 seconds back.
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(seconds));
    }

    ScopedWorkingDir m_Dir;
    bool m_bHadCacheHome = false;
    std::string m_PreviousCacheHome;
};
} // namespace

TEST_F(OggCache, WavesOfOneFormatShareOneHeaderAndDecodeBack)
{
    WriteTone("data/sounds/a.wav", 1, 10000);
    // Half the level of the first wave: the audio differs, but the format, and so the header, is
    // the same.
    WriteTone("data/sounds/b.wav", 1, 5000);
    COTFOggFile a, b;
    ASSERT_TRUE(a.Load("data/sounds/a.wav", true));
    ASSERT_TRUE(b.Load("data/sounds/b.wav", true));
    const auto ca = ReadAll(Kept("data/sounds/a.cgg"));
    const auto cb = ReadAll(Kept("data/sounds/b.cgg"));
    ASSERT_GT(ca.size(), 9u);
    // A cache file starts with four magic bytes and a flag byte of 0; the header's key is in bytes
    // 5 to 8 and the pages begin at 9.
    EXPECT_EQ(std::vector<uint8_t>(ca.begin(), ca.begin() + 5),
              (std::vector<uint8_t>{0x1D, 0x01, 0xE5, 0xB0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(ca.begin() + 5, ca.begin() + 9),
              std::vector<uint8_t>(cb.begin() + 5, cb.begin() + 9));

    // A fresh cache reads the index: one entry; the ".cgg" loads by name
    // and decodes to the wave's length at its level.
    OpenHeaderCache();
    EXPECT_EQ(GetHeaderCache()->GetEntryCount(), 1u);
    COTFOggFile fromCache;
    ASSERT_TRUE(fromCache.Load("data/sounds/a.cgg", false));
    EXPECT_EQ(fromCache.GetDataSize(), a.GetDataSize());
    EXPECT_EQ(fromCache.GetBitsPerSample(), 16);
    // Vorbis is lossy, so the level is compared and not the samples. A sine of 10000 has an RMS of
    // about 7071, and 500 either way is allowed.
    EXPECT_NEAR(Rms16(fromCache.GetSamples(), fromCache.GetDataSize()),
                Rms16(a.GetSamples(), a.GetDataSize()), 10000 * 0.05);
}

TEST_F(OggCache, EightBitWavesAreConvertedBeforeEncoding)
{
    WriteTone("data/sounds/e.wav", 1, 16000, 8);
    COTFOggFile wave;
    ASSERT_TRUE(wave.Load("data/sounds/e.wav", true));
    COTFOggFile decoded;
    // unused
    ASSERT_TRUE(decoded.Load("data/sounds/e.cgg", false));
    // The 16-bit decode of a tone of half the 8-bit range.
    EXPECT_NEAR(Rms16(decoded.GetSamples(), decoded.GetDataSize()), 16000 / std::sqrt(2.0),
                16000 * 0.05);
}

TEST_F(OggCache, NewerFilesWinAndABadCacheFileFallsBackToItsWave)
{
    // The tests of age below tell the two tones apart by RMS: 10000 / sqrt(2) is 7071 and 2000 /
    // sqrt(2) is 1414.
    WriteTone("data/sounds/w.wav", 1, 10000);
    {
        COTFOggFile first;
        ASSERT_TRUE(first.Load("data/sounds/w.wav", true));
    }
    const fs::path cgg = Kept("data/sounds/w.cgg");
    const auto whole = ReadAll(cgg);

    // An older wave gives way to the cache file: a different tone written
    // under the old time is not read.
    WriteTone("data/sounds/w.wav", 1, 2000);
    Age("data/sounds/w.wav", 100);
    COTFOggFile cached;
    ASSERT_TRUE(cached.Load("data/sounds/w.wav", false));
    EXPECT_NEAR(Rms16(cached.GetSamples(), cached.GetDataSize()), 7071, 500);

    // A newer wave is encoded again.
    Age(cgg, 200);
    // unused
    COTFOggFile rewritten;
    ASSERT_TRUE(rewritten.Load("data/sounds/w.wav", false));
    EXPECT_NEAR(Rms16(rewritten.GetSamples(), rewritten.GetDataSize()), 1414, 10);
    // The level alone would also be right if the wave were loaded and the stale cache file left in
    // place; the changed bytes show it was rewritten.
    EXPECT_NE(ReadAll(cgg), whole);

    // A cache file cut short, though newer, falls back to the wave, which
    // is encoded again; so does a cache file asked for by name.
    for (const char* name : {"data/sounds/w.wav", "data/sounds/w.cgg"})
    {
        // The second pass halves the file that the first pass had encoded again, so it starts from
        // a whole one.
        auto bytes = ReadAll(cgg);
        bytes.resize(bytes.size() / 2);
        WriteBytes(cgg, bytes);
        // Writing the cut file made it the newer one; ageing the wave further makes sure the cache
        // file is tried first.
        Age("data/sounds/w.wav", 300);
        testing_support::LogCapture log;
        COTFOggFile file;
        ASSERT_TRUE(file.Load(name, false)) << name;
        EXPECT_TRUE(log.Contains("cut short")) << name;
        EXPECT_NEAR(Rms16(file.GetSamples(), file.GetDataSize()), 1414, 10) << name;
        COTFOggFile again;
        // Loads the cache file itself, which shows that the fallback also repaired it on disk.
        EXPECT_TRUE(again.LoadCacheFile(cgg.c_str())) << name;
    }
}

TEST_F(OggCache, AnAlteredIndexEmptiesTheCacheAndWavesAreEncodedAgain)
{
    WriteTone("data/sounds/m.wav", 1, 10000);
    // Stereo needs a header of its own, so the index gets a second entry.
    WriteTone("data/sounds/s.wav", 2, 10000);
    {
        COTFOggFile m, s;
        ASSERT_TRUE(m.Load("data/sounds/m.wav", true));
        ASSERT_TRUE(s.Load("data/sounds/s.wav", true));
    }
    auto index = ReadAll(Kept("data/sounds/OTF_Cache.dat"));
    OpenHeaderCache();
    ASSERT_EQ(GetHeaderCache()->GetEntryCount(), 2u);

    // One byte of the last entry's header pages changed.
    index[index.size() - 10] ^= 0x55;
    WriteBytes(Kept("data/sounds/OTF_Cache.dat"), index);
    // Must be in place before the index is opened, or the message would be missed.
    testing_support::LogCapture log;
    OpenHeaderCache();
    // Not 1: the damage is in the last entry, yet the sound entry before it is dropped as well.
    EXPECT_EQ(GetHeaderCache()->GetEntryCount(), 0u);
    EXPECT_TRUE(log.Contains("OggHeaderCache:"));

    // With the wave older, the cache file is preferred, but its key is no longer in the emptied
    // cache, so the load has to fall back to the wave.
    Age("data/sounds/m.wav", 100);
    COTFOggFile m;
    ASSERT_TRUE(m.Load("data/sounds/m.wav", false));
    // Encoding the mono wave puts its header back; the stereo wave is not loaded again, so its
    // entry stays away.
    EXPECT_EQ(GetHeaderCache()->GetEntryCount(), 1u);
    // Reading from disk again shows that the new entry was also written over the damaged index.
    OpenHeaderCache();
    EXPECT_EQ(GetHeaderCache()->GetEntryCount(), 1u);
}

TEST_F(OggCache, AFormatTheEncoderRefusesWritesNothing)
{
    // The encoder has no mode for 400 kHz.
    WaveSpec spec;
    spec.rate = 400000;
    spec.samples = SineSamples(4000, 1, 400000, 440.0, 10000);
    WriteBytes(m_Dir.Path() / "data/sounds/slow.wav", MakeWave(spec));
    testing_support::LogCapture log;
    COTFOggFile file;
    // The load still succeeds, because the wave itself is playable; failing to encode it costs
    // only the cache file.
    EXPECT_TRUE(file.Load("data/sounds/slow.wav", true));
    EXPECT_TRUE(log.Contains("cannot be encoded"));
    EXPECT_FALSE(fs::exists(Kept("data/sounds/slow.cgg")));
    EXPECT_FALSE(fs::exists(Kept("data/sounds/OTF_Cache.dat")));
}

TEST_F(OggCache, BrokenCacheFilesAreRefused)
{
    WriteTone("data/sounds/t.wav", 1, 10000);
    COTFOggFile source;
    ASSERT_TRUE(source.Load("data/sounds/t.wav", true));
    const auto good = ReadAll(Kept("data/sounds/t.cgg"));
    auto with = [&](size_t at, uint8_t value)
    {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    auto longer = good;
    longer.push_back(0);
    // Each case breaks one part of the layout. Flipping a bit of the key gives one the index does
    // not hold, as only a single header was added. Byte 9 + 5 is the flags byte of the first Ogg
    // page, which the page's checksum covers.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"magic only", cut(4)},
        {"no pages", cut(9)},
        {"wrong magic", with(0, 0x1E)},
        {"flag 1", with(4, 1)},
        {"unknown key", with(5, static_cast<uint8_t>(good[5] ^ 1))},
        {"cut in a page", cut(good.size() - 7)},
        {"a page header damaged", with(9 + 5, 0xFF)},
        {"bytes after the last page", longer},
    };
    for (const auto& [what, bytes] : cases)
    {
        testing_support::LogCapture log;
        COTFOggFile file;
        EXPECT_FALSE(file.LoadCacheBytes(bytes.data(), bytes.size(), "x.cgg")) << what;
        EXPECT_EQ(file.GetSamples(), nullptr) << what;
        EXPECT_TRUE(log.Contains("COTFOggFile: x.cgg")) << what;
    }
    // The untouched bytes load with the same header cache, so the refusals above come from the
    // damage and not from the setup.
    COTFOggFile file;
    EXPECT_TRUE(file.LoadCacheBytes(good.data(), good.size(), "x.cgg"));
}

TEST_F(OggCache, BrokenIndexesAreRefusedWhole)
{
    OggHeaderCache cache;
    const uint32_t key = cache.AddHeader({1, 2, 3});
    cache.AddHeader({4, 5});
    const auto good = cache.WriteIndexBytes();
    auto changed = [&](size_t at, uint8_t value)
    {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // The offsets follow the index's layout: the version at 0, the count from 1, then for the
    // first entry its key from 5 and its length from 9, with the header bytes after them. The
    // count is set to 3 where two entries exist.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"version 1", changed(0, 1)},
        {"count beyond the entries", changed(1, 3)},
        {"length beyond the file", changed(9, 0xFF)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"key not of its bytes", changed(5, static_cast<uint8_t>(good[5] ^ 1))},
    };
    for (const auto& [what, bytes] : cases)
    {
        OggHeaderCache read;
        // An entry already present, so that the count of 0 shows a refused index also clears what
        // the cache held before.
        read.AddHeader({9});
        EXPECT_FALSE(read.ReadIndexBytes(bytes.data(), bytes.size())) << what;
        EXPECT_EQ(read.GetEntryCount(), 0u) << what;
    }
    OggHeaderCache read;
    ASSERT_TRUE(read.ReadIndexBytes(good.data(), good.size()));
    std::vector<uint8_t> header;
    // The key AddHeader returned in one cache finds the same bytes in another that read its index.
    ASSERT_TRUE(read.GetHeader(key, header));
    EXPECT_EQ(header, (std::vector<uint8_t>{1, 2, 3}));
}

// The game's data folder is not the game's to write: what the cache makes
// goes under the user's cache folder, however writable the data is, and a
// cache file the data ships is read first.
TEST_F(OggCache, FilesGoUnderTheUsersCacheFolderAndTheDatasOwnAreReadFirst)
{
    EXPECT_EQ(GetOggCacheFolder(), (m_Dir.Path() / "cache").string() + "/Ombrel Games/Tessaro/");
    EXPECT_EQ(GetOggCacheWritePath("data/sounds/x.cgg"), GetOggCacheFolder() + "data/sounds/x.cgg");
    WriteTone("data/sounds/x.wav", 1, 10000);
    {
        COTFOggFile wave;
        ASSERT_TRUE(wave.Load("data/sounds/x.wav", true));
    }
    EXPECT_TRUE(fs::exists(Kept("data/sounds/x.cgg")));
    EXPECT_TRUE(fs::exists(Kept("data/sounds/OTF_Cache.dat")));
    std::vector<std::string> inData;
    for (const auto& entry : fs::directory_iterator("data/sounds"))
        inData.push_back(entry.path().filename().string());
    // The wave is alone in its folder: nothing was written beside it. With a single name expected,
    // the unspecified order of directory_iterator does not matter.
    EXPECT_EQ(inData, (std::vector<std::string>{"x.wav"}));
    EXPECT_EQ(FindOggCacheFile("data/sounds/x.cgg"), Kept("data/sounds/x.cgg"));
    EXPECT_EQ(GetOggCacheIndexPath(false), Kept("data/sounds/OTF_Cache.dat"));

    // Shipped beside its wave: read from there.
    WriteBytes(m_Dir.Path() / "data/sounds/x.cgg", ReadAll(Kept("data/sounds/x.cgg")));
    // Both copies exist now and the data's own wins, although the same lookup gave the user's copy
    // a moment ago.
    EXPECT_EQ(FindOggCacheFile("data/sounds/x.cgg"), "data/sounds/x.cgg");
}
