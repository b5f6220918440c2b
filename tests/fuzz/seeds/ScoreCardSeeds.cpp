// Seeds for the high-score file, written by the score card itself.

#include "core/MemoryIOStream.h"
#include "core/Random.h"
#include "game/rules/ScoreCard.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> CardBytes(CScoreCard& card)
{
    CMemoryIOStream out;
    out.OpenFile("ScoreCard.QDR", true);
    card.Serialize(&out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

} // namespace

FUZZ_SEEDS(ScoreCard)
{
    EngineSrand(7);
    CScoreCard defaults(false);
    defaults.ResetToDefaults();
    seeds.push_back({"defaults", CardBytes(defaults)});

    CScoreCard few(false);
    few.InsertScore(0, 1234.5, "ZED");
    few.InsertScore(2, 99.0, "");
    seeds.push_back({"few", CardBytes(few)});

    // Two tables only, and an entry whose score is a whole int32 (kind 0).
    std::vector<uint8_t> bytes = {0, 2,   0,   0,   0,    1,    0, 0, 0, 0, 3, 0, 0,
                                  0, 'A', 'B', 'C', 0x10, 0x27, 0, 0, 0, 0, 0, 0};
    seeds.push_back({"two-tables-kind-0", bytes});
}
