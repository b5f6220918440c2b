/*
 * Checks the boxes board on its own: claiming boxes, counting the chain a line opens, and the
 * choice of the Banker's line. A test draws lines straight onto a board, calls a chooser, and
 * reads the answer from m_Pending, where it waits undrawn. The helpers then judge that answer
 * separately, by trying the line and counting the boxes it would hand over. Choices draw on the
 * engine's shared random numbers, so tests seed them before building or choosing, and a failing
 * seed can be run again.
 */
#include "game/rules/BankerSquareBoard.h"
#include "core/Random.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using Board = CBankerSquareBoard;

// The boxes the opponent could take after the line, the board left as it
// was.
int32_t GivenAway(Board& board, const Board::CMove& line)
{
    // The save has to come before the trial line, so that the restore takes back that line along
    // with whatever the count changes.
    board.SaveBoard();
    if (line.kind == Board::kHorizontal)
        board.SetHorizontalLine(line.row, line.column, Board::kDrawn);
    else
        board.SetVerticalLine(line.row, line.column, Board::kDrawn);
    // The count is told nothing of the line just drawn; it works from the whole board as it now
    // stands.
    const int32_t count = board.CountChainCaptures();
    board.RestoreBoard();
    return count;
}

bool IsUndrawn(const Board& board, const Board::CMove& move)
{
    if (move.kind == Board::kHorizontal)
        return board.GetHorizontalLine(move.row, move.column) != Board::kDrawn;
    if (move.kind == Board::kVertical)
        return board.GetVerticalLine(move.row, move.column) != Board::kDrawn;
    // Any other kind, kNoMove included, is no line at all, so a chooser that left nothing in
    // m_Pending fails the same check.
    return false;
}

std::vector<Board::CMove> UndrawnLines(const Board& board)
{
    std::vector<Board::CMove> lines;
    // Boards are square, so the width serves for the rows as well. Each way has side * (side + 1)
    // lines: on a side of 5, horizontal lines have rows 0 to 5 and columns 0 to 4, vertical ones
    // the reverse, 60 in all.
    const int32_t side = board.GetWidth();
    for (int32_t c = 0; c < side; ++c)
        for (int32_t r = 0; r <= side; ++r)
            if (board.GetHorizontalLine(r, c) != Board::kDrawn)
                lines.push_back({Board::kHorizontal, r, c});
    for (int32_t c = 0; c <= side; ++c)
        for (int32_t r = 0; r < side; ++r)
            if (board.GetVerticalLine(r, c) != Board::kDrawn)
                lines.push_back({Board::kVertical, r, c});
    return lines;
}

// Late in a round: random lines that give nothing away, until every line
// left gives boxes away.
void DrawUntilNoLineIsSafe(Board& board, int32_t side)
{
    board.SetUp(side);
    for (;;)
    {
        // Rebuilt on every pass, because a line just drawn can make others costly. Each pass draws
        // one undrawn line, so the loop must end.
        std::vector<Board::CMove> safe;
        for (const Board::CMove& line : UndrawnLines(board))
            if (GivenAway(board, line) == 0)
                safe.push_back(line);
        if (safe.empty())
            return;
        // The list is not empty here, so the remainder is a valid index.
        const Board::CMove& line = safe[size_t(EngineRand()) % safe.size()];
        if (line.kind == Board::kHorizontal)
            board.SetHorizontalLine(line.row, line.column, Board::kDrawn);
        else
            board.SetVerticalLine(line.row, line.column, Board::kDrawn);
    }
}

// Every vertical line drawn: each box has two sides, so every line left
// gives a whole column away.
void EveryLineGivesBoxesAway(Board& board, int32_t side)
{
    board.SetUp(side);
    for (int32_t r = 0; r < side; ++r)
        for (int32_t c = 0; c <= side; ++c)
            board.SetVerticalLine(r, c, Board::kDrawn);
}
} // namespace

