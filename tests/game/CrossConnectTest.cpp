// The snake game's rules and screen on the generated board: the tuning
// file, the snakes, the Banker's moves and restarts, the win and the loss,
// the board's hit test and arrow keys, and headless playthroughs through
// the input manager.
#include "core/InputEvent.h"
#include "game/rules/CrossConnectLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/CrossConnectScreen.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/MiniGamePlay.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using CrossRules = CCrossConnectLogic;
using CrossBoard = CCrossConnectUIElement;

// The recorder below is a plain function without an object to write to, so what it receives is
// kept here. The test sets the count to 0 first; with a count of 1 afterwards, both texts are
// known to come from that one call.
int32_t g_CrossBoxes = 0;
std::string g_CrossBoxCaption;
std::string g_CrossBoxText;

// Stands in for the message box and answers at once, so the test does not wait for a person. A
// null text is stored as an empty one, since a std::string may not be assigned a null pointer.
platform::MessageBoxAnswer RecordCrossBox(const char* caption, const char* text,
                                          platform::MessageBoxButtons)
{
    ++g_CrossBoxes;
    g_CrossBoxCaption = caption ? caption : "";
    g_CrossBoxText = text ? text : "";
    return platform::MessageBoxAnswer::Ok;
}

// A tuning file of one level holding the given lines.
std::string WriteCrossIni(const testing_support::TempDir& dir,
                          const std::vector<std::string>& lines)
{
    const std::filesystem::path path = dir.Path() / "crossconnect.ini";
    std::ofstream ini(path, std::ios::trunc);
    ini << "[GameData]\n";
    for (const std::string& line : lines)
        ini << line << "\n";
    // The stream is closed as the function returns, so the lines are in the file before the caller
    // reads it. The path is returned as a string that the caller keeps, because ReadLevel takes a
    // character pointer into it.
    return path.string();
}

// Each test begins in the player's phase of a fresh round. From there it acts in two ways:
// PressArrow goes through the screen's input handling, while calls such as MovePlayerTo,
// SetCellState and SetPhase work on the logic directly to set up a rare position. Run and RunTo
// then let the phases go on.
class CrossConnectTest
    : public fairpick_test::CBareGameTest<CCrossConnectLogic, CCrossConnectScreen>
{
protected:
    void SetUp() override
    {
        StartGame(17, &CCrossConnectLogic::GetCrossScreen);
        // A fatal failure inside StartGame ends only StartGame, so it has to be asked for here,
        // before the screen is used.
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_Screen->GetBoardElement(), nullptr);
        ASSERT_TRUE(RunTo(CrossRules::kPhasePlayer));
    }
    // A typed key travels as an input event whose control marks it as a key and whose x holds the
    // key code. The same x under another control is no key, which the arrow key test checks.
    void PressArrow(int32_t key)
    {
        CInputEvent event;
        event.m_Control = kTypedKeyControl;
        event.m_X = float(key);
        m_Screen->HandleInputEvent(&event);
    }
    // Runs the Banker's turn after a move, back to the player's.
    void FinishTurn()
    {
        // The first step takes the logic out of the player's phase. Without it the wait below
        // could be met by the phase that still stands from before the move.
        Run(1);
        ASSERT_TRUE(RunTo(CrossRules::kPhasePlayer, 200));
    }
    std::pair<int32_t, int32_t> Head() const
    {
        int32_t x = 0;
        int32_t y = 0;
        m_Logic->GetPlayerHead(x, y);
        return {x, y};
    }
};
} // namespace

