/*
 * Runs a minimal board game inside the driven game and checks what its screen does with typed
 * letters, panel clicks, practice mode, case buttons, the banner and movies. The suite setup fills
 * one data folder shared by the fixture's tests; each test then swaps in its makers, starts the
 * driver and calls StartBoardGame, which reaches CBoardLogic through the maker table and returns
 * the screen that logic pushed. The data must be in place before the driver starts, and the makers
 * go back only after it stops. The cursor scaling test at the end needs neither fixture nor
 * driver.
 */
#include "game/screens/FairpickScreen.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/ScreenMesh.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using fairpick_test::CScopedWorkingFolder;
using fairpick_test::CStandIn;
using testing_support::CGameDriver;

namespace
{

constexpr const char* kBoardPath = "data/ui/ingame/testboard/testboard.mesh";
constexpr const char* kClipPath = "data/ui/bink/testclip.bik";
// The maker row borrowed for the board; the help popup must report this same number as its kind.
constexpr int32_t kBoardGameType = 7;

// A board with the round counter and twenty cases whose twelfth lid is
// missing.
bool WriteTestBoard()
{
    datagen::CDataSet set;
    datagen::CScreenMesh mesh;
    const int main = mesh.Group("ButG_Main");
    mesh.TextField("textfield_Rounds", main, 730, 30, 120, 36);
    for (int i = 0; i < 20; ++i)
    {
        char name[32];
        // Ten cases to a row, 60 apart, and two rows 100 apart: case 13 lands at x = 100 + 3 * 60
        // = 280 and y = 200 + 1 * 100 = 300.
        const float x = 100.0f + 60.0f * float(i % 10);
        const float y = 200.0f + 100.0f * float(i / 10);
        std::snprintf(name, sizeof(name), "but_case_%02d", i);
        mesh.Button(name, main, x, y, 50, 40);
        // The gap at index 11 makes BuildCaseButtons stop after the eleven cases 0 to 10, which
        // the board test counts on.
        if (i != 11)
        {
            std::snprintf(name, sizeof(name), "lid_%02d", i);
            mesh.Node(name, main, x, y - 10, 50, 10);
        }
        std::snprintf(name, sizeof(name), "case_%02d", i);
        mesh.Node(name, main, x, y + 10, 50, 10);
    }
    return mesh.Write(set, kBoardPath);
}

// The smallest game screen: the test board under the common elements.
class CBoardScreen : public CFairpickScreen
{
public:
    void Activate(bool flag) override
    {
        CFairpickScreen::Activate(flag);
        // A screen may be activated more than once; the flag keeps the elements from being loaded
        // a second time.
        if (flag && !m_bBuilt)
        {
            m_bBuilt = true;
            LoadCommonElements(nullptr, kBoardPath);
        }
    }
    bool m_bBuilt = false;
};

class CBoardLogic : public CFairpickLogic
{
public:
    CBoardLogic() { m_RoundCount = 6; }
    void StartRound() override
    {
        // StartRound comes again for later rounds, so the screen is made and pushed for the first
        // one only.
        if (!m_pScreen)
        {
            m_pScreen = new CBoardScreen();
            CFairpickWorld::GetInstance()->PushLayer(m_pScreen);
        }
    }
    void SetPhase(int32_t phase) override { m_Phase = phase; }
    void Destroy() override { DestroyWithScreen(); }
};

CFairpickLogic* MakeBoardLogic()
{
    return new CBoardLogic();
}

// Takes the place of the real instructions, so that a test can read back the class name and
// arguments the layer was made with.
CGameActionLayer* MakeInstructionsStandIn(const CScreenArgs& args)
{
    return new CStandIn("CInstructions", args);
}

CGameActionLayer* MakeScoresStandIn(const CScreenArgs& args)
{
    return new CStandIn("CTabbedScores", args);
}

class FairpickScreenTest : public ::testing::Test
{
protected:
    // Runs once before the first test. The early return leaves s_bReady false, so each SetUp then
    // fails with the data error instead of starting the game on an incomplete folder.
    static void SetUpTestSuite()
    {
        s_pData = new testing_support::TempDir();
        if (CGameDriver::GeneratedData().empty() ||
            !CGameDriver::CopyDataSet(CGameDriver::GeneratedData(), s_pData->Path(), {}))
            return;
        // The clip and board paths are relative, so the files below are written into the temporary
        // folder; the former working folder returns when this function ends.
        CScopedWorkingFolder folder(s_pData->Path());
        // A short clip of a single colour: it has to be still playing right after its start and
        // yet end within the movie test's wait.
        const std::vector<uint8_t> clip = testing_support::WriteSolidClip(
            platform::MovieCodec::Ffv1, 16, 16, std::vector<uint32_t>(12, 0xFF3060C0u));
        // An output stream does not create folders, so the clip's parent must exist before it is
        // opened.
        std::filesystem::create_directories(std::filesystem::path(kClipPath).parent_path());
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement.
        std::ofstream(kClipPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
        s_bReady = WriteTestBoard() && !clip.empty();
    }
    static void TearDownTestSuite()
    {
        // By now each test's TearDown has stopped its own driver, so no game is still running on
        // the folder.
        delete s_pData;
        s_pData = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body.
        ASSERT_TRUE(s_bReady) << CGameDriver::GeneratedDataError();
        m_PreviousGame = SetMiniGameMaker(kBoardGameType, MakeBoardLogic);
        m_PreviousInstructions = SetScreenMaker("CInstructions", MakeInstructionsStandIn);
        m_PreviousScores = SetScreenMaker("CTabbedScores", MakeScoresStandIn);
        ASSERT_TRUE(m_Driver.Start(s_pData->Path()));
        m_Driver.RunFrames(2);
    }
    void TearDown() override
    {
        // The game stops before the makers are restored, so it never runs on a mixture of old and
        // new ones.
        m_Driver.Stop();
        SetMiniGameMaker(kBoardGameType, m_PreviousGame);
        SetScreenMaker("CInstructions", m_PreviousInstructions);
        SetScreenMaker("CTabbedScores", m_PreviousScores);
    }

    // Clears the shell away and starts the board game; its screen once built.
    CFairpickScreen* StartBoardGame(bool practice, int32_t tournamentLength)
    {
        CFairpickWorld* world = CFairpickWorld::GetInstance();
        world->ClearPopups();
        world->RemoveBackground();
        world->RemoveAllLayers(false);
        // Gives the world a tick to let the cleared layers go before the new game is inserted.
        m_Driver.RunFrames(1);
        // Practice and tournament length are set before the game is made, because the screen is
        // built from them: in practice, for example, its scores button is hidden.
        world->m_bPractice = practice ? 1 : 0;
        world->m_TournamentLength = static_cast<uint8_t>(tournamentLength);
        world->CreateMiniGame(kBoardGameType);
        // StartRound pushes the screen, and these frames let it be activated and load its
        // elements.
        m_Driver.RunFrames(2);
        CFairpickLogic* logic = world->GetCurrentLogic();
        // Null when no logic was made or it has no screen; the tests assert on the result before
        // using it.
        return logic ? logic->GetScreen() : nullptr;
    }

    // Clicks a common element where it shows.
    ::testing::AssertionResult ClickCommon(CFairpickScreen& screen, const char* name)
    {
        C3DUIElement* element = screen.GetCommonElements()
                                    ? screen.GetCommonElements()->FindElementByNameAnyDepth(name)
                                    : nullptr;
        int32_t x = 0;
        int32_t y = 0;
        // Reports a missing or hidden element by name instead of clicking at 0, 0, where the click
        // could hit something else.
        if (!element || !CGameDriver::FindElementCentre(*element, x, y))
            return ::testing::AssertionFailure() << name << " does not show";
        m_Driver.ClickPoint(x, y);
        // The click is handled in this frame, so the caller can check its effect at once.
        m_Driver.RunFrames(1);
        return ::testing::AssertionSuccess();
    }

    static testing_support::TempDir* s_pData;
    static bool s_bReady;
    CGameDriver m_Driver;
    MiniGameMaker m_PreviousGame = nullptr;
    ScreenMaker m_PreviousInstructions = nullptr;
    ScreenMaker m_PreviousScores = nullptr;
};

testing_support::TempDir* FairpickScreenTest::s_pData = nullptr;
bool FairpickScreenTest::s_bReady = false;

TEST_F(FairpickScreenTest, TheSkipWordTypedOnTheKeyboardRaisesOneRequest)
{
    CFairpickScreen* screen = StartBoardGame(false, 5);
    ASSERT_NE(screen, nullptr);
    struct Case
    {
        const char* typed;
        bool request;
    };
    // One screen takes all the rows, so their order matters. In the second row QUI is followed by
    // Q where L is due: the match starts over, that Q is not counted, and UILTER cannot complete
    // the word. QUILTE then leaves six letters matched, which the lone R finishes.
    const Case cases[] = {
        {"quilter", true},
        {"QUIQUILTER", false}, // the wrong letter is not tried as a first one
        {"QUILTERquilter", true},
        {"QUILTE", false},
        {"R", true}, // the position survives between polls
        {"QUILTxER", false},
    };
    for (const Case& c : cases)
    {
        m_Driver.TypeText(c.typed);
        EXPECT_EQ(screen->TakeSkipRequest(), c.request) << c.typed;
        // Taking a request clears it, and a word typed twice before the poll still gives one
        // request, not two.
        EXPECT_FALSE(screen->TakeSkipRequest()) << c.typed;
    }
}

TEST_F(FairpickScreenTest, ThePanelButtonsOpenHelpAndScoresAndEscapeAsksToQuit)
{
    CFairpickScreen* screen = StartBoardGame(false, 8);
    ASSERT_NE(screen, nullptr);
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    EXPECT_FALSE(screen->IsPanelExpanded());

    ASSERT_TRUE(ClickCommon(*screen, "but_expand"));
    EXPECT_TRUE(screen->IsPanelExpanded());
    m_Driver.RunFrames(30); // the drawer rises

    // Help: the panel goes back in and the instructions open without start.
    ASSERT_TRUE(ClickCommon(*screen, "but_help"));
    EXPECT_FALSE(screen->IsPanelExpanded());
    auto* help = dynamic_cast<CStandIn*>(world->GetVisiblePopup());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->m_ClassName, "CInstructions");
    EXPECT_EQ(help->m_Args.m_Kind, kBoardGameType);
    EXPECT_FALSE(help->m_Args.m_bFlag);
    world->ClosePopup();
    m_Driver.RunFrames(15);

