// AtoZ's tuning file: whatever it holds, every round lays out a phrase that
// fits the tile and solution buffers in lower case, prices every letter and
// never leaves the cash negative.

#include "game/rules/AtoZLogic.h"
#include "game/screens/AtoZScreen.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cctype>
#include <filesystem>
#include <fstream>

// The input is written out as the game's own tuning file and read back through the ordinary
// loading path. One logic object then goes through seven rounds, so state left by a round is
// carried into the next. Broken promises are reported through fuzz_support::Fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path root = fuzz_support::TempFolder() / "atoz";
    std::filesystem::create_directories(root / "data/ui/ingame/AtoZ");
    {
        // The block closes the stream, so the bytes are on disk before the logic opens the file;
        // trunc drops the previous input's contents.
        std::ofstream file(root / "data/ui/ingame/AtoZ/AtoZ.ini",
                           std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back at the end for the
    // next input.
    std::filesystem::current_path(root);
    CAtoZLogic logic;
    for (int8_t round = 0; round < 7; ++round)
    {
        logic.m_RoundIndex = round;
        // Without a world the screen is made but binds nothing.
        logic.StartRound();
        for (int pick = 0; pick < 3; ++pick)
        {
            logic.PickPuzzle();
            if (logic.GetTiles().size() > size_t(CAtoZLogic::kTextSize) ||
                logic.GetSolution().size() > size_t(CAtoZLogic::kTextSize))
                fuzz_support::Fail("a phrase past the tile or solution buffer");
            for (char c : logic.GetTiles())
                if (std::isupper(static_cast<unsigned char>(c)))
                    fuzz_support::Fail("an upper-case tile");
            if (!logic.GetSolution().empty() && logic.GetSolution().back() == ' ')
                fuzz_support::Fail("a solution ending in a space");
        }
        logic.LoadLetterCosts();
        // Runs from -1 to kLetterCount inclusive, one step outside the valid letters at either
        // end.
        for (int32_t letter = -1; letter <= CAtoZLogic::kLetterCount; ++letter)
            (void)logic.GetLetterCost(letter);
        logic.LoadRoundCash();
        logic.AddCash(-1.0e9f);
        if (logic.GetCash() < 0.0f)
            fuzz_support::Fail("negative cash");
        const float share = logic.GetRevealedFraction();
        // Written as a negated range test so that NaN, which fails both comparisons, is reported
        // too.
        if (!(share >= 0.0f && share <= 1.0f))
            fuzz_support::Fail("a revealed share outside 0..1");
    }
    // The pointer is fetched before Destroy and the screen deleted after it, as the logic may
    // still use its screen while shutting down.
    CAtoZScreen* screen = logic.GetAtoZScreen();
    logic.Destroy();
    delete screen;
    std::filesystem::current_path(previous);
    return 0;
}
