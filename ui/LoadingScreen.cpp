/*
 * Estimates how far a load has come from the expected seconds of its stages. Stages are added
 * first, then PlanStages turns their times into end fractions, which the two EnterStage methods
 * rely on. After EnterStageThreaded, Tick moves the bar through the stage's span, while
 * EnterStageDirect sets it at once.
 */
#include "ui/LoadingScreen.h"

#include <algorithm>
#include <atomic>

int32_t CLoadingScreen::AddStage(float expectedSeconds, const char* caption)
{
    LoadingStage stage;
    stage.m_Caption = caption ? caption : "";
    stage.m_ExpectedTime = expectedSeconds;
    m_Stages.push_back(stage);
    // This is the new count, so the first stage returns 1 although its index is 0.
    return int32_t(m_Stages.size());
}

void CLoadingScreen::Tick(float seconds)
{
    // One long gap between calls cannot throw the bar forward by more than the cap.
    const float dt = std::min(seconds, kMaxTickSeconds);
    m_TotalElapsed += dt;
    m_TimeSinceRedraw += dt;
    m_SlideshowClock += dt;
    m_TimeInStage += dt;
    // The small addend keeps the division defined for a stage expected to take no time.
    const float r = m_TimeInStage / (m_StageExpectedTime + 0.001f);
    float f;
    if (r < 1.0f)
        f = kOnTimeShare * r;
    else
    {
        const bool last = !m_Stages.empty() && m_CurrentStage + 1 >= m_Stages.size();
        const float k = last ? 2.0f : 4.0f;
        // An overdue stage creeps through the rest of its span, reaching the end at 3 times the
        // expected time if last, else at 5 times.
        f = std::min(kOnTimeShare + (1.0f - kOnTimeShare) * (r - 1.0f) / k, 1.0f);
    }
    m_Progress = m_StageStartProgress + (m_StageEndProgress - m_StageStartProgress) * f;
}

void CLoadingScreen::PlanStages()
{
    m_ExpectedTotal = 0.0f;
    for (LoadingStage& stage : m_Stages)
    {
        // Times of 1, 3 and 4 accumulate to 1, 4 and 8, giving end fractions 0.125, 0.5 and 1.
        m_ExpectedTotal += stage.m_ExpectedTime;
        stage.m_CumulativeTime = m_ExpectedTotal;
    }
    // With nothing expected the bar stays where it is.
    if (m_ExpectedTotal > 0.0f)
        for (LoadingStage& stage : m_Stages)
            stage.m_EndFraction = stage.m_CumulativeTime / m_ExpectedTotal;
}

uint32_t CLoadingScreen::ClampStage(int32_t stage) const
{
    // Loading never steps back; this also catches negative numbers before the unsigned cast.
    if (stage < int32_t(m_CurrentStage))
        return m_CurrentStage;
    return std::min(uint32_t(stage), uint32_t(m_Stages.size() - 1));
}

void CLoadingScreen::EnterStageThreaded(uint32_t b)
{
    m_TimeInStage = 0.0f;
    for (uint32_t i = 0; i < b; ++i)
        if (m_Stages[i].m_DoneTime == 0.0f)
            m_Stages[i].m_DoneTime = m_TotalElapsed;
    // Starting from the bar's present position avoids a jump when the last stage ended early.
    m_StageStartProgress = m_Progress;
    m_CurrentStage = b;
    m_StageEndProgress = m_Stages[b].m_EndFraction;
    const LoadingStage& stage = m_Stages[b];
    // If 4 seconds were planned before this stage and 6 have passed, a 2-second stage is now
    // expected to take 3.
    const float before = b == 0 ? 0.0f : m_Stages[b - 1].m_CumulativeTime;
    // The plan is scaled by how fast the load has gone so far; when the
    // stages before expected no time at all there is nothing to scale by,
    // and the stage keeps its own expected time.
    m_StageExpectedTime =
        before > 0.0f ? stage.m_ExpectedTime * m_TotalElapsed / before : stage.m_ExpectedTime;
}

void CLoadingScreen::EnterStageDirect(uint32_t b)
{
    m_Progress = b == 0 ? 0.0f : m_Stages[b - 1].m_EndFraction;
    m_CurrentStage = b;
}

namespace
{
std::atomic<LoadingScreenMaker> g_LoadingScreenMaker{nullptr};
} // namespace

void SetLoadingScreenMaker(LoadingScreenMaker maker)
{
    g_LoadingScreenMaker = maker;
}

CLoadingScreen* CreateWorldLoadingScreen()
{
    // Loaded once, so the pointer tested is the one called even if another thread replaces it.
    LoadingScreenMaker maker = g_LoadingScreenMaker;
    return maker ? maker() : nullptr;
}
