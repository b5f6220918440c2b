/*
 * Writes small solid-colour clips in memory, opens them with MovieClip and checks shape, colours,
 * seeking, surface copies, timing, sound and the refusal of broken data. Playback is a cycle:
 * DoFrame makes the current picture ready, CopyToSurface hands it out and NextFrame moves on,
 * wrapping to frame 1 after the last, while Wait and ShouldSkip tell when to move. Frames count
 * from 1 but the colour vectors from 0, hence the offsets of one. The timing test runs on a manual
 * clock and the sound test on a loopback device, so neither needs real time or hardware.
 */
#include "platform/movie/MovieClip.h"
#include "platform/Audio.h"
#include "platform/movie/FFmpegLibrary.h"
#include "platform/movie/MovieWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MovieClips.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using platform::MovieClip;
using platform::MovieCodec;
using platform::MoviePixelFormat;
using testing_support::WriteSolidClip;

namespace
{

// The 0xAARRGGBB word at (x, y) of the clip's current picture.
uint32_t PixelAt(MovieClip& clip, uint32_t x, uint32_t y)
{
    std::vector<uint32_t> pixels(size_t(clip.GetWidth()) * clip.GetHeight());
    platform::MovieSurface surface{pixels.data(), clip.GetWidth(), clip.GetHeight(),
                                   clip.GetWidth() * 4};
    // An ASSERT cannot be used in a function that returns a value. After a failed copy the test is
    // marked as failed and goes on with whatever the zero-filled vector holds.
    EXPECT_TRUE(clip.CopyToSurface(surface, MoviePixelFormat::ARGB32));
    return pixels[size_t(y) * clip.GetWidth() + x];
}

// Compares byte by byte, alpha included, so that an error in one channel is not weighed as part of
// another. The limit itself still passes: with a tolerance of 12, 0x40 matches 0x4C but not 0x4D.
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Gives each frame its own colour: red rises and green falls by 12 a step while blue stays at
// 0x40, so index 2 has red 24 and green 231. Up to 22 colours each channel stays within its byte,
// as 21 * 12 = 252.
std::vector<uint32_t> Ramp(int count)
{
    std::vector<uint32_t> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(0xFF000000u | uint32_t(i * 12) << 16 | uint32_t(255 - i * 12) << 8 | 0x40);
    return colors;
}

} // namespace

// Clips from our writer open by their content with the shape they were
// written with, and give back every frame in order.
TEST(MovieClip, WrittenClipsOpenWithTheirShapeAndFrames)
{
    struct Case
    {
        const char* what;
        MovieCodec codec;
        uint32_t width, height, rate;
        bool alpha;
        int soundChannels;
        // Largest error per channel: MPEG-4 is lossy and gets 12, FFV1 is lossless and has to
        // match exactly.
        int tolerance;
    };
    const Case cases[] = {
        {"MPEG-4", MovieCodec::Mpeg4, 64, 48, 30, false, 0, 12},
        {"MPEG-4 with stereo sound", MovieCodec::Mpeg4, 96, 64, 25, false, 2, 12},
        {"FFV1", MovieCodec::Ffv1, 40, 30, 15, false, 0, 0},
        {"FFV1 with alpha and mono sound", MovieCodec::Ffv1, 33, 17, 30, true, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> colors = Ramp(7);
        // A half-transparent frame among opaque ones shows that alpha is kept for each frame; the
        // zero tolerance of this case covers the alpha byte as well.
        if (c.alpha)
            colors[2] = 0x80FF0000;
        const std::vector<uint8_t> bytes = WriteSolidClip(c.codec, c.width, c.height, colors,
                                                          c.rate, c.alpha, c.soundChannels, 22050);
        ASSERT_FALSE(bytes.empty());
        auto clip = MovieClip::OpenMemory(bytes.data(), bytes.size(), true);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetWidth(), c.width);
        EXPECT_EQ(clip->GetHeight(), c.height);
        EXPECT_EQ(clip->GetFrameCount(), colors.size());
        EXPECT_EQ(clip->GetCurrentFrame(), 1u);
        // The rate is a fraction, so the quotient is compared: 30/1 and 30000/1000 would be
        // equally right.
        EXPECT_EQ(double(clip->GetFrameRateNumerator()) / clip->GetFrameRateDivisor(), c.rate);
        EXPECT_EQ(clip->HasAlpha(), c.alpha);
        EXPECT_EQ(clip->HasSound(), c.soundChannels > 0);
        for (size_t i = 0; i < colors.size(); ++i)
        {
            ASSERT_TRUE(clip->DoFrame()) << "frame " << i + 1;
            // A clip without an alpha plane has to copy out as opaque, so alpha 0xFF is expected
            // there.
            const uint32_t expected = c.alpha ? colors[i] : colors[i] | 0xFF000000u;
            const uint32_t got = PixelAt(*clip, c.width / 2, c.height / 2);
            EXPECT_TRUE(Near(got, expected, c.tolerance))
                << "frame " << i + 1 << ": " << std::hex << got << " for " << expected;
            clip->NextFrame();
        }
        EXPECT_EQ(clip->GetCurrentFrame(), 1u) << "wraps after the last frame";

        // Without the alpha plane asked for, the clip reports none.
        auto opaque = MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
        ASSERT_NE(opaque, nullptr);
        EXPECT_FALSE(opaque->HasAlpha());
    }
}

