/*
 * Holds the lines, box owners and scores of a boxes game in flat arrays and works out which line
 * the Banker draws next. The choice is left in m_Pending: the caller then sets that line to kDrawn
 * and calls the matching claim method, which counts the sides of the neighbouring boxes and
 * reports new owners through m_OnClaim. The least-damaging search plays moves out on the live line
 * arrays, between SaveBoard and RestoreBoard. SetUp starts a round by clearing this state and
 * fixing the side that the bounds checks and scans use.
 */
#include "game/rules/BankerSquareBoard.h"

#include "core/Random.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>

namespace
{
// The tables run in parallel, one entry per round, so a change in the number of rounds has to
// touch each of them and the clamp in SquareRound.
const int32_t kSquareSides[6] = {5, 6, 7, 8, 9, 10};
const int32_t kSquarePrices[6] = {10, 100, 500, 1000, 5000, 10000};
// A roll of 0 to 99 below the entry plays a random line: 10 chances in 100 in round 0, and none
// from round 2 on.
const int32_t kSquareRandomChance[6] = {10, 5, 0, 0, 0, 0};
// A roll of 0 to 99 has to be above the entry for a candidate line to be kept: 60 keeps it on 61
// to 99, 39 rolls in 100, while 0 keeps it on 99 in 100. Lower entries make the Banker's search
// more thorough.
const int32_t kSquarePassOver[6] = {60, 50, 50, 20, 10, 0};
const float kSquareBlinkSteps[6] = {0.14f, 0.12f, 0.10f, 0.08f, 0.06f, 0.04f};

// Index 7 reads the entry of round 5 and -1 that of round 0, so the tables are not read out of
// bounds.
int32_t SquareRound(int32_t roundIndex)
{
    return std::clamp(roundIndex, 0, 5);
}

// rand() % n, 0 for n of 0.
int32_t SquareRandomBelow(int32_t n)
{
    return n > 0 ? EngineRand() % n : 0;
}

// Horizontal lines have one more row than the boxes: at side 10 the last one is 10 * 11 + 9 = 119,
// inside the 132 entries. The stride stays 11 whatever the side.
int32_t HIndex(int32_t row, int32_t column)
{
    return row * 11 + column;
}

// Vertical lines have the extra column instead, hence the stride of 12. Mixing up the two index
// functions stays inside the arrays, so it would show only as wrong lines.
int32_t VIndex(int32_t row, int32_t column)
{
    return row * 12 + column;
}
} // namespace

int32_t CBankerSquareBoard::GetSide(int32_t roundIndex)
{
    return kSquareSides[SquareRound(roundIndex)];
}

int32_t CBankerSquareBoard::GetBoxPrice(int32_t roundIndex)
{
    return kSquarePrices[SquareRound(roundIndex)];
}

int32_t CBankerSquareBoard::GetRandomMoveChance(int32_t roundIndex)
{
    return kSquareRandomChance[SquareRound(roundIndex)];
}

int32_t CBankerSquareBoard::GetPassOverThreshold(int32_t roundIndex)
{
    return kSquarePassOver[SquareRound(roundIndex)];
}

float CBankerSquareBoard::GetBlinkStep(int32_t roundIndex)
{
    return kSquareBlinkSteps[SquareRound(roundIndex)];
}

void CBankerSquareBoard::SetUp(int32_t side)
{
    // The upper clamp keeps the neighbours at row + 1 and column + 1 inside the fixed arrays.
    m_W = m_H = std::clamp(side, 1, kMaxSide);
    std::memset(m_Owners, 0, sizeof(m_Owners));
    std::memset(m_Horizontal, 0, sizeof(m_Horizontal));
    std::memset(m_Vertical, 0, sizeof(m_Vertical));
    m_PlayerCount = m_BankerCount = 0;
    // A move left over from the last round would otherwise be drawn on the new board.
    m_Pending = CMove();
}

// A result of 0 means either unowned or off the board; callers tell the two apart by the drawn
// sides, which are 0 off the board.
int32_t CBankerSquareBoard::GetSquareOwner(int32_t row, int32_t column) const
{
    if (row < 0 || row >= m_H || column < 0 || column >= m_W)
        return 0;
    return m_Owners[row * 11 + column];
}

int32_t CBankerSquareBoard::GetHorizontalLine(int32_t row, int32_t column) const
{
    if (row < 0 || row > m_H || column < 0 || column >= m_W)
        return 0;
    return m_Horizontal[HIndex(row, column)];
}

int32_t CBankerSquareBoard::GetVerticalLine(int32_t row, int32_t column) const
{
    if (row < 0 || row >= m_H || column < 0 || column > m_W)
        return 0;
    return m_Vertical[VIndex(row, column)];
}

