#include "game/rules/LastManBoard.h"
#include "core/Random.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// A 4 x 4 board (cells 18..21, 26..29, ... of the 8 x 8 grid) with only the
// listed square cells (row x 4 + column) present.
void KeepOnly(CLastManBoard& board, const std::vector<int32_t>& squareCells, int32_t budget)
{
    board.SetUp(4, budget);
    for (int32_t cell = 0; cell < CLastManBoard::kCells; ++cell)
        if (board.IsInSquare(cell))
            board.m_Cells[cell] = CLastManBoard::kRemoved;
    for (int32_t s : squareCells)
        board.m_Cells[(s / 4 + 2) * 8 + s % 4 + 2] = CLastManBoard::kPresent;
}

std::set<int32_t> Highlighted(const CLastManBoard& board)
{
    std::set<int32_t> cells;
    for (int32_t cell = 0; cell < CLastManBoard::kCells; ++cell)
        if (board.m_Cells[cell] == CLastManBoard::kHighlighted)
            cells.insert(cell);
    return cells;
}
} // namespace

TEST(LastManSearch, EndPositionsAreJudgedByTheCasesLeftAndTheirNeighbours)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> cells;
        bool bankerWins;
        int32_t length; // of the winning run
    };
    const Case cases[] = {
        // Taking one of two leaves one: the mover wins.
        {"two apart", {0, 10}, true, 1},
        // One of four apart leaves three with no pair: the mover wins.
        {"four apart", {0, 2, 8, 10}, true, 1},
        // Three apart: any take leaves two, and two lose.
        {"three apart", {0, 2, 10}, false, 0},
        // A pair and one: the pair taken leaves one.
        {"pair and one", {0, 1, 10}, true, 2},
        // Only the last case: taking it loses.
        {"last case", {5}, false, 0},
        // Two separate pairs: one taken leaves three with a pair, a pair
        // taken leaves two; both lose.
        {"two pairs", {0, 1, 10, 11}, false, 0},
    };
    for (const Case& c : cases)
    {
        CLastManBoard board;
        KeepOnly(board, c.cells, 1000);
        EXPECT_EQ(board.SearchForWin(), c.bankerWins) << c.name;
        if (c.bankerWins)
        {
            EXPECT_EQ(board.m_Move.length, c.length) << c.name;
            EXPECT_EQ(board.m_Move.countdown, c.length) << c.name;
            for (int32_t i = 0; i < c.length; ++i)
                EXPECT_EQ(board.m_Cells[board.m_Move.start + i * board.m_Move.step],
                          CLastManBoard::kPresent)
                    << c.name;
        }
    }
}

TEST(LastManSearch, ARowOfFourLeftInTheSecondRoundLosesItsFirstThree)
{
    testing_support::LogCapture log;
    CLastManBoard board;
    KeepOnly(board, {4, 5, 6, 7}, CLastManBoard::GetSearchBudget(1));
    board.ChooseBankerMove(1);
    EXPECT_EQ(board.m_Move.start, 3 * 8 + 2);
    EXPECT_EQ(board.m_Move.step, 1);
    EXPECT_EQ(board.m_Move.length, 3);
    EXPECT_TRUE(log.Contains("Begin Search\n"));
    EXPECT_FALSE(log.Contains("NO WINNING MOVE FOUND...\n"));
    EXPECT_TRUE(board.HasSearchBuffer());

    // A spent budget judges nothing deeper: on a full board no win is found.
    CLastManBoard full;
    full.SetUp(4, 0);
    EXPECT_FALSE(full.SearchForWin());
}

TEST(LastManSearch, TheFirstRoundNeverSearchesAndTheRandomRunKeepsOneCaseForThePlayer)
{
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        EngineSrand(seed);
        CLastManBoard board;
        board.SetUp(seed % 3 == 0 ? 8 : 4, 100000);
        // Take away a random part of the board so that runs meet gaps.
        const int32_t keep = 1 + EngineRand() % board.CountRemainingCases();
        while (board.CountRemainingCases() > keep)
        {
            const int32_t cell = EngineRand() % 64;
            board.m_Cells[cell] = CLastManBoard::kRemoved;
        }
        for (int32_t cell = 0; cell < 64; ++cell)
            board.m_ValueIndex[cell] = uint8_t(EngineRand() % 9);
        const int32_t remaining = board.CountRemainingCases();
        testing_support::LogCapture log;
        board.ChooseBankerMove(0);
        ASSERT_FALSE(log.Contains("Begin Search\n")) << seed;
        ASSERT_TRUE(log.Contains("NO WINNING MOVE FOUND...\n")) << seed;
        const auto& move = board.m_Move;
        ASSERT_GE(move.length, 1) << seed;
        if (remaining == 2)
        {
            EXPECT_EQ(move.length, 1) << seed;
        }
        if (remaining > 1)
        {
            EXPECT_LE(move.length, remaining - 1) << seed;
        }
        // A straight run of present cases that stays in its row.
        for (int32_t i = 0; i < move.length; ++i)
        {
            const int32_t cell = move.start + i * move.step;
            ASSERT_EQ(board.m_Cells[cell], CLastManBoard::kPresent) << seed;
            if (move.step == 1 || move.step == -1)
            {
                EXPECT_EQ(cell / 8, move.start / 8) << seed;
            }
        }
        // The start is one of the most valuable cases.
        for (int32_t cell = 0; cell < 64; ++cell)
            if (board.m_Cells[cell] == CLastManBoard::kPresent)
            {
                EXPECT_LE(board.m_ValueIndex[cell], board.m_ValueIndex[move.start]) << seed;
            }
        EXPECT_FALSE(board.HasSearchBuffer());
    }
}

