// The boxes game's logic and screen on the generated board, in a world of
// its own with stand-in popups.
#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "core/Random.h"
#include "game/rules/BankerSquareLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/BankerSquareScreen.h"
#include "mesh/Material.h"
#include "platform/Audio.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using Board = CBankerSquareBoard;

class BankerSquareTest
    : public fairpick_test::CBareGameTest<CBankerSquareLogic, CBankerSquareScreen>
{
protected:
    void SetUp() override
    {
        StartGame(9, &CBankerSquareLogic::GetSquareScreen);
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_Screen->GetBoardElement(), nullptr);
    }
};
} // namespace

TEST_F(BankerSquareTest, ALineClosingTwoBoxesGivesBothAndTheSameSideMovesAgain)
{
    ASSERT_TRUE(RunTo(CBankerSquareLogic::kPhasePlayer));
    for (int32_t c : {0, 1})
    {
        m_Logic->SetHorizontalLine(0, c, Board::kDrawn);
        m_Logic->SetHorizontalLine(1, c, Board::kDrawn);
    }
    m_Logic->SetVerticalLine(0, 0, Board::kDrawn);
    m_Logic->SetVerticalLine(0, 2, Board::kDrawn);
    m_Logic->SetLastMove(Board::kVertical, 0, 1);
    Run(1);
    ASSERT_EQ(m_Logic->GetPhase(), CBankerSquareLogic::kPhaseDraw);
    ASSERT_TRUE(RunTo(CBankerSquareLogic::kPhasePlayer, 200));
    EXPECT_EQ(m_Logic->GetBoard().m_PlayerCount, 2);
    EXPECT_FALSE(m_Logic->IsBankersTurn());

    // A line that closes nothing hands the turn to the Banker, who closes
    // an open box at once.
    m_Logic->SetHorizontalLine(3, 3, Board::kDrawn);
    m_Logic->SetHorizontalLine(4, 3, Board::kDrawn);
    m_Logic->SetVerticalLine(3, 3, Board::kDrawn);
    m_Logic->SetLastMove(Board::kHorizontal, 0, 4);
    ASSERT_TRUE(RunTo(CBankerSquareLogic::kPhaseBankerThinks, 200));
    EXPECT_EQ(m_Logic->GetThinkingDelay(), 0.0f);
    ASSERT_TRUE(RunTo(CBankerSquareLogic::kPhasePlayer, 400));
    EXPECT_EQ(m_Logic->GetBoard().m_BankerCount, 1);
    EXPECT_EQ(m_Logic->GetSquareOwner(3, 3), Board::kBanker);
}

TEST_F(BankerSquareTest, TheRoundPaysThePlayersBoxesOnAWinOrATieAndALossEndsTheGame)
{
    struct Case
    {
        int32_t round;
        int32_t player, banker;
        int32_t code;
        float winnings;
        bool lost;
    };
    const Case cases[] = {
        {0, 13, 12, 2, 130.0f, false},    {1, 20, 16, 2, 2000.0f, false},
        {2, 25, 24, 2, 12500.0f, false},  {3, 33, 31, 2, 33000.0f, false},
        {4, 41, 40, 2, 205000.0f, false}, {5, 51, 49, 2, 510000.0f, false},
        {3, 32, 32, 30, 32000.0f, false}, {0, 12, 13, 102, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        m_Logic->m_RoundIndex = int8_t(c.round);
        m_Logic->m_GameTotal = 777.0f;
        m_Logic->m_bLost = c.lost ? 1 : 0;
        m_Logic->GetBoard().m_PlayerCount = c.player;
        m_Logic->GetBoard().m_BankerCount = c.banker;
        m_Logic->m_Phase = CBankerSquareLogic::kPhaseCelebrate;
        m_Logic->SetPhase(CBankerSquareLogic::kPhaseEnd);
        EXPECT_EQ(m_Logic->m_ResultCode, c.code) << c.round << " " << c.player;
        EXPECT_EQ(m_Logic->m_RoundWinnings, c.winnings) << c.round << " " << c.player;
        m_World->ClearPopups();
    }
}

TEST_F(BankerSquareTest, ALostBoardZeroesTheGameAndTheSkipWordWinsByOneBox)
{
    ASSERT_TRUE(RunTo(CBankerSquareLogic::kPhasePlayer));
    m_Logic->m_GameTotal = 500.0f;
    m_Logic->GetBoard().m_BankerCount = 3;
    CInputEvent key;
    key.m_Control = kTypedKeyControl;
    for (const char* c = CFairpickScreen::kSkipWord; *c; ++c)
    {
        key.m_Y = float(*c);
        m_Screen->WatchSkipWord(key);
    }
    ASSERT_TRUE(RunTo(CBankerSquareLogic::kPhaseEnd, 400));
    EXPECT_EQ(m_Logic->GetBoard().m_PlayerCount, 4);
    EXPECT_EQ(m_Logic->m_ResultCode, CBankerSquareLogic::kResultWin);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 40.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 540.0f);
}

