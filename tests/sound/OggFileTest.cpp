#include "sound/OggFile.h"
#include "platform/Audio.h"
#include "sound/ActiveSound.h"
#include "sound/SoundManDX8.h"
#include "sound/VorbisActiveSound.h"
#include "tests/sound/OggTestSupport.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstring>

using namespace sound_test;

namespace
{
std::vector<uint8_t> ToneOgg(int frames, int channels = 1, uint32_t rate = 22050)
{
    WaveSpec spec;
    spec.channels = static_cast<uint16_t>(channels);
    spec.rate = rate;
    spec.samples = SineSamples(frames, channels, static_cast<int>(rate), 440.0, 10000);
    return MakeOgg(spec);
}
} // namespace

TEST(OggFile, UpToOneStreamBufferDecodesWholeLongerStreams)
{
    ScopedWorkingDir dir;
    // 0x18000 bytes are 49152 mono 16-bit frames.
    WriteBytes(dir.Path() / "snd/fits.ogg", ToneOgg(49152));
    WriteBytes(dir.Path() / "snd/over.ogg", ToneOgg(49153));
    WriteBank(dir.Path(), "o",
              {{"fits", {{"snd/fits.ogg", 1}}, ""}, {"over", {{"snd/over.ogg", 1}}, ""}});
    CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
    manager.LoadBanks("o", false);

    const int32_t fits = manager.PlayCue(manager.FindCue("fits"), kNoEmitter, -1, 0, 0);
    ASSERT_NE(fits, -1);
    CActiveSound* whole = manager.FindActiveSound(fits);
    EXPECT_EQ(dynamic_cast<CVorbisActiveSound*>(whole), nullptr);
    EXPECT_TRUE(whole->m_Desc.m_bDecodedOgg);
    EXPECT_TRUE(whole->IsPlaying());

    const int32_t over = manager.PlayCue(manager.FindCue("over"), kNoEmitter, -1, 0, 0);
    ASSERT_NE(over, -1);
    auto* stream = dynamic_cast<CVorbisActiveSound*>(manager.FindActiveSound(over));
    ASSERT_NE(stream, nullptr);
    // Playing from the request on, before the thread has queued anything.
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_FALSE(stream->m_Desc.m_bDecodedOgg);
}

TEST(OggFile, DecodesToTheStatedLengthAndLevel)
{
    COggFile file;
    ASSERT_TRUE(file.MapBytes(ToneOgg(30000, 2, 44100), "tone.ogg"));
    EXPECT_EQ(file.GetChannels(), 2);
    EXPECT_EQ(file.GetSampleRate(), 44100);
    EXPECT_EQ(file.GetTotalSamples(), 30000);
    std::vector<uint8_t> samples;
    ASSERT_TRUE(file.DecodeAll(samples));
    EXPECT_EQ(samples.size(), 30000u * 4);
    EXPECT_NEAR(Rms16(samples.data(), samples.size()), 7071, 350);
}

// A stream's facts are kept for bytes mapped again (another game start in
// the process maps its banks' files again): the same bytes give the same
// stream, other bytes their own, and a refused stream is refused, with its
// line, every time.
TEST(OggFile, BytesMappedAgainGiveTheSameStreamAndARefusalRepeats)
{
    const std::vector<uint8_t> stereo = ToneOgg(30000, 2, 44100);
    const std::vector<uint8_t> mono = ToneOgg(30000, 1, 22050);
    std::vector<uint8_t> first;
    for (int pass = 0; pass < 2; ++pass)
    {
        COggFile file;
        ASSERT_TRUE(file.MapBytes(stereo, "stereo.ogg")) << pass;
        EXPECT_EQ(file.GetChannels(), 2);
        EXPECT_EQ(file.GetSampleRate(), 44100);
        EXPECT_EQ(file.GetTotalSamples(), 30000);
        std::vector<uint8_t> samples;
        ASSERT_TRUE(file.DecodeAll(samples));
        if (pass == 0)
            first = samples;
        else
            EXPECT_EQ(samples, first);

        COggFile other;
        ASSERT_TRUE(other.MapBytes(mono, "mono.ogg")) << pass;
        EXPECT_EQ(other.GetChannels(), 1);
        EXPECT_EQ(other.GetSampleRate(), 22050);
        EXPECT_EQ(other.GetTotalSamples(), 30000);

        std::vector<uint8_t> cut(stereo.begin(), stereo.begin() + 58);
        testing_support::LogCapture log;
        COggFile broken;
        EXPECT_FALSE(broken.MapBytes(cut, "bad.ogg")) << pass;
        EXPECT_TRUE(log.Contains("COggFile: bad.ogg")) << pass;
    }
}

TEST(OggFile, BrokenStreamsAreRefused)
{
    const std::vector<uint8_t> good = ToneOgg(4000);
    std::vector<uint8_t> header, audio;
    {
        WaveSpec spec;
        spec.samples = SineSamples(4000, 1, 22050, 440.0, 10000);
        EncodeOggVorbis(spec.samples.data(), spec.samples.size(), 16, 1, 22050, header, audio);
    }
    auto damaged = good;
    damaged[40] ^= 0xFF; // inside the first page: its check fails
    WaveSpec three;
    three.channels = 3;
    three.samples = SineSamples(4000, 3, 22050, 440.0, 10000);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"not Ogg", std::vector<uint8_t>(200, 0x41)},
        {"the first page only", std::vector<uint8_t>(good.begin(), good.begin() + 58)},
        {"headers cut short", std::vector<uint8_t>(header.begin(), header.end() - 20)},
        {"audio pages without headers", audio},
        {"a damaged first page", damaged},
        {"three channels", MakeOgg(three)},
    };
    for (const auto& [what, bytes] : cases)
    {
        testing_support::LogCapture log;
        COggFile file;
        EXPECT_FALSE(file.MapBytes(bytes, "bad.ogg")) << what;
        EXPECT_FALSE(file.IsMapped()) << what;
        EXPECT_TRUE(log.Contains("COggFile: bad.ogg")) << what;
        std::vector<uint8_t> samples;
        EXPECT_FALSE(file.DecodeAll(samples)) << what;
    }
}

