/*
 * Keeps a square of cases from which the player and the banker take straight, unbroken runs in
 * turn, and picks the banker's moves; whoever must take the last case loses. The player's side
 * goes through ClickCase, UpdateDragHighlight and a second ClickCase. The banker's side goes
 * through ChooseBankerMove, repeated HighlightNextBankerCase calls and RemoveBankerLine, all
 * sharing m_Move. Both sides work on m_Cells, while the search plays on compact copies of the
 * square in its own buffer. SetUp must come first, as it fixes the size that everything else uses.
 */
#include "game/rules/LastManBoard.h"

#include "core/Random.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
const int32_t kLastManSizes[6] = {4, 4, 6, 6, 8, 8};
// Limits on the positions one search may enter, by round; a larger budget makes the banker play
// better. Round 0 needs none, since ChooseBankerMove does not search there.
const int32_t kLastManBudgets[6] = {0, 10, 30, 75, 100000, 350000};
const int32_t kLastManValues[9] = {100, 250, 500, 750, 1000, 2000, 3000, 4000, 5000};

int32_t ClampRound(int32_t roundIndex)
{
    return std::clamp(roundIndex, 0, 5);
}
} // namespace

int32_t CLastManBoard::GetBoardSize(int32_t roundIndex)
{
    return kLastManSizes[ClampRound(roundIndex)];
}

int32_t CLastManBoard::GetSearchBudget(int32_t roundIndex)
{
    return kLastManBudgets[ClampRound(roundIndex)];
}

int32_t CLastManBoard::GetCaseValue(int32_t valueIndex)
{
    return valueIndex >= 0 && valueIndex < 9 ? kLastManValues[valueIndex] : 0;
}

void CLastManBoard::SetUp(int32_t size, int32_t budget)
{
    m_Size = std::clamp(size, 1, kSide);
    m_Budget = budget;
    // Cells outside the centred square start out removed, so runs stop at its edge without a check
    // of their own.
    for (int32_t cell = 0; cell < kCells; ++cell)
        m_Cells[cell] = IsInSquare(cell) ? kPresent : kRemoved;
    m_Anchor = -1;
    m_Move = CMove();
    // The buffer is sized for the old square; SearchForWin allocates a new one when it finds none.
    FreeSearchBuffer();
}

bool CLastManBoard::IsInSquare(int32_t cell) const
{
    if (cell < 0 || cell >= kCells)
        return false;
    const int32_t first = (kSide - m_Size) / 2;
    const int32_t row = cell / kSide;
    const int32_t column = cell % kSide;
    return row >= first && row < first + m_Size && column >= first && column < first + m_Size;
}

int32_t CLastManBoard::CountRemainingCases() const
{
    // Highlighted cases are not counted, so the count is complete only while no selection is open.
    return int32_t(std::count(m_Cells, m_Cells + kCells, kPresent));
}

bool CLastManBoard::HasAdjacentCases() const
{
    for (int32_t cell = 0; cell < kCells; ++cell)
    {
        if (m_Cells[cell] != kPresent)
            continue;
        // Looking right and down is enough, as each pair is met from its left or upper case. The
        // column test keeps the end of one row from pairing with the start of the next.
        if (cell % kSide < kSide - 1 && m_Cells[cell + 1] == kPresent)
            return true;
        if (cell + kSide < kCells && m_Cells[cell + kSide] == kPresent)
            return true;
    }
    return false;
}

void CLastManBoard::Remove(int32_t cell)
{
    // The state changes before the callback runs, so a callback that counts cases no longer sees
    // this one. The cell must be in range; both callers see to that.
    m_Cells[cell] = kRemoved;
    Show(cell, kRemoved);
    if (m_OnRemoved)
        m_OnRemoved(cell);
}

