// The board of the money-operations game from a tuning file holding the
// input: every level reads as exactly 24 known cells or is refused with one
// of the two messages, never anything in between.

#include "game/rules/TryingTimesLogic.h"
#include "tests/fuzz/FuzzSupport.h"

#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (fuzz_support::TempFolder() / "tryingtimes.ini").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int32_t level = 1; level <= CTryingTimesLogic::kLevelCount; ++level)
    {
        int32_t cells[CTryingTimesLogic::kCellCount];
        for (int32_t& cell : cells)
            cell = -1;
        int32_t threshold = 0;
        std::string error;
        if (CTryingTimesLogic::ReadBoard(path.c_str(), level, cells, threshold, error))
        {
            for (int32_t cell : cells)
                if (cell < 0 || cell >= CTryingTimesLogic::kCellTypeCount)
                    fuzz_support::Fail("a board that was read holds an unknown cell");
            if (!error.empty())
                fuzz_support::Fail("a board that was read came with a message");
        }
        else if (error.rfind("Missing row ", 0) != 0 && error.rfind("Expecting exactly 24", 0) != 0)
            fuzz_support::Fail("a refused board gives no reason");
    }
    return 0;
}