TEST(BankerSquarePick, EachEdgePicksTheGapBetweenItsPegsAndNothingElse)
{
    // Points of a 5 x 5 board in grid steps: pegs at whole numbers.
    struct Case
    {
        float row, column;
        int32_t kind, r, c;
    };
    const Case cases[] = {
        {2.5f, 1.0f, Board::kVertical, 2, 1},   // the middle of a gap
        {2.5f, 1.24f, Board::kVertical, 2, 1},  // off the line, still the gap's
        {2.16f, 0.9f, Board::kVertical, 2, 1},  // near one end of the gap
        {1.0f, 3.5f, Board::kHorizontal, 1, 3}, // the other way
        {0.8f, 3.5f, Board::kHorizontal, 1, 3},
        // The board's outer edges, first and last of each way.
        {0.5f, 0.0f, Board::kVertical, 0, 0},
        {4.5f, 5.0f, Board::kVertical, 4, 5},
        {0.0f, 0.5f, Board::kHorizontal, 0, 0},
        {5.0f, 4.5f, Board::kHorizontal, 5, 4},
        // Too far from any line, on a peg, or off the board: nothing.
        {2.5f, 1.26f, 4, 0, 0},
        {2.5f, 1.5f, 4, 0, 0},
        {2.1f, 1.0f, 4, 0, 0},
        {3.0f, 3.05f, 4, 0, 0},
        {5.5f, 2.0f, 4, 0, 0},
        {-0.5f, 2.0f, 4, 0, 0},
        {2.0f, 5.4f, 4, 0, 0},
    };
    for (const Case& c : cases)
    {
        int32_t r = -1;
        int32_t col = -1;
        EXPECT_EQ(CBankerSquareScreen::PickEdge(c.row, c.column, 5, 5, r, col), c.kind)
            << c.row << ", " << c.column;
        if (c.kind != 4)
        {
            EXPECT_EQ(r, c.r) << c.row << ", " << c.column;
            EXPECT_EQ(col, c.c) << c.row << ", " << c.column;
        }
    }
}

// A row or column that is not finite or lies far off the board picks
// nothing, at any board size: it is refused before it becomes an int.
TEST(BankerSquarePick, NumbersOffTheBoardOrNotFinitePickNothing)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float row, column;
        int32_t width, height;
    };
    const Case cases[] = {
        {-2.7e30f, 0.25f, 4, 4}, // the flat box's row
        {kNaN, 1.0f, 5, 5},      // a box holding a NaN
        {2.5f, kNaN, 5, 5},
        {kInf, 1.0f, 5, 5},
        {2.5f, -kInf, 5, 5},
        {3e9f, 1.0f, 5, 5}, // past the int range
        {2.5f, -3e9f, 5, 5},
        {2147483520.0f, 1.0f, std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::max()}, // the last float below 2^31
        {-1.0f, 1.0f, 5, 5},                   // a whole step off the board
        {6.0f, 1.0f, 5, 5},
        {2.5f, 1.0f, 0, 0}, // no board
        {2.5f, 1.0f, -5, -5},
        {2.5f, 1.0f, std::numeric_limits<int32_t>::min(), 5},
    };
    for (const Case& c : cases)
    {
        int32_t r = -1;
        int32_t col = -1;
        EXPECT_EQ(CBankerSquareScreen::PickEdge(c.row, c.column, c.width, c.height, r, col), 4)
            << c.row << ", " << c.column << " on " << c.width << " x " << c.height;
        EXPECT_EQ(r, 0);
        EXPECT_EQ(col, 0);
    }
}

