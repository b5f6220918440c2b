/*
 * Bank files and the cues inside them, from names on disk to ids, paths and loaded waves. Each
 * test first writes its waves and bank text into the fixture's directory, then loads the banks
 * through a manager that has no device, so nothing here plays. Cue ids pack the bank's slot into
 * the high 16 bits and the cue's place in its bank into the low ones, and the slot tests rest on
 * that layout. The last test drives a preload task tick by tick.
 */
#include "sound/SoundBank.h"
#include "platform/Audio.h"
#include "sound/PreloadTask.h"
#include "sound/SoundManDX8.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace sound_test;

namespace
{
class SoundBanks : public ::testing::Test
{
protected:
    void Wave(const std::string& path) { WriteTestWave(m_Dir.Path(), path); }
    void Bank(const std::string& name, const std::vector<CueSpec>& cues)
    {
        WriteBank(m_Dir.Path(), name, cues);
    }

    // Managers are locals of the tests, so they are destroyed before this directory is.
    ScopedWorkingDir m_Dir;
};
} // namespace

TEST_F(SoundBanks, CueIdsFollowNameOrderAndLowerBanksWin)
{
    // Sorted without regard to case, bank a holds Alpha 0, mid 1, zeta 2, and bank b holds MID 0,
    // only_b 1. Both banks have a "mid"; the lookup must give 1 from slot 0, not 65536 from slot
    // 1.
    Bank("a", {{"zeta", {}, ""}, {"Alpha", {}, ""}, {"mid", {}, ""}});
    Bank("b", {{"MID", {}, ""}, {"only_b", {}, "\t\t\tLooping = true\n\t\t\tLayerID = 3\n"}});
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    manager.LoadBanks(nullptr, false);

    EXPECT_EQ(manager.FindCue("alpha"), 0);
    EXPECT_EQ(manager.FindCue("Mid"), 1);
    EXPECT_EQ(manager.FindCue("ZETA"), 2);
    EXPECT_EQ(manager.FindCue("only_b"), (1 << 16) | 1);
    EXPECT_EQ(manager.FindCue("missing"), -1);
    EXPECT_EQ(manager.FindCue(nullptr), -1);
    EXPECT_STREQ(manager.GetCueName(2), "zeta");
    EXPECT_STREQ(manager.GetCueBankName((1 << 16) | 1), "b");
    EXPECT_TRUE(manager.IsCueLooping((1 << 16) | 1));
    EXPECT_EQ(manager.GetCueLayerID((1 << 16) | 1), 3);
    // Defaults of members the file leaves out, and ids that name nothing.
    EXPECT_FLOAT_EQ(manager.GetCueRange(0), 30.0f);
    EXPECT_EQ(manager.GetCueLayerID(0), -1);
    // Three ways to miss: a negative id, index 3 in a bank whose last index is 2, and slot 5,
    // where no bank is loaded.
    for (int32_t none : {-1, 3, (5 << 16)})
    {
        EXPECT_EQ(manager.GetCueName(none), nullptr);
        EXPECT_FLOAT_EQ(manager.GetCueRange(none), 0.0f);
        EXPECT_FALSE(manager.IsCue3D(none));
    }
    std::vector<int32_t> cues;
    // The listing goes by bank, so it includes b's MID, which a lookup by name cannot reach behind
    // a's.
    manager.ListBankCues(cues, "B");
    EXPECT_EQ(cues, (std::vector<int32_t>{1 << 16, (1 << 16) | 1}));

    // Loading a bank twice keeps one.
    manager.LoadBanks("a", false);
    std::vector<std::string> names;
    manager.GetBankNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SoundBanks, FileEntriesResolveToPatternsNamesAndCacheEntries)
{
    // Written out of order, so the sorted result below cannot come from the order of creation.
    for (const char* name : {"crowd2.wav", "crowd1.wav", "crowd3.wav", "plain.wav"})
        Wave(std::string("snd/") + name);
    // Only the ".cgg" name exists, so the entry for packed.wav has to fall back to it.
    WriteText(m_Dir.Path() / "snd/packed.wav.cgg", "x");
    Bank("r", {{"c",
                {{"snd/crowd*.wav", 1},
                 {"snd/plain.wav", 1},
                 {"snd/packed.wav", 1},
                 {"snd/none.wav", 1},
                 {"snd/none*.wav", 1}},
                ""}});
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    manager.LoadBanks("r", false);
    CSoundBank* bank = manager.GetBank(0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetResolvedFiles(0, 0),
              (std::vector<std::string>{"snd/crowd1.wav", "snd/crowd2.wav", "snd/crowd3.wav"}));
    EXPECT_EQ(bank->GetResolvedFiles(0, 1), (std::vector<std::string>{"snd/plain.wav"}));
    EXPECT_EQ(bank->GetResolvedFiles(0, 2), (std::vector<std::string>{"snd/packed.wav.cgg"}));
    // A plain name and a pattern that match no file both resolve to an empty list, not to the text
    // of the entry.
    EXPECT_TRUE(bank->GetResolvedFiles(0, 3).empty());
    EXPECT_TRUE(bank->GetResolvedFiles(0, 4).empty());
}

