// The Banker's Square pick: the board's grid from its box attach point and
// the board's size, a point of the box's plane in grid steps, and the line
// that point picks (CBankerSquareScreen::PickEdge).
//
// The input is read from its end: the last byte is a mode, the two before it
// the board's width and then its height (a byte each), and before those
// little-endian 4-byte floats, each before the last (missing ones read 0).
// With an odd mode they are the box's six corners (min x, y, z, max x, y, z)
// and the two coordinates (p, q) of the point on the box's plane, which go
// through the board's grid; with an even mode the first two are a row and a
// column given to the pick as they are.
//
// Whatever the numbers: a grid that is not usable gives no point, a point
// that is given is finite, and a picked line lies on the board, holds the
// point in its gap and is within reach of it.

#include "game/rules/BankerSquareBoard.h"
#include "game/screens/BankerSquareScreen.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>

namespace
{

// Float i of the input counted back from the three bytes at its end.
float TrailingFloat(const uint8_t* data, size_t size, size_t index)
{
    const size_t end = size - 3;
    if (end < 4 * (index + 1))
        return 0.0f;
    const uint8_t* bytes = data + end - 4 * (index + 1);
    const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void CheckPick(float row, float column, int32_t width, int32_t height)
{
    using Board = CBankerSquareBoard;
    int32_t r = -7;
    int32_t c = -7;
    const int32_t kind = CBankerSquareScreen::PickEdge(row, column, width, height, r, c);
    if (kind == 4)
    {
        if (r != 0 || c != 0)
            fuzz_support::Fail("no pick left a row or column behind");
        return;
    }
    if (!std::isfinite(row) || !std::isfinite(column))
        fuzz_support::Fail("a point that is not finite picked a line");
    const float reach = CBankerSquareScreen::kEdgeReach;
    if (kind == Board::kVertical)
    {
        if (r < 0 || r >= height || c < 0 || c > width)
            fuzz_support::Fail("a line down the board picked off the board");
        if (!(row >= float(r) && row < float(r) + 1.0f && std::fabs(column - float(c)) < reach))
            fuzz_support::Fail("a line down the board picked out of the point's reach");
    }
    else if (kind == Board::kHorizontal)
    {
        if (r < 0 || r > height || c < 0 || c >= width)
            fuzz_support::Fail("a line across the board picked off the board");
        if (!(column >= float(c) && column < float(c) + 1.0f && std::fabs(row - float(r)) < reach))
            fuzz_support::Fail("a line across the board picked out of the point's reach");
    }
    else
        fuzz_support::Fail("the pick gave a kind of line the board does not have");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t mode = data[size - 1];
    const int32_t width = data[size - 2];
    const int32_t height = data[size - 3];
    if (mode % 2 == 0)
    {
        CheckPick(TrailingFloat(data, size, 0), TrailingFloat(data, size, 1), width, height);
        return 0;
    }
    float box[6];
    for (size_t i = 0; i < 6; ++i)
        box[i] = TrailingFloat(data, size, i);
    const float p = TrailingFloat(data, size, 6);
    const float q = TrailingFloat(data, size, 7);
    const CBankerGrid grid = CBankerGrid::FromBox(box, width, height);
    float row = 0.25f;
    float column = 0.25f;
    if (!grid.PlaneToGrid(p, q, row, column))
    {
        if (row != 0.25f || column != 0.25f)
            fuzz_support::Fail("a refused point still changed the row or column");
        if (grid.IsUsable() && std::isfinite(p) && std::isfinite(q) && std::fabs(p) < 1e6f &&
            std::fabs(q) < 1e6f)
            fuzz_support::Fail("a usable grid refused a point near the board");
        return 0;
    }
    if (!grid.IsUsable())
        fuzz_support::Fail("a grid that is not usable gave a point");
    if (!std::isfinite(row) || !std::isfinite(column))
        fuzz_support::Fail("the grid gave a point that is not finite");
    CheckPick(row, column, width, height);
    return 0;
}
