// 2D text through the real renderer on Mesa's offscreen GL: TrueType text
// blended into the locked back buffer and texture-font text drawn as screen
// polygons, each with its shadow, read back from the window's colour target.

#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/ui/Font2DFixtures.h"
#include "ui/ArtSetStore.h"
#include "ui/Font.h"
#include "ui/TextureFontManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
// The window, the camera's aspect ratio, the clip rectangles and the read-back buffer all take
// their size from these two constants, so they change together.
constexpr int32_t kFontFrameWidth = 320;
constexpr int32_t kFontFrameHeight = 200;

// Bounding boxes of the mostly red and the mostly blue pixels.
struct CInkBoxes
{
    // Left, top, right and bottom, all inclusive. The box starts inside out, so the first pixel
    // found sets all four sides, and a colour that is never found leaves the right side at -1.
    int red[4] = {10000, 10000, -1, -1};
    int blue[4] = {10000, 10000, -1, -1};
};

class Font2DFramesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the store is made, because the store's constructor registers the files it
        // finds in data/fonts. The relative path lands in m_Folder, which is already the working
        // folder here.
        font2d_fixtures::WriteGameFontFile();
        CSettings::SetActive(&m_Settings);
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "fonts", kFontFrameWidth, kFontFrameHeight, m_Window, m_Settings, m_Rasterizer));
        m_Context.Init(m_Rasterizer.get(), nullptr);
        SetCurrentRenderContext(&m_Context);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.SetFieldOfView(1.5f);
        camera.SetAspectRatio(float(kFontFrameWidth) / float(kFontFrameHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        m_Context.SetCameraAndViewport(camera, nullptr);
        m_Store = std::make_unique<CArtSetStore>(&m_Manager);
        // A pass with nothing in it but the clear: the picture starts opaque black, which ReadInk
        // counts as neither red nor blue.
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        m_Context.Clear(true, true, 0xFF000000u);
        m_Context.EndPass();
    }
    void TearDown() override
    {
        // The store goes first, while the context and rasterizer are still up. The context then
        // lets go of the rasterizer before it is destroyed, and the window it was started on goes
        // last.
        m_Store.reset();
        SetCurrentRenderContext(nullptr);
        m_Context.DetachRasterizer();
        m_Rasterizer.reset();
        m_Window.Destroy();
        CSettings::SetActive(nullptr);
    }

    CInkBoxes ReadInk()
    {
        std::vector<uint32_t> pixels(size_t(kFontFrameWidth) * kFontFrameHeight);
        const platform::GfxRect rect{0, 0, kFontFrameWidth, kFontFrameHeight};
        EXPECT_TRUE(m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(pixels.data()), kFontFrameWidth * 4));
        CInkBoxes boxes;
        for (int y = 0; y < kFontFrameHeight; ++y)
            for (int x = 0; x < kFontFrameWidth; ++x)
            {
                const uint32_t p = pixels[size_t(y * kFontFrameWidth + x)];
                // A pixel counts only when one channel is strong and the other two are weak. Red
                // blended half and half with black gives about 128, which is below 160, so soft
                // glyph edges stay outside the boxes.
                const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                int* box = r > 160 && g < 80 && b < 80   ? boxes.red
                           : b > 160 && g < 80 && r < 80 ? boxes.blue
                                                         : nullptr;
                if (!box)
                    continue;
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
        return boxes;
    }

    testing_support::ScopedWorkingDir m_Folder;
    testing_support::LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    CRenderContext m_Context;
    CTextureFontManager m_Manager;
    std::unique_ptr<CArtSetStore> m_Store;
};

} // namespace

TEST_F(Font2DFramesTest, TrueTypeLineShowsItsColourAndItsShadowAtTheOffset)
{
    CFont* font = m_Store->GetFont("Tessaro Test", false, 20, 0xFFFF0000u, false, false, true, 3, 4,
                                   0xFF0000FFu, 2);
    ASSERT_NE(font, nullptr);
    CFontTarget target;
    target.lock = m_Rasterizer->LockBackBuffer();
    ASSERT_NE(target.lock, nullptr);
    // The TrueType font writes into the memory described by target.surface, so the lock has to be
    // described there before drawing and released before ReadInk.
    target.lock->ToBitmapInfo(target.surface);
    font->DrawTextLine(target, 40, 50, "ABC", 0, 0, kFontFrameWidth - 1, kFontFrameHeight - 1, -1);
    m_Rasterizer->UnlockBackBuffer();

    const CInkBoxes ink = ReadInk();
    // "ABC" at 20 pixels: 31 wide from 41 (inset 1), 14 high from 52.
    EXPECT_EQ(ink.red[0], 41);
    EXPECT_EQ(ink.red[1], 52);
    // The advances 10 + 10.4 + 10.8 end the line at 71.2. The fraction leaves the last inked
    // column to rounding, so one column either way passes.
    EXPECT_NEAR(ink.red[2], 70, 1);
    EXPECT_EQ(ink.red[3], 65);
    // The shadow shows right of and below the text, moved by (3, 4).
    EXPECT_EQ(ink.blue[2], ink.red[2] + 3);
    // Compared with the red box and not with a fixed row: red ending at row 65 puts the shadow's
    // end at row 69.
    EXPECT_EQ(ink.blue[3], ink.red[3] + 4);
}

TEST_F(Font2DFramesTest, TextureFontLineShowsItsColourAndItsShadowAtTheOffset)
{
    CFont* font = m_Store->GetFont("Tessaro Test", true, 20, 0xFFFF0000u, false, false, true, 3, 4,
                                   0xFF0000FFu, 0);
    ASSERT_NE(font, nullptr);
    CFontTarget target;
    // The texture font draws through the render context, so this target starts with neither a lock
    // nor a surface.
    target.context = &m_Context;
    font->DrawTextLine(target, 40, 50, "ABC", 0, 0, kFontFrameWidth - 1, kFontFrameHeight - 1, -1);

    const CInkBoxes ink = ReadInk();
    // An empty box still holds -1 here. Stopping now reports the missing ink itself instead of a
    // confusing offset mismatch below.
    ASSERT_GE(ink.red[2], 0) << "no text";
    ASSERT_GE(ink.blue[2], 0) << "no shadow";
    EXPECT_NEAR(ink.red[0], 41, 3);
    EXPECT_NEAR(ink.red[1], 52, 4);
    EXPECT_NEAR(ink.blue[2], ink.red[2] + 3, 1);
    EXPECT_NEAR(ink.blue[3], ink.red[3] + 4, 1);

    // Drawn over a locked back buffer, the lock is given up and taken again.
    target.lock = m_Rasterizer->LockBackBuffer();
    ASSERT_NE(target.lock, nullptr);
    font->DrawTextBlock(target, "AB CD", 40, 100, 200, 160, -1);
    ASSERT_NE(target.lock, nullptr);
    // The test never fills target.surface in this case, so the bits found here were put there by
    // the font's drawing when it took the lock again.
    EXPECT_NE(target.surface.m_pBits, nullptr);
    m_Rasterizer->UnlockBackBuffer();
    const CInkBoxes block = ReadInk();
    // There is no clear in between, so the box still includes the first line, which lies around
    // rows 52 to 65. A bottom edge below row 100 has to come from the block.
    EXPECT_GT(block.red[3], 100);
}
