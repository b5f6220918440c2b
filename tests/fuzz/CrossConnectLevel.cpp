// The snake game's tuning file: whatever it holds, a level either reads a
// grid of 4 to 12 cells with snakes of 1 to 40 segments and only the five
// cash types inside the grid, or is refused with the message box's text.

#include "game/rules/CrossConnectLogic.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = fuzz_support::TempFolder() / "crossconnect.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int32_t level = 1; level <= 6; ++level)
    {
        CCrossConnectLevel read;
        std::string error;
        if (!CCrossConnectLogic::ReadLevel(file.string().c_str(), level, read, error))
        {
            if (error.empty())
                fuzz_support::Fail("a refused level without its message");
            continue;
        }
        if (read.gridSize < 4 || read.gridSize > CCrossConnectLogic::kMaxGrid)
            fuzz_support::Fail("a grid size outside 4..12");
        if (read.playerLength < 1 || read.playerLength > CCrossConnectLogic::kMaxSegments ||
            read.bankerLength < 1 || read.bankerLength > CCrossConnectLogic::kMaxSegments)
            fuzz_support::Fail("a snake length outside 1..40");
        for (int32_t x = 0; x < CCrossConnectLogic::kMaxGrid; ++x)
            for (int32_t y = 0; y < CCrossConnectLogic::kMaxGrid; ++y)
            {
                const int32_t type = read.types[x][y];
                const bool inside = x < read.gridSize && y < read.gridSize;
                if (inside ? (type < 1 || type > 5) : type != CCrossConnectLogic::kOutsideType)
                    fuzz_support::Fail("a cell type outside the cash types");
            }
    }
    return 0;
}
