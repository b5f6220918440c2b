#pragma once

#include "core/TaskObject.h"

#include <cstdint>
#include <string>
#include <vector>

// One declared stage of a load.
struct LoadingStage
{
    std::string m_Caption;
    // Share of the whole expected time reached at the end of the stage.
    float m_EndFraction = 0.0f;
    float m_ExpectedTime = 0.0f;
    // Expected seconds of all stages up to and including this one.
    float m_CumulativeTime = 0.0f;
    // Total elapsed seconds when a later stage was reached; 0 until then.
    float m_DoneTime = 0.0f;
};

// A screen shown while a long load runs, estimating the progress from the
// stages the caller declared with their expected durations. Between stage
// changes the bar keeps moving on a time estimate: a stage's share fills to
// 80 % in its expected time, then creeps on, full after three expected times
// (last stage) or five (the others).
//
// Use: AddStage for each stage, Start, SetCurrentStage as the load goes on,
// DoneLoading at the end, after which the object is gone (deleted at once,
// or by the task manager when it ran as a task). This class draws nothing;
// CLoadingScreen2D does.
class CLoadingScreen : public CTaskObject
{
public:
    // The share of the bar a stage reaches in its expected time.
    static constexpr float kOnTimeShare = 0.8f;
    // The most seconds one tick may count.
    static constexpr float kMaxTickSeconds = 0.05f;
    // Ticked seconds after which a redraw is due.
    static constexpr float kRedrawInterval = 0.066f;

    CLoadingScreen() = default;
    ~CLoadingScreen() override = default;

    // The progress estimate.
    void Tick(float seconds) override;
    virtual void Redraw() {}
    virtual void Start(const std::vector<std::string>* /*artFiles*/, bool /*threaded*/) {}
    virtual void ReleaseUI() {}
    virtual void SetSlideshowOptions(bool shuffle, float interval)
    {
        m_bShuffle = shuffle;
        m_SlideshowInterval = interval;
    }
    virtual void SetCurrentStage(int32_t /*stage*/) {}
    virtual void DoneLoading() {}

    // Returns the number of stages.
    int32_t AddStage(float expectedSeconds, const char* caption);

    float GetProgress() const { return m_Progress; }
    uint32_t GetCurrentStage() const { return m_CurrentStage; }
    float GetCurrentStageExpectedTime() const { return m_StageExpectedTime; }
    float GetTotalElapsed() const { return m_TotalElapsed; }
    float GetTimeInStage() const { return m_TimeInStage; }
    float GetTimeSinceRedraw() const { return m_TimeSinceRedraw; }
    float GetSlideshowClock() const { return m_SlideshowClock; }
    float GetExpectedTotal() const { return m_ExpectedTotal; }
    int32_t GetRedrawCount() const { return m_RedrawCount; }
    bool IsThreaded() const { return m_bThreaded; }
    const std::vector<LoadingStage>& GetStages() const { return m_Stages; }
    const std::vector<int32_t>& GetSlideshowOrder() const { return m_SlideshowOrder; }
    uint32_t GetSlideshowPosition() const { return m_SlideshowPosition; }

protected:
    // Sums the expected times into the stages' cumulative times and end
    // fractions.
    void PlanStages();
    // The stage a request names: never back, never past the last.
    uint32_t ClampStage(int32_t stage) const;
    // Moves the estimate to stage b as a running task does: the new stage's
    // expected time is scaled by how fast the load went so far.
    void EnterStageThreaded(uint32_t b);
    // Moves the bar to the start of stage b at once.
    void EnterStageDirect(uint32_t b);

    float m_SlideshowInterval = -1.0f;
    std::vector<int32_t> m_SlideshowOrder;
    uint32_t m_SlideshowPosition = 0;
    bool m_bShuffle = false;
    float m_Progress = 0.0f;
    uint32_t m_CurrentStage = 0;
    float m_ExpectedTotal = 0.0f;
    float m_StageStartProgress = 0.0f;
    float m_StageEndProgress = 0.0f;
    float m_StageExpectedTime = 0.0f;
    float m_TimeInStage = 0.0f;
    float m_TotalElapsed = 0.0f;
    float m_TimeSinceRedraw = 0.0f;
    float m_SlideshowClock = 0.0f;
    int32_t m_RedrawCount = 0;
    bool m_bThreaded = false;
    std::vector<LoadingStage> m_Stages;
};

// A new loading screen of the world's kind (the world's 2D screen), for a
// lower layer that runs a long load (the level); null without a world. The
// world publishes the maker with its services and clears it when it goes.
using LoadingScreenMaker = CLoadingScreen* (*)();
void SetLoadingScreenMaker(LoadingScreenMaker maker);
CLoadingScreen* CreateWorldLoadingScreen();
