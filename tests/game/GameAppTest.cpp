#include "ai/AIMan.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "assets/TranslatedStringParamDef.h"
#include "core/BaseOMThreadLock.h"
#include "core/DebugSwitches.h"
#include "core/PoolMemoryManager.h"
#include "core/Profiler.h"
#include "core/Settings.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameSettings.h"
#include "game/screens/Splash.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/movie/MovieClip.h"
#include "render/D3DRasterizer.h"
#include "render/FixedTextureCache.h"
#include "render/RenderContext.h"
#include "sound/SoundManDX8.h"
#include "tests/support/DisplayModeList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/world/StartedApp.h"
#include "ui/MouseCursor.h"
#include "ui/MovieFileCache.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/GameWorldMessageReceiver.h"
#include "world/SessionManager.h"
#include "world/WinGameApp.h"
#include "world/WorldInputHost.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
// Started beside the generated data set; initializing it is left to the test.
class StartedApp : public testing_support::StartedAppFixture
{
protected:
    StartedApp() : StartedAppFixture({.ownWorkingFolder = false, .initialize = false}) {}

    void DispatchAll()
    {
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
    }
    void PushFocus(bool focused)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID =
            SDL_GetWindowID(static_cast<SDL_Window*>(m_App->GetWindow()->GetNativeHandle()));
        e.window.event = focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
        DispatchAll();
    }
};
} // namespace

TEST_F(StartedApp, SettingsStartAtFullQualityInTheGamesFolder)
{
    CSettings* settings = GetAppSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(CSettings::GetActive(), settings);
    EXPECT_NE(dynamic_cast<CGameSettings*>(settings), nullptr);
    EXPECT_EQ(settings->m_GameFolderName, "Tessaro Games");
    EXPECT_EQ(settings->m_RenderOptions.m_RenderFlags, 13u);
    EXPECT_EQ(settings->m_RenderOptions.m_DetailScalar, 1.0f);
    EXPECT_EQ(settings->m_RenderOptions.m_Width, 800);
    EXPECT_EQ(settings->m_RenderOptions.m_Height, 600);
    EXPECT_FALSE(CRenderOptions::s_bLowDetail);
}

TEST_F(StartedApp, InitializeBuildsTheWorldAndPushesTheSplash)
{
    ASSERT_TRUE(m_App->Initialize());
    auto* world = dynamic_cast<CFairpickWorld*>(GetAppWorld());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(GetGameWorld(), world);
    EXPECT_EQ(CFairpickWorld::GetInstance(), world);
    EXPECT_EQ(world->GetWindow(), m_App->GetWindow());

    // The set-up's state: sound loading left the memory context as it was,
    // the movie cache has the game's cap, and the cursor comes from the
    // generated art beside the program.
    EXPECT_EQ(world->GetMemoryManager()->GetCurrentContext(), CPoolMemoryManager::kContextMisc);
    EXPECT_EQ(world->GetMessageReceiver()->GetWorld(), world);
    ASSERT_NE(world->GetFileCache(), nullptr);
    EXPECT_EQ(world->GetFileCache()->GetCap(), CFairpickWorld::kMovieCacheCap);
    EXPECT_NE(world->GetMouseCursor(), nullptr);
    {
        // Translated texts go through the game's string table, which is empty.
        testing_support::LogCapture log;
        CTranslatedStringParamDef translated(0, "TranslatedString");
        std::vector<uint8_t> value(translated.GetDataSize());
        translated.InitValue(value.data());
        translated.ReadValueText(value.data(), "TitleText");
        EXPECT_STREQ(translated.GetText(value.data()), "String Entry Not Found!");
        EXPECT_NE(log.Text().find("String table entry \"TitleText\" not found."),
                  std::string::npos);
        translated.DestroyValue(value.data());
    }
    EXPECT_EQ(world->GetSessionMode(), CGameWorld::kSessionLocal);
    EXPECT_EQ(world->GetNextObjectId(), 2u);
    EXPECT_EQ(world->GetTimeScale(), 1.0f);

    // Sound and rasterizer come after the world.
    EXPECT_NE(dynamic_cast<CSoundManDX8*>(world->GetSoundManager()), nullptr);
    EXPECT_EQ(GetSoundMan(), world->GetSoundManager());
    ASSERT_NE(GetD3DRasterizer(), nullptr);
    EXPECT_EQ(world->GetRenderContext()->GetRasterizer(), GetD3DRasterizer());
    EXPECT_EQ(world->GetRenderContext()->m_bRasterizerStarted, 1);
    ASSERT_NE(GetD3DDevice(), nullptr); // a real device on the game window
    // Full screen or not as the settings say; the picture is 800 x 600 either way.
    EXPECT_EQ(GetD3DRasterizer()->IsWindowed(), !GetAppSettings()->m_RenderOptions.m_bFullScreen);
    EXPECT_EQ(world->GetScreenWidth(), 800);
    EXPECT_EQ(world->GetScreenHeight(), 600);

    ASSERT_EQ(world->GetLayerCount(), 1u);
    EXPECT_NE(dynamic_cast<CSplash*>(world->GetLayer(0)), nullptr);
    EXPECT_TRUE(world->GetLayer(0)->IsModal());
    EXPECT_TRUE(m_App->GetWindow()->IsVisible());

    // Everything a frame needs is there: it ticks and is presented.
    const uint32_t presents = GetD3DRasterizer()->GetPresentCount();
    Advance(40);
    EXPECT_EQ(m_App->RunFrame(), 1);
    EXPECT_EQ(world->GetTickCount(), 1u);
    EXPECT_EQ(GetD3DRasterizer()->GetPresentCount(), presents + 1);
}