TEST(BankerSquareBoard, OneLineClosingTwoBoxesGivesBoth)
{
    Board board;
    board.SetUp(5);
    std::vector<int32_t> claims;
    // The callback holds claims by reference and runs once for each box given, so one line closing
    // two boxes must add two entries.
    board.m_OnClaim = [&](int32_t owner) { claims.push_back(owner); };
    // Boxes (0, 0) and (0, 1), all sides but the one they share.
    for (int32_t c : {0, 1})
    {
        // Box (r, c) lies between horizontal lines r and r + 1 and vertical lines c and c + 1.
        board.SetHorizontalLine(0, c, Board::kDrawn);
        board.SetHorizontalLine(1, c, Board::kDrawn);
    }
    board.SetVerticalLine(0, 0, Board::kDrawn);
    board.SetVerticalLine(0, 2, Board::kDrawn);
    // The shared side goes last and closes both boxes. Drawing it gives nobody a box; the claim
    // call that follows does.
    board.SetVerticalLine(0, 1, Board::kDrawn);
    EXPECT_TRUE(board.ClaimBoxesAroundVertical(0, 1, Board::kPlayer));
    EXPECT_EQ(board.m_PlayerCount, 2);
    EXPECT_EQ(claims, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(board.GetSquareOwner(0, 0), Board::kPlayer);
    EXPECT_EQ(board.GetSquareOwner(0, 1), Board::kPlayer);
    // Owned boxes are never given twice, and odd owners change nothing.
    EXPECT_FALSE(board.ClaimBoxesAroundVertical(0, 1, Board::kBanker));
    // An owner of 3 is refused: the box stays at 0 and neither count moves.
    board.SetSquareOwner(3, 3, 3);
    EXPECT_EQ(board.GetSquareOwner(3, 3), 0);
    EXPECT_EQ(board.m_PlayerCount + board.m_BankerCount, 2);
    // Only 2 of the 25 boxes are owned, so the board is not full; passing true makes it answer
    // full regardless.
    EXPECT_FALSE(board.IsBoardFull(false));
    EXPECT_TRUE(board.IsBoardFull(true));
}

TEST(BankerSquareBoard, TheBankerClosesAnOpenBoxAtOnceInEveryRound)
{
    struct Case
    {
        int32_t leaveOpen; // 0 top, 1 bottom, 2 left, 3 right
        Board::CMove expected;
    };
    // All four are sides of box (2, 3): horizontal rows 2 and 3, vertical columns 3 and 4.
    const Case cases[] = {
        {0, {Board::kHorizontal, 2, 3}},
        {1, {Board::kHorizontal, 3, 3}},
        {2, {Board::kVertical, 2, 3}},
        {3, {Board::kVertical, 2, 4}},
    };
    for (int32_t round = 0; round < 6; ++round)
        for (const Case& c : cases)
        {
            EngineSrand(uint32_t(round * 7 + c.leaveOpen));
            Board board;
            board.SetUp(Board::GetSide(round));
            // The order must match leaveOpen, which is used as an index here.
            const Board::CMove sides[4] = {{Board::kHorizontal, 2, 3},
                                           {Board::kHorizontal, 3, 3},
                                           {Board::kVertical, 2, 3},
                                           {Board::kVertical, 2, 4}};
            for (int32_t s = 0; s < 4; ++s)
                if (s != c.leaveOpen)
                {
                    if (sides[s].kind == Board::kHorizontal)
                        board.SetHorizontalLine(sides[s].row, sides[s].column, Board::kDrawn);
                    else
                        board.SetVerticalLine(sides[s].row, sides[s].column, Board::kDrawn);
                }
            EXPECT_EQ(board.ChooseBankerMove(round), 0.0f) << round;
            EXPECT_EQ(board.m_Pending.kind, c.expected.kind) << round;
            EXPECT_EQ(board.m_Pending.row, c.expected.row) << round;
            EXPECT_EQ(board.m_Pending.column, c.expected.column) << round;
        }
}

TEST(BankerSquareBoard, SafeLinesNeverGiveABoxAway)
{
    for (uint32_t seed = 1; seed <= 60; ++seed)
    {
        EngineSrand(seed);
        Board board;
        board.SetUp(6);
        // A random half-drawn board without three-sided boxes.
        for (int32_t i = 0; i < 40; ++i)
        {
            const bool horizontal = EngineRand() % 2 == 0;
            // A side of 6 has 7 rows of horizontal lines and 7 columns of vertical ones. Braces
            // evaluate the two rolls left to right, so a seed gives the same line everywhere.
            const Board::CMove line =
                horizontal ? Board::CMove{Board::kHorizontal, EngineRand() % 7, EngineRand() % 6}
                           : Board::CMove{Board::kVertical, EngineRand() % 6, EngineRand() % 7};
            // A repeated line is skipped, so at most 40 of the 84 lines end up drawn.
            if (GivenAway(board, line) == 0 && IsUndrawn(board, line))
            {
                if (horizontal)
                    board.SetHorizontalLine(line.row, line.column, Board::kDrawn);
                else
                    board.SetVerticalLine(line.row, line.column, Board::kDrawn);
            }
        }
        for (bool horizontal : {true, false})
        {
            const bool found =
                horizontal ? board.ChooseHorizontalLine(true) : board.ChooseVerticalLine(true);
            // Finding no safe line in one direction is a valid answer, and m_Pending is then not
            // judged.
            if (!found)
                continue;
            EXPECT_TRUE(IsUndrawn(board, board.m_Pending)) << seed;
            EXPECT_EQ(GivenAway(board, board.m_Pending), 0) << seed;
        }
    }
}

TEST(BankerSquareBoard, WhenEveryLineGivesBoxesAwayTheBankerGivesTheFewest)
{
    int32_t fewestTaken = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        EngineSrand(seed);
        Board board;
        DrawUntilNoLineIsSafe(board, 10);
        // Above the 100 boxes of this board, so the first line tried replaces it.
        int32_t fewest = 9999;
        for (const Board::CMove& line : UndrawnLines(board))
            fewest = std::min(fewest, GivenAway(board, line));
        ASSERT_GT(fewest, 0) << seed;
        const float delay = board.ChooseBankerMove(5);
        ASSERT_TRUE(IsUndrawn(board, board.m_Pending)) << seed;
        EXPECT_GE(delay, 0.0f);
        EXPECT_LE(delay, 2.0f);
        // The pass-over roll of the last round fails once in a hundred.
        fewestTaken += GivenAway(board, board.m_Pending) == fewest ? 1 : 0;
    }
    // Counts are compared, not lines, so any line tied for the fewest passes. Four of the forty
    // seeds may miss.
    EXPECT_GE(fewestTaken, 36);
}