TEST_F(SoundBanks, WeightsChooseEntriesAndAPathNeverRepeats)
{
    for (const char* name : {"a1.wav", "a2.wav", "a3.wav", "b.wav", "c.wav"})
        Wave(std::string("snd/") + name);
    Bank("w", {{"weighted", {{"snd/b.wav", 1}, {"snd/a*.wav", 0}, {"snd/c.wav", 3}}, ""},
               {"varied", {{"snd/a*.wav", 1}}, ""}});
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    manager.LoadBanks("w", false);
    CSoundBank* bank = manager.GetBank(0);
    ASSERT_NE(bank, nullptr);
    const int weighted = bank->FindCue("weighted");
    const int varied = bank->FindCue("varied");

    // Weights 1, 0 and 3 should give about 1000, 0 and 3000 of the 4000 picks, a ratio of 3.
    std::map<int, int> picks;
    for (int i = 0; i < 4000; ++i)
        ++picks[bank->PickWeightedFile(weighted)];
    EXPECT_EQ(picks[1], 0);
    EXPECT_NEAR(static_cast<double>(picks[2]) / picks[0], 3.0, 0.4);

    std::string last;
    std::set<std::string> seen;
    // Comparing neighbours alone would accept two files taking turns; the set shows that all three
    // are used.
    for (int i = 0; i < 300; ++i)
    {
        const std::string path = bank->ChooseCueFile(varied);
        EXPECT_NE(path, last);
        seen.insert(path);
        last = path;
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(SoundBanks, UnloadedSlotsAreReusedAndOtherIdsStay)
{
    Bank("one", {{"first", {}, ""}});
    Bank("two", {{"second", {}, ""}});
    Bank("three", {{"third", {}, ""}});
    Bank("four", {{"fourth", {}, ""}});
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    for (const char* name : {"one", "two", "three"})
        manager.LoadBanks(name, false);
    // Slot 0 falls free while "two" and "three" keep slots 1 and 2, so ids already handed out for
    // them stay valid. The next bank loaded takes the free slot, which makes its first cue id 0.
    manager.UnloadBank("ONE");
    EXPECT_EQ(manager.FindCue("first"), -1);
    EXPECT_EQ(manager.FindCue("third"), 2 << 16);
    manager.LoadBanks("four", false);
    EXPECT_EQ(manager.FindCue("fourth"), 0);
    EXPECT_EQ(manager.FindCue("second"), 1 << 16);
}

TEST_F(SoundBanks, PreloadLoadsFiveCuesPerTick)
{
    std::vector<CueSpec> cues;
    // Every cue has a file of its own, so the count of loaded files equals the count of cues
    // loaded.
    for (int i = 0; i < 12; ++i)
    {
        const std::string file = "snd/f" + std::to_string(10 + i) + ".wav";
        Wave(file);
        cues.push_back({"cue" + std::to_string(10 + i), {{file, 1}}, ""});
    }
    Bank("p", cues);
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    manager.LoadBanks("p", false);
    CSoundBank* bank = manager.GetBank(0);
    ASSERT_NE(bank, nullptr);

    CPreloadTask task(nullptr);
    task.AddBank(bank);
    // Twelve cues at five a tick: 5, 10, then the remaining 2. The task is finished right after
    // the third tick, with no empty tick needed to notice it.
    const size_t expected[] = {5, 10, 12};
    for (size_t loaded : expected)
    {
        EXPECT_FALSE(task.IsFinished());
        task.Tick(0.01f);
        EXPECT_EQ(bank->CountLoadedFiles(), loaded);
    }
    EXPECT_TRUE(task.IsFinished());
}