TEST_F(StartedApp, StartUpGivesTheTextureCacheItsBudgetsAndReadsTheDisplayDepth)
{
    SetDisplayBitDepth(0);
    ASSERT_TRUE(m_App->Initialize());
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    ASSERT_NE(rasterizer, nullptr);
    CFixedTextureCache* cache = rasterizer->GetTextureCache();
    // The device reports more than 48,000,000 bytes: 512 x 512 textures
    // get a share too.
    ASSERT_GE(rasterizer->GetAvailableTextureMem(), 48000000u);
    EXPECT_EQ(cache->GetRatios(), (std::vector<float>{0, 0, 16, 16, 20, 24, 28, 30, 32, 6}));
    cache->EnsureBuilt();
    EXPECT_EQ(cache->GetSlotCount(9), 6u);
    for (uint32_t k = 2; k < 9; ++k)
        EXPECT_LE(cache->GetSlotCount(k), 64u) << k;
    EXPECT_GE(GetDisplayBitDepth(), 15u);
}

TEST_F(StartedApp, CursorArtBesideTheProgramGivesTheWorldACursor)
{
    std::string old;
    ASSERT_TRUE(platform::GetCurrentFolder(old));
    std::filesystem::create_directories(DataHome() / "Data/UI/Global");
    std::ofstream(DataHome() / "Data/UI/Global/MouseCursor.bin") << "x";
    ASSERT_TRUE(platform::SetCurrentFolder(DataHome().c_str()));
    m_App->Initialize();
    platform::SetCurrentFolder(old.c_str());
    ASSERT_NE(GetAppWorld()->GetMouseCursor(), nullptr);
    EXPECT_FALSE(GetAppWorld()->GetMouseCursor()->IsVisible(0)); // not an art set: no sprite
}

TEST_F(StartedApp, FramesAccumulateClampAndDropUnfocusedTime)
{
    m_App->Initialize();
    CGameWorld* world = GetAppWorld();
    ASSERT_TRUE(m_App->GetWindow()->HasFocus());

    Advance(10);
    EXPECT_EQ(m_App->RunFrame(), 1);
    EXPECT_EQ(world->GetTickCount(), 0u);
    Advance(10);
    m_App->RunFrame();
    Advance(15);
    m_App->RunFrame(); // 35 ms have accumulated: one tick of 35 ms
    EXPECT_EQ(world->GetTickCount(), 1u);
    EXPECT_NEAR(world->GetGameTime(), 0.035, 1e-6);

    // A two-second stall counts as 500 ms: ticks of 128, 128, 128, 116.
    Advance(2000);
    m_App->RunFrame();
    EXPECT_EQ(world->GetTickCount(), 5u);
    EXPECT_NEAR(world->GetGameTime(), 0.535, 1e-6);

    // Without the focus nothing runs and the time is dropped, not caught up.
    PushFocus(false);
    EXPECT_FALSE(world->IsWindowActive());
    Advance(300);
    m_App->RunFrame();
    PushFocus(true);
    EXPECT_TRUE(world->IsWindowActive());
    m_App->RunFrame();
    EXPECT_EQ(world->GetTickCount(), 5u);
    Advance(40);
    m_App->RunFrame();
    EXPECT_EQ(world->GetTickCount(), 6u);
    EXPECT_NEAR(world->GetGameTime(), 0.575, 1e-6);
}

