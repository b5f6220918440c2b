// Art-set sprites drawn through the real renderer on Mesa's offscreen GL,
// in software into the locked back buffer and as chunk textures, read back
// from the window's colour target.

#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "mesh/Material.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ArtSetFixtures.h"
#include "ui/ArtSetAnimation.h"
#include "ui/ArtSetFile.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
constexpr int32_t kArtWidth = 320;
constexpr int32_t kArtHeight = 200;
// Each channel is at least 64 away from pure red, so no pixel can pass as both colours.
constexpr uint32_t kArtBackground = 0x204060u;

// Looks at the low three bytes only, so alpha does not count. Each channel may be off by up to 24,
// which leaves room for colours stored in fewer bits: a full 5-bit red widened by a plain shift is
// 248, 7 short of 255.
bool NearArtColour(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 24)
            return false;
    return true;
}

class ArtSetFramesTest : public testing::Test
{
protected:
    // The data root, cache folder and active settings are in place before the rasterizer starts,
    // and the context becomes current only once it is bound to that rasterizer.
    void SetUp() override
    {
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        CSettings::SetActive(&m_Settings);
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "art", kArtWidth, kArtHeight, m_Window, m_Settings, m_Rasterizer));
        m_Context.Init(m_Rasterizer.get(), nullptr);
        SetCurrentRenderContext(&m_Context);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.SetFieldOfView(1.5f);
        camera.SetAspectRatio(float(kArtWidth) / float(kArtHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        m_Context.SetCameraAndViewport(camera, nullptr);
    }
    void TearDown() override
    {
        // Goes from user to used: the context lets go of the rasterizer before it is destroyed,
        // and the rasterizer goes before its window. The static settings and folders are cleared
        // too, as they would outlive this fixture's members.
        SetCurrentRenderContext(nullptr);
        m_Context.DetachRasterizer();
        m_Rasterizer.reset();
        m_Window.Destroy();
        CSettings::SetActive(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
    }

    // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to end their test as well.
    void ClearFrame()
    {
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        m_Context.Clear(true, true, 0xFF000000u | kArtBackground);
        m_Context.EndPass();
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    // The sprite's inside is red, the pixels around it the background.
    void ExpectSpriteAt(int32_t left, int32_t top, int32_t width, int32_t height)
    {
        // For a 24 x 16 sprite at (44, 32) these are (44, 32), (66, 46) and (56, 40). The last
        // pixel, (67, 47), is left out, so the far edges may round by one pixel.
        for (auto [x, y] : {std::pair{left, top}, std::pair{left + width - 2, top + height - 2},
                            std::pair{left + width / 2, top + height / 2}})
            EXPECT_TRUE(NearArtColour(Pixel(x, y), 0xFF0000u))
                << x << "," << y << " " << std::hex << Pixel(x, y);
        // Left and top are read right beside the sprite, right and bottom with a gap of one pixel:
        // columns 43 and 69 in that example, not 68.
        for (auto [x, y] : {std::pair{left - 1, top}, std::pair{left, top - 1},
                            std::pair{left + width + 1, top}, std::pair{left, top + height + 1}})
            EXPECT_TRUE(NearArtColour(Pixel(x, y), kArtBackground))
                << x << "," << y << " " << std::hex << Pixel(x, y);
    }

    testing_support::TempDir m_Dir;
    testing_support::LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    CRenderContext m_Context;
};

TEST_F(ArtSetFramesTest, SpriteLandsAtItsPlaceInSoftware)
{
    const std::vector<uint8_t> art =
        art_fixtures::SolidSpriteArt(24, 16, art_fixtures::kRed555, 4, 2);
    CArtSetFile file;
    ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), false));
    CUIManager manager;
    manager.AddElement(new CUISprite(file.CreateSprite("Box"), 30, 20));
    ASSERT_NO_FATAL_FAILURE(ClearFrame());
    CLockedSurfaceInfo* lock = m_Rasterizer->LockBackBuffer();
    ASSERT_NE(lock, nullptr);
    CBitmapSurfaceDesc surface;
    lock->ToBitmapInfo(surface);
    // Set from the locked buffer before drawing, for example 32 for 4 bytes per pixel. The layout
    // belongs to no object, so it is put back to 15 for later tests.
    SetArtPixelLayout(int32_t(lock->m_BytesPerPixel * 8));
    manager.Render(surface, 10, 10);
    m_Rasterizer->UnlockBackBuffer();
    SetArtPixelLayout(15);
    // Draw offset (10, 10), sprite offset (30, 20), layer offset (4, 2).
    ExpectSpriteAt(44, 32, 24, 16);
}

TEST_F(ArtSetFramesTest, SpriteLandsAtItsPlaceAsChunkTextures)
{
    // 100 x 40: a row of two 64-pixel chunks, the second one partly used.
    const std::vector<uint8_t> art =
        art_fixtures::SolidSpriteArt(100, 40, art_fixtures::kRed555, 4, 2);
    CArtSetFile file;
    ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), true));
    ASSERT_EQ(file.GetChunks(0).size(), 2u);
    EXPECT_NE(file.GetChunks(0)[1].material->GetDeviceTexture(), nullptr);
    CArtSetAnimation* box = file.CreateSprite("Box");
    // With the layer and draw offsets the corner is 50 + 4 + 6 = 60 and 60 + 2 + 8 = 70.
    box->m_X = 50.0f;
    box->m_Y = 60.0f;
    ASSERT_NO_FATAL_FAILURE(ClearFrame());
    ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    // A surface without pixels takes the texture road.
    EXPECT_TRUE(box->Draw(CBitmapSurfaceDesc(), 6, 8));
    m_Context.EndPass();
    ExpectSpriteAt(60, 70, 100, 40);
    // The chunk seam inside the sprite is covered.
    EXPECT_TRUE(NearArtColour(Pixel(60 + 64, 80), 0xFF0000u)) << std::hex << Pixel(124, 80);
    // Column 123 is the last of the first chunk and 124 the first of the second; a gap between
    // them would show the background.
    EXPECT_TRUE(NearArtColour(Pixel(60 + 63, 80), 0xFF0000u)) << std::hex << Pixel(123, 80);

    // A device loss: the textures come again with Reload.
    file.Reload();
    ASSERT_NO_FATAL_FAILURE(ClearFrame());
    ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    // The same animation is drawn again, so it has to find the new chunks and not those from
    // before the Reload.
    EXPECT_TRUE(box->DrawTextured(&m_Context, 6, 8, 255));
    m_Context.EndPass();
    ExpectSpriteAt(60, 70, 100, 40);
}
} // namespace