bool CLastManBoard::ClickCase(int32_t cell, int32_t& moveValue)
{
    moveValue = 0;
    if (m_Anchor < 0)
    {
        // The screen anchors only on a present case; anything else is no
        // selection at all.
        if (cell < 0 || cell >= kCells || m_Cells[cell] != kPresent)
            return false;
        // Only the picture changes here; the cell itself stays kPresent. UpdateDragHighlight marks
        // the run and has to be called before the second click for that click to take anything.
        m_Anchor = cell;
        Show(cell, kHighlighted);
        return false;
    }
    // The second click takes the highlighted run wherever it lands, and its cell argument is not
    // read. The anchor is dropped in either case, so the next click starts a new selection.
    m_Anchor = -1;
    bool took = false;
    for (int32_t i = 0; i < kCells; ++i)
    {
        if (m_Cells[i] != kHighlighted)
            continue;
        Remove(i);
        moveValue += GetCaseValue(m_ValueIndex[i]);
        took = true;
    }
    return took;
}

void CLastManBoard::UpdateDragHighlight(int32_t hovered, int32_t x, int32_t y)
{
    if (m_Anchor < 0)
        return;
    int32_t dx = x - m_AnchorX;
    const int32_t dy = y - m_AnchorY;
    // Avoids a division by zero; a straight vertical drag still gives a steep slope.
    if (dx == 0)
        dx = 1;
    const float slope = float(dy) / float(dx);
    int32_t step = 0;
    // Slopes between -1 and 1 count as sideways, steeper ones as up or down, with y growing
    // downwards. For dx 10 and dy -30 the slope is -3 and the run goes up; for dx -10 and dy 30 it
    // is also -3 but goes down, hence the two branches.
    if (dx > 0)
        step = slope < -1.0f ? -kSide : slope > 1.0f ? kSide : 1;
    else
        step = slope < -1.0f ? kSide : slope > 1.0f ? -kSide : -1;

    // The old run is undone first and rebuilt from the anchor, so it also shrinks when the pointer
    // moves back.
    for (int32_t cell = 0; cell < kCells; ++cell)
        if (m_Cells[cell] == kHighlighted)
        {
            m_Cells[cell] = kPresent;
            Show(cell, kPresent);
        }

    // Off the board the anchor is its own target, which leaves just that one case highlighted.
    const int32_t target = hovered < 0 || hovered >= kCells ? m_Anchor : hovered;
    const int32_t row = m_Anchor / kSide;
    const int32_t targetRow = target / kSide;
    const int32_t targetColumn = target % kSide;
    int32_t cell = m_Anchor;
    m_Cells[cell] = kHighlighted;
    Show(cell, kHighlighted);
    // Extends the run until it would pass the hovered row or column, leave the board, wrap into
    // another row or meet a removed case, so a run never jumps a gap.
    for (;;)
    {
        const int32_t next = cell + step;
        if (next < 0 || next >= kCells || m_Cells[next] == kRemoved)
            break;
        if (step == kSide && next / kSide > targetRow)
            break;
        if (step == -kSide && next / kSide < targetRow)
            break;
        if ((step == 1 || step == -1) && next / kSide != row)
            break;
        if (step == 1 && next % kSide > targetColumn)
            break;
        if (step == -1 && next % kSide < targetColumn)
            break;
        cell = next;
        m_Cells[cell] = kHighlighted;
        Show(cell, kHighlighted);
    }
}

void CLastManBoard::ClearHighlights()
{
    m_Anchor = -1;
    for (int32_t cell = 0; cell < kCells; ++cell)
        if (m_Cells[cell] == kHighlighted)
        {
            m_Cells[cell] = kPresent;
            Show(cell, kPresent);
        }
}

void CLastManBoard::ChooseBankerMove(int32_t roundIndex)
{
    m_Move = CMove();
    // The banker plays at random in round 0 and whenever the search finds no sure win within its
    // budget.
    if (roundIndex > 0 && SearchForWin())
        return;
    DebugPrintf("NO WINNING MOVE FOUND...\n");
    ChooseRandomMove();
}

