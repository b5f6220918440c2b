// Seeds of the Banker's Square pick, in the form the target reads from the
// input's end (see tests/fuzz/BankerSquarePick.cpp): points of the board's
// plane placed through the board's own grid (CBankerGrid) over the box the
// data generator gives the board (360 x 302 units, 2 deep), at the middle of
// a line down and of one across, on a peg and off the board; and rows and
// columns given to the pick as they are.

#include "game/screens/BankerSquareScreen.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> PickInput(const std::vector<float>& floats, int width, int height, int mode)
{
    std::vector<uint8_t> bytes;
    // The first float ends where the three trailing bytes begin.
    for (auto it = floats.rbegin(); it != floats.rend(); ++it)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &*it, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(bits >> shift));
    }
    bytes.push_back(uint8_t(height));
    bytes.push_back(uint8_t(width));
    bytes.push_back(uint8_t(mode));
    return bytes;
}

// The point of grid position (row, column) on the generated board's plane.
std::vector<uint8_t> BoardPoint(int width, int height, float row, float column)
{
    const float box[6] = {-1.0f, -180.0f, -151.0f, 1.0f, 180.0f, 151.0f};
    const CBankerGrid grid = CBankerGrid::FromBox(box, width, height);
    const float p = grid.offsetRow - row * grid.stepRow;
    const float q = column * grid.stepColumn - grid.offsetColumn;
    return PickInput({box[0], box[1], box[2], box[3], box[4], box[5], p, q}, width, height, 1);
}

} // namespace

FUZZ_SEEDS(BankerSquarePick)
{
    seeds.push_back({"line-down-5x5", BoardPoint(5, 5, 2.5f, 1.0f)});
    seeds.push_back({"line-across-5x5", BoardPoint(5, 5, 1.0f, 3.5f)});
    seeds.push_back({"outer-line-4x4", BoardPoint(4, 4, 4.0f, 3.4f)});
    seeds.push_back({"peg-10x10", BoardPoint(10, 10, 6.0f, 6.0f)});
    seeds.push_back({"off-the-board-3x5", BoardPoint(3, 5, -2.5f, 7.25f)});
    seeds.push_back({"row-and-column-5x5", PickInput({2.16f, 0.9f}, 5, 5, 0)});
    seeds.push_back({"row-and-column-in-a-box-6x4", PickInput({1.5f, 2.5f}, 6, 4, 0)});
}