// The board's grid from its box: the generated board's box gives steps a
// pointer can pick on; a box that is flat, holds a NaN or an infinity, or
// is too large to measure gives no point at all.
TEST(BankerSquarePick, ABoxWithoutAUsableGridGivesNoPoint)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    const float generated[6] = {-1.0f, -180.0f, -151.0f, 1.0f, 180.0f, 151.0f};
    {
        const CBankerGrid grid = CBankerGrid::FromBox(generated, 5, 5);
        ASSERT_TRUE(grid.IsUsable());
        // Grid point (2.5, 1): the middle of a line down the board.
        float row = 0.0f;
        float column = 0.0f;
        ASSERT_TRUE(grid.PlaneToGrid(grid.offsetRow - 2.5f * grid.stepRow,
                                     grid.stepColumn - grid.offsetColumn, row, column));
        EXPECT_NEAR(row, 2.5f, 1e-4f);
        EXPECT_NEAR(column, 1.0f, 1e-4f);
        int32_t r = 0;
        int32_t c = 0;
        EXPECT_EQ(CBankerSquareScreen::PickEdge(row, column, 5, 5, r, c), Board::kVertical);
        // A point that is not a number gives none.
        EXPECT_FALSE(grid.PlaneToGrid(kNaN, 0.0f, row, column));
        EXPECT_FALSE(grid.PlaneToGrid(0.0f, kInf, row, column));
    }
    struct Case
    {
        const char* what;
        float box[6];
    };
    const Case cases[] = {
        {"1e-30 tall", {0.0f, 1e-30f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {"flat", {-1.0f, 5.0f, -151.0f, 1.0f, 5.0f, 151.0f}},
        {"a thousandth of a step", {-1.0f, -2e-3f, -151.0f, 1.0f, 2e-3f, 151.0f}},
        {"a NaN corner", {-1.0f, kNaN, -151.0f, 1.0f, 180.0f, 151.0f}},
        {"an infinite corner", {-1.0f, -180.0f, -kInf, 1.0f, 180.0f, 151.0f}},
        {"wider than a float", {-1.0f, -kMax, -151.0f, 1.0f, kMax, 151.0f}},
    };
    for (const Case& c : cases)
    {
        const CBankerGrid grid = CBankerGrid::FromBox(c.box, 5, 5);
        EXPECT_FALSE(grid.IsUsable()) << c.what;
        float row = -7.0f;
        float column = -7.0f;
        for (float p : {0.0f, 0.5f, -90.0f})
            EXPECT_FALSE(grid.PlaneToGrid(p, 0.25f, row, column)) << c.what << " at " << p;
        EXPECT_EQ(row, -7.0f) << c.what;
        EXPECT_EQ(column, -7.0f) << c.what;
    }
}

TEST(BankerSquarePick, TheCursorIsScaledToTheBoardsLayout)
{
    // The point (299, 155) of the 800 x 600 layout, pointed at on larger
    // screens; a screen of no size leaves the point as it is.
    struct Case
    {
        int width, height, x, y;
    };
    const Case cases[] = {
        {800, 600, 299, 155}, {1600, 1200, 598, 310}, {1024, 768, 383, 199}, {0, 0, 299, 155}};
    for (const Case& c : cases)
    {
        int x = c.x;
        int y = c.y;
        CBankerSquareScreen::ToLayoutPixels(x, y, c.width, c.height);
        EXPECT_EQ(x, 299) << c.width << " x " << c.height;
        EXPECT_EQ(y, 155) << c.width << " x " << c.height;
    }
}

TEST_F(BankerSquareTest, TheBoardsPicturesAreFoundAndThePegClampsItsTexture)
{
    const CBankerUIElement* board = m_Screen->GetBoardElement();
    for (int32_t i = 0; i < CBankerUIElement::kMaterialCount; ++i)
        EXPECT_NE(board->GetMaterial(i), nullptr) << i;
    const CMaterial* peg = board->GetMaterial(CBankerUIElement::kPeg);
    ASSERT_NE(peg, nullptr);
    EXPECT_EQ(peg->m_MaterialFlags & 0x30000u, 0x30000u);
    EXPECT_EQ(peg->m_MaterialFlags & 0xC0000u, 0u);
}

TEST(BankerSquareWithoutItsMesh, TheScreenMakesNoBoardAndTheRoundStillRuns)
{
    testing_support::TempDir empty;
    fairpick_test::CScopedWorkingFolder folder(empty.Path());
    CSourceDataSet dataSet;
    SetWorldDataSet(&dataSet);
    {
        fairpick_test::CScopedStandIns standIns;
        CFairpickWorld world;
        world.SetSoundMan(new fairpick_test::CCueLog());
        world.CreateMiniGame(CBankerSquareLogic::kGameType);
        auto* logic = dynamic_cast<CBankerSquareLogic*>(world.GetCurrentLogic());
        ASSERT_NE(logic, nullptr);
        ASSERT_NE(logic->GetSquareScreen(), nullptr);
        EXPECT_EQ(logic->GetSquareScreen()->GetBoardElement(), nullptr);
        for (int i = 0; i < 200; ++i)
        {
            logic->Tick(0.05f);
            logic->GetSquareScreen()->Tick(0.05f);
        }
        EXPECT_EQ(logic->GetPhase(), CBankerSquareLogic::kPhasePlayer);
    }
    SetWorldDataSet(nullptr);
}
