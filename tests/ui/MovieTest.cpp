#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "mesh/Material.h"
#include "platform/Audio.h"
#include "platform/movie/MovieClip.h"
#include "render/LockedSurfaceInfo.h"
#include "sound/SoundManDX8.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"
#include "tests/ui/MovieTestRasterizer.h"
#include "ui/ManualTimer.h"
#include "ui/MovieCompanion.h"
#include "ui/OMBinkMovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using platform::GfxFormat;
using platform::MovieCodec;
using testing_support::WriteSolidClip;

namespace
{

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

class MovieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSettings::SetActive(&m_Settings);
        m_Rasterizer.m_Accepted = {GfxFormat::X8R8G8B8, GfxFormat::A8R8G8B8};
    }
    void TearDown() override { CSettings::SetActive(nullptr); }

    // Opens a clip from memory as a texture, driven by the test's timer.
    void OpenTimed(OMBinkMovie& movie, const std::vector<uint8_t>& clip)
    {
        ASSERT_FALSE(clip.empty());
        movie.SetTimer(&m_Timer, false);
        ASSERT_TRUE(movie.OpenFromMemory(clip.data(), true, false, int32_t(clip.size())));
    }

    // The first pixel of the movie's texture as 0xAARRGGBB (32-bit textures).
    uint32_t TexturePixel(OMBinkMovie& movie, uint32_t x = 0, uint32_t y = 0)
    {
        auto* texture = m_Rasterizer.Of(movie.GetMaterial());
        if (!texture || texture->bytesPerPixel != 4)
            return 0;
        uint32_t pixel = 0;
        std::memcpy(&pixel, texture->pixels.data() + size_t(y) * texture->pitch + x * 4, 4);
        return pixel | 0xFF000000u;
    }

    // One tick of the given length: the timer moves, then Update and
    // PrepareFrame as the movie's owner calls them.
    bool Tick(OMBinkMovie& movie, float seconds)
    {
        m_Timer.m_Time += seconds;
        movie.Update(seconds);
        return movie.PrepareFrame();
    }

    CSettings m_Settings;
    testing_support::CMovieTestRasterizer m_Rasterizer;
    CManualTimer m_Timer;
    testing_support::ScopedWorkingDir m_Dir;
};

} // namespace

// A clip that does not loop is finished once its last frame was copied,
// not before; a looping clip never finishes and counts its loops.
TEST_F(MovieTest, FinishedOnlyAfterTheLastFrameWasCopied)
{
    const auto clip = WriteSolidClip(MovieCodec::Ffv1, 16, 8, {kRed, kGreen, kBlue}, 10);
    OMBinkMovie movie;
    OpenTimed(movie, clip);
    EXPECT_EQ(movie.GetFrameCount(), 3u);
    EXPECT_FLOAT_EQ(movie.GetDuration(), 0.3f);
    movie.Play(false);
    EXPECT_FALSE(movie.PrepareFrame()) << "nothing is due before half a frame";

    std::vector<uint32_t> shown;
    for (int tick = 0; tick < 8 && !movie.IsFinished(); ++tick)
    {
        if (Tick(movie, 0.1f))
            shown.push_back(TexturePixel(movie, 15, 7));
        if (shown.size() < 3)
        {
            EXPECT_FALSE(movie.IsFinished()) << "after " << shown.size() << " frames";
        }
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{kRed, kGreen, kBlue}));
    EXPECT_TRUE(movie.IsFinished());
    EXPECT_EQ(movie.GetCurrentFrame(), 3u);
    EXPECT_EQ(movie.GetShownFrameIndex(), 2u);
    EXPECT_FALSE(Tick(movie, 0.1f)) << "a finished clip copies nothing more";

    // Play does not rewind a finished clip: it shows its last frame again.
    movie.Play(false);
    EXPECT_FALSE(movie.IsFinished());
    EXPECT_EQ(movie.GetCurrentFrame(), 3u);
    m_Timer.m_Time = 0.0f;
    for (int tick = 0; tick < 4; ++tick)
        Tick(movie, 0.1f);
    EXPECT_EQ(TexturePixel(movie), kBlue);
    EXPECT_EQ(movie.GetCurrentFrame(), 3u);

    // Looping: frames come round again and the movie never finishes.
    OMBinkMovie looping;
    OpenTimed(looping, clip);
    m_Timer.m_Time = 0.0f;
    looping.Play(true);
    shown.clear();
    for (int tick = 0; tick < 10; ++tick)
    {
        if (Tick(looping, 0.1f))
            shown.push_back(TexturePixel(looping));
        EXPECT_FALSE(looping.IsFinished());
    }
    ASSERT_GE(shown.size(), 7u);
    EXPECT_EQ(shown[3], kRed);
    EXPECT_EQ(shown[6], kRed);
    EXPECT_EQ(looping.GetLoopsCompleted(), 3u);
}