TEST_F(StartedApp, EveryWorldFrameIsPresentedOnTheGameWindow)
{
    m_App->Initialize();
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    ASSERT_NE(rasterizer, nullptr);
    const uint32_t before = rasterizer->GetPresentCount();
    for (int i = 0; i < 3; ++i)
    {
        Advance(40);
        m_App->RunFrame();
    }
    EXPECT_EQ(rasterizer->GetPresentCount(), before + 3);
    Advance(10); // too short for a world frame: nothing drawn
    m_App->RunFrame();
    EXPECT_EQ(rasterizer->GetPresentCount(), before + 3);
}

namespace
{
// Runs the start-up full screen with the working folder in the test's folder,
// where a display size file may lie.
void InitializeFullScreenOnDisplaysIn(CWinGameApp* app, const std::filesystem::path& folder)
{
    GetAppSettings()->m_RenderOptions.m_bFullScreen = 1;
    GetAppSettings()->m_RenderOptions.m_ColorDepth = 32;
    std::string old;
    ASSERT_TRUE(platform::GetCurrentFolder(old));
    ASSERT_TRUE(platform::SetCurrentFolder(folder.c_str()));
    app->Initialize();
    platform::SetCurrentFolder(old.c_str());
}

// The same on a display of two modes.
void InitializeFullScreenIn(CWinGameApp* app, const std::filesystem::path& folder)
{
    testing_support::CDisplayModeList modes;
    modes.AddAdapter("Offscreen",
                     {testing_support::Mode32(800, 600), testing_support::Mode32(1024, 768)});
    InitializeFullScreenOnDisplaysIn(app, folder);
}
} // namespace

// The offscreen display, like a virtual X server or a panel under a
// compositor, lists only its own size, larger than the picture: the picture
// is drawn at its own size and shown scaled to fill the display, and a
// click lands on the picture point under it.
TEST_F(StartedApp, FullScreenOnALargerDisplayFillsItAndMapsClicks)
{
    InitializeFullScreenOnDisplaysIn(m_App, DataHome());
    ASSERT_NE(GetD3DDevice(), nullptr);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    ASSERT_GT(display.w, 800);
    ASSERT_GT(display.h, 600);
    EXPECT_EQ(GetD3DDevice()->GetPresentParams().BackBufferWidth, 800u);
    EXPECT_EQ(GetD3DDevice()->GetPresentParams().BackBufferHeight, 600u);
    EXPECT_FALSE(GetD3DRasterizer()->IsLetterboxed());
    int width = 0;
    int height = 0;
    m_App->GetWindow()->GetClientSize(width, height);
    EXPECT_EQ(width, display.w);
    EXPECT_EQ(height, display.h);

    // The picture's height fills the window's; its middle column and a row
    // near its foot are the window's middle column and the same share down.
    CWorldInputHost host;
    float x = float(width) / 2.0f;
    float y = float(height) * 485.0f / 600.0f;
    host.ClientToGameScreen(x, y);
    EXPECT_NEAR(x, 400.0f, 1.0f);
    EXPECT_NEAR(y, 485.0f, 1.0f);
}

TEST_F(StartedApp, DisplaySizeFileAsksForALargerFullScreenMode)
{
    std::filesystem::create_directories(DataHome() / "Data");
    std::ofstream(DataHome() / "Data/Rez.ini") << "Width = 1024\nHeight = 768\n";
    InitializeFullScreenIn(m_App, DataHome());
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    ASSERT_NE(GetD3DDevice(), nullptr);
    EXPECT_FALSE(rasterizer->IsWindowed());
    EXPECT_EQ(GetD3DDevice()->GetPresentParams().BackBufferWidth, 1024u);
    EXPECT_EQ(GetD3DDevice()->GetPresentParams().BackBufferHeight, 768u);
    // The picture keeps the settings' size, centred in the larger mode.
    EXPECT_TRUE(rasterizer->IsLetterboxed());
    EXPECT_EQ(GetAppWorld()->GetScreenWidth(), 800);
    EXPECT_EQ(GetAppWorld()->GetScreenHeight(), 600);
    int width = 0;
    int height = 0;
    m_App->GetWindow()->GetClientSize(width, height);
    EXPECT_EQ(width, 1024); // the window covers the display mode
    EXPECT_EQ(height, 768);
}

TEST_F(StartedApp, WithoutADisplaySizeFileFullScreenUsesTheSettingsSize)
{
    InitializeFullScreenIn(m_App, DataHome());
    ASSERT_NE(GetD3DDevice(), nullptr);
    EXPECT_EQ(GetD3DDevice()->GetPresentParams().BackBufferWidth, 800u);
    EXPECT_EQ(GetD3DDevice()->GetPresentParams().BackBufferHeight, 600u);
    EXPECT_FALSE(GetD3DRasterizer()->IsLetterboxed());
}