TEST(CrossConnectLevel, TheTuningFileReadsRowsAmountsAndLimits)
{
    testing_support::TempDir dir;
    CCrossConnectLevel level;
    std::string error;
    // Each level probes one thing: level 1 is complete with limits to correct, 2 and 3 have sizes
    // just outside the range, 4 holds an amount that is not allowed, 5 lacks its third row, and 6
    // is not in the file at all.
    const std::string file = WriteCrossIni(
        dir, {"Level1_GridSize=4", "Level1_PointGoal=120", "Level1_PlayerLen=0",
              "Level1_BankerLen=99", "Level1_Row1=10, 25, 50, 75", "Level1_Row2=100; 10 // 50",
              "Level1_Row3=25", "Level1_Row4=50 50 50 50 100", "Level2_GridSize=3",
              "Level2_Row1=10", "Level3_GridSize=13", "Level4_GridSize=4", "Level4_Row1=10",
              "Level4_Row2=30", "Level5_GridSize=4", "Level5_Row1=10", "Level5_Row2=10"});
    ASSERT_TRUE(CrossRules::ReadLevel(file.c_str(), 1, level, error)) << error;
    EXPECT_EQ(level.gridSize, 4);
    EXPECT_EQ(level.goal, 120);
    // Lengths outside the range are pulled to its nearest end: 0 becomes 1 and 99 becomes 40.
    EXPECT_EQ(level.playerLength, 1);
    EXPECT_EQ(level.bankerLength, 40);
    // Row by row: the amounts' types; a short row keeps cash 10 (type 1),
    // a comment ends its row and values past n are not read.
    const int32_t expected[4][4] = {{1, 2, 3, 4}, {5, 1, 1, 1}, {2, 1, 1, 1}, {3, 3, 3, 3}};
    // The table is written as rows of columns, while the level is indexed by column first, hence
    // the swapped indices. The amounts 10, 25, 50, 75 and 100 map to types 1 to 5, so the row with
    // five values for four columns loses its 100.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(level.types[x][y], expected[y][x]) << x << ", " << y;
    EXPECT_EQ(level.types[4][0], CrossRules::kOutsideType);
    // The total adds only amounts read from the file: 160 from row 1, 100 and 10 from row 2, 25
    // from row 3 and 200 from row 4, which makes 495. The five cells that merely keep cash 10 are
    // not counted; with them it would be 545.
    EXPECT_EQ(level.total, 10 + 25 + 50 + 75 + 100 + 10 + 25 + 200);

    // Sizes outside 4..12 read as 12 (and then miss their rows); broken rows
    // give the message box's text.
    struct Case
    {
        int32_t level;
        const char* error;
    };
    const Case broken[] = {
        {2, "Missing row 2 in level 2 data\n"},  {3, "Missing row 1 in level 3 data\n"},
        {4, "Unexpected value in ini file: 30"}, {5, "Missing row 3 in level 5 data\n"},
        {6, "Missing row 1 in level 6 data\n"},
    };
    for (const Case& c : broken)
    {
        // The text of the case before must not be taken for this one's.
        error.clear();
        EXPECT_FALSE(CrossRules::ReadLevel(file.c_str(), c.level, level, error)) << c.level;
        EXPECT_EQ(error, c.error) << c.level;
        // The size is filled in even when the read fails. Levels 4 and 5 keep their valid 4, while
        // 3, 13 and a missing size all become 12. Level 2 therefore finds its only row and then
        // misses row 2.
        EXPECT_EQ(level.gridSize, c.level == 4 || c.level == 5 ? 4 : 12) << c.level;
    }
}

TEST(CrossConnectLevel, ABrokenRowShowsItsBoxAndEndsTheProgramWithMinusOne)
{
    testing_support::TempDir dir;
    // LoadLevel takes no path, so the file is put where it looks below the working folder, which
    // is then moved to the temporary directory.
    std::filesystem::create_directories(dir.Path() / "data/ui/ingame/crossconnect");
    {
        std::ofstream ini(dir.Path() / "data/ui/ingame/crossconnect/crossconnect.ini");
        // Rows 3 and 4 are missing too, but row 2 is read first, so its 20 is what the box
        // reports. The enclosing block closes the file before the level is loaded.
        ini << "[GameData]\nLevel1_GridSize=4\nLevel1_Row1=10 10 10 10\nLevel1_Row2=10 20\n";
    }
    fairpick_test::CScopedWorkingFolder folder(dir.Path());
    platform::WindowMessage stale;
    // Messages left by earlier tests are taken out first, so the quit message found at the end can
    // only come from this load.
    while (platform::PeekMessage(stale, nullptr))
    {
    }
    g_CrossBoxes = 0;
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(RecordCrossBox);
    CrossRules logic;
    // A check that lets the test go on is used here, so that the previous handler is put back even
    // when it fails.
    EXPECT_FALSE(logic.LoadLevel());
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(g_CrossBoxes, 1);
    EXPECT_EQ(g_CrossBoxCaption, "Error reading CrossConnect ini file");
    EXPECT_EQ(g_CrossBoxText, "Unexpected value in ini file: 20");
    platform::WindowMessage quit;
    ASSERT_TRUE(platform::PeekMessage(quit, nullptr));
    EXPECT_EQ(quit.type, platform::WindowMessageType::Quit);
    // The exit code travels in the quit message: the load only posts it and returns false, and the
    // test itself runs on.
    EXPECT_EQ(quit.exitCode, -1);
}