// With the movie's own timer, the clip's clock decides what is due, and a
// movie that fell behind skips frames.
TEST_F(MovieTest, TheClipsClockDrivesTheOwnTimer)
{
    testing_support::ManualClock time;
    testing_support::ScopedClock scoped(&time);
    std::vector<uint32_t> colors;
    for (int i = 0; i < 12; ++i)
        colors.push_back(i == 11 ? kBlue : kRed);
    const auto clip = WriteSolidClip(MovieCodec::Ffv1, 8, 8, colors, 10);
    OMBinkMovie movie;
    ASSERT_TRUE(movie.HasManualTiming());
    ASSERT_TRUE(movie.OpenFromMemory(clip.data(), true, false, int32_t(clip.size())));
    movie.Play(false);
    movie.Update(0.0f);
    EXPECT_TRUE(movie.PrepareFrame()) << "the first frame is due at once";
    EXPECT_EQ(movie.GetCurrentFrame(), 2u);
    movie.Update(0.05f);
    EXPECT_FALSE(movie.PrepareFrame()) << "frame 2 is not due yet";
    time.Advance(100);
    movie.Update(0.1f);
    EXPECT_TRUE(movie.PrepareFrame());
    EXPECT_EQ(movie.GetCurrentFrame(), 3u);
    // Two seconds behind: one update catches up by at most eight frames,
    // and a copy follows the last decoded one.
    time.Advance(2000);
    movie.Update(2.0f);
    EXPECT_TRUE(movie.PrepareFrame());
    EXPECT_EQ(movie.GetCurrentFrame(), 12u);
    movie.Update(0.1f);
    EXPECT_TRUE(movie.PrepareFrame());
    EXPECT_TRUE(movie.IsFinished());
    EXPECT_EQ(TexturePixel(movie), kBlue);
    EXPECT_FLOAT_EQ(static_cast<CManualTimer*>(movie.GetTimer())->m_Time, 1.2f);
}

TEST_F(MovieTest, GotoFrameAndTime)
{
    const auto clip = WriteSolidClip(MovieCodec::Ffv1, 8, 8, {kRed, kGreen, kBlue, kRed}, 10);
    OMBinkMovie movie;
    OpenTimed(movie, clip);
    movie.Play(false);
    Tick(movie, 0.1f);
    struct Case
    {
        uint32_t frame;
        bool result;
        uint32_t landed;
        uint32_t color;
    };
    const Case cases[] = {{0, true, 1, kRed},
                          {3, true, 3, kBlue},
                          {4, true, 4, kRed},
                          {9, false, 4, kRed},
                          {2, true, 2, kGreen}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(movie.GotoFrame(c.frame, false), c.result) << c.frame;
        // The frame was copied at once; the clip then stands on the next one.
        EXPECT_EQ(TexturePixel(movie), c.color) << c.frame;
        EXPECT_EQ(movie.GetShownFrameIndex(), c.landed - 1) << c.frame;
    }
    // Quick: positioned, copied at the next PrepareFrame.
    EXPECT_TRUE(movie.GotoFrame(3, true));
    EXPECT_EQ(movie.GetCurrentFrame(), 3u);
    EXPECT_TRUE(movie.GotoTime(0.16f, false)); // (0.16 + 0.05) x 10 = frame 2
    EXPECT_EQ(TexturePixel(movie), kGreen);
    EXPECT_FALSE(movie.GotoTime(1.0f, false));

    OMBinkMovie closed;
    EXPECT_FALSE(closed.GotoFrame(1, false));
    EXPECT_FALSE(closed.GotoTime(0.0f, false));
    EXPECT_FALSE(closed.PrepareFrame());
    EXPECT_FALSE(closed.Draw(nullptr, nullptr, nullptr));
    EXPECT_EQ(closed.GetFrameCount(), 0u);
    EXPECT_EQ(closed.GetCurrentFrame(), 0u);
    EXPECT_EQ(closed.GetDuration(), 0.0f);
    closed.Update(0.1f);
}

