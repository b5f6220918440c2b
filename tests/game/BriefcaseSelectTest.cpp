// The case selection on the started game: picks in practice and in a
// tournament, the pick held while a popup is pending, the cases opened
// earlier, the practice cases out of sight in a tournament from its first
// frame, leaving with and without confirmation, and the host's lines.
#include "game/screens/BriefcaseSelect.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/MainScreen.h"
#include "mesh/MeshInstance.h"
#include "tests/game/ShellTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/ScreenMesh.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <cstdio>

using shell_tests::CStandInScreen;
using shell_tests::FindLayer;
using shell_tests::ScopedScreenMaker;
using testing_support::CGameDriver;

namespace
{
// Takes the real transition's place, so a test can stop at the hand-over and read what the case
// selection asked for in m_Args instead of running the game behind it. The layer carries the name
// "CTransitionIn", which is what WaitForLayer looks for.
CGameActionLayer* MakeTransitionStandIn(const CScreenArgs& args)
{
    return new CStandInScreen("CTransitionIn", args);
}

// Stands in for the confirmation popup under its layer name. It decides nothing itself: the test
// writes m_ConfirmationAnswer and closes the popup.
CGameActionLayer* MakeConfirmationStandIn(const CScreenArgs& args)
{
    return new CStandInScreen("CAreYouSure", args);
}

// The index is padded to two digits to match the mesh's element names: "but_" with 4 gives
// "but_04", with 10 "but_10".
std::string CaseElement(const char* prefix, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%s%02d", prefix, index);
    return name;
}

// Runs the whole game through m_Driver and puts a case selection on top of the menu. StartCases
// brings the game up and sets the mode in the world, then PushCases builds the screen; tests that
// need a second visit destroy the first screen and call PushCases again. The helpers assert, and a
// fatal assertion returns from the helper alone, so callers wrap them in ASSERT_NO_FATAL_FAILURE.
class CaseSelection : public ::testing::Test
{
protected:
    // Whether the greeting was given is remembered beyond one screen's life. Without the reset,
    // the order of the tests in one process would decide whether the host greets.
    void SetUp() override { CBriefcaseSelect::ResetPracticeGreeting(); }

    // The game past the splash, with the case selection pushed over the
    // menu for practice or a tournament of five.
    void StartCases(bool practice, bool firstEntry, const std::filesystem::path& data = {})
    {
        ASSERT_TRUE(m_Driver.Start(data));
        ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
        m_pWorld = CFairpickWorld::GetInstance();
        ASSERT_NE(m_pWorld, nullptr);
        // The mode has to be in the world before PushCases builds the screen, which shows either
        // the practice or the tournament cases.
        m_pWorld->m_bPractice = practice;
        if (!practice)
        {
            m_pWorld->ResetTournamentResults();
            m_pWorld->StartTournament(5);
        }
        PushCases(firstEntry);
    }

    void PushCases(bool firstEntry)
    {
        // The world takes the layer; the fixture keeps a plain pointer and does not delete it. The
        // pointer is stale once the screen has left or the game has stopped.
        m_pCases = new CBriefcaseSelect(firstEntry);
        m_pWorld->PushLayer(m_pCases);
        // Read before any frame: the line plays in real time, and a slow
        // frame under the sanitizers can outlast it.
        m_HostCueAtStart = shell_tests::CueOfHandle(m_pCases->GetHostLineHandle());
        m_Driver.RunFrames(2);
        ASSERT_TRUE(m_pCases->AreCasesShown());
    }

    // Both groups name their cases alike, "but_00" onwards, so a lookup needs the group of the
    // mode being shown to reach the right one.
    const char* CaseGroup() const
    {
        return m_pCases->IsPractice() ? "ButG_Practice" : "ButG_Tournament";
    }

    C3DUIElement* Case(const char* prefix, int index)
    {
        return m_Driver.FindElement(CaseGroup(), CaseElement(prefix, index), m_pCases);
    }

    CGameDriver m_Driver;
    CFairpickWorld* m_pWorld = nullptr;
    CBriefcaseSelect* m_pCases = nullptr;
    std::string m_HostCueAtStart;
};
} // namespace