void CBankerSquareBoard::SetHorizontalLine(int32_t row, int32_t column, int32_t value)
{
    if (row >= 0 && row <= m_H && column >= 0 && column < m_W)
        m_Horizontal[HIndex(row, column)] = value;
}

void CBankerSquareBoard::SetVerticalLine(int32_t row, int32_t column, int32_t value)
{
    if (row >= 0 && row < m_H && column >= 0 && column <= m_W)
        m_Vertical[VIndex(row, column)] = value;
}

// Only kDrawn counts, so a line that is merely lit does not close a side.
int32_t CBankerSquareBoard::CountDrawnSides(int32_t row, int32_t column, int32_t leaveOut) const
{
    if (row < 0 || row >= m_H || column < 0 || column >= m_W)
        return 0;
    // The order of this array is the side numbering that leaveOut refers to, so the two have to
    // change together.
    const int32_t sides[4] = {m_Horizontal[HIndex(row, column)],
                              m_Horizontal[HIndex(row + 1, column)],
                              m_Vertical[VIndex(row, column)], m_Vertical[VIndex(row, column + 1)]};
    int32_t drawn = 0;
    for (int32_t side = 0; side < 4; ++side)
        if (side != leaveOut && sides[side] == kDrawn)
            ++drawn;
    return drawn;
}

// Boxes off the board fail here because their count is 0, which keeps the direct array reads below
// in range. move is written only on success.
bool CBankerSquareBoard::FindCompletingMove(int32_t row, int32_t column, CMove& move) const
{
    if (GetSquareOwner(row, column) != 0 || CountDrawnSides(row, column) != 3)
        return false;
    // Exactly one side is open at this point, so the last branch needs no test: what remains is
    // the right side.
    if (m_Horizontal[HIndex(row, column)] != kDrawn)
        move = {kHorizontal, row, column};
    else if (m_Horizontal[HIndex(row + 1, column)] != kDrawn)
        move = {kHorizontal, row + 1, column};
    else if (m_Vertical[VIndex(row, column)] != kDrawn)
        move = {kVertical, row, column};
    else
        move = {kVertical, row, column + 1};
    return true;
}

// Starts at a random place and walks the rows of each column with wrapping, so every undrawn line
// is looked at once before it gives up. With m_H = 5 and r0 = 3 the rows come as 3, 4, 5, 0, 1, 2.
// On false m_Pending is unchanged, and the caller can try the other direction.
bool CBankerSquareBoard::ChooseHorizontalLine(bool safe)
{
    const int32_t r0 = SquareRandomBelow(m_H);
    const int32_t c0 = SquareRandomBelow(m_W);
    for (int32_t i = 0; i < m_W; ++i)
    {
        const int32_t c = (c0 + i) % m_W;
        for (int32_t j = 0; j <= m_H; ++j)
        {
            const int32_t r = (r0 + j) % (m_H + 1);
            if (m_Horizontal[HIndex(r, c)] == kDrawn)
                continue;
            // Safe: neither box beside the line would then have three.
            if (safe &&
                ((r >= 1 && CountDrawnSides(r - 1, c) >= 2) || CountDrawnSides(r, c, 0) >= 2))
                continue;
            m_Pending = {kHorizontal, r, c};
            return true;
        }
    }
    return false;
}

// Mirrors ChooseHorizontalLine, with the extra line in the columns: c wraps over m_W + 1 values
// and r over m_H.
bool CBankerSquareBoard::ChooseVerticalLine(bool safe)
{
    const int32_t r0 = SquareRandomBelow(m_H);
    const int32_t c0 = SquareRandomBelow(m_W);
    for (int32_t i = 0; i <= m_W; ++i)
    {
        const int32_t c = (c0 + i) % (m_W + 1);
        for (int32_t j = 0; j < m_H; ++j)
        {
            const int32_t r = (r0 + j) % m_H;
            if (m_Vertical[VIndex(r, c)] == kDrawn)
                continue;
            // A box with two drawn sides would get its third from this line and could be taken on
            // the next move. The box to the right has the line as its left side, hence leaveOut 2;
            // at c == m_W that box is off the board and counts 0.
            if (safe &&
                ((c >= 1 && CountDrawnSides(r, c - 1) >= 2) || CountDrawnSides(r, c, 2) >= 2))
                continue;
            m_Pending = {kVertical, r, c};
            return true;
        }
    }
    return false;
}

// The second direction is tried only when the first has no undrawn line, so false means that none
// is left on the board. Rolls of 51 to 99 start with the horizontal lines.
bool CBankerSquareBoard::ChooseAnyLine()
{
    if (EngineRand() % 100 > 50)
        return ChooseHorizontalLine(false) || ChooseVerticalLine(false);
    return ChooseVerticalLine(false) || ChooseHorizontalLine(false);
}