TEST_F(CrossConnectTest, TheRoundStartsWithTheHeadLeftItsNeighboursMarkedAndTheEdgesOutside)
{
    const int32_t n = m_Logic->GetSize();
    ASSERT_EQ(n, 6);
    // With a size of 6 the head starts in row (6 - 1) / 2 = 2 of column 0.
    EXPECT_EQ(Head(), std::pair(0, (n - 1) / 2));
    EXPECT_EQ(m_Logic->GetCellState(0, 2), CrossRules::kPlayerBody);
    // The cash under the head is gone from the start, so the cell reads blank.
    EXPECT_EQ(m_Logic->GetGridCell(0, 2), CrossRules::kBlank);
    // The fourth neighbour would be (-1, 2), which lies off the board, so three marks remain.
    for (const auto& [x, y] : {std::pair{1, 2}, std::pair{0, 1}, std::pair{0, 3}})
        EXPECT_EQ(m_Logic->GetCellState(x, y), CrossRules::kMarked) << x << ", " << y;
    // The exit lies one column past the last one, at x 6 beside the cell (5, 3).
    EXPECT_EQ(m_Logic->GetExitX(), n);
    EXPECT_EQ(m_Logic->GetExitY(), n / 2);
    int32_t bx = 0;
    int32_t by = 0;
    m_Logic->GetBankerHead(bx, by);
    EXPECT_EQ(std::pair(bx, by), std::pair(n / 2, n / 2));
    // Negative coordinates are outside as much as those past the arrays.
    for (const auto& [x, y] : {std::pair{-1, 2}, std::pair{2, -1}, std::pair{12, 0},
                               std::pair{0, 12}, std::pair{-1, -1}})
    {
        EXPECT_EQ(m_Logic->GetCellState(x, y), CrossRules::kOutside) << x << ", " << y;
        EXPECT_EQ(m_Logic->GetGridCell(x, y), CrossRules::kOutsideType) << x << ", " << y;
    }
    // A one-segment snake is a head facing right.
    const CrossBoard::CPiece head = CrossBoard::GetSnakePiece(*m_Logic, 0, 0);
    EXPECT_EQ(head.material, CrossBoard::kPlayerHead);
    EXPECT_EQ(head.rotation, CrossBoard::kRight);
    // The pieces count from the head at index 0. An index past the snake's end gives material -1,
    // which stands for nothing to draw.
    EXPECT_EQ(CrossBoard::GetSnakePiece(*m_Logic, 0, 1).material, -1);
}