    // Scores in an eight-game tournament: tab 1 (kind 6), once. The drawer
    // went back in with Help, and its buttons rest below the picture.
    ASSERT_TRUE(ClickCommon(*screen, "but_expand"));
    m_Driver.RunFrames(30);
    ASSERT_TRUE(ClickCommon(*screen, "but_scores"));
    EXPECT_EQ(world->PeekPopupKind(), CFairpickWorld::kPopupScores0 + 1);
    CGameActionLayer* scores = world->GetVisiblePopup();
    // The second click must neither stack nor replace the table: the same pointer rules out a new
    // layer, and the count of 1 rules out a second entry.
    ASSERT_TRUE(ClickCommon(*screen, "but_scores"));
    EXPECT_EQ(world->GetVisiblePopup(), scores);
    EXPECT_EQ(world->GetPopupCount(), 1);
    world->ClosePopup();
    m_Driver.RunFrames(2);

    // Escape is the back control: the quit confirmation.
    m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
    m_Driver.RunFrames(1);
    EXPECT_EQ(world->PeekPopupKind(), CFairpickWorld::kPopupQuitGame);
}

TEST_F(FairpickScreenTest, InPracticeTheScoresButtonIsHidden)
{
    CFairpickScreen* screen = StartBoardGame(true, 0);
    ASSERT_NE(screen, nullptr);
    C3DUIElement* scores = screen->GetCommonElements()->FindElementByNameAnyDepth("but_scores");
    ASSERT_NE(scores, nullptr);
    // State 0 hides the button but leaves it in the tree, so the search by name still finds it.
    EXPECT_EQ(scores->GetState(), 0);
    ASSERT_TRUE(ClickCommon(*screen, "but_expand"));
    m_Driver.RunFrames(15);
    // Where it would be, a click opens nothing.
    int32_t x = 530;
    int32_t y = 510;
    // The result is not checked, since the button is hidden; 530, 510 are the starting values for
    // the click.
    CGameDriver::FindElementCentre(*scores, x, y);
    m_Driver.ClickPoint(x, y);
    m_Driver.RunFrames(2);
    EXPECT_EQ(CFairpickWorld::GetInstance()->GetPopupCount(), 0);
}

TEST_F(FairpickScreenTest, BoardHelpersCasesRoundNumberBannerAndMovies)
{
    CFairpickScreen* screen = StartBoardGame(false, 5);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetGameGroup(), nullptr);