TEST(MovieClip, TheWriterIsDeterministic)
{
    for (MovieCodec codec : {MovieCodec::Mpeg4, MovieCodec::Ffv1})
    {
        // The same input has to give the same bytes, sound included; a time stamp in the
        // container, for instance, would make the two differ.
        const auto first = WriteSolidClip(codec, 48, 32, Ramp(5), 30, false, 2, 4000);
        const auto second = WriteSolidClip(codec, 48, 32, Ramp(5), 30, false, 2, 4000);
        // Two failed writes would both be empty and compare equal, so that is ruled out first.
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, second);
    }
    // Settings the encoders cannot take are refused.
    platform::MovieWriterOptions bad;
    EXPECT_EQ(platform::MovieWriter::Create(bad), nullptr);
    // With a size filled in, the alpha request is what is left to refuse.
    bad.width = bad.height = 16;
    bad.alpha = true; // MPEG-4 has no alpha plane
    EXPECT_EQ(platform::MovieWriter::Create(bad), nullptr);
}

// Seeking lands on the frame asked for, key frame or not; the frame number
// is clamped to the clip.
TEST(MovieClip, GotoDecodesTheFrameAskedFor)
{
    const std::vector<uint32_t> colors = Ramp(20);
    const auto bytes = WriteSolidClip(MovieCodec::Mpeg4, 32, 32, colors);
    auto clip = MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
    ASSERT_NE(clip, nullptr);
    struct Step
    {
        uint32_t asked, landed;
    };
    // The order matters, as each step starts where the last one landed: a jump ahead, a jump back,
    // one frame on, both clamped ends (0 gives 1, 99 gives 20), a jump back and one frame back.
    const Step steps[] = {{15, 15}, {3, 3}, {4, 4}, {0, 1}, {99, 20}, {13, 13}, {12, 12}};
    for (const Step& step : steps)
    {
        ASSERT_TRUE(clip->Goto(step.asked)) << step.asked;
        EXPECT_EQ(clip->GetCurrentFrame(), step.landed);
        ASSERT_TRUE(clip->DoFrame());
        // Frame 15 is colors[14], with red 14 * 12 = 168 and green 255 - 168 = 87.
        EXPECT_TRUE(Near(PixelAt(*clip, 16, 16), colors[step.landed - 1], 12)) << step.asked;
    }
}

TEST(MovieClip, CopiesInEachFormat)
{
    // Solid red: B, G, R order in memory; YUV in the video range.
    const auto bytes = WriteSolidClip(MovieCodec::Ffv1, 8, 4, {0xFFFF0000u});
    auto clip = MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->DoFrame());
    struct Case
    {
        MoviePixelFormat format;
        std::vector<int> firstBytes;
        int tolerance;
    };
    // The 16-bit formats are stored low byte first: red is 0xFF00 in ARGB4444, 0xFC00 in XRGB1555
    // with its unused top bit set, and 0xF800 in RGB565. XRGB32 likewise fills its unused byte
    // with 0xFF. YUY2 orders two pixels as Y, U, Y, V, here 81, 90, 81, 240, and UYVY swaps the
    // bytes of each pair. Only the YUV cases are allowed rounding.
    const Case cases[] = {
        {MoviePixelFormat::RGB24, {0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF}, 0},
        {MoviePixelFormat::XRGB32, {0x00, 0x00, 0xFF, 0xFF}, 0},
        {MoviePixelFormat::ARGB32, {0x00, 0x00, 0xFF, 0xFF}, 0},
        {MoviePixelFormat::ARGB4444, {0x00, 0xFF}, 0},
        {MoviePixelFormat::XRGB1555, {0x00, 0xFC}, 0},
        {MoviePixelFormat::RGB565, {0x00, 0xF8}, 0},
        {MoviePixelFormat::YUY2, {81, 90, 81, 240}, 2},
        {MoviePixelFormat::UYVY, {90, 81, 240, 81}, 2},
    };
    for (const Case& c : cases)
    {
        // Rows of 32 bytes fit eight pixels of the widest format, four bytes each. The fill value
        // 0x11 is far from each expected byte, so a byte left unwritten cannot pass.
        std::vector<uint8_t> pixels(8 * 4 * 4, 0x11);
        platform::MovieSurface surface{pixels.data(), 8, 4, 8 * 4};
        ASSERT_TRUE(clip->CopyToSurface(surface, c.format)) << int(c.format);
        for (size_t i = 0; i < c.firstBytes.size(); ++i)
            EXPECT_NEAR(pixels[i], c.firstBytes[i], c.tolerance) << int(c.format) << " byte " << i;
        // The last row is written too.
        const size_t last = 3 * 32;
        // The picture has four rows, so the last one starts at byte 3 * 32 = 96.
        for (size_t i = 0; i < c.firstBytes.size(); ++i)
            EXPECT_NEAR(pixels[last + i], c.firstBytes[i], c.tolerance) << int(c.format);
    }
}