// The clip's volume is the category volume on the 0..32768 scale,
// truncated; a silent manager leaves the picture playing alone.
TEST_F(MovieTest, VolumeFollowsTheSoundCategory)
{
    const auto clip =
        WriteSolidClip(MovieCodec::Mpeg4, 16, 16, {kRed, kGreen, kBlue}, 10, false, 2, 22050);
    {
        CSoundManDX8 silent(&m_Settings, nullptr);
        struct Case
        {
            float volume;
            int32_t expected;
        };
        for (const Case& c :
             {Case{0.5f, 16384}, Case{1.0f, 32768}, Case{0.3f, 9830}, Case{0.0f, 0}})
        {
            OMBinkMovie movie;
            OpenTimed(movie, clip);
            silent.SetCategoryVolume(3, c.volume);
            movie.Play(false);
            EXPECT_EQ(movie.GetClipVolume(), c.expected) << c.volume;
            EXPECT_EQ(movie.GetClip()->GetVoice(), nullptr);
        }
        OMBinkMovie movie;
        OpenTimed(movie, clip);
        silent.SetCategoryVolume(1, 0.25f);
        movie.SetSoundCategory(1);
        EXPECT_EQ(movie.GetClipVolume(), 8192);
        movie.Play(false);
        EXPECT_TRUE(Tick(movie, 0.1f)) << "the picture plays without sound";
    }
    {
        CSoundManDX8 loud(&m_Settings, platform::AudioDevice::OpenLoopback(22050));
        ASSERT_TRUE(loud.HasDevice());
        loud.SetCategoryVolume(3, 0.5f);
        OMBinkMovie movie;
        OpenTimed(movie, clip);
        ASSERT_NE(movie.GetClip()->GetVoice(), nullptr);
        movie.Play(false);
        EXPECT_EQ(movie.GetClip()->GetVoice()->GetVolume(), -602);
        Tick(movie, 0.1f);
        Tick(movie, 0.1f);
        EXPECT_GT(movie.GetClip()->GetVoice()->GetQueuedCount(), 0);
    }
}

// Textures: sized to the clip where the device allows it, else to powers of
// two; kept for a clip of the same size; rebuilt for one with alpha.
TEST_F(MovieTest, TexturesFitTheClip)
{
    const auto wide = WriteSolidClip(MovieCodec::Mpeg4, 400, 300, {kRed});
    for (bool pow2 : {false, true})
    {
        m_Rasterizer.m_bPow2Only = pow2;
        OMBinkMovie movie;
        ASSERT_TRUE(movie.OpenFromMemory(wide.data(), true, false, int32_t(wide.size())));
        ASSERT_NE(movie.GetMaterial(), nullptr);
        EXPECT_EQ(movie.GetTextureWidth(), pow2 ? 512u : 400u);
        EXPECT_EQ(movie.GetTextureHeight(), pow2 ? 512u : 300u);
        float u = 0, v = 0;
        movie.GetTextureScale(u, v);
        EXPECT_FLOAT_EQ(u, pow2 ? 0.78125f : 1.0f);
        EXPECT_FLOAT_EQ(v, pow2 ? 0.5859375f : 1.0f);
        movie.Play(false);
        movie.Update(0.0f);
        movie.PrepareFrame();
        movie.GetTextureScale(u, v);
        EXPECT_FLOAT_EQ(u, pow2 ? 0.78125f : 1.0f) << "the copy keeps the scale";
        EXPECT_STREQ(movie.GetMaterial()->GetName(), "Video Buff");
    }
    m_Rasterizer.m_bPow2Only = false;

    const auto first = WriteSolidClip(MovieCodec::Ffv1, 32, 16, {kRed});
    const auto sameSize = WriteSolidClip(MovieCodec::Ffv1, 32, 16, {kGreen, kBlue});
    const auto withAlpha = WriteSolidClip(MovieCodec::Ffv1, 32, 16, {0x80FF0000u}, 30, true);
    OMBinkMovie movie;
    ASSERT_TRUE(movie.OpenFromMemory(first.data(), true, false, int32_t(first.size())));
    CMaterial* material = movie.GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(movie.GetCopyType(), OMBinkMovie::kCopyXRGB);
    ASSERT_TRUE(movie.OpenFromMemory(sameSize.data(), true, false, int32_t(sameSize.size())));
    EXPECT_EQ(movie.GetMaterial(), material);
    EXPECT_EQ(m_Rasterizer.m_Creates, 3);
    ASSERT_TRUE(movie.OpenFromMemory(withAlpha.data(), true, false, int32_t(withAlpha.size())));
    EXPECT_TRUE(movie.HasAlpha());
    EXPECT_EQ(m_Rasterizer.m_Creates, 4) << "alpha rebuilds the texture";
    EXPECT_EQ(movie.GetCopyType(), OMBinkMovie::kCopyARGB);
    movie.SetTimer(&m_Timer, false);
    movie.Play(false);
    Tick(movie, 0.1f);
    auto* texture = m_Rasterizer.Of(movie.GetMaterial());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixels[3], 0x80) << "the alpha plane reaches the texture";
}