    std::vector<CButtoncase*> cases;
    EXPECT_FALSE(screen->BuildCaseButtons(screen->GetGameGroup(), cases, "but_case", "lid", "case",
                                          19, 0, -1, 1));
    EXPECT_EQ(cases.size(), 11u);
    EXPECT_TRUE(screen->BuildCaseButtons(screen->GetGameGroup(), cases, "but_case", "lid", "case",
                                         19, 12, -1, 1));
    // Cases 12 to 19 make eight records, not 11 + 8 = 19, so the second call starts the list
    // afresh.
    ASSERT_EQ(cases.size(), 8u);
    EXPECT_EQ(cases[0]->m_pButton->GetName(), "but_case_12");
    EXPECT_TRUE(cases[0]->OpenCase("open", "idle", "idle"));
    // Opening a case makes the current logic wait on that case's node.
    EXPECT_EQ(CFairpickWorld::GetInstance()->GetCurrentLogic()->m_pAwaitedElement,
              cases[0]->m_pCase);
    cases[0]->SetState(0);
    EXPECT_EQ(cases[0]->GetButtonState(), 0);
    for (CButtoncase* record : cases)
        delete record;

    // Rounds count from 0 in the code and from 1 on the board, so 2 is shown as "3".
    screen->ShowRoundNumber(2);
    auto* rounds = dynamic_cast<C3DUITextField*>(
        screen->GetGameGroup()->FindElementByNameAnyDepth("textfield_Rounds"));
    ASSERT_NE(rounds, nullptr);
    ASSERT_GE(rounds->GetLineCount(), 1u);
    EXPECT_EQ(rounds->GetLineText(0), "3");