TEST_F(CaseSelection, APracticeCaseStartsItsGameThroughTheTransition)
{
    ScopedScreenMaker transition("CTransitionIn", MakeTransitionStandIn);
    // Case indices count from 0 and game types from 1, so in practice case 5 must start type 6,
    // and case 0 type 1.
    const struct
    {
        int m_Case;
        int m_Type;
    } rows[] = {{5, 6}, {10, 11}, {0, 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Case);
        ASSERT_NO_FATAL_FAILURE(StartCases(true, true));
        ASSERT_TRUE(m_Driver.Click("ButG_Practice", CaseElement("but_", row.m_Case)));
        ASSERT_TRUE(m_Driver.WaitForLayer("CTransitionIn", 5));
        auto* standIn = FindLayer<CStandInScreen>();
        ASSERT_NE(standIn, nullptr);
        EXPECT_EQ(standIn->m_Args.m_Kind, row.m_Type);
        EXPECT_EQ(standIn->m_Args.m_pFrom, m_pCases);
        // -1 is the id while no music is current: the pick has ended the selection's music by the
        // time the transition is up.
        EXPECT_EQ(m_pWorld->m_CurrentMusicId, -1);
        EXPECT_FALSE(m_pCases->IsHoverTextOn());
        EXPECT_EQ(m_pCases->GetPicked(), -1);
        // Each row starts a game of its own, so this one ends first; StartCases then fetches the
        // world and screen pointers anew.
        m_Driver.Stop();
    }
}

TEST_F(CaseSelection, APickWaitsForThePendingPopupsAndALaterPickReplacesIt)
{
    ScopedScreenMaker transition("CTransitionIn", MakeTransitionStandIn);
    ASSERT_NO_FATAL_FAILURE(StartCases(true, true));
    m_pWorld->ShowPopup(CFairpickWorld::kPopupScores0, true);
    ASSERT_EQ(m_pWorld->GetPopupCount(), 1);

    // Picks made under the popup (it takes the clicks, so they are made on
    // the buttons themselves).
    for (int pick : {3, 7})
    {
        // Setting the state does what a click on the button would lead to, without the mouse,
        // which the popup would catch.
        Case("but_", pick)->SetState(UIState::kSelected);
        m_Driver.RunFrames(2);
        // The pick is held as the case's index, not its game type, and stays held while the popup
        // count is above zero.
        EXPECT_EQ(m_pCases->GetPicked(), pick);
        EXPECT_EQ(FindLayer<CStandInScreen>(), nullptr);
    }
    m_pWorld->ClosePopup();
    ASSERT_EQ(m_pWorld->GetPopupCount(), 0);
    m_Driver.RunFrames(1);
    auto* standIn = FindLayer<CStandInScreen>();
    ASSERT_NE(standIn, nullptr);
    // Type 8 is case 7 plus one: the second pick replaced case 3, which would have given type 4.
    EXPECT_EQ(standIn->m_Args.m_Kind, 8);
}