TEST_F(CrossConnectTest, ArrowKeysMoveOnlyOntoMarkedCellsAlsoFromTheEdges)
{
    // From column 0 the left arrow points outside: nothing moves.
    PressArrow(CCrossConnectScreen::kKeyLeft);
    EXPECT_EQ(Head(), std::pair(0, 2));
    EXPECT_EQ(m_Logic->GetPhase(), CrossRules::kPhasePlayer);
    // The refused key must not use up the turn either: after a step it is still the player's.
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CrossRules::kPhasePlayer);
    // Up twice along column 0 to row 0, then up again: outside.
    for (int32_t row : {1, 0})
    {
        ASSERT_EQ(m_Logic->GetCellState(0, row), CrossRules::kMarked) << row;
        // Cash and cell value are read before the key, because the move collects the amount and
        // blanks the cell.
        const int32_t cash = m_Logic->GetCash();
        const int32_t value = CrossRules::GetCellValue(m_Logic->GetGridCell(0, row));
        PressArrow(CCrossConnectScreen::kKeyUp);
        EXPECT_EQ(Head(), std::pair(0, row));
        EXPECT_EQ(m_Logic->GetCash(), cash + value);
        EXPECT_EQ(m_Logic->GetGridCell(0, row), CrossRules::kBlank);
        FinishTurn();
    }
    PressArrow(CCrossConnectScreen::kKeyUp);
    PressArrow(CCrossConnectScreen::kKeyLeft);
    // Down leads into its own body; a pointer event's x is no key code.
    PressArrow(CCrossConnectScreen::kKeyDown);
    CInputEvent pointer;
    pointer.m_Control = 1;
    pointer.m_X = float(CCrossConnectScreen::kKeyRight);
    m_Screen->HandleInputEvent(&pointer);
    // Up and left point outside, down leads into the body and the pointer event is no key, so
    // after all four the head still stands at (0, 0).
    EXPECT_EQ(Head(), std::pair(0, 0));
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CrossRules::kPhasePlayer);
    // The snake's body: head coming up, then a straight segment, then the
    // tail, all going up.
    const CrossBoard::CPiece pieces[3] = {CrossBoard::GetSnakePiece(*m_Logic, 0, 0),
                                          CrossBoard::GetSnakePiece(*m_Logic, 0, 1),
                                          CrossBoard::GetSnakePiece(*m_Logic, 0, 2)};
    // The casts turn the enumerators into the field type, so both tuples hold the same types.
    // Index 0 is the head at (0, 0), index 1 the cell (0, 1) and index 2 the starting cell (0, 2).
    EXPECT_EQ(std::tuple(pieces[0].material, pieces[0].rotation),
              std::tuple(int32_t(CrossBoard::kPlayerHead), int32_t(CrossBoard::kUp)));
    EXPECT_EQ(std::tuple(pieces[1].material, pieces[1].rotation),
              std::tuple(int32_t(CrossBoard::kPlayerTrail), int32_t(CrossBoard::kUp)));
    EXPECT_EQ(std::tuple(pieces[2].material, pieces[2].rotation),
              std::tuple(int32_t(CrossBoard::kPlayerTrail), int32_t(CrossBoard::kUp)));
    // Right from (0, 0): a corner at (0, 0) turning from up to right.
    ASSERT_EQ(m_Logic->GetCellState(1, 0), CrossRules::kMarked);
    PressArrow(CCrossConnectScreen::kKeyRight);
    // After the move the head is at (1, 0), so index 1 is now the cell the head has just left,
    // where the path bends.
    const CrossBoard::CPiece corner = CrossBoard::GetSnakePiece(*m_Logic, 0, 1);
    EXPECT_EQ(std::tuple(corner.material, corner.rotation),
              std::tuple(int32_t(CrossBoard::kPlayerCorner), 1));
}

TEST_F(CrossConnectTest, GoalAndExitInOneMoveWinBeforeTheBankerMoves)
{
    const int32_t n = m_Logic->GetSize();
    const int32_t ex = n - 1;
    const int32_t ey = n / 2;
    // The exit cell before the goal: the game goes on.
    m_Logic->SetCellState(ex, ey, CrossRules::kMarked);
    const int32_t value = CrossRules::GetCellValue(m_Logic->GetGridCell(ex, ey));
    // One short of the goal even after the exit cell's amount is added, so reaching the exit alone
    // is tested. The test marks the cell itself, which lets the head go from (0, 2) straight to
    // (5, 3).
    m_Logic->SetCash(m_Logic->GetGoal() - value - 1);
    m_Logic->MovePlayerTo(ex, ey);
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CrossRules::kPhaseBanker);
    const std::vector<std::string> early = m_Sound->PlayedNames();
    // Reaching the exit without enough cash is answered with a line of its own, and the turn
    // passes to the Banker as after any other move.
    EXPECT_NE(std::find(early.begin(), early.end(), "h_snk_no_cash_goal"), early.end());
    ASSERT_TRUE(RunTo(CrossRules::kPhasePlayer, 200));

    // Now the cash reaching the goal and the exit in one move.
    ASSERT_TRUE(m_Logic->GetCellState(ex, ey - 1) == CrossRules::kMarked ||
                m_Logic->GetCellState(ex, ey + 1) == CrossRules::kMarked ||
                m_Logic->GetCellState(ex - 1, ey) == CrossRules::kMarked);
    m_Logic->ClearMarks();
    int32_t bx = 0;
    int32_t by = 0;
    // The Banker's head and length are noted before the winning move, to be compared after it.
    m_Logic->GetBankerHead(bx, by);
    const int32_t length = m_Logic->GetSnakeLength(1);
    m_Logic->SetCellState(ex, ey, CrossRules::kMarked);
    // The value is read again instead of reusing the earlier one, because the first visit has
    // emptied this cell.
    const int32_t exitValue = CrossRules::GetCellValue(m_Logic->GetGridCell(ex, ey));
    // The cash lands exactly on the goal, which shows that reaching it is enough and that it need
    // not be passed.
    m_Logic->SetCash(m_Logic->GetGoal() - exitValue);
    m_Logic->MovePlayerTo(ex, ey);
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CrossRules::kPhaseWon);
    int32_t ax = 0;
    int32_t ay = 0;
    m_Logic->GetBankerHead(ax, ay);
    // An unchanged head and length show that the Banker had no turn between the move and the win.
    EXPECT_EQ(std::tuple(ax, ay, m_Logic->GetSnakeLength(1)), std::tuple(bx, by, length));
    // Set before the round ends, so that the winnings can be seen to be added to an earlier total
    // and not to replace it.
    m_Logic->m_GameTotal = 1000.0f;
    ASSERT_TRUE(RunTo(CrossRules::kPhaseEnd, 400));
    EXPECT_EQ(m_Logic->m_ResultCode, CrossRules::kResultWin);
    EXPECT_EQ(m_Logic->m_RoundWinnings, float(m_Logic->GetGoal()));
    EXPECT_EQ(m_Logic->m_GameTotal, 1000.0f + float(m_Logic->GetGoal()));
}

