#pragma once

// The game's application started in a test the way the program starts it,
// and the fixture that starts one for each test (or hands one test's to the
// next, for a suite that shares it).
#include "core/math/CameraView.h"
#include "core/math/Vector3.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedDataHome.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "world/GameApp.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support
{

struct StartedAppOptions
{
    // Runs in a fresh working folder, where the test writes what the
    // application finds at its start; otherwise in the test program's
    // folder, beside the data set generated there.
    bool ownWorkingFolder = true;
    // Initializes it too (the world, the renderer, the first layers);
    // otherwise that is left to the test.
    bool initialize = true;
};

// What a test reaches of a started application; none until it is started
// (the world, the rasterizer and the picture's size once it is initialized
// here).
struct StartedAppParts
{
    CWinGameApp* m_App = nullptr;
    CGameWorld* m_pWorld = nullptr;
    CD3DRasterizer* m_pRasterizer = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    Uint32 m_WindowId = 0;
};

// An application started the way the program starts it (settings, window
// class, main window) with a temporary save folder, on the manual clock.
// Stopping it (or its end) quits it, after unloading the world's level.
class StartedGameApp : public StartedAppParts
{
public:
    explicit StartedGameApp(const StartedAppOptions& options) : m_bInitialize(options.initialize)
    {
        if (options.ownWorkingFolder)
            m_WorkingDir.emplace();
    }
    ~StartedGameApp() { Stop(); }
    StartedGameApp(const StartedGameApp&) = delete;
    StartedGameApp& operator=(const StartedGameApp&) = delete;

    // A fatal failure on the way ends the test's set-up.
    void Start()
    {
        // A Quit or an SDL event left by an earlier test in this process
        // would reach this application.
        platform::WindowMessage stale;
        while (platform::PeekMessage(stale, nullptr))
        {
        }
        DrainSdlEvents();
        platform::SetClock(&m_Clock);
        m_bClockSet = true;
        m_App = new CWinGameApp();
        SetWinGameApp(m_App);
        m_App->CreateSettings();
        ASSERT_TRUE(m_App->RegisterWindowClass());
        ASSERT_TRUE(m_App->CreateMainWindow(true));
        m_WindowId =
            SDL_GetWindowID(static_cast<SDL_Window*>(m_App->GetWindow()->GetNativeHandle()));
        if (!m_bInitialize)
            return;
        ASSERT_TRUE(m_App->Initialize());
        m_pWorld = GetAppWorld();
        ASSERT_NE(m_pWorld, nullptr);
        m_pRasterizer = GetD3DRasterizer();
        ASSERT_NE(m_pRasterizer, nullptr);
        const CLockedSurfaceInfo* info = m_pRasterizer->GetLockedSurfaceInfo();
        m_Width = int(info->m_Width);
        m_Height = int(info->m_Height);
    }

    void Stop()
    {
        if (m_pWorld && m_pWorld->GetCurrentLevelObject())
            m_pWorld->UnloadLevel(false);
        m_pWorld = nullptr;
        m_pRasterizer = nullptr;
        if (m_App)
        {
            m_App->Quit();
            SetWinGameApp(nullptr);
            delete m_App;
            m_App = nullptr;
        }
        if (m_bClockSet)
        {
            platform::SetClock(nullptr);
            m_bClockSet = false;
            DrainSdlEvents();
        }
    }

    // One frame of the application after the window handed SDL's events on;
    // `beforeRun` runs between the two (to place the camera, say).
    void Frame(int milliseconds, const std::function<void()>& beforeRun = {})
    {
        platform::PumpEvents();
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
        if (beforeRun)
            beforeRun();
        m_Clock.Advance(milliseconds);
        m_App->RunFrame();
    }

    // A pixel of the game screen, wherever the window shows the picture.
    uint32_t Pixel(int x, int y) const
    {
        const int32_t point[2] = {x, y};
        int32_t target[2] = {};
        m_pRasterizer->ScreenToViewport(target, point, false);
        uint32_t value = 0;
        const platform::GfxRect rect{target[0], target[1], target[0] + 1, target[1] + 1};
        EXPECT_TRUE(m_pRasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(&value), 4));
        return value & 0x00FFFFFFu;
    }

    // The whole picture as it stands, row by row (0xRRGGBB).
    std::vector<uint32_t> Pixels() const
    {
        const CLockedSurfaceInfo* info = m_pRasterizer->GetLockedSurfaceInfo();
        std::vector<uint32_t> pixels(size_t(info->m_Width) * size_t(info->m_Height));
        const platform::GfxRect rect{0, 0, int32_t(info->m_Width), int32_t(info->m_Height)};
        EXPECT_TRUE(m_pRasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(pixels.data()), info->m_Width * 4));
        for (uint32_t& pixel : pixels)
            pixel &= 0x00FFFFFFu;
        return pixels;
    }

    // The folder it runs in (its own only), and its save folder.
    std::filesystem::path WorkingFolder() const
    {
        return m_WorkingDir ? m_WorkingDir->Path() : std::filesystem::current_path();
    }
    const std::filesystem::path& DataHome() const { return m_Home.Path(); }

    std::optional<ScopedWorkingDir> m_WorkingDir;
    ScopedDataHome m_Home;
    ManualClock m_Clock;

private:
    bool m_bInitialize;
    bool m_bClockSet = false;
};

// A test on a started application: each test starts its own, after
// WriteData has written what it should find; a suite that shares one keeps
// the first test's and hands it to the others with Adopt.
class StartedAppFixture : public ::testing::Test, public StartedAppParts
{
protected:
    explicit StartedAppFixture(const StartedAppOptions& options = {}) : m_Options(options) {}

    // Writes, in the working folder, what the application finds at its start.
    virtual void WriteData() {}

    void SetUp() override
    {
        auto started = std::make_shared<StartedGameApp>(m_Options);
        WriteData();
        if (!HasFatalFailure())
            started->Start();
        Adopt(std::move(started));
    }
    void TearDown() override { Adopt(nullptr); }

    // Takes the application as this test's; a shared one stops with its last
    // holder.
    void Adopt(std::shared_ptr<StartedGameApp> started)
    {
        m_pStarted = std::move(started);
        static_cast<StartedAppParts&>(*this) =
            m_pStarted ? static_cast<const StartedAppParts&>(*m_pStarted) : StartedAppParts{};
    }

    void Frame(int milliseconds = 40, const std::function<void()>& beforeRun = {})
    {
        m_pStarted->Frame(milliseconds, beforeRun);
    }
    void Advance(int milliseconds) { m_pStarted->m_Clock.Advance(milliseconds); }
    uint32_t Pixel(int x, int y) const { return m_pStarted->Pixel(x, y); }
    std::vector<uint32_t> Pixels() const { return m_pStarted->Pixels(); }
    ManualClock& Clock() { return m_pStarted->m_Clock; }
    std::filesystem::path WorkingFolder() const { return m_pStarted->WorkingFolder(); }
    const std::filesystem::path& DataHome() const { return m_pStarted->DataHome(); }

    StartedAppOptions m_Options;
    std::shared_ptr<StartedGameApp> m_pStarted;
};

// A camera at the point looking straight down, with larger x to the right
// of the picture and larger y to its top, a quarter turn wide.
inline CCameraView CameraLookingDown(const CVector3& position, float aspect)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    camera.m_XForm.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    camera.m_XForm.orientation.row[2] = {0.0f, 1.0f, 0.0f};
    camera.m_XForm.position = position;
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(aspect);
    camera.m_Near = 1.0f;
    camera.m_Far = 500.0f;
    return camera;
}

} // namespace testing_support