TEST(BankerSquareBoard, TheBankerStillDrawsALineWhenEveryCandidateIsPassedOver)
{
    // One box with two sides: both lines left give it away, and with the
    // pass-over threshold of 50 both rolls often fail.
    int32_t allPassedOver = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed)
    {
        Board board;
        board.SetUp(1);
        board.SetHorizontalLine(0, 0, Board::kDrawn);
        board.SetHorizontalLine(1, 0, Board::kDrawn);
        EngineSrand(seed);
        Board alone;
        alone.SetUp(1);
        alone.SetHorizontalLine(0, 0, Board::kDrawn);
        alone.SetHorizontalLine(1, 0, Board::kDrawn);
        allPassedOver += alone.ChooseLeastDamagingLine(50) ? 0 : 1;

        // The same seed again, so this board starts from the same rolls as its twin, which tried
        // only the least damaging choice.
        EngineSrand(seed);
        board.ChooseBankerMove(2);
        EXPECT_EQ(board.m_Pending.kind, Board::kVertical) << seed;
        EXPECT_TRUE(IsUndrawn(board, board.m_Pending)) << seed;
    }
    // Without at least one seed where the twin found nothing, the loop would not have tested the
    // fallback.
    EXPECT_GT(allPassedOver, 0);
    Board none;
    none.SetUp(3);
    // On an empty board no line gives a box away, so there is no candidate even at 100.
    EXPECT_FALSE(none.ChooseLeastDamagingLine(100));
    EXPECT_EQ(none.m_Pending.kind, Board::kNoMove);
}

TEST(BankerSquareBoard, ChainCapturesFollowTheChainAndRandomMovesAreLogged)
{
    Board board;
    EveryLineGivesBoxesAway(board, 5);
    // This opens box (0, 2). Taking it draws the line below, which opens the next box, and so on
    // down the column: 5 boxes.
    board.SetHorizontalLine(0, 2, Board::kDrawn);
    board.SaveBoard();
    EXPECT_EQ(board.CountChainCaptures(), 5);
    board.RestoreBoard();
    // The bottom line of that column is the chain's last, so it shows whether the restore reached
    // the end.
    EXPECT_EQ(board.GetHorizontalLine(5, 2), Board::kUndrawn);
    EXPECT_EQ(board.m_PlayerCount + board.m_BankerCount, 0);

    testing_support::LogCapture log;
    int32_t random = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        EngineSrand(seed);
        Board fresh;
        fresh.SetUp(5);
        fresh.ChooseBankerMove(0);
        ASSERT_TRUE(IsUndrawn(fresh, fresh.m_Pending));
        random += int32_t(log.Take().size());
    }
    // One move in ten is random in the first round.
    EXPECT_GT(random, 5);
    // About 20 of 200 are expected; the wide bounds leave room for chance.
    EXPECT_LT(random, 40);
}

TEST(BankerSquareBoard, LinesOutsideTheBoardAreNeitherReadNorWritten)
{
    Board board;
    board.SetUp(5);
    // Each of these four lies one step outside its range.
    board.SetHorizontalLine(6, 0, Board::kDrawn);
    board.SetHorizontalLine(0, 5, Board::kDrawn);
    board.SetVerticalLine(5, 0, Board::kDrawn);
    board.SetVerticalLine(0, -1, Board::kDrawn);
    EXPECT_EQ(board.GetHorizontalLine(6, 0), 0);
    EXPECT_EQ(board.GetVerticalLine(0, -1), 0);
    EXPECT_EQ(board.CountDrawnSides(-1, 0), 0);
    // The last valid line each way, the bottom and right sides of corner box (4, 4).
    board.SetHorizontalLine(5, 4, Board::kDrawn);
    board.SetVerticalLine(4, 5, Board::kDrawn);
    EXPECT_EQ(board.CountDrawnSides(4, 4), 2);
    EXPECT_EQ(board.CountDrawnSides(4, 4, 1), 1);
    EXPECT_TRUE(board.HasUndrawnLine());
}