bool CLastManBoard::SearchForWin()
{
    const int32_t area = m_Size * m_Size;
    if (!m_pSearch)
    {
        // One buffer a round: a layer per depth, each the whole square.
        m_pSearch.reset(new (std::nothrow) uint8_t[size_t(area) * size_t(area)]);
        if (!m_pSearch)
            return false;
    }
    const int32_t first = (kSide - m_Size) / 2;
    uint8_t* layer = m_pSearch.get();
    int32_t remaining = 0;
    for (int32_t r = 0; r < m_Size; ++r)
        for (int32_t c = 0; c < m_Size; ++c)
        {
            // Copies the square without its offset, so cell indexes in a layer run from 0 to
            // m_Size * m_Size - 1.
            const bool present = m_Cells[(r + first) * kSide + c + first] == kPresent;
            layer[r * m_Size + c] = present ? 1 : 0;
            remaining += present ? 1 : 0;
        }
    m_Considered = 0;
    m_Move = CMove();
    DebugPrintf("Begin Search\n");
    // The count of present cases bounds the run lengths tried first.
    const int32_t value = SearchWinningMove(0, remaining);
    DebugPrintf("Moves considered: %d\n", m_Considered);
    // A win counts only if the top level also stored a move for it.
    return value == kWin && m_Move.countdown > 0;
}

bool CLastManBoard::LayerHasAdjacentPair(const uint8_t* layer) const
{
    for (int32_t r = 0; r < m_Size; ++r)
        for (int32_t c = 0; c < m_Size; ++c)
        {
            if (!layer[r * m_Size + c])
                continue;
            if (c + 1 < m_Size && layer[r * m_Size + c + 1])
                return true;
            if (r + 1 < m_Size && layer[(r + 1) * m_Size + c])
                return true;
        }
    return false;
}

int32_t CLastManBoard::SearchWinningMove(int32_t depth, int32_t remaining)
{
    // Scores are from the banker's view: kWin for the banker, -kWin for the player. Out of budget
    // counts as a player's win, so an unfinished line is never taken for a sure one. Wins that
    // need no deeper call can still be found after that.
    if (++m_Considered > m_Budget)
        return -kWin;
    const int32_t n = m_Size;
    const int32_t area = n * n;
    const bool bankerMoves = depth % 2 == 0;
    const uint8_t* layer = m_pSearch.get() + size_t(depth) * size_t(area);
    uint8_t* next = m_pSearch.get() + size_t(depth + 1) * size_t(area);
    // Present cases in a row from each cell, rightwards and downwards: a
    // run is legal when its first cell starts one at least as long.
    uint8_t runs[2][kCells];
    // Going from the bottom right, the neighbours' lengths are ready when needed. A row of 1 1 0 1
    // gives 2 1 0 1.
    for (int32_t r = n - 1; r >= 0; --r)
        for (int32_t c = n - 1; c >= 0; --c)
        {
            const int32_t at = r * n + c;
            const bool present = layer[at] != 0;
            runs[0][at] = present ? uint8_t(1 + (c + 1 < n ? runs[0][at + 1] : 0)) : 0;
            runs[1][at] = present ? uint8_t(1 + (r + 1 < n ? runs[1][at + n] : 0)) : 0;
        }
    // Long runs come first and shrink the position fastest; the banker's answer is therefore the
    // longest winning run.
    for (int32_t length = std::min(remaining, n); length >= 1; --length)
    {
        // A single case is the same move in both directions, so it is tried once.
        for (int32_t vertical = 0; vertical < (length == 1 ? 1 : 2); ++vertical)
        {
            // Along a row the cells of a run are 1 apart, down a column n.
            const int32_t along = vertical ? n : 1;
            const int32_t across = vertical ? 1 : n;
            for (int32_t line = 0; line < n; ++line)
                for (int32_t start = 0; start + length <= n; ++start)
                {
                    const int32_t first = line * across + start * along;
                    if (runs[vertical][first] < length)
                        continue;
                    // Each move is played on the next depth's layer, leaving this one intact for
                    // the moves still to try; nothing has to be undone.
                    std::memcpy(next, layer, size_t(area));
                    for (int32_t i = 0; i < length; ++i)
                        next[first + i * along] = 0;
                    const int32_t left = remaining - length;
                    int32_t value = 0;
                    // Leaving one case wins, as the opponent must take it. Three with no
                    // neighbours win too: they go one at a time and the opponent gets the last.
                    if (left == 1 || (left == 3 && !LayerHasAdjacentPair(next)))
                        value = bankerMoves ? kWin : -kWin;
                    else if (left <= 3)
                        value = bankerMoves ? -kWin : kWin;
                    else
                        value = SearchWinningMove(depth + 1, left);
                    // One good reply for the player refutes the banker's move, so the rest need no
                    // look.
                    if (!bankerMoves && value == -kWin)
                        return -kWin;
                    if (bankerMoves && value == kWin)
                    {
                        if (depth == 0)
                        {
                            // Only the top level's move is played, so only it is stored, moved
                            // from the compact square back to board cells.
                            const int32_t offset = (kSide - n) / 2;
                            const int32_t row = vertical ? start : line;
                            const int32_t column = vertical ? line : start;
                            m_Move.start = (row + offset) * kSide + column + offset;
                            m_Move.step = vertical ? kSide : 1;
                            m_Move.length = length;
                            m_Move.countdown = length;
                            m_Move.current = m_Move.start;
                        }
                        return kWin;
                    }
                }
        }
    }
    // No move helped the side to move, so the other side wins this position.
    return bankerMoves ? -kWin : kWin;
}

