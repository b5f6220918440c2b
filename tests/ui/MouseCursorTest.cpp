// The mouse cursor: its art, frames and image size, and on screen through
// the real renderer: the software road at a pushed mouse position and the
// device cursor's image.

#include "ui/MouseCursor.h"
#include "core/DebugSwitches.h"
#include "core/InputMan.h"
#include "core/Settings.h"
#include "core/Win32MouseSampler.h"
#include "core/math/CameraView.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/InputTestLayers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ArtSetFixtures.h"
#include "ui/ArtSetAnimation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A cursor art file: sprite "mousecursor" with one red frame per size, the
// layer at (-2, -3) so that the hot spot is (2, 3).
std::string WriteCursorArt(const testing_support::TempDir& dir,
                           const std::vector<std::pair<int, int>>& sizes,
                           const char* spriteName = "mousecursor")
{
    CArtSetWriter writer;
    // The name matters: CMouseCursor finds its sprite under "mousecursor", and a file holding any
    // other name gives a cursor without a sprite.
    CArtSetWriter::Sprite sprite{spriteName, {}};
    for (auto [w, h] : sizes)
    {
        // The bitmap is added before its frame, because the frame refers to it by the index
        // returned here.
        const int bitmap =
            writer.AddBitmap(CArtSetWriter::SolidPicture(w, h, art_fixtures::kRed555));
        sprite.frames.push_back(CArtSetWriter::WholeBitmapFrame(bitmap, w, h, -2, -3));
    }
    writer.AddSprite(sprite);
    const std::vector<uint8_t> bytes = writer.Write();
    const std::string path = (dir.Path() / "mousecursor.bin").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Safe mouse for the length of a scope.
struct CScopedSafeMouse
{
    // The old value is saved by the initializer before the body overwrites it. The switches are
    // global, so the destructor's restore, which also runs when an ASSERT leaves the test early,
    // keeps one test's choice out of the next.
    explicit CScopedSafeMouse(bool on) : m_Old(GetDebugSwitches().m_bSafeMouse)
    {
        GetDebugSwitches().m_bSafeMouse = on;
    }
    ~CScopedSafeMouse() { GetDebugSwitches().m_bSafeMouse = m_Old; }
    uint8_t m_Old;
};

} // namespace

TEST(MouseCursor, ImageSizeIsTheLargestFrameSideAsAPowerOfTwo)
{
    // The size is the longest side over all frames, rounded up to a power of two: 30 gives 32, 16
    // is already one and stays 16, and 5 by 40 gives 64 because the height counts as much as the
    // width.
    const struct
    {
        std::vector<std::pair<int, int>> sizes;
        uint32_t expected;
    } cases[] = {
        {{{20, 13}, {30, 30}}, 32},
        {{{16, 16}}, 16},
        {{{20, 13}}, 32},
        {{{5, 40}, {3, 3}}, 64},
    };
    for (const auto& item : cases)
    {
        // A folder for each case, since WriteCursorArt uses the same file name every time.
        testing_support::TempDir dir;
        CMouseCursor cursor(WriteCursorArt(dir, item.sizes).c_str(), false);
        ASSERT_TRUE(cursor.HasSprite());
        EXPECT_EQ(cursor.GetImageSize(), item.expected) << item.sizes.size();
    }
}

TEST(MouseCursor, SetFrameClampsToTheLastFrame)
{
    testing_support::TempDir dir;
    CMouseCursor cursor(WriteCursorArt(dir, {{8, 8}, {8, 8}, {8, 8}, {8, 8}}).c_str(), false);
    ASSERT_TRUE(cursor.HasSprite());
    // Four frames have indices 0 to 3, so 99 ends up at 3.
    cursor.SetFrame(99);
    EXPECT_EQ(cursor.GetSprite()->GetFrameIndex(), 3);
    cursor.SetFrame(1);
    EXPECT_EQ(cursor.GetSprite()->GetFrameIndex(), 1);
    // Not a device cursor: no device frame is requested.
    EXPECT_EQ(cursor.GetRequestedFrame(), -1);
    // The cursor counts as visible without Show ever having been called.
    EXPECT_TRUE(cursor.IsVisible(0));
}

