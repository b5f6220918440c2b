#include "world/GameApp.h"

#include "core/Settings.h"
#include "platform/DebugPrint.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "world/GameWorld.h"

#include <algorithm>
#include <cmath>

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

void CGameApp::NoteInput()
{
    m_LastInputCounter = platform::QueryCounter();
}

bool CGameApp::IsQuiet() const
{
    const int64_t frequency = platform::CounterFrequency();
    if (m_IdlePeriodMs == 0 || frequency <= 0)
        return false;
    const double quietMs = static_cast<double>(platform::QueryCounter() - m_LastInputCounter) /
                           static_cast<double>(frequency) * 1000.0;
    return quietMs >= static_cast<double>(m_IdleAfterMs);
}

bool CGameApp::IsIdle() const
{
    const CGameWorld* world = g_pAppWorld;
    return world && IsQuiet() && world->GetRestingFrames() >= kRestingFramesForIdle;
}

uint32_t CGameApp::GetFramePeriodMs() const
{
    return std::max(m_DisplayPeriodMs, IsIdle() ? m_IdlePeriodMs : 0u);
}

uint32_t CGameApp::GetMillisecondsToNextFrame() const
{
    const CGameWorld* world = g_pAppWorld;
    const int64_t frequency = platform::CounterFrequency();
    if (!world || frequency <= 0)
        return 0;
    // Never longer than a tick (or a frame period), so a frame is at most
    // that late whatever the clock does.
    const uint32_t period = GetFramePeriodMs();
    const uint32_t longest = std::max<uint32_t>({m_MinimumTick, period, 1u});
    const float scale = world->GetTimeScale();
    const platform::Window* window = world->GetWindow();
    if (!window || !window->HasFocus() || !(scale > 0.0f))
        return longest; // no world frame runs; the focus coming back is an event
    const double elapsed = static_cast<double>(platform::QueryCounter() - m_LastCounter) /
                           static_cast<double>(frequency) * 1000.0;
    // RunFrame hands time on once the scaled time reaches the minimum tick
    // and a frame period has passed.
    const double due =
        std::max(static_cast<double>(m_MinimumTick) / scale, static_cast<double>(period));
    const double left = std::ceil(due - elapsed);
    if (!(left > 0.0))
        return 0;
    return static_cast<uint32_t>(std::min(left, static_cast<double>(longest)));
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
    // Frames under the minimum tick are not run; an idle screen's frames
    // (and any frame within a display period) wait longer. Either way the
    // last counter stays: the time adds to the next call.
    if (scaled < static_cast<int>(m_MinimumTick) || elapsed < int64_t(GetFramePeriodMs()))
        return 1;

    m_bRanWorldFrame = true;
    const uint64_t inputBefore = world->GetInputEventCount();
    world->Frame(scaled, static_cast<int>(clamped), static_cast<int>(m_MinimumTick),
                 static_cast<int>(m_MaximumTick), static_cast<int>(m_FrameBudget));
    // Input that reached the layers without a window message (a joystick).
    // The frame may have ended the program and its world with it.
    if (g_pAppWorld == world && world->GetInputEventCount() != inputBefore)
        NoteInput();
    m_LastCounter = now;
    return 1;
}
