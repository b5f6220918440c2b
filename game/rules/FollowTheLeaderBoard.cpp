// The arrow board's rules on its own cells: where an arrow points, which
// tiles may be taken next, and the turning of the arrows.
#include "core/Random.h"
#include "game/rules/FollowTheLeaderLogic.h"

// Neighbouring table entries are an eighth of a turn apart, so adding one to an arrow code turns
// the arrow by 45 degrees. A code out of range yields the step 0, 0, which stands for no
// direction.
void CFollowTheLeaderBoard::ArrowStep(int32_t code, int32_t& dx, int32_t& dy)
{
    static constexpr int32_t kSteps[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                             {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
    if (code < kFirstArrow || code > kLastArrow)
    {
        dx = 0;
        dy = 0;
        return;
    }
    dx = kSteps[code - kFirstArrow][0];
    dy = kSteps[code - kFirstArrow][1];
}

// True means the arrow points at a taken tile, which SelectTile treats as a bust. A free or
// selectable target, or one off the board, returns false and leaves tx and ty at -1.
bool CFollowTheLeaderBoard::FindNextTile(int32_t x, int32_t y, int32_t& tx, int32_t& ty) const
{
    tx = -1;
    ty = -1;
    if (!IsOnBoard(x, y))
        return false;
    int32_t dx = 0;
    int32_t dy = 0;
    ArrowStep(m_Arrow[x][y], dx, dy);
    if ((dx == 0 && dy == 0) || !IsOnBoard(x + dx, y + dy) || m_State[x + dx][y + dy] != kTaken)
        return false;
    tx = x + dx;
    ty = y + dy;
    return true;
}

void CFollowTheLeaderBoard::MarkSelectable(int32_t x, int32_t y)
{
    for (int32_t j = 0; j < m_Size; ++j)
        for (int32_t i = 0; i < m_Size; ++i)
        {
            // An x of -1 means that no tile was taken yet and opens every free tile; otherwise
            // only the neighbours qualify, diagonals included.
            const bool near = x == -1 || (i >= x - 1 && i <= x + 1 && j >= y - 1 && j <= y + 1);
            if (near && m_State[i][j] == kFree)
                m_State[i][j] = kSelectable;
        }
}

void CFollowTheLeaderBoard::ClearSelectable()
{
    for (auto& column : m_State)
        for (int32_t& state : column)
            if (state == kSelectable)
                state = kFree;
}

bool CFollowTheLeaderBoard::AllChoicesBust() const
{
    int32_t selectable = 0;
    int32_t busting = 0;
    for (int32_t j = 0; j < m_Size; ++j)
        for (int32_t i = 0; i < m_Size; ++i)
        {
            if (m_State[i][j] != kSelectable)
                continue;
            ++selectable;
            int32_t tx = 0;
            int32_t ty = 0;
            if (FindNextTile(i, j, tx, ty))
                ++busting;
        }
    // With no selectable tile both counts are 0 and the result is true, as after a bust.
    return selectable == busting;
}

// Marks are rebuilt on each call, so a tile that has turned inward drops out. A corner tile at 0,
// 0 with the step -1, 1 needs five turns, to 1, 0, before it points inward.
bool CFollowTheLeaderBoard::MarkOutwardEdgeTiles()
{
    bool any = false;
    for (auto& column : m_Mark)
        for (uint8_t& mark : column)
            mark = 0;
    for (int32_t j = 0; j < m_Size; ++j)
        for (int32_t i = 0; i < m_Size; ++i)
        {
            int32_t dx = 0;
            int32_t dy = 0;
            ArrowStep(m_Arrow[i][j], dx, dy);
            // Only edge tiles can point off the board.
            if (!IsOnBoard(i + dx, j + dy))
            {
                m_Mark[i][j] = 1;
                any = true;
            }
        }
    return any;
}

void CFollowTheLeaderBoard::RotateArrows(bool all)
{
    for (int32_t j = 0; j < kMaxSize; ++j)
        for (int32_t i = 0; i < kMaxSize; ++i)
        {
            if (!all && !m_Mark[i][j])
                continue;
            int32_t& arrow = m_Arrow[i][j];
            arrow = arrow >= kLastArrow || arrow < kFirstArrow ? kFirstArrow : arrow + 1;
        }
}

void CFollowTheLeaderBoard::Shuffle()
{
    // The whole kMaxSize grid is filled, so the board size may be set afterwards.
    for (int32_t j = 0; j < kMaxSize; ++j)
        for (int32_t i = 0; i < kMaxSize; ++i)
        {
            m_State[i][j] = kFree;
            m_Arrow[i][j] = EngineRand() % 8 + kFirstArrow;
        }
}

int32_t CFollowTheLeaderLogic::TileFrameOf(int32_t state, int32_t arrow, bool turning, int32_t step)
{
    switch (state)
    {
    case CFollowTheLeaderBoard::kTaken:
        return 0;
    case CFollowTheLeaderBoard::kSelectable:
        return arrow + 32;
    case CFollowTheLeaderBoard::kFree:
        // Arrow 3 shows frame 3 at rest, 19 in step 1 and 27 in step 2.
        return turning && step > 0 ? arrow + 8 * step + 8 : arrow;
    default:
        return -1;
    }
}