// However the lock describes its surface, a copy writes only inside the
// rows' width and the surface's height.
TEST(MovieClip, CopiesStayInsideTheSurface)
{
    const auto bytes = WriteSolidClip(MovieCodec::Ffv1, 20, 10, {0xFF00FF00u});
    auto clip = MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
    ASSERT_NE(clip, nullptr);
    struct Case
    {
        const char* what;
        MoviePixelFormat format;
        uint32_t width, height, pitch; // the surface
        // The size passed to CopyToSurface, in pixels, while the pair below is the size that the
        // copy should cover.
        uint32_t askWidth, askHeight;  // 0: whole
        uint32_t wroteWidth, wroteHeight;
    };
    // The copy covers the smallest of the picture (20 by 10), the surface, the size asked for and
    // what the pitch can hold. A pitch of 6 * 4 + 3 = 27 bytes holds six whole pixels of four
    // bytes. YUY2 stores pixels in pairs, so a width of 7 comes down to 6, which is 12 of the
    // row's 14 bytes.
    const Case cases[] = {
        {"surface larger than the picture", MoviePixelFormat::ARGB32, 32, 16, 32 * 4, 0, 0, 20, 10},
        {"surface smaller than the picture", MoviePixelFormat::ARGB32, 8, 4, 8 * 4, 0, 0, 8, 4},
        {"pitch shorter than the width says", MoviePixelFormat::ARGB32, 20, 10, 6 * 4 + 3, 0, 0, 6,
         10},
        {"top-left part", MoviePixelFormat::RGB565, 32, 16, 64, 5, 3, 5, 3},
        {"odd width of a packed format", MoviePixelFormat::YUY2, 7, 3, 7 * 2, 0, 0, 6, 3},
        {"24-bit rows of odd length", MoviePixelFormat::RGB24, 5, 5, 15, 0, 0, 5, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t bytesPerPixel = platform::MoviePixelBytes(c.format);
        // Guard bytes around the surface and in every row's tail.
        std::vector<uint8_t> memory(64 + size_t(c.pitch) * c.height + 64, 0xAB);
        platform::MovieSurface surface{memory.data() + 64, c.width, c.height, c.pitch};
        ASSERT_TRUE(clip->DoFrame());
        ASSERT_TRUE(clip->CopyToSurface(surface, c.format, c.askWidth, c.askHeight));
        for (size_t i = 0; i < memory.size(); ++i)
        {
            const bool inside = i >= 64 && i < 64 + size_t(c.pitch) * c.height;
            // Wraps to a huge number for the first 64 bytes; it is not used there, because inside
            // is false and is tested first.
            const size_t offset = i - 64;
            // The quotient is the row and the remainder the byte within it. In the RGB565 case, 5
            // by 3 with a pitch of 64, bytes 0 to 9 of rows 0 to 2 count as written.
            const bool written = inside && offset / c.pitch < c.wroteHeight &&
                                 offset % c.pitch < size_t(c.wroteWidth) * bytesPerPixel;
            if (!written)
            {
                // An ASSERT ends the test at the first stray byte instead of reporting each one.
                ASSERT_EQ(memory[i], 0xAB) << "byte " << i << " outside the copy";
            }
        }
        // The last written pixel of the last written row is the picture's.
        const size_t lastPixel =
            64 + size_t(c.wroteHeight - 1) * c.pitch + size_t(c.wroteWidth - 1) * bytesPerPixel;
        // Only asks that the pixel's first two bytes are not both still the guard value; the
        // colour is not compared.
        EXPECT_NE(memory[lastPixel] == 0xAB && memory[lastPixel + 1] == 0xAB, true);
    }
    // A surface that cannot hold one pixel gets nothing.
    uint8_t small[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    // A pitch of 2 is short of one four-byte pixel, and a width of 1 is short of the pair that
    // UYVY needs even though the pitch has room for it.
    EXPECT_FALSE(clip->CopyToSurface({small, 1, 1, 2}, MoviePixelFormat::ARGB32));
    EXPECT_FALSE(clip->CopyToSurface({small, 1, 1, 4}, MoviePixelFormat::UYVY));
    EXPECT_FALSE(clip->CopyToSurface({nullptr, 4, 4, 16}, MoviePixelFormat::ARGB32));
    EXPECT_EQ(small[0], 0xAB);
}

// The clock runs from the frame rate while the clip is not paused.
TEST(MovieClip, TheClockFollowsTheFrameRate)
{
    testing_support::ManualClock time;
    // Declared after the clock whose address it is given, so it goes out of scope first.
    testing_support::ScopedClock scoped(&time);
    // At ten frames a second each frame lasts 100 ms, which puts frame 2 at 100 ms and frame 3 at
    // 200 ms.
    const auto bytes = WriteSolidClip(MovieCodec::Ffv1, 8, 8, Ramp(4), 10);
    auto clip = MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsPaused());
    EXPECT_FALSE(clip->Wait()) << "the first frame is due at once";
    ASSERT_TRUE(clip->DoFrame());
    clip->NextFrame();
    // True means that the current frame's time has not come yet, so the caller has to hold it
    // back.
    EXPECT_TRUE(clip->Wait());
    time.Advance(500);
    EXPECT_TRUE(clip->Wait()) << "a paused clip's clock stands";
    clip->Pause(false);
    // The 500 ms spent paused did not count, so the clip's clock now stands at 99 ms, one short of
    // frame 2.
    time.Advance(99);
    EXPECT_TRUE(clip->Wait());
    EXPECT_FALSE(clip->ShouldSkip());
    time.Advance(1);
    EXPECT_FALSE(clip->Wait()) << "frame 2 is due at 0.1 s";
    // At 200 ms the clip is still on frame 2 while frame 3 is due too, so frame 2 may be dropped
    // to catch up.
    time.Advance(100);
    EXPECT_TRUE(clip->ShouldSkip()) << "frame 3 is due as well";
    clip->Pause(true);
    time.Advance(1000);
    clip->Pause(false);
    EXPECT_TRUE(clip->ShouldSkip());
    // Seeking moves the clock to the new frame's time, so frame 4 is due at once without any
    // advance.
    ASSERT_TRUE(clip->Goto(4));
    EXPECT_FALSE(clip->Wait());
    EXPECT_FALSE(clip->ShouldSkip()) << "nothing after the last frame";
    // Frame 4 started at 300 ms and the clock is now at 350. The next loop's first frame is due at
    // 400, so the wrap does not send the clock back to zero and another 50 ms have to pass.
    time.Advance(50);
    clip->NextFrame(); // wraps: the next loop's first frame is a frame after the last
    EXPECT_EQ(clip->GetCurrentFrame(), 1u);
    EXPECT_TRUE(clip->Wait());
    time.Advance(50);
    EXPECT_FALSE(clip->Wait());
    clip->NextFrame();
    EXPECT_TRUE(clip->Wait());
}

// The clip's sound goes through a stream voice of the current device, at
// the clip's volume in hundredths of a decibel.
TEST(MovieClip, SoundPlaysThroughAStreamVoice)
{
    const auto bytes = WriteSolidClip(MovieCodec::Mpeg4, 32, 32, Ramp(30), 30, false, 2, 22050);
    {
        // Without a device the picture plays alone.
        auto silent = MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
        ASSERT_NE(silent, nullptr);
        EXPECT_FALSE(silent->EnableSound());
        // The volume is kept even though no voice exists to take it.
        silent->SetVolume(16384);
        EXPECT_EQ(silent->GetVolume(), 16384);
        EXPECT_TRUE(silent->DoFrame());
    }
    auto device = platform::AudioDevice::OpenLoopback(22050);
    ASSERT_NE(device, nullptr);
    auto clip = MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
    ASSERT_NE(clip, nullptr);
    // Set before the sound is enabled, to show that the new voice starts with the volume already
    // kept by the clip.
    clip->SetVolume(16384);
    ASSERT_TRUE(clip->EnableSound());
    ASSERT_NE(clip->GetVoice(), nullptr);
    // 16384 of 32768 is half the amplitude: 2000 * log10(0.5) is about -602 hundredths of a
    // decibel. Zero has no logarithm and needs the silent value, while 32768 is full volume and
    // gives 0.
    EXPECT_EQ(clip->GetVoice()->GetVolume(), -602);
    clip->SetVolume(0);
    EXPECT_EQ(clip->GetVoice()->GetVolume(), platform::kAudioVolumeSilent);
    clip->SetVolume(32768);
    EXPECT_EQ(clip->GetVoice()->GetVolume(), 0);
    clip->Pause(false);
    // Going through frames is what feeds the voice, so the queue is looked at only after twenty of
    // them, about two thirds of a second of the clip.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(clip->DoFrame());
        clip->NextFrame();
    }
    EXPECT_GT(clip->GetVoice()->GetQueuedCount(), 0);
    // Two channels for each of the 2048 sample frames, about 93 ms at 22050 Hz.
    std::vector<int16_t> mix(2048 * 2);
    ASSERT_TRUE(device->RenderSamples(mix.data(), 2048));
    int loud = 0;
    for (int16_t sample : mix)
        loud += std::abs(sample) > 1000;
    // More than 1000 of the 4096 samples have to be loud, so silence or a lone click does not
    // pass.
    EXPECT_GT(loud, 1000);
}

