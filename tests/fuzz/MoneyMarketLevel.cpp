// The auction game's level from a tuning file holding the input: a level
// reads as exactly 30 case values with the top one among them, or is
// refused with one of the three messages, never anything in between.

#include "game/rules/MoneyMarketLogic.h"
#include "tests/fuzz/FuzzSupport.h"

#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (fuzz_support::TempFolder() / "moneymarket.ini").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int32_t level = 1; level <= 2; ++level)
    {
        CMoneyMarketLogic::CLevel read;
        std::string error;
        if (CMoneyMarketLogic::ReadLevel(path.c_str(), level, read, error))
        {
            int32_t top = -1;
            for (int32_t slot : read.m_Slots)
            {
                if (slot < 0 || slot >= CMoneyMarketLogic::kValueCount)
                    fuzz_support::Fail("a level that was read holds an unknown value");
                top = slot > top ? slot : top;
            }
            if (top != read.m_TopValueIndex)
                fuzz_support::Fail("the top value is not the largest on the board");
            if (!error.empty())
                fuzz_support::Fail("a level that was read came with a message");
        }
        else if (error.rfind("Missing row ", 0) != 0 &&
                 error.rfind("Expecting exactly 30 values", 0) != 0 &&
                 error.rfind("Unexpected value in ini file: ", 0) != 0)
            fuzz_support::Fail("a refused level gives no reason");
    }
    return 0;
}