TEST_F(CrossConnectTest, APinnedPlayerLosesTheRoundAndTheGame)
{
    // An earlier total is needed to show that a loss takes all of it and not just the round's
    // cash.
    m_Logic->m_GameTotal = 800.0f;
    // Every neighbour of the head taken: after the Banker's move nothing can
    // be marked.
    m_Logic->ClearMarks();
    // These are the three cells that were marked at the start; the fourth side of the head is the
    // board's edge.
    for (const auto& [x, y] : {std::pair{1, 2}, std::pair{0, 1}, std::pair{0, 3}})
        m_Logic->SetCellState(x, y, CrossRules::kPlayerBody);
    // Setting the phase directly skips the player's move, which would have taken the head away
    // from the walled cell.
    m_Logic->SetPhase(CrossRules::kPhaseBanker);
    ASSERT_TRUE(RunTo(CrossRules::kPhasePinned, 30));
    ASSERT_TRUE(RunTo(CrossRules::kPhaseEnd, 400));
    EXPECT_EQ(m_Logic->m_ResultCode, CrossRules::kResultLoss);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_Logic->m_bLost, 1);
}

TEST_F(CrossConnectTest, APinnedBankerRestartsAtTheCentreAtItsStartingLengthAndGrowthStopsAt40)
{
    const int32_t n = m_Logic->GetSize();
    // A length of 5 is more than the three moves need, so no part of the tail is dropped and
    // segments 0 to 2 all exist.
    m_Logic->SetBankerLength(5);
    for (int32_t move = 0; move < 3; ++move)
        m_Logic->MoveBanker();
    std::vector<std::pair<int32_t, int32_t>> body;
    for (int32_t i = 0; i < 3; ++i)
    {
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(m_Logic->GetSnakeSegment(1, i, x, y)) << i;
        EXPECT_EQ(m_Logic->GetCellState(x, y), CrossRules::kBankerBody);
        body.emplace_back(x, y);
    }
    // Wall the head in with the player's body, then the Banker's move.
    int32_t hx = 0;
    int32_t hy = 0;
    m_Logic->GetBankerHead(hx, hy);
    // Only free neighbours are walled. Cells outside the board or already part of a body are left
    // as they are, so the Banker's own body stays intact for the check that it is cleared.
    for (const auto& [dx, dy] :
         {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
        if (m_Logic->GetCellState(hx + dx, hy + dy) == CrossRules::kFree)
            m_Logic->SetCellState(hx + dx, hy + dy, CrossRules::kPlayerBody);
    // Read before the move, because the restart goes to the centre only when that cell is free,
    // and the Banker set out from there.
    const bool centreFree = m_Logic->GetCellState(n / 2, n / 2) == CrossRules::kFree;
    m_Logic->MoveBanker();
    int32_t x = 0;
    int32_t y = 0;
    m_Logic->GetBankerHead(x, y);
    if (centreFree)
    {
        EXPECT_EQ(std::pair(x, y), std::pair(n / 2, n / 2));
    }
    // The length of 5 set above is dropped for the starting length. The restart leaves a head
    // without any body segment, and the cells of the old body become free again.
    EXPECT_EQ(m_Logic->GetSnakeLength(1), m_Logic->GetBankerStartLength());
    EXPECT_FALSE(m_Logic->GetSnakeSegment(1, 0, x, y));
    for (const auto& [bx, by] : body)
        EXPECT_EQ(m_Logic->GetCellState(bx, by), CrossRules::kFree) << bx << ", " << by;

    // Growth: one step from 39 to 40, none past it.
    for (int32_t start : {39, 40})
    {
        ASSERT_TRUE(RunTo(CrossRules::kPhasePlayer, 200));
        m_Logic->SetBankerLength(start);
        // A countdown of 0 makes growth due in this very turn. Starting at 39 the snake reaches
        // 40; starting at 40 it stays there although growth is due.
        m_Logic->SetGrowCountdown(0);
        // The player's move clears the marks before the Banker's turn.
        m_Logic->ClearMarks();
        m_Logic->SetPhase(CrossRules::kPhaseBanker);
        ASSERT_TRUE(RunTo(CrossRules::kPhasePlayer, 200));
        EXPECT_EQ(m_Logic->GetSnakeLength(1), 40) << start;
    }
}

TEST_F(CrossConnectTest, ARestartOnAFullBoardEndsOnACellOfItsOwnBody)
{
    const int32_t n = m_Logic->GetSize();
    m_Logic->SetBankerLength(3);
    for (int32_t move = 0; move < 3; ++move)
        m_Logic->MoveBanker();
    std::vector<std::pair<int32_t, int32_t>> body;
    for (int32_t i = 0; i < 3; ++i)
    {
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(m_Logic->GetSnakeSegment(1, i, x, y));
        body.emplace_back(x, y);
    }
    // All cells but the Banker's body are taken, so neither the centre nor any other cell outside
    // that body is left for the restart.
    for (int32_t x = 0; x < n; ++x)
        for (int32_t y = 0; y < n; ++y)
            if (m_Logic->GetCellState(x, y) != CrossRules::kBankerBody)
                m_Logic->SetCellState(x, y, CrossRules::kPlayerBody);
    m_Logic->ResetBanker();
    int32_t hx = 0;
    int32_t hy = 0;
    m_Logic->GetBankerHead(hx, hy);
    // The old body is freed by the restart and then offers the only places to go, so the new head
    // has to be on one of its three cells.
    EXPECT_NE(std::find(body.begin(), body.end(), std::pair(hx, hy)), body.end());
    EXPECT_EQ(m_Logic->GetCellState(hx, hy), CrossRules::kFree);

    // With no body either, the restart still ends.
    for (const auto& [x, y] : body)
        m_Logic->SetCellState(x, y, CrossRules::kPlayerBody);
    // Now the whole board is taken. A search that went on until it found a free cell would never
    // return, so getting to the check below is part of the test.
    m_Logic->ResetBanker();
    EXPECT_EQ(m_Logic->GetSnakeLength(1), m_Logic->GetBankerStartLength());
}

TEST_F(CrossConnectTest, TheHitTestFindsCellsOnTheLayoutAtAnyWindowSize)
{
    struct Case
    {
        int32_t n, x, y;
        bool found;
        int32_t cx, cy;
    };
    // n = 6: 69 x 66 pixel cells; n = 12: 34 x 33, ending at x 595 and y 488.
    const Case cases[] = {
        {6, 187, 92, true, 0, 0},     {6, 600, 487, true, 5, 5},     {6, 256, 158, true, 1, 1},
        {6, 601, 92, false, -1, -1},  {6, 186, 100, false, -1, -1},  {6, 300, 91, false, -1, -1},
        {12, 594, 487, true, 11, 11}, {12, 595, 300, false, -1, -1}, {12, 300, 488, false, -1, -1},
    };
    // Positions are given on the 800 x 600 layout, where the board begins at (187, 92). For size 6
    // the point (256, 158) is 69 and 66 pixels further, the first pixel of cell (1, 1), while x
    // 601 is one past the last column.
    for (const Case& c : cases)
        for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1600, 1200}})
        {
            m_Screen->SetGridSize(c.n);
            // The point is first enlarged to the window and then brought back: at 1600 x 1200, x
            // 256 becomes 512, and ScaleToLayout has to return 256.
            int wx = c.x * width / 800;
            int wy = c.y * height / 600;
            CCrossConnectScreen::ScaleToLayout(wx, wy, width, height);
            int32_t cx = 0;
            int32_t cy = 0;
            // The logic's grid is the round's; the hit test asks only its size.
            if (c.n != m_Logic->GetSize())
                continue;
            EXPECT_EQ(m_Screen->FindCellAt(wx, wy, cx, cy), c.found) << c.x << ", " << c.y;
            // Both results start at 0, which is a valid cell, so a miss has to write -1 into them
            // and may not leave them alone.
            EXPECT_EQ(std::pair(cx, cy), std::pair(c.cx, c.cy)) << c.x << ", " << c.y;
        }
    m_Screen->SetGridSize(12);
    // Cells are whole pixels wide. Six cells of 69 span 414, and a twelfth of that is 34.5, yet
    // the width is 34.
    EXPECT_EQ(m_Screen->GetCellWidth(), 34.0f);
    EXPECT_EQ(m_Screen->GetCellHeight(), 33.0f);
}