// There is a single snapshot, so a second save overwrites the first. The pending move is not part
// of it.
void CBankerSquareBoard::SaveBoard()
{
    std::memcpy(m_Saved.owners, m_Owners, sizeof(m_Owners));
    std::memcpy(m_Saved.horizontal, m_Horizontal, sizeof(m_Horizontal));
    std::memcpy(m_Saved.vertical, m_Vertical, sizeof(m_Vertical));
    m_Saved.playerCount = m_PlayerCount;
    m_Saved.bankerCount = m_BankerCount;
}

// The snapshot stays intact, so one save can serve many restores.
void CBankerSquareBoard::RestoreBoard()
{
    std::memcpy(m_Owners, m_Saved.owners, sizeof(m_Owners));
    std::memcpy(m_Horizontal, m_Saved.horizontal, sizeof(m_Horizontal));
    std::memcpy(m_Vertical, m_Saved.vertical, sizeof(m_Vertical));
    m_PlayerCount = m_Saved.playerCount;
    m_BankerCount = m_Saved.bankerCount;
}

// Draws the fourth side of boxes that have three until a whole pass finds none, because closing
// one box can open the next. With three boxes in a row whose tops and bottoms are drawn, closing
// the left end while the right end is open gives 1, 2, 3. It changes the live lines but no owners,
// so the caller has to save before and restore after. A closed box has four sides and is not found
// again, which ends the loop.
int32_t CBankerSquareBoard::CountChainCaptures()
{
    int32_t count = 0;
    bool drew = true;
    while (drew)
    {
        drew = false;
        for (int32_t c = 0; c < m_W; ++c)
            for (int32_t r = 0; r < m_H; ++r)
            {
                CMove move;
                if (!FindCompletingMove(r, c, move))
                    continue;
                if (move.kind == kHorizontal)
                    m_Horizontal[HIndex(move.row, move.column)] = kDrawn;
                else
                    m_Vertical[VIndex(move.row, move.column)] = kDrawn;
                ++count;
                drew = true;
            }
    }
    return count;
}

// Draws each undrawn line on trial, counts the captures it opens up and takes the line back. The
// best of each direction is kept apart until the end.
bool CBankerSquareBoard::ChooseLeastDamagingLine(int32_t passOverThreshold)
{
    SaveBoard();
    m_BestHorizontal = kNoCandidate;
    m_BestVertical = kNoCandidate;
    CMove bestHorizontal;
    CMove bestVertical;
    for (int32_t c = 0; c < m_W; ++c)
        for (int32_t r = 0; r <= m_H; ++r)
        {
            if (m_Horizontal[HIndex(r, c)] == kDrawn)
                continue;
            m_Horizontal[HIndex(r, c)] = kDrawn;
            const int32_t count = CountChainCaptures();
            // The roll is made only for a count that beats the best so far, and equal counts keep
            // the earlier line. With counts 4, 2, 3 and a threshold of 20, 4 is kept on a roll of
            // 21 to 99, then 2 likewise; once 2 is kept, 3 gets no roll.
            if (count < m_BestHorizontal && EngineRand() % 100 > passOverThreshold)
            {
                m_BestHorizontal = count;
                bestHorizontal = {kHorizontal, r, c};
            }
            // Needed after each trial, kept or not, or the next line would be tried on a board
            // already played out.
            RestoreBoard();
        }
    for (int32_t c = 0; c <= m_W; ++c)
        for (int32_t r = 0; r < m_H; ++r)
        {
            if (m_Vertical[VIndex(r, c)] == kDrawn)
                continue;
            m_Vertical[VIndex(r, c)] = kDrawn;
            const int32_t count = CountChainCaptures();
            if (count < m_BestVertical && EngineRand() % 100 > passOverThreshold)
            {
                m_BestVertical = count;
                bestVertical = {kVertical, r, c};
            }
            RestoreBoard();
        }
    // A tie goes to the vertical line. If both are still kNoCandidate, neither test holds and
    // false leaves m_Pending as it was.
    if (m_BestHorizontal < m_BestVertical)
        m_Pending = bestHorizontal;
    else if (m_BestVertical < kNoCandidate)
        m_Pending = bestVertical;
    else
        return false;
    return true;
}

