// ctest-labels: threads
// The loading screen run as a task of the task manager while the loading
// thread names its stages.

#include "core/TaskManager.h"
#include "tests/support/LogCapture.h"
#include "world/LoadingScreen2D.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace testing_support;

TEST(LoadingScreenThreaded, TheTaskTicksWhileTheLoaderNamesItsStages)
{
    LogCapture log;
    CTaskManager tasks;
    SetCurrentTaskManager(&tasks);
    auto* screen = new CLoadingScreen2D();
    screen->AddStage(0.2f, "first");
    screen->AddStage(0.2f, "second");
    screen->AddStage(0.2f, "third");
    screen->Start(nullptr, true);
    const int32_t id = screen->GetTaskID();
    ASSERT_GE(id, 0);

    // Reads the screen's figures under its task lock.
    auto progress = [&]
    {
        float value = -1.0f;
        if (CTaskObject* task = tasks.GetTask(id))
        {
            value = static_cast<CLoadingScreen2D*>(task)->GetProgress();
            task->UnlockTask();
        }
        return value;
    };
    auto waitForProgress = [&](float above)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (progress() <= above && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return progress();
    };

    EXPECT_GT(waitForProgress(0.0f), 0.0f) << "the task manager ticks the screen";
    for (int32_t stage = 1; stage < 3; ++stage)
    {
        const float before = progress();
        screen->SetCurrentStage(stage);
        EXPECT_GT(waitForProgress(before), before) << stage;
    }
    // However slowly the task ran, the bar stays within its range.
    const float last = progress();
    EXPECT_GT(last, 0.0f);
    EXPECT_LE(last, 1.0f);

    // The task manager deletes the screen.
    screen->DoneLoading();
    EXPECT_EQ(tasks.GetTask(id), nullptr);
    EXPECT_FALSE(tasks.IsTaskActive(id));
    SetCurrentTaskManager(nullptr);
}
