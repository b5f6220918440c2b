/*
 * Holds the pointer to the running world and drives it frame by frame from the platform counter.
 * RunFrame measures the time since m_LastCounter, caps and scales it, and hands it to the world;
 * it answers 0 when there is no world or the world has run out of layers, which also triggers
 * Quit.
 */
#include "core/GameApp.h"

#include "core/GameWorld.h"
#include "core/Settings.h"
#include "platform/DebugPrint.h"
#include "platform/Time.h"
#include "platform/Window.h"

#include <algorithm>

namespace
{
CGameWorld* g_pAppWorld = nullptr;
}

CGameWorld* GetAppWorld()
{
    return g_pAppWorld;
}

void SetAppWorld(CGameWorld* world)
{
    g_pAppWorld = world;
}

CGameApp::CGameApp() = default;

CGameApp::~CGameApp()
{
    delete m_pSettings;
    m_pSettings = nullptr;
}

void CGameApp::Quit()
{
    // Without a world nothing happens, so a repeated call posts no second quit message.
    if (!g_pAppWorld)
        return;
    delete g_pAppWorld;
    g_pAppWorld = nullptr;
    delete m_pSettings;
    m_pSettings = nullptr;
    DebugPrintf("Program should quit normally now...\n");
    platform::ShowSystemCursor(true);
    platform::PostQuitMessage(0);
}

void CGameApp::ResetFrameClock()
{
    m_LastCounter = platform::QueryCounter();
}

int CGameApp::RunFrame()
{
    m_bRanWorldFrame = false;
    CGameWorld* world = g_pAppWorld;
    if (!world)
        return 0;
    if (!world->HasLayers())
    {
        Quit();
        return 0;
    }

    const int64_t now = platform::QueryCounter();
    const int64_t frequency = platform::CounterFrequency();
    if (frequency <= 0)
        return 1;
    // Whole milliseconds, the fraction dropped: 16700 counts at 1000000 per second give 16.
    const auto elapsed = static_cast<int64_t>(static_cast<double>(now - m_LastCounter) /
                                              static_cast<double>(frequency) * 1000.0);
    if (elapsed < 0)
        return 1;
    const int64_t clamped = std::min<int64_t>(elapsed, m_FrameBudget);
    const int scaled = static_cast<int>(static_cast<float>(clamped) * world->GetTimeScale());

    platform::Window* window = world->GetWindow();
    if (!window || !window->HasFocus())
    {
        // Time without the focus is dropped, not caught up later.
        m_LastCounter = now;
        return 1;
    }
    // The scaled time is compared, so slow motion spaces frames out: with a minimum of 32 and a
    // scale of 0.5, 64 ms must pass, if the budget allows that many.
    if (scaled < static_cast<int>(m_MinimumTick))
        return 1; // keeps the last counter: the time adds to the next call

    m_bRanWorldFrame = true;
    world->Frame(scaled, static_cast<int>(clamped), static_cast<int>(m_MinimumTick),
                 static_cast<int>(m_MaximumTick), static_cast<int>(m_FrameBudget));
    // The reading taken before Frame, so the time Frame itself took counts towards the next call.
    m_LastCounter = now;
    return 1;
}
