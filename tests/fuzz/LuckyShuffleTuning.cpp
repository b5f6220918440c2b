// LuckyShuffle's tuning file: whatever it holds, every level reads a top
// value in use, strike and bust cases that fit the 34 cases, case values of
// the value table, and a cash goal the round's complete pairs can pay.

#include "game/rules/LuckyShuffleLogic.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>
#include <fstream>

// Writes the input as the tuning file in a temporary folder, makes that folder the working
// directory, and sets up a fresh game for each round index from 0 to 5. The settings are read
// before the cases are filled, and the checks then compare the two. The previous working directory
// is restored after the last round.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path root = fuzz_support::TempFolder() / "luckyshuffle";
    std::filesystem::create_directories(root / "data/ui/ingame/LuckyShuffle");
    {
        // The enclosing block closes the stream, so the bytes are flushed before any round reads
        // the file.
        std::ofstream file(root / "data/ui/ingame/LuckyShuffle/LuckyShuffle.ini",
                           std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    for (int8_t round = 0; round < 6; ++round)
    {
        CLuckyShuffleLogic logic;
        logic.m_RoundIndex = round;
        logic.ReadLevelSettings();
        logic.FillCaseValues();
        const int32_t top = logic.GetTopValue();
        if (top < 1 || top > 24)
            fuzz_support::Fail("a top value outside 1..24");
        if (logic.GetStrikeCases() < 0 || logic.GetBustCases() < 0 ||
            logic.GetStrikeCases() + logic.GetBustCases() > CLuckyShuffleLogic::kCaseCount)
            fuzz_support::Fail("strike and bust cases that do not fit the cases");
        int32_t counts[24] = {};
        for (int32_t k = 0; k < CLuckyShuffleLogic::kCaseCount; ++k)
        {
            const int32_t value = logic.GetCaseValue(k);
            // Below kStrike a value must also be less than top: with top 5, value 4 passes. This
            // check and the 1..24 limit on top keep the index into counts within 0..23.
            if (value < 0 || value > CLuckyShuffleLogic::kBust ||
                (value < CLuckyShuffleLogic::kStrike && value >= top))
                fuzz_support::Fail("a case value outside the table in use");
            if (value < CLuckyShuffleLogic::kStrike)
                ++counts[value];
        }
        int64_t pairs = 0;
        // Integer division drops an unpaired case: five cases of one value count as two pairs.
        for (int32_t v = 0; v < 24; ++v)
            pairs += int64_t(counts[v] / 2) * CLuckyShuffleLogic::GetValueDollars(v);
        if (logic.GetCashGoal() > pairs)
            fuzz_support::Fail("a cash goal above what the pairs pay");
    }
    std::filesystem::current_path(previous);
    return 0;
}