namespace
{
// Runs the message loop with the game full screen on these displays.
int RunFullScreenOn(CWinGameApp* app, const std::vector<platform::GfxDisplayMode>* modes)
{
    testing_support::CDisplayModeList displays;
    if (modes)
        displays.AddAdapter("Offscreen", *modes);
    GetAppSettings()->m_RenderOptions.m_bFullScreen = 1;
    return RunMessageLoop(app, nullptr);
}
} // namespace

TEST_F(StartedApp, WithoutADisplayTheLoopEndsWithTheGraphicsCode)
{
    testing_support::LogCapture log;
    EXPECT_EQ(RunFullScreenOn(m_App, nullptr), 0);
    EXPECT_NE(log.Text().find("CD3DRasterizer: Could not create D3D"), std::string::npos);
    EXPECT_EQ(GetD3DRasterizer(), nullptr); // released, not left behind
    EXPECT_EQ(GetAppWorld()->GetLayerCount(), 0u);
}

TEST_F(StartedApp, WithoutAFullScreenModeTheLoopEndsWithTheGraphicsCode)
{
    testing_support::LogCapture log;
    const std::vector<platform::GfxDisplayMode> none;
    EXPECT_EQ(RunFullScreenOn(m_App, &none), -1);
    EXPECT_NE(log.Text().find("CWinGameApp: the rasterizer could not start"), std::string::npos);
    EXPECT_EQ(GetD3DRasterizer(), nullptr);
}

namespace
{
// Counts the message loop's passes (one RunFrame each), its world frames and
// its idle waits over a second of the test's clock after the first frame.
class CountingApp : public CWinGameApp
{
public:
    explicit CountingApp(testing_support::ManualClock& clock) : m_Clock(clock) {}

    int RunFrame() override
    {
        ++m_Passes;
        const int keepGoing = CWinGameApp::RunFrame();
        if (DidRunWorldFrame() && m_Frames++ == 0)
        {
            // The window opens after the first frame, which still belongs to
            // start-up (the splash hands over to the menu in it).
            m_Start = platform::Milliseconds();
            m_Passes = 0;
            m_WaitsAtStart = m_Clock.m_IdleWaits;
        }
        // A loop that never runs a frame still ends.
        if ((m_Frames > 0 && platform::Milliseconds() - m_Start >= kWindowMs) ||
            m_Passes >= kMostPasses)
        {
            platform::PostQuitMessage(0);
            return 1;
        }
        return keepGoing;
    }
    int Waits() const { return m_Clock.m_IdleWaits - m_WaitsAtStart; }

    static constexpr uint32_t kWindowMs = 1000;
    static constexpr int kMostPasses = 5000;
    testing_support::ManualClock& m_Clock;
    uint32_t m_Start = 0;
    int m_Passes = 0;
    int m_Frames = 0;
    int m_WaitsAtStart = 0;
};

// The counting application's message loop, windowed, on the test's clock.
class IdleLoop : public ::testing::Test
{
protected:
    void RunLoop()
    {
        platform::WindowMessage stale;
        while (platform::PeekMessage(stale, nullptr))
        {
        }
        SetWinGameApp(&m_App);
        m_App.CreateSettings();
        GetAppSettings()->m_RenderOptions.m_bFullScreen = 0;
        ASSERT_TRUE(m_App.CreateMainWindow(true));
        RunMessageLoop(&m_App, nullptr);
    }
    void TearDown() override
    {
        m_App.Quit();
        SetWinGameApp(nullptr);
    }

    testing_support::ScopedDataHome m_Home;
    testing_support::ManualClock m_Clock;
    testing_support::ScopedClock m_Installed{&m_Clock};
    CountingApp m_App{m_Clock};
};
} // namespace

// Between frames the loop sleeps until the next one is due (32 ms apart)
// instead of waking every millisecond. The test's clock lets each wait pass
// at once, so what is counted is the loop's own doing, not the machine's.
TEST_F(IdleLoop, WakesAboutTwiceAFrameNotEveryMillisecond)
{
    ASSERT_NO_FATAL_FAILURE(RunLoop());
    const CountingApp& app = m_App;

    // A frame every 32 ms of the clock: 31 in the second, give or take the
    // first and the last.
    EXPECT_GE(app.m_Frames, 30) << "frames still run on time";
    EXPECT_LE(app.m_Frames, 33);
    // A wait and a frame each pass; a loop that woke every millisecond
    // would wait about 32 times a frame.
    EXPECT_GT(app.Waits(), 0);
    EXPECT_LE(app.Waits(), 2 * app.m_Frames) << app.m_Frames << " frames";
    EXPECT_LE(app.m_Passes, 3 * app.m_Frames) << app.m_Frames << " frames";
}