TEST_F(CaseSelection, ATournamentPickRecordsTheCaseAndDrawsTheGame)
{
    ScopedScreenMaker transition("CTransitionIn", MakeTransitionStandIn);
    ASSERT_NO_FATAL_FAILURE(StartCases(false, true));
    // Tier and size are taken before the click, because the pick removes the drawn game and the
    // comparison below needs the earlier count.
    const int32_t tier = m_pWorld->GetCurrentTier();
    const size_t tierSize = m_pWorld->m_Tiers[tier].size();
    ASSERT_TRUE(m_Driver.Click("ButG_Tournament", "but_04"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CTransitionIn", 5));
    auto* standIn = FindLayer<CStandInScreen>();
    ASSERT_NE(standIn, nullptr);
    const int type = standIn->m_Args.m_Kind;
    // In a tournament the type is drawn and does not follow from case 4, so the test can hold it
    // to the range of types but not to one value.
    EXPECT_GE(type, 1);
    EXPECT_LE(type, 20);
    // What is recorded is the case's index, whichever game was drawn for it.
    EXPECT_EQ(m_pWorld->GetOpenedCases(), std::vector<uint8_t>{4});
    EXPECT_EQ(m_pWorld->m_GamesPlayed, 1);
    // The drawn game left its tier.
    EXPECT_EQ(m_pWorld->m_Tiers[tier].size(), tierSize - 1);
    for (uint8_t left : m_pWorld->m_Tiers[tier])
        EXPECT_NE(left, type);
}

TEST_F(CaseSelection, ATournamentOpensWithThePracticeNamesAlreadyOutOfSight)
{
    // The practice cases share the screen's mesh with the tournament's and
    // lie over them: hidden while the screen is built, they are not drawn
    // fading out over the tournament's cases in its first frames.
    ASSERT_TRUE(m_Driver.Start());
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
    // The way in is through the menu's own buttons. StartCases would not do here, as it runs two
    // frames before returning, and those are among the frames under test.
    ASSERT_TRUE(m_Driver.Click("butg_general", "BUT_PLAY"));
    m_Driver.RunFrames(30); // the lengths come in
    ASSERT_TRUE(m_Driver.Click("butg_tournament", "BUT_SHORT"));
    // The condition also stores the screen in m_pCases as soon as it is found, so the checks start
    // with the earliest frame the wait can see.
    ASSERT_TRUE(m_Driver.WaitUntil(
        [&] { return (m_pCases = FindLayer<CBriefcaseSelect>()) != nullptr; }, 20));
    ASSERT_FALSE(m_pCases->IsPractice());
    // A hide fades over 0.15 s: a dozen frames are well past it.
    for (int frame = 0; frame < 12; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        for (int i = 0; i < CBriefcaseSelect::kCaseCount; ++i)
        {
            C3DUIElement* practice =
                m_Driver.FindElement("ButG_Practice", CaseElement("but_", i), m_pCases);
            ASSERT_NE(practice, nullptr);
            CMeshInstance* node = practice->GetMeshInstance();
            ASSERT_NE(node, nullptr);
            // Either condition keeps the case out of the picture; a fade still under way would
            // show as a visible node with an opacity above zero.
            EXPECT_TRUE(!node->IsVisible() || node->GetOpacity() == 0.0f)
                << "practice case " << i << " drawn at opacity " << node->GetOpacity();
        }
        // Drawn after the checks, so frame 0 judges the screen as it was found.
        ASSERT_TRUE(m_Driver.DrawFrame());
    }
}

TEST_F(CaseSelection, CasesOpenedEarlierComeBackDisabledWithoutQuestionMarks)
{
    // This first screen is there to get a tournament running. It is destroyed so that the cases
    // recorded next are already in the world when its successor is built.
    ASSERT_NO_FATAL_FAILURE(StartCases(false, false));
    m_pCases->Destroy();
    m_pWorld->RecordOpenedCase(2);
    m_pWorld->RecordOpenedCase(17);
    ASSERT_NO_FATAL_FAILURE(PushCases(false));
    // Case 3 was never opened and serves as the counter-check: for it both comparisons below must
    // come out false.
    for (int i : {2, 17, 3})
    {
        SCOPED_TRACE(i);
        const bool opened = i != 3;
        C3DUIElement* button = Case("but_", i);
        C3DUIElement* question = Case("node_question_", i);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(button->GetState() == UIState::kDisabled, opened);
        EXPECT_EQ(question->GetState() == UIState::kHidden, opened);
    }
    // The information line tells where the tournament stands.
    auto* info = dynamic_cast<C3DUITextField*>(
        m_Driver.FindElement("ButG_Tournament", "textfield_info", m_pCases));
    ASSERT_NE(info, nullptr);
    ASSERT_GE(info->GetLineCount(), 2u);
    EXPECT_EQ(info->GetLineText(0), "Total Winnings: $0");
    // Two cases were recorded by hand, yet the count stays at 0: recording an opened case does not
    // count as playing a game.
    EXPECT_EQ(info->GetLineText(1), "Games Played: 0 of 5");
}

TEST_F(CaseSelection, BackInATournamentAsksAndOnlyYesLeaves)
{
    ScopedScreenMaker confirmation("CAreYouSure", MakeConfirmationStandIn);
    ASSERT_NO_FATAL_FAILURE(StartCases(false, true));

    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_BACK"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 3));
    EXPECT_EQ(FindLayer<CStandInScreen>()->m_Args.m_Kind, 2);
    EXPECT_TRUE(m_pCases->IsAwaitingAnswer());
    // No: the screen stays as it was.
    m_pWorld->m_ConfirmationAnswer = -1;
    // The answer is written before the popup closes, since the screen reads it in the frames that
    // follow. It then sets it back to 0, so an old No cannot answer the next question.
    m_pWorld->ClosePopup();
    m_Driver.RunFrames(3);
    EXPECT_FALSE(m_pCases->IsAwaitingAnswer());
    EXPECT_FALSE(m_pCases->IsLeaving());
    EXPECT_EQ(m_pWorld->m_ConfirmationAnswer, 0);
    EXPECT_EQ(m_Driver.GetTopLayer(), m_pCases);

    // Yes: out through the leave animations to the main menu.
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_BACK"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CAreYouSure", 3));
    m_pWorld->m_ConfirmationAnswer = 1;
    m_pWorld->ClosePopup();
    m_Driver.RunFrames(1);
    EXPECT_TRUE(m_pCases->IsLeaving());
    auto* animate =
        dynamic_cast<CUINode*>(m_Driver.FindElement("ButG_Main", "node_animate", m_pCases));
    ASSERT_NE(animate, nullptr);
    EXPECT_EQ(animate->GetQueuedAnimation(), "out");
    // The leave destroys the screen, so m_pCases must not be used from here on.
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 100));
    EXPECT_EQ(FindLayer<CBriefcaseSelect>(), nullptr);
}

