#pragma once

#include <cstdint>
#include <vector>

class CPatchSquare;

// Square pointers addressed by signed (column, row). Four quadrants chosen
// by the signs (column < 0 adds 1, row < 0 adds 2); a negative coordinate c
// stands at index -c - 1 of its quadrant; within a quadrant a cell's index
// interleaves the column's bits (even positions) with the row's (odd
// positions). Writing a cell grows its quadrant as needed.
class CSquareLayoutTable
{
public:
    CSquareLayoutTable() { Clear(); }

    // Entries one quadrant may hold: interleaved indices of a long, narrow
    // layout grow fast (row 100,000 of column 0 lies past 2^33), so a cell
    // beyond this is refused rather than allocated.
    static constexpr uint64_t kMaxQuadrantCells = uint64_t(1) << 22;

    void Clear();
    // False (nothing written) for a cell beyond kMaxQuadrantCells.
    bool Set(int32_t column, int32_t row, CPatchSquare* square)
    {
        return SetEntry(column, row, square);
    }
    // Null outside what was written.
    CPatchSquare* Get(int32_t column, int32_t row) const
    {
        return static_cast<CPatchSquare*>(GetEntry(column, row));
    }
    // The same for squares of another kind (the old patch tree's); a table
    // holds one kind at a time.
    bool SetEntry(int32_t column, int32_t row, void* square);
    void* GetEntry(int32_t column, int32_t row) const;

    // Largest column (row) extent on the non-negative side plus the largest
    // on the negative side.
    int32_t GetColumnSpan() const;
    int32_t GetRowSpan() const;
    // The smallest column and row written (0 when empty).
    int32_t GetFirstColumn() const;
    int32_t GetFirstRow() const;

    int32_t m_CurrentColumn = 0;

private:
    struct Quadrant
    {
        std::vector<void*> cells;
        int32_t largestColumn = -1;
        int32_t largestRow = -1;
    };
    static uint64_t Interleave(uint32_t column, uint32_t row);
    static int Select(int32_t column, int32_t row, uint32_t& c, uint32_t& r);

    Quadrant m_Quadrants[4];
};

// The name the patch grid's code uses for it.
using LayoutCellIndex = CSquareLayoutTable;