// A tick shorter than the display's refresh (or a fast time scale) does not
// draw more frames than the display shows: on a virtual display the swap
// returns at once, and the loop itself keeps to the refresh period (the
// offscreen driver tells no rate: 60 Hz).
TEST_F(IdleLoop, DrawsNoMoreFramesThanTheDisplayShows)
{
    m_App.m_MinimumTick = 4;
    ASSERT_NO_FATAL_FAILURE(RunLoop());
    const CountingApp& app = m_App;

    EXPECT_EQ(app.m_DisplayPeriodMs, 16u);
    EXPECT_GE(app.m_Frames, 55) << "frames still run at the display's rate";
    EXPECT_LE(app.m_Frames, 64) << "frames ran faster than a 60 Hz display";
    EXPECT_LE(app.Waits(), 2 * app.m_Frames) << app.m_Frames << " frames";
}

namespace
{
// Notes the clock's time of every world frame over eight seconds after the
// first; from the fourth to the fifth second it moves the mouse over the
// window at every pass of the loop, as a player would.
class PacedApp : public CWinGameApp
{
public:
    int RunFrame() override
    {
        ++m_Passes;
        const int keepGoing = CWinGameApp::RunFrame();
        const uint32_t now = platform::Milliseconds();
        if (DidRunWorldFrame())
        {
            if (m_FrameTimes.empty())
                m_Start = now;
            m_FrameTimes.push_back(now - m_Start);
        }
        const uint32_t since = m_FrameTimes.empty() ? 0 : now - m_Start;
        if (since >= 4000 && since < 5000 && GetWindow())
        {
            testing_support::PushMouseMotion(
                100 + int(since % 50), 100, 1, 0, 0,
                SDL_GetWindowID(static_cast<SDL_Window*>(GetWindow()->GetNativeHandle())));
            if (m_FirstInput == 0)
                m_FirstInput = since;
            m_LastInput = since;
        }
        if (since >= 8000 || m_Passes >= 20000)
        {
            platform::PostQuitMessage(0);
            return 1;
        }
        return keepGoing;
    }
    // The gaps between the world frames from..to ms after the first: the
    // longest, and how many were an idle screen's (at least its period).
    struct CGaps
    {
        uint32_t longest = 0;
        int idle = 0;
    };
    CGaps GapsBetween(uint32_t from, uint32_t to) const
    {
        CGaps gaps;
        for (size_t i = 1; i < m_FrameTimes.size(); ++i)
        {
            if (m_FrameTimes[i - 1] < from || m_FrameTimes[i] > to)
                continue;
            const uint32_t gap = m_FrameTimes[i] - m_FrameTimes[i - 1];
            gaps.longest = std::max(gaps.longest, gap);
            gaps.idle += gap >= CWinGameApp::kIdlePeriodMs ? 1 : 0;
        }
        return gaps;
    }

    std::vector<uint32_t> m_FrameTimes;
    uint32_t m_Start = 0;
    uint32_t m_FirstInput = 0;
    uint32_t m_LastInput = 0;
    int m_Passes = 0;
};

class IdlePacing : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_App.Quit();
        SetWinGameApp(nullptr);
    }

    testing_support::ScopedDataHome m_Home;
    testing_support::ManualClock m_Clock;
    testing_support::ScopedClock m_Installed{&m_Clock};
    PacedApp m_App;
};
} // namespace

