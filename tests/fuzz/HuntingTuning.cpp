// Hunting's tuning file: whatever it holds, every round lays out a board of
// 4 to 12 tiles a side in bounded time, with every strip inside the board,
// amounts of whole non-negative dollars, and a board total that is the sum
// of the amounts that are on it.

#include "game/rules/HuntingLogic.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path root = fuzz_support::TempFolder() / "hunting";
    std::filesystem::create_directories(root / "data/ui/ingame/HuntingForDollars");
    {
        std::ofstream file(root / "data/ui/ingame/HuntingForDollars/HuntingForDollars.ini",
                           std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    for (int8_t round = 0; round < 6; ++round)
    {
        CHuntingLogic logic;
        logic.m_RoundIndex = round;
        logic.SetUpBoard();
        const int32_t n = logic.GetGridSize();
        if (n < 4 || n > CHuntingLogic::kMaxGrid)
            fuzz_support::Fail("a grid size outside 4..12");
        // Per amount number: the value its digits spell.
        std::map<int32_t, int64_t> spelled;
        for (int32_t c = 0; c < CHuntingLogic::kMaxGrid; ++c)
            for (int32_t r = 0; r < CHuntingLogic::kMaxGrid; ++r)
            {
                const int32_t content = logic.GetContent(c, r);
                if (content != CHuntingLogic::kEmpty && (c >= n || r >= n))
                    fuzz_support::Fail("a tile outside the board");
                if (content < CHuntingLogic::kEmpty || content > CHuntingLogic::kBanker)
                    fuzz_support::Fail("a tile of no known content");
                const int32_t number = logic.GetAmountNumber(c, r);
                if (number != 0 && content == CHuntingLogic::kDollar)
                    spelled.emplace(number, 0);
            }
        int64_t total = 0;
        for (auto& [number, value] : spelled)
        {
            int32_t count = 0;
            for (int32_t c = 0; c < n; ++c)
                for (int32_t r = 0; r < n; ++r)
                    if (logic.GetAmountNumber(c, r) == number &&
                        logic.GetContent(c, r) != CHuntingLogic::kDollar)
                    {
                        value = value * 10 + (logic.GetContent(c, r) - CHuntingLogic::kDigitZero);
                        ++count;
                    }
            if (count == 0 || count > 9)
                fuzz_support::Fail("an amount of no digits or more than nine");
            total += value;
        }
        if (total != logic.GetBoardTotal())
            fuzz_support::Fail("a board total that is not the sum of the amounts on the board");
    }
    std::filesystem::current_path(previous);
    return 0;
}
