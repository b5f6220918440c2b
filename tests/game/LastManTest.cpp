// The last-case game's logic and screen on the generated board, in a world
// of its own with stand-in popups.
#include "assets/SourceDataSet.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/LastManLogic.h"
#include "game/screens/LastManScreen.h"
#include "platform/Audio.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
class LastManTest : public fairpick_test::CBareGameTest<CLastManLogic, CLastManScreen>
{
protected:
    void SetUp() override
    {
        StartGame(5, &CLastManLogic::GetLastManScreen);
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_Screen->GetGameGroup(), nullptr);
    }
    // Only the listed cells stay on the board.
    void KeepOnly(const std::vector<int32_t>& cells)
    {
        CLastManBoard& board = m_Logic->GetBoard();
        for (int32_t cell = 0; cell < CLastManBoard::kCells; ++cell)
            board.m_Cells[cell] = std::count(cells.begin(), cells.end(), cell)
                                      ? CLastManBoard::kPresent
                                      : CLastManBoard::kRemoved;
    }
    // The player's two clicks: anchor, then take the anchor's case alone.
    void TakeOne(int32_t cell)
    {
        m_Logic->BeginDrag(cell, 100, 100);
        Run(1);
        m_Logic->UpdateDragHighlight(-1, 100, 100);
        m_Logic->BeginDrag(0, 100, 100);
        Run(1);
    }
};
} // namespace

TEST_F(LastManTest, TheFrameFollowsTheBoardSizeAndOnlyTheSquaresCasesShow)
{
    for (const auto& [size, frame] : {std::pair{4, 0u}, std::pair{6, 1u}, std::pair{8, 2u}})
    {
        m_Screen->SetBoardSize(size);
        EXPECT_EQ(m_Screen->FindFrameNode()->GetMultiTextureFrame(), frame) << size;
        const int32_t first = (8 - size) / 2;
        EXPECT_EQ(m_Screen->GetCaseButton(first * 9)->GetState(), 1) << size;
        if (first > 0)
        {
            EXPECT_EQ(m_Screen->GetCaseButton(0)->GetState(), 0) << size;
        }
    }
}

TEST_F(LastManTest, NoCaseShowsOutsideTheRoundsSquareThroughTheShuffle)
{
    // The first round plays the centred 4 x 4: a case drawn outside it
    // would look present, and clicks on it could take nothing.
    for (int i = 0; i < 600 && m_Logic->GetPhase() != CLastManLogic::kPhasePlayer; ++i)
        Run(1);
    ASSERT_EQ(m_Logic->GetPhase(), CLastManLogic::kPhasePlayer);
    for (int32_t cell = 0; cell < CLastManBoard::kCells; ++cell)
    {
        const int32_t row = cell / 8;
        const int32_t column = cell % 8;
        const bool inside = row >= 2 && row < 6 && column >= 2 && column < 6;
        EXPECT_EQ(m_Screen->IsOutsideBoard(cell), !inside) << cell;
        EXPECT_EQ(m_Screen->FindCaseNode(cell)->GetState(),
                  inside ? UIState::kNormal : UIState::kHidden)
            << cell;
        // The shuffle's random looks leave no overlay outside either.
        m_Screen->SetCellState(cell, 2);
        EXPECT_EQ(m_Screen->FindCaseNode(cell)->GetState(),
                  inside ? UIState::kNormal : UIState::kHidden)
            << cell;
        m_Screen->SetCellState(cell, 0);
    }
}

TEST_F(LastManTest, TwoLeftTheBankerTakesOneAndThePlayerIsLeftTheLast)
{
    ASSERT_TRUE(RunTo(CLastManLogic::kPhasePlayer));
    KeepOnly({18, 19, 20});
    m_Logic->GetBoard().m_ValueIndex[20] = 3;
    TakeOne(20);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 750.0f);
    ASSERT_EQ(m_Logic->GetPhase(), CLastManLogic::kPhaseBanker);
    const std::vector<std::string> played = m_Sound->PlayedNames();
    EXPECT_NE(std::find(played.begin(), played.end(), "h_lst_bad_move"), played.end());
    ASSERT_TRUE(RunTo(CLastManLogic::kPhasePlayer, 200));
    EXPECT_EQ(m_Logic->GetBoard().CountRemainingCases(), 1);

    // The player takes the last case: the round and the game are lost.
    m_Logic->m_GameTotal = 5000.0f;
    const int32_t last = m_Logic->GetCellState(18) == 0 ? 18 : 19;
    TakeOne(last);
    ASSERT_TRUE(RunTo(CLastManLogic::kPhaseEnd, 200));
    EXPECT_EQ(m_Logic->m_ResultCode, CLastManLogic::kResultLoss);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
}

TEST_F(LastManTest, TheBankerTakingTheLastCaseWinsTheRoundForThePlayer)
{
    ASSERT_TRUE(RunTo(CLastManLogic::kPhasePlayer));
    KeepOnly({18, 27});
    TakeOne(18);
    ASSERT_TRUE(RunTo(CLastManLogic::kPhaseEnd, 200));
    EXPECT_EQ(m_Logic->m_ResultCode, CLastManLogic::kResultWin);
    EXPECT_GT(m_Logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_Logic->m_bLost, 0);
}

TEST_F(LastManTest, ACancelDuringTheBankersTurnChangesNothingOnTheBoard)
{
    ASSERT_TRUE(RunTo(CLastManLogic::kPhasePlayer));
    KeepOnly({18, 19, 20, 21, 26});
    TakeOne(26);
    ASSERT_EQ(m_Logic->GetPhase(), CLastManLogic::kPhaseBanker);
    // The Banker's cases are shown, not marked: a cancel leaves them.
    Run(30);
    m_Logic->ClearHighlights();
    EXPECT_EQ(m_Logic->GetBoard().CountRemainingCases(), 4);
    ASSERT_TRUE(RunTo(CLastManLogic::kPhasePlayer, 300));
    EXPECT_LT(m_Logic->GetBoard().CountRemainingCases(), 4);
    EXPECT_GE(m_Logic->GetBoard().CountRemainingCases(), 1);
}