TEST(MouseCursor, WithoutItsSpriteEverythingIsANoOp)
{
    testing_support::TempDir dir;
    testing_support::LogCapture log;
    // Two ways to end up without a sprite: a readable art file whose sprite has another name, and
    // a file that does not exist.
    for (const std::string& path :
         {WriteCursorArt(dir, {{8, 8}}, "pointer"), (dir.Path() / "absent.bin").string()})
    {
        CMouseCursor cursor(path.c_str(), true);
        EXPECT_FALSE(cursor.HasSprite());
        cursor.SetFrame(0);
        cursor.Show(true, 0);
        cursor.Refresh();
        cursor.Tick();
        // Show(true, 0) above does not make it visible: without a sprite there is nothing to show.
        EXPECT_FALSE(cursor.IsVisible(0));
        EXPECT_FALSE(cursor.Draw(nullptr, true, nullptr));
        EXPECT_EQ(cursor.GetImageSize(), 0u);
    }
}

TEST(MouseCursor, SafeMouseTurnsTheDeviceCursorOff)
{
    testing_support::TempDir dir;
    CMouseCursor cursor(WriteCursorArt(dir, {{8, 8}}).c_str(), true);
    {
        // The same cursor gives both answers below, so the switch is looked up on each query and
        // not fixed when the cursor is built. This inner object also puts the old value back
        // before the outer one saves it.
        CScopedSafeMouse safe(false);
        EXPECT_TRUE(cursor.IsDeviceCursorActive());
    }
    CScopedSafeMouse safe(true);
    EXPECT_FALSE(cursor.IsDeviceCursorActive());
    // With the device cursor off, SetFrame leaves no device request behind, so the requested frame
    // stays at -1.
    cursor.SetFrame(0);
    EXPECT_EQ(cursor.GetRequestedFrame(), -1);
    // The software road without a render context draws nothing.
    EXPECT_FALSE(cursor.Draw(nullptr, true, nullptr));
}

