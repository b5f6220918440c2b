/*
 * Keeps square pointers in four growing vectors, one per combination of coordinate signs, so that
 * a layout can extend in each direction without re-indexing the cells it has. Writing and reading
 * take the same path: Select picks the quadrant and folds the coordinates to non-negative ones,
 * then Interleave makes them one index. A write also raises the quadrant's largest column and row,
 * from which spans and first cells follow without a scan.
 */
#include "terrain/SquareLayoutTable.h"

#include <algorithm>

void CSquareLayoutTable::Clear()
{
    for (Quadrant& q : m_Quadrants)
    {
        q.cells.clear();
        // With -1, an empty quadrant adds 0 to the spans, which use largest + 1.
        q.largestColumn = -1;
        q.largestRow = -1;
    }
    m_CurrentColumn = 0;
}

uint64_t CSquareLayoutTable::Interleave(uint32_t column, uint32_t row)
{
    uint64_t index = 0;
    for (int bit = 0; bit < 32; ++bit)
    {
        // Column 3, row 1: the column gives 1 + 4, the row 2, so index 7.
        index |= uint64_t((column >> bit) & 1u) << (2 * bit);
        index |= uint64_t((row >> bit) & 1u) << (2 * bit + 1);
    }
    return index;
}

int CSquareLayoutTable::Select(int32_t column, int32_t row, uint32_t& c, uint32_t& r)
{
    // Negating in 64 bits keeps the smallest int32 from overflowing: -2147483648 becomes
    // 2147483647.
    c = column < 0 ? uint32_t(-(int64_t(column) + 1)) : uint32_t(column);
    r = row < 0 ? uint32_t(-(int64_t(row) + 1)) : uint32_t(row);
    return (column < 0 ? 1 : 0) + (row < 0 ? 2 : 0);
}

bool CSquareLayoutTable::SetEntry(int32_t column, int32_t row, void* square)
{
    uint32_t c, r;
    Quadrant& q = m_Quadrants[Select(column, row, c, r)];
    const uint64_t index = Interleave(c, r);
    if (index >= kMaxQuadrantCells)
        return false;
    if (index >= q.cells.size())
        q.cells.resize(size_t(index) + 1, nullptr);
    q.cells[size_t(index)] = square;
    // Writing null raises the extents too.
    q.largestColumn = std::max(q.largestColumn, int32_t(c));
    q.largestRow = std::max(q.largestRow, int32_t(r));
    return true;
}

void* CSquareLayoutTable::GetEntry(int32_t column, int32_t row) const
{
    uint32_t c, r;
    const Quadrant& q = m_Quadrants[Select(column, row, c, r)];
    const uint64_t index = Interleave(c, r);
    return index < q.cells.size() ? q.cells[size_t(index)] : nullptr;
}

int32_t CSquareLayoutTable::GetColumnSpan() const
{
    // Quadrants 0 and 2 hold columns >= 0, 1 and 3 the negative ones.
    const int32_t positive =
        std::max(m_Quadrants[0].largestColumn, m_Quadrants[2].largestColumn) + 1;
    // Columns -2 to 3 give 2 here and 4 above, a span of 6.
    const int32_t negative =
        std::max(m_Quadrants[1].largestColumn, m_Quadrants[3].largestColumn) + 1;
    return positive + negative;
}

int32_t CSquareLayoutTable::GetRowSpan() const
{
    const int32_t positive = std::max(m_Quadrants[0].largestRow, m_Quadrants[1].largestRow) + 1;
    const int32_t negative = std::max(m_Quadrants[2].largestRow, m_Quadrants[3].largestRow) + 1;
    return positive + negative;
}

int32_t CSquareLayoutTable::GetFirstColumn() const
{
    return -(std::max(m_Quadrants[1].largestColumn, m_Quadrants[3].largestColumn) + 1);
}

int32_t CSquareLayoutTable::GetFirstRow() const
{
    return -(std::max(m_Quadrants[2].largestRow, m_Quadrants[3].largestRow) + 1);
}
