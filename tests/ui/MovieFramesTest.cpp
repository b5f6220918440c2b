// Movies drawn through the real renderer on Mesa's offscreen GL: the
// frame copied into the movie's texture, drawn, and read back from the
// window's colour target.

#include "core/Settings.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"
#include "ui/ManualTimer.h"
#include "ui/OMBinkMovie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace
{
constexpr int32_t kMovieFrameWidth = 320;
constexpr int32_t kMovieFrameHeight = 200;
constexpr uint32_t kClearColour = 0xFF204060u;
constexpr uint32_t kClipRed = 0xFFFF0000u;
constexpr uint32_t kClipGreen = 0xFF00FF00u;

bool NearColour(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 24)
            return false;
    return true;
}

class MovieFramesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        CSettings::SetActive(&m_Settings);
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "movie", kMovieFrameWidth, kMovieFrameHeight, m_Window, m_Settings, m_Rasterizer));
        m_Context.Init(m_Rasterizer.get(), nullptr);
        SetCurrentRenderContext(&m_Context);
    }
    void TearDown() override
    {
        m_Movie.reset();
        SetCurrentRenderContext(nullptr);
        m_Rasterizer.reset();
        m_Window.Destroy();
        CSettings::SetActive(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
    }

    // One tick: the target cleared, the movie updated and drawn with its
    // top-left corner at (x, y), or where the movie places it.
    void DrawTick(float seconds, int32_t x, int32_t y, bool placed = true)
    {
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        m_Context.Clear(true, true, kClearColour);
        m_Context.EndPass();
        m_Timer.m_Time += seconds;
        m_Movie->Update(seconds);
        const int32_t corner[2] = {x, y};
        ASSERT_TRUE(m_Movie->Draw(&m_Context, nullptr, placed ? corner : nullptr));
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    testing_support::TempDir m_Dir;
    testing_support::LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    CRenderContext m_Context;
    CManualTimer m_Timer;
    std::unique_ptr<OMBinkMovie> m_Movie;
};

// A clip of a red frame, then green ones: red after the first tick, green
// once the second frame is due, and nothing drawn beyond the picture.
TEST_F(MovieFramesTest, FramesReachTheScreenWhenDue)
{
    const auto clip = testing_support::WriteSolidClip(platform::MovieCodec::Ffv1, 60, 40,
                                                      {kClipRed, kClipGreen, kClipGreen}, 10);
    ASSERT_FALSE(clip.empty());
    m_Movie = std::make_unique<OMBinkMovie>();
    m_Movie->SetTimer(&m_Timer, false);
    ASSERT_TRUE(m_Movie->OpenFromMemory(clip.data(), true, false, int32_t(clip.size())));
    ASSERT_NE(m_Movie->GetMaterial(), nullptr);
    m_Movie->Play(false);

    ASSERT_NO_FATAL_FAILURE(DrawTick(0.05f, 100, 80));
    EXPECT_TRUE(NearColour(Pixel(130, 100), kClipRed)) << std::hex << Pixel(130, 100);
    EXPECT_TRUE(NearColour(Pixel(101, 81), kClipRed)) << std::hex << Pixel(101, 81);
    EXPECT_TRUE(NearColour(Pixel(158, 118), kClipRed)) << std::hex << Pixel(158, 118);
    // Outside the 60 x 40 picture the target keeps its colour.
    EXPECT_TRUE(NearColour(Pixel(162, 100), kClearColour)) << std::hex << Pixel(162, 100);
    EXPECT_TRUE(NearColour(Pixel(130, 122), kClearColour)) << std::hex << Pixel(130, 122);
    EXPECT_TRUE(NearColour(Pixel(98, 100), kClearColour)) << std::hex << Pixel(98, 100);

    ASSERT_NO_FATAL_FAILURE(DrawTick(0.04f, 100, 80));
    EXPECT_TRUE(NearColour(Pixel(130, 100), kClipRed)) << "frame 2 is due at 0.15 s";
    ASSERT_NO_FATAL_FAILURE(DrawTick(0.06f, 100, 80));
    EXPECT_TRUE(NearColour(Pixel(130, 100), kClipGreen)) << std::hex << Pixel(130, 100);
}

// Without a position, a movie that never had a companion record is centred
// with the clip's size; one whose file has no companion sits at the
// top-left corner.
TEST_F(MovieFramesTest, UnplacedPicturesFollowTheCompanion)
{
    const auto clip = testing_support::WriteSolidClip(platform::MovieCodec::Ffv1, 60, 40,
                                                      {kClipRed, kClipRed}, 10);
    m_Movie = std::make_unique<OMBinkMovie>();
    m_Movie->SetTimer(&m_Timer, false);
    ASSERT_TRUE(m_Movie->OpenFromMemory(clip.data(), true, false, int32_t(clip.size())));
    EXPECT_EQ(m_Movie->GetCompanion(), nullptr);
    m_Movie->Play(false);
    ASSERT_NO_FATAL_FAILURE(DrawTick(0.05f, 0, 0, false));
    // Centred: 130..190 across, 80..120 down.
    EXPECT_TRUE(NearColour(Pixel(131, 81), kClipRed)) << std::hex << Pixel(131, 81);
    EXPECT_TRUE(NearColour(Pixel(188, 118), kClipRed)) << std::hex << Pixel(188, 118);
    EXPECT_TRUE(NearColour(Pixel(5, 5), kClearColour)) << std::hex << Pixel(5, 5);

    const std::string path = (m_Dir.Path() / "lone.bik").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    ASSERT_TRUE(m_Movie->Open(path.c_str(), true));
    ASSERT_NE(m_Movie->GetCompanion(), nullptr);
    m_Movie->Play(false);
    m_Timer.m_Time = 0.0f;
    ASSERT_NO_FATAL_FAILURE(DrawTick(0.05f, 0, 0, false));
    EXPECT_TRUE(NearColour(Pixel(5, 5), kClipRed)) << std::hex << Pixel(5, 5);
    EXPECT_TRUE(NearColour(Pixel(58, 38), kClipRed)) << std::hex << Pixel(58, 38);
    EXPECT_TRUE(NearColour(Pixel(150, 100), kClearColour)) << std::hex << Pixel(150, 100);
}
} // namespace