namespace
{

constexpr int32_t kCursorFrameWidth = 320;
constexpr int32_t kCursorFrameHeight = 200;

class MouseCursorFramesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CSettings::SetActive(&m_Settings);
        platform::WindowDesc desc;
        desc.title = "cursor";
        desc.width = kCursorFrameWidth;
        desc.height = kCursorFrameHeight;
        // The window procedure hands each message to the mouse sampler before the default
        // handling. This is how the motion pushed by MoveMouse reaches the input manager.
        ASSERT_TRUE(m_Window.Create(
            desc,
            [](platform::Window& window, const platform::WindowMessage& message) -> intptr_t
            {
                CWin32MouseSampler::HandleMouseMessage(window, message);
                return platform::DefaultWindowProcedure(window, message);
            }));
        // Pushed SDL events carry this id, which ties them to the test's window.
        m_WindowId = SDL_GetWindowID(static_cast<SDL_Window*>(m_Window.GetNativeHandle()));
        m_Settings.m_RenderOptions.m_bFullScreen = 0;
        m_Settings.m_RenderOptions.m_Width = kCursorFrameWidth;
        m_Settings.m_RenderOptions.m_Height = kCursorFrameHeight;
        m_Rasterizer = std::make_unique<CD3DRasterizer>();
        ASSERT_TRUE(
            m_Rasterizer->Init(&m_Window, &m_Settings.m_RenderOptions, false, true, nullptr));
        m_Context.Init(m_Rasterizer.get(), nullptr);
        SetCurrentRenderContext(&m_Context);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.SetFieldOfView(1.5f);
        camera.SetAspectRatio(float(kCursorFrameWidth) / float(kCursorFrameHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        m_Context.SetCameraAndViewport(camera, nullptr);

        // The host is given the window's size, so cursor positions are in the same pixels that the
        // tests read back.
        m_Host.m_Width = kCursorFrameWidth;
        m_Host.m_Height = kCursorFrameHeight;
        m_Input.SetHost(&m_Host);
        m_pMouse = new CWin32MouseSampler(&m_Input);
        // The sampler is registered twice: as the device in the mouse slot, and as the source of
        // cursor 0, whose position the tests read with GetCursorPosition(0, ...).
        m_Input.SetDevice(CInputMan::kMouseSlot, m_pMouse);
        m_Input.SetCursorDevice(0, m_pMouse);
        m_Input.SetMouseMode(0);
        // The values are thrown away. The read is there to use up motion gathered before the test
        // starts.
        int dx, dy;
        platform::ReadMouseMotion(dx, dy);
    }
    void TearDown() override
    {
        // The mouse is taken out of the input manager while the window still exists. The context
        // then lets go of the rasterizer before it is destroyed, and the window follows.
        m_Input.SetDevice(CInputMan::kMouseSlot, nullptr);
        SetCurrentRenderContext(nullptr);
        m_Context.DetachRasterizer();
        m_Rasterizer.reset();
        m_Window.Destroy();
        // Runs after the window is destroyed so that events queued while closing it are dropped
        // too, and the next test's pump does not meet them.
        testing_support::DrainSdlEvents();
        CSettings::SetActive(nullptr);
    }

    // Takes the whole path of a real move: the motion goes into SDL's queue, PumpEvents turns it
    // into platform messages, and the loop dispatches them to the window procedure and so to the
    // sampler. Without the dispatch loop the sampler would not hear of the move.
    void MoveMouse(int x, int y)
    {
        testing_support::PushMouseMotion(x, y, 0, 0, 0, m_WindowId);
        platform::PumpEvents();
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    testing_support::TempDir m_Dir;
    testing_support::LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    Uint32 m_WindowId = 0;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    CRenderContext m_Context;
    testing_support::TestInputHost m_Host;
    CInputMan m_Input;
    CWin32MouseSampler* m_pMouse = nullptr;
};

bool NearCursorColour(uint32_t pixel, uint32_t colour)
{
    // Compares the three colour bytes and leaves the top byte out. Each may differ by up to 24:
    // 0xF80000 passes for 0xFF0000, being 7 away, and 0xE00000 does not, being 31 away. The bytes
    // become int before the subtraction, since an unsigned difference would wrap below zero.
    for (int shift : {0, 8, 16})
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 24)
            return false;
    return true;
}

} // namespace

TEST_F(MouseCursorFramesTest, SoftwareCursorShowsAtThePushedMousePosition)
{
    CScopedSafeMouse safe(true); // a device cursor taking the software road
    CMouseCursor cursor(WriteCursorArt(m_Dir, {{12, 12}}).c_str(), true);
    ASSERT_TRUE(cursor.HasSprite());
    // The cursor takes its position from this input manager, so it has to be set before Draw.
    cursor.SetInputManager(&m_Input);
    MoveMouse(100, 60);
    int x = 0, y = 0;
    m_Input.GetCursorPosition(0, x, y);
    // Checked before drawing, so that a lost mouse event fails here and not as a missing pixel
    // further down.
    ASSERT_EQ(x, 100);
    ASSERT_EQ(y, 60);

    // The clear has a pass of its own, closed before the cursor is drawn. On the black picture,
    // any pixel the cursor does not touch reads close to 0.
    ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    m_Context.Clear(true, true, 0xFF000000u);
    m_Context.EndPass();
    EXPECT_TRUE(cursor.Draw(&m_Context, true, nullptr));
    // The frame's top-left is the hot spot (2, 3) up and left of the mouse.
    for (auto [px, py] : {std::pair{99, 58}, std::pair{103, 62}, std::pair{108, 67}})
        EXPECT_TRUE(NearCursorColour(Pixel(px, py), 0xFF0000u))
            << px << "," << py << " " << std::hex << Pixel(px, py);
    // The 12 by 12 frame covers columns 98-109 and rows 57-68. These points lie just outside it:
    // one column to the left, one row above and two columns to the right.
    for (auto [px, py] : {std::pair{97, 60}, std::pair{100, 56}, std::pair{111, 60}})
        EXPECT_TRUE(NearCursorColour(Pixel(px, py), 0)) << px << "," << py;

    // Over a locked back buffer the software road waits for the unlock.
    CLockedSurfaceInfo* lock = m_Rasterizer->LockBackBuffer();
    ASSERT_NE(lock, nullptr);
    // The calls without a lock pass null as the last argument. Here Draw is told of the lock and
    // returns false, and the lock is still the test's to release.
    EXPECT_FALSE(cursor.Draw(&m_Context, true, &lock));
    m_Rasterizer->UnlockBackBuffer();
}

