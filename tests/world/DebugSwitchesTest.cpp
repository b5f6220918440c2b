/*
 * Feeds input events and command lines to the debug switches and checks which ones change. Typed
 * words and control sequences go through MatchTypedDebugWords one event at a time, so its progress
 * lasts between calls. The world's debug keys go through CGameWorld::HandleDebugKeys, which also
 * depends on the active settings and on the switches themselves. Both the switches and the active
 * settings are shared by the whole process, so tests put them back.
 */
#include "core/DebugSwitches.h"
#include "core/InputEvent.h"
#include "core/Settings.h"
#include "platform/KeyCodes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedDataHome.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace
{

// Clears the switches on both sides of each test. It does not reset how far a typed word or
// sequence has been matched.
class DebugSwitches : public ::testing::Test
{
protected:
    void SetUp() override { GetDebugSwitches() = CDebugSwitches{}; }
    void TearDown() override { GetDebugSwitches() = CDebugSwitches{}; }

    // Sends one event per character, with its code in m_Y. The cast through unsigned char keeps
    // codes above 127 from turning negative.
    static void Type(const std::string& text)
    {
        for (char c : text)
        {
            CInputEvent event;
            event.m_Control = kTypedKeyControl;
            event.m_Y = float(static_cast<unsigned char>(c));
            MatchTypedDebugWords(event);
        }
    }
    static void Press(int control)
    {
        CInputEvent event;
        event.m_Control = control;
        MatchTypedDebugWords(event);
    }
};

} // namespace

TEST_F(DebugSwitches, TypedWordsSwitchWithoutRegardToCase)
{
    LogCapture log;
    CDebugSwitches& s = GetDebugSwitches();
    // The leading "xx" matches nothing and must not stop the word after it from being found.
    Type("xxmotortracer");
    EXPECT_TRUE(s.m_bEngineDebugging);
    EXPECT_FALSE(s.m_bGameDebugging);
    EXPECT_TRUE(log.Contains("Engine Debugging enabled.\n"));

    Type("FilmRecorder TraceAI");
    EXPECT_TRUE(s.m_bMovieCapture);
    EXPECT_TRUE(s.m_bAIDebugging);
    // The same word typed again switches its flag back off.
    Type(" TraceAI");
    EXPECT_FALSE(s.m_bAIDebugging);
    EXPECT_TRUE(log.Contains("AI Debugging disabled.\n"));

    // A word's first letter in the middle of another attempt restarts it.
    Type(" CalmCalmPoint");
    EXPECT_TRUE(s.m_bSafeMouse);

    // The all-debugging word toggles by the engine switch: off (engine
    // debugging is on), then all on again.
    Type(" ZedProbe");
    EXPECT_FALSE(s.m_bEngineDebugging || s.m_bGameDebugging || s.m_bCheats);
    EXPECT_TRUE(log.Contains("All Debugging disabled.\n"));
    Type(" ZedProbe");
    EXPECT_TRUE(s.m_bEngineDebugging && s.m_bGameDebugging && s.m_bCheats);
}

TEST_F(DebugSwitches, RepeatedLetterCountsOnce)
{
    CDebugSwitches& s = GetDebugSwitches();
    // "GrantBonuses" has no doubled letter, but typing one twice is ignored
    // rather than breaking the match...
    Type("GGrrantBonuses");
    EXPECT_TRUE(s.m_bCheats);
    // ...so a word with a doubled letter cannot be completed.
    int position = 0;
    // AdvanceWordMatch takes both O's: B moves to 1, O to 2, O to 3, and K completes. Repeats are
    // therefore dropped in MatchTypedDebugWords, before this matcher. The call stands left of ||
    // so that it runs for every letter.
    bool done = false;
    for (char c : std::string("BOOK"))
        done = AdvanceWordMatch(c, "Book", position) || done;
    EXPECT_TRUE(done) << "the matcher itself completes it";
    position = 0;
    EXPECT_FALSE(AdvanceWordMatch('B', "Book", position));
    EXPECT_FALSE(AdvanceWordMatch('O', "Book", position));
    EXPECT_EQ(position, 2);
    // A wrong letter goes back to 0, but the word's own first letter goes to 1, as the B below
    // shows after an attempt that had reached that position.
    EXPECT_FALSE(AdvanceWordMatch('X', "Book", position));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(AdvanceWordMatch('B', "Book", position));
    EXPECT_EQ(position, 1);
}

TEST_F(DebugSwitches, ControlSequencesAndToggles)
{
    CDebugSwitches& s = GetDebugSwitches();
    // A wrong step restarts; the sequence then completes from its first entry.
    Press(kDebugFirstSequence[0]);
    Press(kDebugFirstSequence[1]);
    // Picks a control that differs from the second entry: 31 if that is 30, otherwise 30.
    Press(kDebugFirstSequence[1] == 30 ? 31 : 30);
    for (int control : kDebugFirstSequence)
        Press(control);
    EXPECT_TRUE(s.m_bEngineDebugging && s.m_bGameDebugging && s.m_bCheats);

    // Engine debugging is on here, so the toggle turns the switches off rather than on.
    Press(kDebugControlToggleAll);
    EXPECT_FALSE(s.m_bEngineDebugging || s.m_bCheats);

    // The second sequence turns on cheats and leaves engine debugging off.
    for (int control : kDebugSecondSequence)
        Press(control);
    EXPECT_TRUE(s.m_bCheats);
    EXPECT_FALSE(s.m_bEngineDebugging);
    Press(kDebugControlToggleCheats);
    EXPECT_FALSE(s.m_bCheats);
}

