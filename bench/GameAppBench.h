#pragma once

// What the frame benchmarks that start the game's application share: the
// drawing thread's CPU clock, a median of frames timed on it, a manual
// program clock moved a frame at a time, and the application started
// windowed on a data set of the benchmark's own in a scratch folder (its
// data and caches there too) and torn down with it.

#include "bench/BenchSupport.h"
#include "core/Settings.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

namespace bench_game
{
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs frame once per iteration and answers the median of the drawing
// thread's CPU time per frame, in milliseconds.
template <typename Frame>
double MedianFrameMs(benchmark::State& state, Frame&& frame)
{
    std::vector<double> cpu;
    for (auto _ : state)
    {
        const double start = ThreadCpuSeconds();
        frame();
        cpu.push_back(ThreadCpuSeconds() - start);
    }
    return bench_support::Median(cpu) * 1e3;
}

// The program's clock, moved one frame at a time.
class CFrameClock : public platform::IClock
{
public:
    int64_t Counter() override { return m_Ms * 1000; }
    int64_t Frequency() override { return 1'000'000; }
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_Ms); }
    int64_t m_Ms = 1'000'000;
};

// The game's application on a data set of its own.
struct CGameAppRun
{
    std::filesystem::path root;
    CFrameClock clock;
    CWinGameApp* app = nullptr;
    std::string error;

    // Makes a scratch folder /tmp/tessaro-<name>-XXXXXX whose "home" holds
    // the user's data and caches and whose "set" is the working folder,
    // writes the data set there with writeData (false with its reason in
    // error) and starts the application windowed. False, with the reason
    // in error, when any of it fails.
    bool StartApp(
        const std::string& name,
        const std::function<bool(const std::filesystem::path& set, std::string& error)>& writeData)
    {
        std::string pattern = "/tmp/tessaro-" + name + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            error = "no scratch folder";
            return false;
        }
        root = pattern;
        std::filesystem::create_directories(root / "home");
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "home").c_str(), 1);
        std::filesystem::create_directories(root / "set");
        std::filesystem::current_path(root / "set");
        if (!writeData(root / "set", error))
            return false;
        CDynamicShader::SetDataRoot((root / "home").c_str());
        CDynamicShader::SetCacheFolder((root / "home").c_str());
        platform::SetClock(&clock);
        app = new CWinGameApp();
        SetWinGameApp(app);
        app->CreateSettings();
        GetAppSettings()->m_RenderOptions.m_bFullScreen = 0;
        if (!app->RegisterWindowClass() || !app->CreateMainWindow(true))
        {
            error = "the game window could not be made";
            return false;
        }
        // What the window's creation queued (its focus) is handled first,
        // as the message loop does.
        PumpMessages();
        if (!app->Initialize())
        {
            error = "the game did not start";
            return false;
        }
        // The frame benchmarks weigh the engine's work per draw against
        // plain GL drawing the whole frame, as on a hardware driver. A
        // software rasterizer's redrawing of only what changed trades that
        // work for pixels, which the idle measurement weighs on the drawing
        // driver; here every frame is drawn whole.
        if (platform::CGfxDevice* device = GetD3DDevice())
            device->SetRedrawChanges(false);
        return true;
    }

    // Handles the window's queued messages, as the message loop does.
    void PumpMessages()
    {
        platform::PumpEvents();
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
    }

    // Quits and removes the application and the scratch folder; nothing
    // without an application.
    void StopApp()
    {
        if (!app)
            return;
        app->Quit();
        SetWinGameApp(nullptr);
        delete app;
        app = nullptr;
        platform::SetClock(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(root, ignored);
    }

    SDL_Window* Window() const
    {
        return static_cast<SDL_Window*>(app->GetWindow()->GetNativeHandle());
    }
};
} // namespace bench_game