// The copy type follows the format the device made, in order of preference.
TEST_F(MovieTest, TheCopyTypeFollowsTheTextureFormat)
{
    const auto clip = WriteSolidClip(MovieCodec::Ffv1, 16, 16, {kRed});
    struct Case
    {
        std::vector<GfxFormat> accepted;
        bool lowMemory;
        uint32_t copyType;
        const char* line;
    };
    const Case cases[] = {
        {{}, false, OMBinkMovie::kCopyUYVY, "Using UYVY Texture"},
        {{GfxFormat::YUY2, GfxFormat::R5G6B5}, false, OMBinkMovie::kCopyYUY2, "Using YUY2 Texture"},
        {{GfxFormat::R8G8B8, GfxFormat::R5G6B5},
         false,
         OMBinkMovie::kCopyRGB565,
         "Using R5G6B5 Texture"},
        {{GfxFormat::R8G8B8, GfxFormat::X1R5G5B5},
         false,
         OMBinkMovie::kCopyRGB,
         "Using RGB Texture"},
        {{GfxFormat::R8G8B8, GfxFormat::X1R5G5B5},
         true,
         OMBinkMovie::kCopyXRGB1555,
         "Using XR5G5B5 Texture"},
        {{GfxFormat::A4R4G4B4}, false, 0, "Warning: Unknown Texture Format!!!!"},
    };
    for (const Case& c : cases)
    {
        m_Rasterizer.m_Accepted = c.accepted;
        m_Settings.m_RenderOptions.m_bLowVideoMemory = c.lowMemory;
        testing_support::LogCapture log;
        OMBinkMovie movie;
        ASSERT_TRUE(movie.OpenFromMemory(clip.data(), true, false, int32_t(clip.size())));
        EXPECT_EQ(movie.GetCopyType(), c.copyType) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_EQ(movie.GetMaterial() != nullptr, c.copyType != 0) << c.line;
        movie.SetTimer(&m_Timer, false);
        movie.Play(false);
        // Every copy stays inside the texture's rows (the fake pads each
        // row with 8 bytes of 0xEE, which must survive).
        if (!Tick(movie, 0.1f))
            continue;
        auto* texture = m_Rasterizer.Of(movie.GetMaterial());
        ASSERT_NE(texture, nullptr);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t i = 16 * texture->bytesPerPixel; i < texture->pitch; ++i)
                ASSERT_EQ(texture->pixels[y * texture->pitch + i], 0xEE) << c.line;
    }
    // Alpha clips take the alpha formats, 16-bit first with little memory.
    const auto alpha = WriteSolidClip(MovieCodec::Ffv1, 16, 16, {kRed}, 30, true);
    m_Rasterizer.m_Accepted = {};
    m_Settings.m_RenderOptions.m_bLowVideoMemory = 1;
    OMBinkMovie movie;
    ASSERT_TRUE(movie.OpenFromMemory(alpha.data(), true, false, int32_t(alpha.size())));
    EXPECT_EQ(movie.GetCopyType(), OMBinkMovie::kCopyARGB4444);
}

// Opened without a texture, frames go to a frame buffer in the back
// buffer's format, which Draw copies to the back buffer, clipped.
TEST_F(MovieTest, FrameBufferMovesDrawToTheBackBuffer)
{
    const auto clip = WriteSolidClip(MovieCodec::Ffv1, 16, 8, {kGreen});
    OMBinkMovie movie;
    movie.SetTimer(&m_Timer, false);
    ASSERT_TRUE(movie.OpenFromMemory(clip.data(), false, false, int32_t(clip.size())));
    EXPECT_EQ(movie.GetMaterial(), nullptr);
    ASSERT_NE(movie.GetFrameBuffer(), nullptr);
    EXPECT_EQ(movie.GetFrameBuffer()->m_Pitch, 16u * 4);
    movie.Play(false);
    m_Timer.m_Time = 0.1f;
    const int32_t corner[2] = {-4, 44};
    CLockedSurfaceInfo* lock = nullptr;
    ASSERT_TRUE(movie.Draw(nullptr, &lock, corner));
    ASSERT_EQ(lock, &m_Rasterizer.m_Back);
    const auto& back = m_Rasterizer.m_BackPixels;
    EXPECT_EQ(back[44 * 64 + 0] | 0xFF000000u, kGreen);
    EXPECT_EQ(back[47 * 64 + 11] | 0xFF000000u, kGreen);
    EXPECT_EQ(back[47 * 64 + 12], 0xFF000000u) << "the picture's last columns fall off the left";
    EXPECT_EQ(back[43 * 64 + 0], 0xFF000000u);
    m_Rasterizer.UnlockBackBuffer();
}