TEST(MovieClip, BrokenDataIsRefused)
{
    const auto good = WriteSolidClip(MovieCodec::Ffv1, 16, 16, Ramp(3));
    // The cut at 60 bytes and the 48 scrambled bytes below rely on the clip being longer than
    // that.
    ASSERT_GT(good.size(), 200u);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 60);
    std::vector<uint8_t> scrambled = good;
    // XOR with a nonzero value changes each byte it touches, so nothing of the first 48 bytes
    // stays as written.
    for (size_t i = 0; i < 48; ++i)
        scrambled[i] ^= 0x5A;
    const std::string text = "not a clip at all, just some words in a file";
    std::vector<uint8_t> wave(44, 0);
    // AVI movies start with RIFF as well, so the first four bytes do not tell a sound file from a
    // clip; the WAVE tag at byte 8 does.
    std::memcpy(wave.data(), "RIFF", 4);
    std::memcpy(wave.data() + 8, "WAVEfmt ", 8);
    struct Case
    {
        const char* what;
        // Borrowed from the vectors and the string above, which outlive the loop.
        const uint8_t* data;
        size_t size;
    };
    const Case cases[] = {
        {"no data", nullptr, 0},
        {"empty", good.data(), 0},
        {"text", reinterpret_cast<const uint8_t*>(text.data()), text.size()},
        {"cut after the header's start", truncated.data(), truncated.size()},
        {"scrambled header", scrambled.data(), scrambled.size()},
        {"a sound file's header", wave.data(), wave.size()},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so that a message logged for an earlier one cannot
        // satisfy the check.
        testing_support::LogCapture log;
        EXPECT_EQ(MovieClip::OpenMemory(c.data, c.size, false), nullptr) << c.what;
        EXPECT_TRUE(log.Contains("MovieClip:")) << c.what;
    }
}

// The libraries are opened on first use, not linked: the build's own open
// and hold every function the movie code calls; a library that is missing
// or lacks a function is named, and nothing is left half found.
TEST(MovieClip, TheDecoderLibrariesOpenOnUseAndAMissingOneIsNamed)
{
    std::string error;
    EXPECT_TRUE(platform::CheckFFmpegLibraries(platform::FFmpegLibraryNames(), error)) << error;
    EXPECT_TRUE(platform::LoadFFmpeg());

    std::vector<std::string> missing = platform::FFmpegLibraryNames();
    // Placed second, so that a library which does open comes before it and the check has to fail
    // partway through the list.
    missing.insert(missing.begin() + 1, "libtessaro-no-such-library.so.1");
    error.clear();
    EXPECT_FALSE(platform::CheckFFmpegLibraries(missing, error));
    EXPECT_NE(error.find("libtessaro-no-such-library.so.1"), std::string::npos) << error;

    // A library that opens but holds none of the functions.
    error.clear();
    // The library itself opens, so the message has to name a function that was not found instead
    // of a file.
    EXPECT_FALSE(platform::CheckFFmpegLibraries({"libz.so.1"}, error));
    EXPECT_NE(error.find("no library holds av_"), std::string::npos) << error;
}
