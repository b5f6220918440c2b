#include "core/TaskManager.h"
#include "platform/Audio.h"
#include "sound/PreloadTask.h"
#include "sound/SoundBank.h"
#include "sound/SoundManDX8.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace sound_test;

// The preload thread works while the main thread plays from the same bank
// and then unloads everything mid-way; the queue is emptied before the banks
// go, so the thread never reaches a destroyed bank.
TEST(SoundPreloadThread, UnloadingAllBanksWhilePreloadingIsSafe)
{
    ScopedWorkingDir dir;
    std::vector<CueSpec> cues;
    for (int i = 0; i < 60; ++i)
    {
        const std::string file = "snd/t" + std::to_string(100 + i) + ".wav";
        WriteTestWave(dir.Path(), file);
        cues.push_back({"cue" + std::to_string(100 + i), {{file, 1}}, ""});
    }
    WriteBank(dir.Path(), "big", cues);
    WriteBank(dir.Path(), "big2", cues);
    CTaskManager tasks;
    for (int round = 0; round < 3; ++round)
    {
        CSoundManDX8 manager(nullptr, platform::AudioDevice::OpenDefault());
        manager.SetTaskManager(&tasks);
        manager.LoadBanks(nullptr, true);
        EXPECT_GE(manager.GetPreloadTaskID(), 0);
        for (int i = 0; i < 10; ++i)
            manager.PlayCue(manager.FindCue(("cue" + std::to_string(100 + i * 5)).c_str()),
                            0xFFFFFFFFu, -1, 0, 0);
        manager.UnloadBank(nullptr);
        EXPECT_EQ(manager.GetBankSlotCount(), 0);
        manager.LoadBanks("big", true);
        EXPECT_EQ(manager.FindCue("cue100"), 0);
    }
}

// The preload thread may be waiting for its lock while every bank is
// unloaded; the tick it then runs must find nothing left to load.
TEST(SoundPreloadThread, ATickAfterUnloadingAllBanksTouchesNoBank)
{
    ScopedWorkingDir dir;
    std::vector<CueSpec> cues;
    for (int i = 0; i < 20; ++i)
    {
        const std::string file = "snd/u" + std::to_string(10 + i) + ".wav";
        WriteTestWave(dir.Path(), file);
        cues.push_back({"cue" + std::to_string(10 + i), {{file, 1}}, ""});
    }
    WriteBank(dir.Path(), "queued", cues);
    CTaskManager tasks;
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    manager.SetTaskManager(&tasks);
    manager.LoadBanks("queued", true);
    // Holding the task keeps its thread out, as a thread blocked on the lock.
    auto* task = static_cast<CPreloadTask*>(tasks.GetTask(manager.GetPreloadTaskID()));
    ASSERT_NE(task, nullptr);
    manager.UnloadBank(nullptr);
    task->Tick(0.01f);
    EXPECT_TRUE(task->IsFinished());
    task->UnlockTask();
}