// The main menu left alone (only small parts of it move) draws a frame
// every idle period; the first input brings the full rate back at once,
// and it slows again two seconds after the input ends. No frame is ever
// later than an idle period, and the frames tick all the time that passed.
TEST_F(IdlePacing, AnIdleScreenSlowsItsFramesUntilThePlayerMoves)
{
    platform::WindowMessage stale;
    while (platform::PeekMessage(stale, nullptr))
    {
    }
    SetWinGameApp(&m_App);
    m_App.CreateSettings();
    GetAppSettings()->m_RenderOptions.m_bFullScreen = 0;
    ASSERT_TRUE(m_App.CreateMainWindow(true));
    RunMessageLoop(&m_App, nullptr);
    ASSERT_NE(GetAppWorld(), nullptr);
    ASSERT_GT(GetAppWorld()->GetLayerCount(), 0u);
    EXPECT_STREQ(GetAppWorld()->GetLayer(GetAppWorld()->GetLayerCount() - 1)->GetName(),
                 "CMainScreen");

    constexpr uint32_t kFullRateGap = 40; // a minimum tick, give or take the clock
    // Just started: the full rate.
    EXPECT_LE(m_App.GapsBetween(0, 1900).longest, kFullRateGap);
    // Left alone: idle, a frame an idle period apart, none later.
    const PacedApp::CGaps alone = m_App.GapsBetween(2500, 4000);
    EXPECT_GE(alone.idle, 4) << "an idle screen draws fewer frames";
    EXPECT_LE(alone.longest, CWinGameApp::kIdlePeriodMs + 1) << "an idle screen still draws";
    // Moved over: the full rate, from the first input on.
    ASSERT_GT(m_App.m_FirstInput, 0u);
    EXPECT_LE(m_App.GapsBetween(m_App.m_FirstInput, m_App.m_LastInput).longest, kFullRateGap);
    // Left alone again: idle two seconds after the last input.
    EXPECT_LE(m_App.GapsBetween(m_App.m_LastInput, m_App.m_LastInput + 1900).longest, kFullRateGap);
    EXPECT_GE(m_App.GapsBetween(m_App.m_LastInput + 2500, 8000).idle, 2);
    // Time is ticked, not lost: the world's clock kept up with the frames.
    EXPECT_NEAR(GetAppWorld()->GetGameTime(), m_App.m_FrameTimes.back() * 0.001, 0.25);
}

TEST_F(StartedApp, RemovingTheLastLayerEndsTheProgram)
{
    m_App->Initialize();
    GetAppWorld()->GetLayer(0)->Destroy();
    Advance(40);
    EXPECT_EQ(m_App->RunFrame(), 1); // this frame's tick erases the splash
    EXPECT_FALSE(GetAppWorld()->HasLayers());
    EXPECT_EQ(m_App->RunFrame(), 0); // and the next one quits
    EXPECT_EQ(GetAppWorld(), nullptr);
    EXPECT_EQ(GetAppSettings(), nullptr);
    EXPECT_EQ(GetGameWorld(), nullptr);
    EXPECT_EQ(m_App->RunFrame(), 0);
}

TEST_F(StartedApp, MessageLoopRunsFramesUntilTheShellLeaves)
{
    uint32_t ticksSeen = 0;
    Clock().m_OnRead = [&]
    {
        Clock().m_Ms += 16;
        CGameWorld* world = GetAppWorld();
        // Once a few ticks have run, the shell's layers leave; how often the
        // clock is read on the way is no matter.
        if (!world || ticksSeen != 0 || world->GetTickCount() <= 5)
            return;
        ticksSeen = world->GetTickCount();
        for (size_t i = 0; i < world->GetLayerCount(); ++i)
            world->GetLayer(i)->Destroy();
    };
    RunMessageLoop(m_App, nullptr);
    Clock().m_OnRead = nullptr;
    // The main menu, leaving with nothing after it, asks the program to
    // quit; the loop ends on that request.
    EXPECT_GT(ticksSeen, 5u);
}

TEST_F(StartedApp, ClosingTheWindowEndsTheMessageLoop)
{
    int reads = 0;
    bool closed = false;
    Clock().m_OnRead = [&]
    {
        Clock().m_Ms += 16;
        if (++reads == 20 && !closed)
        {
            closed = true;
            SDL_Event e{};
            e.type = SDL_QUIT; // what SIGTERM and SIGINT become
            SDL_PushEvent(&e);
        }
    };
    RunMessageLoop(m_App, nullptr);
    Clock().m_OnRead = nullptr;
    EXPECT_TRUE(closed);
    EXPECT_FALSE(m_App->GetWindow()->IsOpen());
    EXPECT_EQ(GetAppWorld(), nullptr);
}

namespace
{
// Pushes a layer from its own tick and notes whether the layer lock was held.
class PushingLayer : public CGameActionLayer
{
public:
    void Tick(float) override
    {
        CGameWorld* world = GetGameWorld();
        m_bLockHeldInTick = world->GetLayerLock()->IsLocked();
        if (!m_bPushed)
            world->PushLayer(new CGameActionLayer());
        m_bPushed = true;
    }
    bool m_bLockHeldInTick = true;
    bool m_bPushed = false;
};
} // namespace

TEST_F(StartedApp, LayersRunWithoutTheLayerLockAndMayAddLayers)
{
    m_App->Initialize();
    CGameWorld* world = GetAppWorld();
    // Without its movies the splash hands over to the menu at its first
    // tick, emptying the stack: the test's layer runs alone.
    world->RemoveAllLayers(true);
    auto* layer = new PushingLayer();
    world->PushLayer(layer);
    world->Tick(0.032f);
    EXPECT_TRUE(layer->m_bPushed);
    EXPECT_FALSE(layer->m_bLockHeldInTick);
    EXPECT_FALSE(world->GetLayerLock()->IsLocked());
    EXPECT_EQ(world->GetLayerCount(), 2u);
}