TEST_F(CaseSelection, ALeaveEndsAlthoughTheMeshLacksAFrameNode)
{
    // A case selection without "node_cases": its animation never reports.
    testing_support::TempDir data;
    ASSERT_TRUE(CGameDriver::CopyDataSet(CGameDriver::GeneratedData(), data.Path(),
                                         {"data/ui/shell/briefcaseselect/briefcaseselect.mesh"}));
    {
        const std::filesystem::path previous = std::filesystem::current_path();
        // The mesh is written to a relative path, so the working folder moves to the scratch copy
        // for the write. It is put back before the assertion on the result, which would otherwise
        // return with the process still in the scratch folder.
        std::filesystem::current_path(data.Path());
        datagen::CDataSet set;
        datagen::CScreenMesh mesh;
        const int main = mesh.Group("ButG_Main");
        mesh.Node(
            "node_animate", main, 400, 300, 0, 0, {}, "",
            {datagen::Still("idle_showing"), datagen::Still("showing"), datagen::Still("out")});
        mesh.Node("node_score", main, 650, 40, 0, 0, {}, "",
                  {datagen::Still("intro"), datagen::Still("showing"), datagen::Still("out")});
        const int practice = mesh.Group("ButG_Practice", main);
        mesh.Button("but_00", practice, 200, 200, 80, 60);
        mesh.Button("BUT_BACK", main, 80, 560, 120, 40);
        const bool written = mesh.Write(set, "data/ui/shell/briefcaseselect/briefcaseselect.mesh");
        std::filesystem::current_path(previous);
        ASSERT_TRUE(written) << set.GetError();
    }
    ASSERT_NO_FATAL_FAILURE(StartCases(true, true, data.Path()));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_BACK"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 60));
    EXPECT_EQ(FindLayer<CBriefcaseSelect>(), nullptr);
}