// Tries the choices from best to worst: a box to complete, then by chance a random line, then a
// line that gives nothing away, then a sacrifice that depends on the round.
float CBankerSquareBoard::ChooseBankerMove(int32_t roundIndex)
{
    m_Pending = CMove();
    // Comes before the random roll, so the Banker takes an open box in every round, even the
    // easiest.
    for (int32_t c = 0; c < m_W; ++c)
        for (int32_t r = 0; r < m_H; ++r)
        {
            CMove move;
            if (FindCompletingMove(r, c, move))
            {
                m_Pending = move;
                return 0.0f;
            }
        }
    float delay = float(EngineRand()) / float(kEngineRandMax) * 0.5f;
    if (EngineRand() % 100 < GetRandomMoveChance(roundIndex))
    {
        DebugPrintf("RANDOM MOVE\n");
        const bool verticalFirst = EngineRand() % 100 <= 50;
        if (verticalFirst && !ChooseVerticalLine(false))
            ChooseHorizontalLine(false);
        else if (!verticalFirst && !ChooseHorizontalLine(false))
            ChooseVerticalLine(false);
        return delay;
    }
    const bool found = EngineRand() % 100 <= 50
                           ? ChooseVerticalLine(true) || ChooseHorizontalLine(true)
                           : ChooseHorizontalLine(true) || ChooseVerticalLine(true);
    if (found)
        return delay;
    // No harmless line was found, so a new delay with four times the range is drawn for the harder
    // choice.
    delay = float(EngineRand()) / float(kEngineRandMax) * 2.0f;
    const int32_t round = SquareRound(roundIndex);
    // Round 0 draws any line, round 1 does so on half of the rolls, and later rounds go to the
    // search.
    if (round == 0 || (round == 1 && EngineRand() % 2 == 0))
        ChooseAnyLine();
    else if (!ChooseLeastDamagingLine(GetPassOverThreshold(round)))
        // Every candidate was passed over: the Banker still draws a line,
        // or the player would wait for ever.
        ChooseAnyLine();
    return delay;
}

// Does not look at the present owner: the claim methods check for 0 first, since giving a box
// twice would count it twice.
void CBankerSquareBoard::SetSquareOwner(int32_t row, int32_t column, int32_t owner)
{
    if ((owner != kPlayer && owner != kBanker) || row < 0 || row >= m_H || column < 0 ||
        column >= m_W)
        return;
    m_Owners[row * 11 + column] = owner;
    if (owner == kPlayer)
        ++m_PlayerCount;
    else
        ++m_BankerCount;
    if (m_OnClaim)
        m_OnClaim(owner);
}

// The line must already be kDrawn, or no box beside it reaches four sides. Both boxes are tested
// without an early return, because one line can close two.
bool CBankerSquareBoard::ClaimBoxesAroundHorizontal(int32_t row, int32_t column, int32_t owner)
{
    bool given = false;
    if (row > 0 && GetSquareOwner(row - 1, column) == 0 && CountDrawnSides(row - 1, column) == 4)
    {
        SetSquareOwner(row - 1, column, owner);
        given = true;
    }
    if (row < m_H && GetSquareOwner(row, column) == 0 && CountDrawnSides(row, column) == 4)
    {
        SetSquareOwner(row, column, owner);
        given = true;
    }
    return given;
}

bool CBankerSquareBoard::ClaimBoxesAroundVertical(int32_t row, int32_t column, int32_t owner)
{
    bool given = false;
    if (column > 0 && GetSquareOwner(row, column - 1) == 0 && CountDrawnSides(row, column - 1) == 4)
    {
        SetSquareOwner(row, column - 1, owner);
        given = true;
    }
    if (column < m_W && GetSquareOwner(row, column) == 0 && CountDrawnSides(row, column) == 4)
    {
        SetSquareOwner(row, column, owner);
        given = true;
    }
    return given;
}

// kNoMove matches neither branch. The test for kDrawn keeps a finished line from being turned back
// into an undrawn one.
void CBankerSquareBoard::SetLineLit(bool lit)
{
    const int32_t value = lit ? kLit : kUndrawn;
    if (m_Pending.kind == kHorizontal &&
        GetHorizontalLine(m_Pending.row, m_Pending.column) != kDrawn)
        SetHorizontalLine(m_Pending.row, m_Pending.column, value);
    else if (m_Pending.kind == kVertical &&
             GetVerticalLine(m_Pending.row, m_Pending.column) != kDrawn)
        SetVerticalLine(m_Pending.row, m_Pending.column, value);
}

// forcedEnd ends the round while boxes are still unowned.
bool CBankerSquareBoard::IsBoardFull(bool forcedEnd) const
{
    if (forcedEnd)
        return true;
    for (int32_t r = 0; r < m_H; ++r)
        for (int32_t c = 0; c < m_W; ++c)
            if (m_Owners[r * 11 + c] == 0)
                return false;
    return true;
}

// A lit line still counts as undrawn here.
bool CBankerSquareBoard::HasUndrawnLine() const
{
    for (int32_t c = 0; c < m_W; ++c)
        for (int32_t r = 0; r <= m_H; ++r)
            if (m_Horizontal[HIndex(r, c)] != kDrawn)
                return true;
    for (int32_t c = 0; c <= m_W; ++c)
        for (int32_t r = 0; r < m_H; ++r)
            if (m_Vertical[VIndex(r, c)] != kDrawn)
                return true;
    return false;
}