    // The banner shows for its one animation, then hides.
    EXPECT_TRUE(screen->ShowBeginBanner());
    EXPECT_FALSE(screen->HideBeginBannerWhenDone());
    // The polled function itself hides the banner once the animation is over, so the wait ends on
    // the call that hid it.
    EXPECT_TRUE(m_Driver.WaitUntil([&] { return screen->HideBeginBannerWhenDone(); }, 90));

    // The bust clip is optional; its sound plays all the same.
    CFairpickLogic* logic = CFairpickWorld::GetInstance()->GetCurrentLogic();
    screen->PlayBustMovie();
    // A missing clip counts as finished, so a game waiting for it goes on.
    EXPECT_TRUE(IsBoxMovieFinished(screen->GetForegroundMovieBox()));
    EXPECT_NE(logic->m_EffectHandle, -1);

    // A present clip plays in the foreground box to its end.
    CUIMovie* box = screen->GetForegroundMovieBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(PlayBoxMovie(box, kClipPath, false, 3));
    // Asked before another frame runs, which catches a clip that is taken as finished from its
    // start.
    EXPECT_FALSE(IsBoxMovieFinished(box));
    EXPECT_TRUE(m_Driver.WaitUntil([&] { return IsBoxMovieFinished(box); }, 120));
    StopBoxMovie(box);
    EXPECT_EQ(box->GetState(), 0);
}

} // namespace

namespace
{
// Opens the boards' shared cursor scaling to the test.
class CScalingProbe : public CFairpickScreen
{
public:
    using CFairpickScreen::ToLayoutPixels;
};
} // namespace

TEST(CursorScaling, PointsOfAnyWindowLandInTheBoardsLayout)
{
    // Every board's hit areas are given on an 800 x 600 screen: a cursor
    // of another window size is scaled to it (rounding down, without
    // overflow on huge coordinates); a window of no size leaves it alone.
    struct Case
    {
        int32_t width, height, x, y, layoutX, layoutY;
    };
    // For 1024 x 768, 383 * 800 / 1024 = 299.2 gives 299 and 199 * 600 / 768 = 155.5 gives 155. In
    // the last row 2000000000 * 800 exceeds 32 bits before the division by 4000 brings it back to
    // 400000000.
    const Case cases[] = {
        {800, 600, 299, 155, 299, 155},
        {1600, 1200, 598, 310, 299, 155},
        {1024, 768, 383, 199, 299, 155},
        {400, 300, 100, 75, 200, 150},
        {1920, 1080, 1919, 1079, 799, 599},
        {0, 0, 299, 155, 299, 155},
        {800, 0, 299, 155, 299, 155},
        {-800, 600, 299, 155, 299, 155},
        {4000, 3000, 2000000000, 2100000000, 400000000, 420000000},
    };
    for (const Case& c : cases)
    {
        int32_t x = c.x;
        int32_t y = c.y;
        // Both coordinates are changed in place, hence the copies of the row's values.
        CScalingProbe::ToLayoutPixels(x, y, c.width, c.height);
        EXPECT_EQ(x, c.layoutX) << c.width << " x " << c.height;
        EXPECT_EQ(y, c.layoutY) << c.width << " x " << c.height;
    }
}