TEST_F(CaseSelection, TheHostGreetsOncePerRunAndPromptsEveryThirtySeconds)
{
    ASSERT_NO_FATAL_FAILURE(StartCases(true, true));
    EXPECT_EQ(m_HostCueAtStart, "h_free_play");

    // The second visit of the run: no greeting; the prompt after 30 s.
    m_pCases->Destroy();
    // Silences what is left of the first visit's greeting, which would otherwise still count as
    // playing in the check below.
    GetSoundMan()->StopAllSounds();
    // Entered as a first entry again, so the missing greeting comes from the memory of the run and
    // not from the flag.
    ASSERT_NO_FATAL_FAILURE(PushCases(true));
    EXPECT_EQ(m_pCases->GetHostLineHandle(), -1);
    EXPECT_FALSE(shell_tests::IsCuePlaying("h_free_play"));
    // Ticked by hand to skip the wait: 29 s stays short of the prompt, and another 1.5 s makes
    // 30.5 s and passes it.
    m_pCases->Tick(29.0f);
    EXPECT_FALSE(shell_tests::IsCuePlaying("h_choose_game_idle"));
    m_pCases->Tick(1.5f);
    EXPECT_TRUE(shell_tests::IsCuePlaying("h_choose_game_idle"));
}

TEST_F(CaseSelection, HoveringAPracticeCaseShowsItsGame)
{
    ASSERT_NO_FATAL_FAILURE(StartCases(true, true));
    auto text = [&](const char* name)
    {
        auto* field =
            dynamic_cast<C3DUITextField*>(m_Driver.FindElement("ButG_Main", name, m_pCases));
        return field && field->GetLineCount() ? field->GetLineText(0) : std::string("<none>");
    };
    // Parks the pointer in the corner, off the cases, so that the text for no hovered case is read
    // first.
    m_Driver.MoveMouse(2, 2);
    m_Driver.RunFrames(2);
    EXPECT_EQ(text("textfield_score"), "Select A Case");
    C3DUIElement* button = Case("but_", 10);
    ASSERT_NE(button, nullptr);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CGameDriver::FindElementCentre(*button, x, y));
    m_Driver.MoveMouse(x, y);
    m_Driver.RunFrames(2);
    EXPECT_EQ(text("textfield_score"), m_pCases->GetGameName(10));
    // Keeps the comparison above from passing on the text "Game Name" in both places.
    EXPECT_NE(m_pCases->GetGameName(10), "Game Name");
}

TEST_F(CaseSelection, TheFirstEntryStopsTheMusicPlayingAndNothingElse)
{
    ASSERT_TRUE(m_Driver.Start());
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen", 10));
    m_pWorld = CFairpickWorld::GetInstance();
    CSoundMan* sound = GetSoundMan();
    ASSERT_NE(sound, nullptr);
    const int32_t menuMusic = sound->FindCue("menu_music");
    // The cue must exist: a negative index could equal the -1 of no current music and let the next
    // check pass in silence.
    ASSERT_GE(menuMusic, 0);
    ASSERT_EQ(m_pWorld->m_CurrentMusicId, menuMusic);
    ASSERT_TRUE(shell_tests::IsCuePlaying("menu_music"));
    // Another sound keeps playing.
    const int32_t other = sound->FindCue("crowd_cheer");
    ASSERT_GE(other, 0);
    const int32_t handle = sound->PlayCue(other, uint32_t(-1), -1, 0, 0);
    ASSERT_GE(handle, 0);

    // Pushed by hand rather than through PushCases, whose two frames would already have started
    // the cases' music. The checks up to RunFrames see what the entry alone has done.
    m_pWorld->m_bPractice = 1;
    m_pCases = new CBriefcaseSelect(true);
    m_pWorld->PushLayer(m_pCases);
    EXPECT_FALSE(shell_tests::IsCuePlaying("menu_music"));
    EXPECT_TRUE(sound->IsSoundAlive(handle));
    EXPECT_EQ(m_pWorld->m_CurrentMusicId, -1);
    // Once the cases show, their own music starts.
    m_Driver.RunFrames(2);
    EXPECT_EQ(m_pWorld->m_CurrentMusicId, sound->FindCue("music_opening_cases"));
    EXPECT_TRUE(shell_tests::IsCuePlaying("music_opening_cases"));
}