bool CLastManBoard::ChooseRandomMove()
{
    m_Move = CMove();
    int32_t start = -1;
    for (int32_t cell = 0; cell < kCells; ++cell)
    {
        if (m_Cells[cell] != kPresent)
            continue;
        // Starts from the most valuable case. On a tie the later one replaces the earlier for two
        // of three remainders, so later cells are favoured.
        if (start < 0 || m_ValueIndex[cell] > m_ValueIndex[start])
            start = cell;
        else if (m_ValueIndex[cell] == m_ValueIndex[start] && EngineRand() % 3 > 0)
            start = cell;
    }
    if (start < 0)
        return false;
    static const int32_t kSteps[4] = {-1, 1, -kSide, kSide};
    const int32_t step = kSteps[EngineRand() % 4];
    const int32_t remaining = CountRemainingCases();
    int32_t length = 1;
    if (remaining != 2)
    {
        int32_t cell = start;
        // Never leave the player nothing: one case stays unless only one
        // was there.
        while (remaining - length > 1)
        {
            // With 5 cases left and a clear way, the run stops at 4 and the player is left with
            // the last one.
            const int32_t next = cell + step;
            if (next < 0 || next >= kCells || m_Cells[next] != kPresent)
                break;
            // A step sideways that lands on the far column has wrapped into another row.
            if ((step == -1 && next % kSide == kSide - 1) || (step == 1 && next % kSide == 0))
                break;
            cell = next;
            ++length;
        }
    }
    m_Move.start = start;
    m_Move.step = step;
    m_Move.length = length;
    m_Move.current = start;
    m_Move.countdown = length;
    return true;
}

bool CLastManBoard::HighlightNextBankerCase()
{
    if (m_Move.countdown <= 0)
        return false;
    // Changes only the picture, one case a call; the cases stay in m_Cells until RemoveBankerLine.
    // The false return tells the caller that the whole run has been shown.
    if (m_Move.current >= 0 && m_Move.current < kCells)
        Show(m_Move.current, kHighlighted);
    m_Move.current += m_Move.step;
    --m_Move.countdown;
    return true;
}

void CLastManBoard::RemoveBankerLine()
{
    // Works from start and length, which the highlighting leaves alone; current and countdown are
    // used up by then. The step may be negative after a random move.
    for (int32_t i = 0; i < m_Move.length; ++i)
    {
        const int32_t cell = m_Move.start + i * m_Move.step;
        if (cell >= 0 && cell < kCells)
            Remove(cell);
    }
}

void CLastManBoard::FreeSearchBuffer()
{
    m_pSearch.reset();
}