// A file open reads the companion beside the clip; without one the record
// is empty.
TEST_F(MovieTest, OpeningAFileLoadsItsCompanion)
{
    const auto clip = WriteSolidClip(MovieCodec::Ffv1, 8, 8, {kRed, kGreen});
    std::ofstream("intro.bik", std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    std::ofstream("plain.bik", std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    CMovieCompanion companion;
    companion.m_DisplayWidth = 100;
    companion.m_DisplayHeight = 50;
    companion.SetFrameCount(2);
    companion.GetFrameOffset(1)[0] = 7;
    CMemoryIOStream stream;
    ASSERT_TRUE(companion.Serialize(stream, true));
    std::ofstream("intro.oma", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.GetMemory()), stream.GetSize());

    OMBinkMovie movie;
    ASSERT_TRUE(movie.Open("INTRO.BIK", true));
    ASSERT_NE(movie.GetCompanion(), nullptr);
    EXPECT_EQ(movie.GetCompanion()->m_DisplayWidth, 100);
    EXPECT_EQ(movie.GetCompanion()->GetFrameOffset(1)[0], 7);
    ASSERT_TRUE(movie.Open("plain.bik", true));
    ASSERT_NE(movie.GetCompanion(), nullptr);
    EXPECT_EQ(movie.GetCompanion()->m_DisplayWidth, -1);
    EXPECT_EQ(movie.GetCompanion()->GetFrameCount(), 0u);

    // Only the file name's own extension is replaced: a dot in a folder's
    // name does not make "data.oma" the companion of "data.v2/intro".
    std::filesystem::create_directories("data.v2");
    std::filesystem::copy_file("intro.bik", "data.v2/intro");
    std::filesystem::copy_file("intro.oma", "data.oma");
    ASSERT_TRUE(movie.Open("data.v2/intro", true));
    EXPECT_EQ(movie.GetCompanion()->m_DisplayWidth, -1);

    testing_support::LogCapture log;
    EXPECT_FALSE(movie.Open("missing.bik", true));
    EXPECT_TRUE(log.Contains("Error Loading Bink File: missing.bik"));
    EXPECT_NE(movie.GetCompanion(), nullptr);
    EXPECT_FALSE(movie.PrepareFrame());
}

// The clip is read inside its block only: an open needs the block's size.
TEST_F(MovieTest, BrokenOpensLeaveNoClip)
{
    const auto clip = WriteSolidClip(MovieCodec::Ffv1, 8, 8, {kRed});
    const std::string text = "no clip here";
    struct Case
    {
        const char* what;
        const void* data;
        int32_t size;
    };
    const Case cases[] = {
        {"size not given", clip.data(), -1}, {"empty block", clip.data(), 0},
        {"no data", nullptr, 100},           {"not a clip", text.data(), int32_t(text.size())},
        {"cut short", clip.data(), 40},
    };
    for (const Case& c : cases)
    {
        OMBinkMovie movie;
        EXPECT_FALSE(movie.OpenFromMemory(c.data, true, false, c.size)) << c.what;
        EXPECT_FALSE(movie.IsOpen()) << c.what;
        EXPECT_EQ(movie.GetMaterial(), nullptr) << c.what;
        movie.Play(false);
        movie.Update(0.1f);
        EXPECT_FALSE(movie.PrepareFrame()) << c.what;
    }
    // A private copy is kept when asked for, and the clip reads it.
    std::vector<uint8_t> scratch = clip;
    OMBinkMovie copied;
    ASSERT_TRUE(copied.OpenFromMemory(scratch.data(), true, true, int32_t(scratch.size())));
    EXPECT_TRUE(copied.OwnsMemory());
    EXPECT_NE(copied.GetMemoryData(), scratch.data());
    std::fill(scratch.begin(), scratch.end(), 0);
    copied.SetTimer(&m_Timer, false);
    copied.Play(false);
    EXPECT_TRUE(Tick(copied, 0.1f));
    EXPECT_EQ(TexturePixel(copied), kRed);
}