TEST(LastManSearch, TheBankersRunIsShownCaseByCaseThenRemoved)
{
    CLastManBoard board;
    KeepOnly(board, {4, 5, 6, 7}, 10);
    std::vector<std::pair<int32_t, int32_t>> shown;
    std::vector<int32_t> stopped;
    board.m_OnShow = [&](int32_t cell, int32_t state) { shown.emplace_back(cell, state); };
    board.m_OnRemoved = [&](int32_t cell) { stopped.push_back(cell); };
    board.ChooseBankerMove(1);
    while (board.HighlightNextBankerCase())
    {
    }
    const std::vector<std::pair<int32_t, int32_t>> highlighted = {{26, 2}, {27, 2}, {28, 2}};
    EXPECT_EQ(shown, highlighted);
    // Shown only: the board still holds them until the run is removed.
    EXPECT_EQ(board.CountRemainingCases(), 4);
    board.RemoveBankerLine();
    EXPECT_EQ(board.CountRemainingCases(), 1);
    EXPECT_EQ(stopped, (std::vector<int32_t>{26, 27, 28}));
}

TEST(LastManSelection, ARunFollowsTheMouseAndStopsAtGapsEdgesAndTheHoveredCase)
{
    struct Case
    {
        const char* name;
        int32_t size;
        std::vector<int32_t> removed;
        int32_t anchor;
        int32_t hovered;
        int32_t dx, dy; // mouse move since the anchoring click
        std::set<int32_t> expected;
    };
    const Case cases[] = {
        {"right to the hovered case", 8, {}, 8, 11, 60, 5, {8, 9, 10, 11}},
        {"left stops at column 0", 8, {}, 10, 8, -90, 0, {8, 9, 10}},
        {"left never wraps", 8, {}, 9, 0, -200, 10, {8, 9}},
        {"right stops at a removed case", 8, {11}, 8, 13, 100, 0, {8, 9, 10}},
        {"right stops at the square's edge", 4, {}, 20, 23, 200, 0, {20, 21}},
        {"down to the hovered row", 8, {}, 3, 27, 2, 50, {3, 11, 19, 27}},
        {"up to the hovered row", 8, {}, 19, 3, -1, -90, {3, 11, 19}},
        {"a steep move down never climbs to a case above", 8, {}, 19, 3, -1, 90, {19}},
        {"no mouse move: the anchor alone", 8, {}, 19, -1, 0, 0, {19}},
    };
    for (const Case& c : cases)
    {
        CLastManBoard board;
        board.SetUp(c.size, 0);
        for (int32_t cell : c.removed)
            board.m_Cells[cell] = CLastManBoard::kRemoved;
        int32_t value = 0;
        ASSERT_FALSE(board.ClickCase(c.anchor, value)) << c.name;
        board.SetAnchorPosition(100, 100);
        // A first highlight the second must replace.
        board.UpdateDragHighlight(c.anchor, 101, 100);
        board.UpdateDragHighlight(c.hovered, 100 + c.dx, 100 + c.dy);
        EXPECT_EQ(Highlighted(board), c.expected) << c.name;
    }
}

TEST(LastManSelection, TheSecondClickTakesTheRunAndCancellingRestoresIt)
{
    CLastManBoard board;
    board.SetUp(8, 0);
    for (int32_t cell = 0; cell < 64; ++cell)
        board.m_ValueIndex[cell] = uint8_t(cell % 9);
    int32_t value = 0;
    // Nothing to take before an anchor; a removed case anchors nothing.
    board.m_Cells[0] = CLastManBoard::kRemoved;
    EXPECT_FALSE(board.ClickCase(0, value));
    EXPECT_EQ(board.m_Anchor, -1);
    EXPECT_FALSE(board.ClickCase(64, value));
    EXPECT_EQ(board.m_Anchor, -1);

    board.ClickCase(1, value);
    board.UpdateDragHighlight(3, 50, 0);
    board.ClearHighlights();
    EXPECT_EQ(board.m_Anchor, -1);
    EXPECT_TRUE(Highlighted(board).empty());
    EXPECT_EQ(board.CountRemainingCases(), 63);

    board.ClickCase(1, value);
    board.UpdateDragHighlight(3, 50, 0);
    EXPECT_TRUE(board.ClickCase(1, value));
    // Value indices 1, 2, 3.
    EXPECT_EQ(value, 250 + 500 + 750);
    EXPECT_EQ(board.CountRemainingCases(), 60);
}

TEST(LastManBoardSetUp, TheSquareIsCentredAndTheTablesFollowTheRounds)
{
    const int32_t sizes[6] = {4, 4, 6, 6, 8, 8};
    const int32_t budgets[6] = {0, 10, 30, 75, 100000, 350000};
    for (int32_t round = 0; round < 6; ++round)
    {
        CLastManBoard board;
        board.SetUp(CLastManBoard::GetBoardSize(round), 0);
        EXPECT_EQ(board.GetSize(), sizes[round]);
        EXPECT_EQ(CLastManBoard::GetSearchBudget(round), budgets[round]);
        EXPECT_EQ(board.CountRemainingCases(), sizes[round] * sizes[round]);
        const int32_t first = (8 - sizes[round]) / 2;
        EXPECT_TRUE(board.IsInSquare(first * 9));
        if (first > 0)
        {
            EXPECT_FALSE(board.IsInSquare((first - 1) * 8 + first));
        }
    }
    EXPECT_EQ(CLastManBoard::GetCaseValue(8), 5000);
    EXPECT_EQ(CLastManBoard::GetCaseValue(9), 0);
}