namespace
{
// Plays the game through the input manager with the screens in place, where the tests above call
// the logic and the screen directly. Start leads to the player's first turn, and the two helpers
// turn a board position into a point to click.
class CrossConnectPlay : public minigame_test::MiniGamePlay
{
protected:
    CCrossConnectLogic* Start(bool practice)
    {
        // Start returns a value, and the fatal checks work only in functions that return none. It
        // therefore uses the ones that go on and reports trouble by a null pointer, which its
        // callers have to test.
        auto* logic = StartGame<CCrossConnectLogic>(17, "CCrossConnectScreen", practice);
        if (!logic)
            return nullptr;
        EXPECT_TRUE(m_pWorld->ShowInstructions(17, false, true));
        EXPECT_TRUE(m_Driver.WaitForLayer("CInstructions", 30));
        // While the instructions are up the game stays in its first phase; the click on OK lets it
        // go on.
        EXPECT_EQ(logic->GetPhase(), CrossRules::kPhaseMovie);
        EXPECT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        return WaitForPhase(*logic, CrossRules::kPhasePlayer) ? logic : nullptr;
    }
    static void CellCentre(const CCrossConnectLogic& logic, int32_t x, int32_t y, int32_t& px,
                           int32_t& py)
    {
        // Uses the same whole pixel cell sizes as the hit test, so the point falls inside the
        // cell. For size 6 the cell (0, 2) gives 187 + 34 = 221 and 92 + 132 + 33 = 257.
        const int32_t n = logic.GetSize();
        const int32_t w = CCrossConnectScreen::kAreaWidth / n;
        const int32_t h = CCrossConnectScreen::kAreaHeight / n;
        px = CCrossConnectScreen::kAreaLeft + x * w + w / 2;
        py = CCrossConnectScreen::kAreaTop + y * h + h / 2;
    }
    // A marked neighbour of the head, or (-1, -1).
    static std::pair<int32_t, int32_t> MarkedNeighbour(const CCrossConnectLogic& logic)
    {
        int32_t x = 0;
        int32_t y = 0;
        logic.GetPlayerHead(x, y);
        // The first marked cell wins, in the order right, down, up, left. The result (-1, -1) is
        // no cell, so callers check for it before they click.
        for (const auto& [dx, dy] :
             {std::pair{1, 0}, std::pair{0, 1}, std::pair{0, -1}, std::pair{-1, 0}})
            if (logic.GetCellState(x + dx, y + dy) == CrossRules::kMarked)
                return {x + dx, y + dy};
        return {-1, -1};
    }
};
} // namespace