TEST_F(StartedApp, CommandLineSwitchesSetSafeMode)
{
    m_App->SetArguments({"-SafeMode"});
    m_App->Initialize();
    EXPECT_EQ(GetAppSettings()->m_RenderOptions.m_bSafeMode, 1);
}

TEST_F(StartedApp, WindowTitleShowsTheFrameFiguresWhenWindowed)
{
    GetAppSettings()->m_RenderOptions.m_bFullScreen = 0;
    m_App->Initialize();
    Advance(40);
    m_App->RunFrame();
    const std::string title =
        SDL_GetWindowTitle(static_cast<SDL_Window*>(m_App->GetWindow()->GetNativeHandle()));
    EXPECT_EQ(title.rfind("Time To Render=", 0), 0u) << title;
    EXPECT_NE(title.find("NumTicksPerRender = 1"), std::string::npos) << title;
}

TEST_F(StartedApp, ScreenCaptureTicksFixedStepsAtFullDetailAndRestoresTheDetail)
{
    m_App->Initialize();
    CGameWorld* world = GetAppWorld();
    CRenderContext* context = world->GetRenderContext();
    context->m_DetailScale = 0.5f;

    world->SetCaptureMode(CGameWorld::kCaptureBmp);
    for (int elapsed : {40, 300})
    {
        const double before = world->GetGameTime();
        Advance(elapsed);
        m_App->RunFrame();
        // Whatever the clock did: one fixed step of two minimum ticks.
        EXPECT_NEAR(world->GetGameTime() - before, 0.064, 1e-6);
        EXPECT_EQ(context->m_DetailScale, CGameWorld::kCaptureDetailScale);
        // The rasterizer writes this frame with its next present, into the save folder.
        const std::string& name = world->GetCaptureFileName();
        const std::filesystem::path file(name);
        EXPECT_EQ(file.parent_path(), DataHome() / "Ombrel Games" / "Tessaro Games");
        EXPECT_EQ(file.filename().string().size(), std::string("Scr00000.bmp").size());
        EXPECT_EQ(file.filename().string().rfind("Scr", 0), 0u);
        EXPECT_EQ(file.extension(), ".bmp");
        EXPECT_EQ(GetD3DRasterizer()->GetCaptureFileName(), name);
        EXPECT_STREQ(
            SDL_GetWindowTitle(static_cast<SDL_Window*>(m_App->GetWindow()->GetNativeHandle())),
            "Capturing");
    }

    world->SetCaptureMode(CGameWorld::kCaptureOff);
    EXPECT_EQ(context->m_DetailScale, 0.5f);
    EXPECT_TRUE(world->GetCaptureFileName().empty());
    Advance(40);
    m_App->RunFrame();
    EXPECT_EQ(context->m_DetailScale, 0.5f);
}

namespace
{
void PressKey(SDL_Scancode key)
{
    testing_support::PushKey(key, true);
    testing_support::PushKey(key, false);
}
} // namespace

TEST_F(StartedApp, PrintScreenSwitchesTheCaptureWhileMovieCaptureIsOn)
{
    using testing_support::PushKey;
    m_App->Initialize();
    CGameWorld* world = GetAppWorld();
    CDebugSwitches& switches = GetDebugSwitches();
    auto frame = [&]
    {
        Advance(40);
        m_App->RunFrame();
    };

    // With the switch off a press is read and forgotten.
    PressKey(SDL_SCANCODE_PRINTSCREEN);
    frame();
    EXPECT_EQ(world->GetCaptureMode(), CGameWorld::kCaptureOff);
    switches.m_bMovieCapture = 1;
    frame();
    EXPECT_EQ(world->GetCaptureMode(), CGameWorld::kCaptureOff);

    PressKey(SDL_SCANCODE_PRINTSCREEN);
    frame();
    EXPECT_EQ(world->GetCaptureMode(), CGameWorld::kCaptureBmp);
    frame(); // no new press: still on
    EXPECT_EQ(world->GetCaptureMode(), CGameWorld::kCaptureBmp);
    PressKey(SDL_SCANCODE_PRINTSCREEN);
    frame();
    EXPECT_EQ(world->GetCaptureMode(), CGameWorld::kCaptureOff);

    // With Ctrl held the frames are written as DDS.
    PushKey(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL | KMOD_NUM);
    PressKey(SDL_SCANCODE_PRINTSCREEN);
    frame();
    PushKey(SDL_SCANCODE_LCTRL, false);
    EXPECT_EQ(world->GetCaptureMode(), CGameWorld::kCaptureDds);
    EXPECT_EQ(std::filesystem::path(world->GetCaptureFileName()).extension(), ".dds");

    switches.m_bMovieCapture = 0;
    testing_support::DrainSdlEvents();
}