TEST_F(MouseCursorFramesTest, DeviceCursorBuildsItsImageAndFollowsTheMouse)
{
    CScopedSafeMouse safe(false);
    CMouseCursor cursor(WriteCursorArt(m_Dir, {{20, 13}, {30, 30}}).c_str(), true);
    ASSERT_TRUE(cursor.HasSprite());
    cursor.SetInputManager(&m_Input);
    // Creating the cursor makes no device surface; the first Draw does.
    EXPECT_TRUE(m_Rasterizer->HasNoCursorSurface());
    MoveMouse(150, 90);
    EXPECT_TRUE(cursor.Draw(&m_Context, true, nullptr));
    EXPECT_FALSE(m_Rasterizer->HasNoCursorSurface());
    // SetFrame has not been called yet: the first Draw starts from frame 0 by itself.
    EXPECT_EQ(cursor.GetCurrentFrame(), 0);
    // The sprite is placed at the mouse position itself, without the hot spot taken off.
    EXPECT_FLOAT_EQ(cursor.GetSprite()->m_X, 150.0f);

    // A new frame is built once per pass: the next request waits for the
    // next pass, and Draw rebuilds what was asked for.
    cursor.SetFrame(1);
    EXPECT_EQ(cursor.GetRequestedFrame(), 1);
    EXPECT_TRUE(cursor.Draw(&m_Context, true, nullptr));
    EXPECT_EQ(cursor.GetCurrentFrame(), 1);

    // A device reset loses the surface; the next Draw makes it again.
    m_Rasterizer->RecreateDeviceResources();
    // Makes sure the reset really dropped the surface. Otherwise the last check would pass even if
    // Draw had rebuilt nothing.
    ASSERT_TRUE(m_Rasterizer->HasNoCursorSurface());
    EXPECT_TRUE(cursor.Draw(&m_Context, true, nullptr));
    EXPECT_FALSE(m_Rasterizer->HasNoCursorSurface());
}

// With the animated cursor off the system's cursor is the pointer: Show
// shows and hides it, and the game draws nothing of its own beside it.
TEST_F(MouseCursorFramesTest, WithoutTheDeviceFlagTheSystemCursorShowsAndNothingIsDrawn)
{
    // With safe mouse off, the false passed to the constructor is the only thing left that can
    // keep the device cursor inactive.
    CScopedSafeMouse safe(false);
    CMouseCursor cursor(WriteCursorArt(m_Dir, {{12, 12}}).c_str(), false);
    ASSERT_TRUE(cursor.HasSprite());
    cursor.SetInputManager(&m_Input);
    EXPECT_FALSE(cursor.IsDeviceCursorActive());
    cursor.Show(false, 0);
    // SDL_QUERY returns the system cursor's state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    cursor.Show(true, 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_TRUE(cursor.IsVisible(0));

    MoveMouse(100, 60);
    ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    m_Context.Clear(true, true, 0xFF000000u);
    m_Context.EndPass();
    // The mouse is at the same place as in the software cursor test, and the points checked below
    // are the ones that were red there, so a cursor drawn by mistake would show.
    EXPECT_FALSE(cursor.Draw(&m_Context, true, nullptr));
    cursor.Tick();
    for (auto [px, py] : {std::pair{99, 58}, std::pair{103, 62}, std::pair{108, 67}})
        EXPECT_TRUE(NearCursorColour(Pixel(px, py), 0)) << px << "," << py;
    // The device road stayed unused as well: neither Draw nor Tick made a cursor surface.
    EXPECT_TRUE(m_Rasterizer->HasNoCursorSurface());
}
