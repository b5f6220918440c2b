// The high-score file: whatever is read holds at most three tables of
// entries, writes out again, and that writing reads back to the same bytes.

#include "game/rules/ScoreCard.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

namespace
{

std::vector<uint8_t> WrittenCard(CScoreCard& card)
{
    CMemoryIOStream out;
    out.OpenFile("ScoreCard.QDR", true);
    if (!card.Serialize(&out, true))
        fuzz_support::Fail("a score card that was read could not be written");
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CScoreCard card(false);
    if (!card.ReadFrom(data, size))
        return 0;
    const std::vector<uint8_t> first = WrittenCard(card);
    CScoreCard again(false);
    if (!again.ReadFrom(first.data(), first.size()) || WrittenCard(again) != first)
        fuzz_support::Fail("a score card does not read back as written");
    return 0;
}