TEST_F(StartedApp, PrintScreenBmpCaptureAlsoMakesOneMovieOfItsFrames)
{
    m_App->Initialize();
    CDebugSwitches& switches = GetDebugSwitches();
    switches.m_bMovieCapture = 1;
    auto frame = [&]
    {
        Advance(40);
        m_App->RunFrame();
    };
    PressKey(SDL_SCANCODE_PRINTSCREEN);
    frame();
    frame();
    frame();
    PressKey(SDL_SCANCODE_PRINTSCREEN);
    frame();
    EXPECT_EQ(GetAppWorld()->GetCaptureMode(), CGameWorld::kCaptureOff);
    frame(); // the movie takes the last frame and closes
    switches.m_bMovieCapture = 0;
    testing_support::DrainSdlEvents();

    int bitmaps = 0;
    std::vector<std::filesystem::path> movies;
    for (const auto& entry :
         std::filesystem::directory_iterator(DataHome() / "Ombrel Games" / "Tessaro Games"))
    {
        if (entry.path().extension() == ".bmp")
            ++bitmaps;
        else if (entry.path().extension() == ".avi")
            movies.push_back(entry.path());
    }
    EXPECT_EQ(bitmaps, 3);
    ASSERT_EQ(movies.size(), 1u);
    std::ifstream file(movies[0], std::ios::binary);
    std::vector<uint8_t> bytes(std::filesystem::file_size(movies[0]));
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(file) << movies[0];
    auto clip = platform::MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetFrameCount(), 3u);
}

TEST_F(StartedApp, ProfilerKeysStartAndEndARunWhileEngineDebuggingIsOn)
{
    using testing_support::PushKey;
    m_App->Initialize();
    CProfiler& profiler = CProfiler::Get();
    CDebugSwitches& switches = GetDebugSwitches();
    auto frame = [&]
    {
        Advance(40);
        m_App->RunFrame();
    };
    const Uint16 held = KMOD_LCTRL | KMOD_LSHIFT | KMOD_NUM;
    PushKey(SDL_SCANCODE_LCTRL, true, held);
    PushKey(SDL_SCANCODE_LSHIFT, true, held);
    PushKey(SDL_SCANCODE_P, true, held);

    PressKey(SDL_SCANCODE_2);
    frame();
    EXPECT_FALSE(profiler.IsProfiling()); // engine debugging is off

    switches.m_bEngineDebugging = 1;
    PressKey(SDL_SCANCODE_2);
    frame();
    ASSERT_TRUE(profiler.IsProfiling());
    EXPECT_EQ(profiler.GetActiveMask(), kProfileRender);
    frame(); // the run measures the renders, not the ticks
    EXPECT_NE(profiler.FindSection("GameWorld:Render"), nullptr);
    EXPECT_EQ(profiler.FindSection("GameWorld::Tick"), nullptr);

    PressKey(SDL_SCANCODE_1);
    frame();
    EXPECT_FALSE(profiler.IsProfiling());

    PushKey(SDL_SCANCODE_P, false);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    PushKey(SDL_SCANCODE_LCTRL, false);
    switches.m_bEngineDebugging = 0;
    testing_support::DrainSdlEvents();
}

TEST_F(StartedApp, CtrlAndLListTheLayersWhileEngineDebuggingIsOn)
{
    using testing_support::PushKey;
    m_App->Initialize();
    // Without its movies the splash would hand over at the first tick.
    GetAppWorld()->RemoveAllLayers(true);
    GetAppWorld()->PushLayer(new CGameActionLayer());
    GetAppWorld()->PushLayer(new CGameActionLayer());
    testing_support::LogCapture log;
    PushKey(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL | KMOD_NUM);
    PushKey(SDL_SCANCODE_L, true, KMOD_LCTRL | KMOD_NUM);
    GetAppWorld()->Tick(0.032f);
    EXPECT_TRUE(log.Lines().empty());
    GetDebugSwitches().m_bEngineDebugging = 1;
    GetAppWorld()->Tick(0.032f);
    GetDebugSwitches().m_bEngineDebugging = 0;
    PushKey(SDL_SCANCODE_L, false);
    PushKey(SDL_SCANCODE_LCTRL, false);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Layer 1 is a CGameActionLayer.\n",
                                                     "Layer 0 is a CGameActionLayer.\n"}));
    testing_support::DrainSdlEvents();
}