TEST_F(CrossConnectPlay, KeysAndClicksMoveTheSnakeItsHeadShowsAndTheWordWinsTheCash)
{
    CCrossConnectLogic* logic = Start(true);
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_turn"), "Your Turn");
    EXPECT_EQ(FieldText("ButG_Main", "textfield_Goal"), Money(logic->GetGoal()));

    // The head shows its picture's colour (Player_selected.tga, light blue).
    int32_t px = 0;
    int32_t py = 0;
    CellCentre(*logic, 0, 2, px, py);
    // Taken before the first move, while the head is still on its starting cell (0, 2).
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    const uint32_t colour = picture.At(px, py);
    // Blue is the lowest byte and red the third, so light blue means a high first value and a low
    // second one.
    EXPECT_GT(colour & 0xFF, 0xC0u) << std::hex << colour;
    EXPECT_LT((colour >> 16) & 0xFF, 0x80u) << std::hex << colour;

    // An arrow key up, then a click on a marked cell.
    m_Driver.PressKey(SDL_SCANCODE_UP);
    int32_t x = 0;
    int32_t y = 0;
    logic->GetPlayerHead(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(0, 1));
    ASSERT_TRUE(WaitForPhase(*logic, CrossRules::kPhasePlayer));
    // A click on an unmarked cell does nothing.
    CellCentre(*logic, 5, 5, px, py);
    // The far corner is away from the head's neighbours, so it carries no mark and the click must
    // leave the head at (0, 1).
    m_Driver.ClickPoint(px, py);
    logic->GetPlayerHead(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(0, 1));
    auto [mx, my] = MarkedNeighbour(*logic);
    ASSERT_GE(mx, 0);
    CellCentre(*logic, mx, my, px, py);
    m_Driver.MoveMouse(px, py);
    // Held down: one move, however the marks move under the cursor.
    m_Driver.MouseButton(px, py, true);
    logic->GetPlayerHead(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(mx, my));
    ASSERT_TRUE(WaitForPhase(*logic, CrossRules::kPhasePlayer));
    auto [nx, ny] = MarkedNeighbour(*logic);
    ASSERT_GE(nx, 0);
    CellCentre(*logic, nx, ny, px, py);
    // The button is still down from the last move. The cursor goes to a cell that is marked now
    // and three frames pass, yet the head may not follow until the button is pressed again.
    m_Driver.MoveMouse(px, py);
    m_Driver.RunFrames(3);
    logic->GetPlayerHead(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(mx, my));
    m_Driver.MouseButton(px, py, false);
    // Read before the word is typed, because the results are compared with the cash in hand at
    // that moment.
    const int32_t cash = logic->GetCash();
    EXPECT_GT(cash, 0);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_score"), Money(cash));

    m_Driver.TypeText(CFairpickScreen::kSkipWord);
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 600));
    // The word ends the round as a win at once, and it pays the cash collected so far, not the
    // goal.
    EXPECT_EQ(logic->m_ResultCode, CrossRules::kResultWin);
    EXPECT_EQ(logic->m_GameTotal, float(cash));
    EXPECT_NE(FieldText("", "textfield_bulletpoints").find(Money(cash)), std::string::npos)
        << FieldText("", "textfield_bulletpoints");
}

TEST_F(CrossConnectPlay, AClickIntoADeadEndPinsThePlayerAndLosesTheGame)
{
    // A tournament game: the loss shows the results and ends the game.
    CCrossConnectLogic* logic = Start(false);
    ASSERT_NE(logic, nullptr);
    // The cell right of the head, with every other neighbour of it taken.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{1, 3}})
        logic->SetCellState(x, y, CrossRules::kPlayerBody);
    ASSERT_EQ(logic->GetCellState(1, 2), CrossRules::kMarked);
    int32_t px = 0;
    int32_t py = 0;
    CellCentre(*logic, 1, 2, px, py);
    m_Driver.MoveMouse(px, py);
    m_Driver.ClickPoint(px, py);
    // The loss is found only after the Banker's move, when no neighbour of the head can be marked,
    // so some time has to pass after the click.
    ASSERT_TRUE(WaitForPhase(*logic, CrossRules::kPhasePinned, 60));
    // The results wait for the host's line, which plays in real time: the
    // budget is generous, as undrawn frames pass quickly.
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 6000));
    EXPECT_EQ(logic->m_ResultCode, CrossRules::kResultLoss);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    EXPECT_EQ(logic->m_bLost, 1);
}
