// ctest-labels: threads
#include "platform/Audio.h"
#include "sound/SoundManDX8.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace sound_test;

// Meshes read their sound triggers on the loader thread, asking the cues'
// settings while the main thread loads and unloads banks: the queries see
// a bank or none, never one being destroyed.
TEST(SoundCueQueryThread, CueQueriesRunBesideBankChanges)
{
    ScopedWorkingDir dir;
    std::vector<CueSpec> cues;
    for (int i = 0; i < 8; ++i)
    {
        const std::string file = "snd/q" + std::to_string(i) + ".wav";
        WriteTestWave(dir.Path(), file);
        cues.push_back({"query" + std::to_string(i), {{file, 1}}, "\t\t\tLooping = true\n"});
    }
    WriteBank(dir.Path(), "queried", cues);
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    manager.UnloadBank(nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::thread loader(
        [&]
        {
            while (!done)
            {
                const int32_t cue = manager.FindCue("query7");
                if (cue >= 0)
                    ++found;
                manager.IsCue3D(cue);
                manager.IsCueLooping(cue);
                manager.GetCueRange(cue);
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        manager.LoadBanks("queried", false);
        manager.UnloadBank(round % 2 ? "queried" : nullptr);
    }
    manager.LoadBanks("queried", false);
    done = true;
    loader.join();
    EXPECT_GE(manager.FindCue("query7"), 0);
    EXPECT_TRUE(manager.IsCueLooping(manager.FindCue("query7")));
}