TEST_F(DebugSwitches, CommandLine)
{
    CDebugSwitches& s = GetDebugSwitches();
    ParseDebugCommandLine("tessaro -window ZEDPROBE");
    EXPECT_TRUE(s.m_bEngineDebugging && s.m_bGameDebugging && s.m_bCheats && s.m_bMovieCapture);
    // Each parse sets the switches afresh: this word turns on game debugging and clears what the
    // line before had set. A null command line clears that too.
    ParseDebugCommandLine("tessaro playprobe");
    EXPECT_TRUE(s.m_bGameDebugging);
    EXPECT_FALSE(s.m_bEngineDebugging || s.m_bCheats || s.m_bMovieCapture);
    ParseDebugCommandLine(nullptr);
    EXPECT_FALSE(s.m_bGameDebugging);
}

TEST_F(DebugSwitches, WorldTickKeysChangeGammaAndTheOverlay)
{
    ScopedDataHome home;
    CSettings settings;
    // The settings below are a local object, so the previous pointer is kept and put back before
    // they go out of scope.
    CSettings* previous = CSettings::GetActive();
    CSettings::SetActive(&settings);
    CGameWorld world;
    LogCapture log;

    // These events carry the key code in m_X, while typed characters travel in m_Y.
    auto gammaKey = [&](int key, uint8_t flags)
    {
        CInputEvent event;
        event.m_Control = kTypedKeyControl;
        event.m_X = float(key);
        event.m_Flags = flags;
        world.HandleDebugKeys(&event);
    };
    settings.m_RenderOptions.m_Gamma = 1.0f;
    gammaKey(platform::kKeyAdd, kInputFlagControl);
    EXPECT_NEAR(settings.m_RenderOptions.m_Gamma, 1.1f, 1e-6f);
    gammaKey(platform::kKeyAdd, 0);
    EXPECT_NEAR(settings.m_RenderOptions.m_Gamma, 1.1f, 1e-6f) << "Ctrl is needed";
    gammaKey(platform::kKeySubtract, kInputFlagControl);
    EXPECT_NEAR(settings.m_RenderOptions.m_Gamma, 1.0f, 1e-6f);

    settings.m_RenderOptions.m_Gamma = 100.0f;
    // Drops the messages of the earlier presses, so the check below sees only this one. The
    // message appears even though the value is already at its upper limit.
    log.Clear();
    gammaKey(platform::kKeyAdd, kInputFlagControl);
    EXPECT_EQ(settings.m_RenderOptions.m_Gamma, 100.0f);
    EXPECT_TRUE(log.Contains("Setting Gamma to 100.000000\n"));
    // One step is 0.1, so 0.05 would fall to -0.05; it is held at the lower limit of 0.01 instead.
    settings.m_RenderOptions.m_Gamma = 0.05f;
    gammaKey(platform::kKeySubtract, kInputFlagControl);
    EXPECT_EQ(settings.m_RenderOptions.m_Gamma, 0.01f);

    // The overlay page control needs a debug switch; it cycles 1 to 7, then
    // back to 0.
    CInputEvent page;
    page.m_Control = kDebugControlOverlayPage;
    world.HandleDebugKeys(&page);
    EXPECT_EQ(world.m_DebugChannel, 0);
    GetDebugSwitches().m_bGameDebugging = 1;
    world.HandleDebugKeys(&page);
    EXPECT_EQ(world.m_DebugChannel, 1);
    ASSERT_EQ(world.GetLayerCount(), 1u) << "the overlay comes with the first page";
    // The last round expects 8 % 8 = 0, the step from page 7 back to no page.
    for (int expected = 2; expected <= 8; ++expected)
    {
        world.HandleDebugKeys(&page);
        EXPECT_EQ(world.m_DebugChannel, expected % 8);
    }
    // The overlay is only marked at this point, so it still counts as a layer.
    EXPECT_EQ(world.GetLayerCount(), 1u);
    EXPECT_TRUE(world.GetLayer(0)->IsMarkedForRemoval()) << "page 0 takes the overlay away";

    // The 2D-UI hide control: cheats on, game debugging off, Ctrl held.
    CInputEvent hide;
    hide.m_Control = kDebugControlHide2DUI;
    hide.m_Flags = kInputFlagControl;
    GetDebugSwitches().m_bCheats = 1;
    world.HandleDebugKeys(&hide);
    EXPECT_EQ(world.m_bHide2DUI, 0) << "not while game debugging";
    GetDebugSwitches().m_bGameDebugging = 0;
    world.HandleDebugKeys(&hide);
    EXPECT_EQ(world.m_bHide2DUI, 1);

    // Takes out the marked overlay while the local settings are still the active ones.
    world.RemoveAllLayers(true);
    CSettings::SetActive(previous);
}

namespace
{
// The openers are lambdas without captures, so they count in variables at namespace scope.
int g_NavigatorOpens = 0;
int g_BitmapEditorOpens = 0;
} // namespace

TEST_F(DebugSwitches, EditorWordsCallTheInstalledOpenersAndNothingWithoutThem)
{
    // Nothing installed: the words are matched and do nothing.
    Type("ZedTune QTune");
    SetEditNavigatorOpener([] { ++g_NavigatorOpens; });
    SetBitmapEditorOpener([] { ++g_BitmapEditorOpens; });
    Type(" ZedTune");
    EXPECT_EQ(g_NavigatorOpens, 1);
    EXPECT_EQ(g_BitmapEditorOpens, 0);
    Type(" QTune");
    EXPECT_EQ(g_BitmapEditorOpens, 1);
    // Takes the openers out again, so the last words leave both counts at 1 and later tests find
    // none installed.
    SetEditNavigatorOpener(nullptr);
    SetBitmapEditorOpener(nullptr);
    Type(" ZedTune QTune");
    EXPECT_EQ(g_NavigatorOpens, 1);
    EXPECT_EQ(g_BitmapEditorOpens, 1);
}