namespace
{
// The stream of an Ogg file under another serial number, its pages' checks
// made again, so that it can follow another stream as a link of a chain.
std::vector<uint8_t> WithSerial(std::vector<uint8_t> bytes, uint32_t serial)
{
    size_t at = 0;
    while (at + 27 <= bytes.size())
    {
        EXPECT_EQ(std::memcmp(&bytes[at], "OggS", 4), 0);
        const size_t segments = bytes[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += bytes[at + 27 + i];
        const size_t header = 27 + segments;
        for (int i = 0; i < 4; ++i)
            bytes[at + 14 + size_t(i)] = uint8_t(serial >> (8 * i));
        ogg_page page;
        page.header = &bytes[at];
        page.header_len = long(header);
        page.body = &bytes[at + header];
        page.body_len = long(body);
        ogg_page_checksum_set(&page);
        at += header + body;
    }
    EXPECT_EQ(at, bytes.size());
    return bytes;
}
} // namespace

// Every link of a chain goes to one buffer in the first link's format: a
// chain whose links differ in channels or rate is refused, one of a single
// format plays whole.
TEST(OggFile, ChainedLinksMustShareOneFormat)
{
    const auto chain = [](std::vector<uint8_t> first, const std::vector<uint8_t>& second)
    {
        const std::vector<uint8_t> link = WithSerial(second, 0x5EC0D);
        first.insert(first.end(), link.begin(), link.end());
        return first;
    };
    {
        testing_support::LogCapture log;
        COggFile file;
        EXPECT_FALSE(
            file.MapBytes(chain(ToneOgg(26460, 2, 44100), ToneOgg(6615, 1, 11025)), "chain.ogg"));
        EXPECT_FALSE(file.IsMapped());
        EXPECT_TRUE(log.Contains("COggFile: chain.ogg chains links of different formats (2 "
                                 "channels at 44100 Hz, then 1 at 11025 Hz)\n"));
        // Only the rate differs.
        EXPECT_FALSE(
            file.MapBytes(chain(ToneOgg(4000, 1, 22050), ToneOgg(4000, 1, 11025)), "rate.ogg"));
    }
    COggFile file;
    ASSERT_TRUE(
        file.MapBytes(chain(ToneOgg(30000, 2, 22050), ToneOgg(25000, 2, 22050)), "same.ogg"));
    EXPECT_EQ(file.GetChannels(), 2);
    EXPECT_EQ(file.GetTotalSamples(), 55000);
    std::vector<uint8_t> samples;
    ASSERT_TRUE(file.DecodeAll(samples));
    // What is decoded is in the one format and never more than stated.
    EXPECT_GT(samples.size(), 0u);
    EXPECT_LE(samples.size(), 55000u * 4);
    EXPECT_EQ(samples.size() % 4, 0u);
}

namespace
{
// Links of one format joined into a chain, each after the first under a
// serial number of its own.
std::vector<uint8_t> Chain(const std::vector<std::vector<uint8_t>>& links)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < links.size(); ++i)
    {
        const std::vector<uint8_t> link = i ? WithSerial(links[i], 0x11C0 + uint32_t(i)) : links[i];
        out.insert(out.end(), link.begin(), link.end());
    }
    return out;
}
} // namespace

// Every link of a chain is decoded, in order, whether the links are short
// (all of each link's pages fit in what the reader takes in at once) or
// long: each link plays at its own level where it stands in the buffer.
TEST(OggFile, EveryLinkOfAChainDecodesInOrder)
{
    struct Case
    {
        const char* what;
        int channels;
        uint32_t rate;
        std::vector<int> frames; // of each link
    };
    const Case cases[] = {
        {"two short stereo links", 2, 44100, {26460, 26460}},
        {"three short mono links", 1, 22050, {6000, 9000, 4000}},
        {"two long stereo links", 2, 44100, {57330, 57330}},
        {"a long link, then a short one", 1, 22050, {60000, 5000}},
    };
    // Each link's tone has a level of its own.
    const double levels[] = {12000, 3000, 7000};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> links;
        int64_t total = 0;
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            WaveSpec spec;
            spec.channels = uint16_t(c.channels);
            spec.rate = c.rate;
            spec.samples = SineSamples(c.frames[i], c.channels, int(c.rate), 440.0, levels[i]);
            links.push_back(MakeOgg(spec));
            total += c.frames[i];
        }
        COggFile file;
        ASSERT_TRUE(file.MapBytes(Chain(links), "chain.ogg"));
        EXPECT_EQ(file.GetChannels(), c.channels);
        EXPECT_EQ(file.GetSampleRate(), int(c.rate));
        EXPECT_EQ(file.GetTotalSamples(), total);
        std::vector<uint8_t> samples;
        ASSERT_TRUE(file.DecodeAll(samples));
        const size_t frameBytes = size_t(c.channels) * 2;
        ASSERT_EQ(samples.size(), size_t(total) * frameBytes);
        // The middle of each link, away from the joins.
        size_t start = 0;
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            const size_t frames = size_t(c.frames[i]);
            const size_t from = (start + frames / 10) * frameBytes;
            const size_t bytes = (frames * 8 / 10) * frameBytes;
            EXPECT_NEAR(Rms16(samples.data() + from, bytes), levels[i] / std::sqrt(2.0),
                        levels[i] * 0.05)
                << "link " << i;
            start += frames;
        }
    }
}
