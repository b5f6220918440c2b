// Seeds for the movie readers: clips from the platform's writer and ".oma"
// companions from the companion record's own writer.

#include "core/MemoryIOStream.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "tests/support/MovieClips.h"
#include "ui/MovieCompanion.h"
#include "ui/MovieCompanionBlock.h"

namespace
{
// Serializes the companion into a memory stream and copies the bytes out before the stream is
// destroyed. The parameter is not const because Serialize is called on the object itself, with
// true here meaning write.
std::vector<uint8_t> CompanionSeedBytes(CMovieCompanion& companion)
{
    CMemoryIOStream stream;
    companion.Serialize(stream, true);
    return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
}
} // namespace

FUZZ_SEEDS(MovieCompanion)
{
    CMovieCompanion empty;
    seeds.push_back({"empty", CompanionSeedBytes(empty)});
    CMovieCompanion full;
    full.m_DisplayWidth = 640;
    full.m_DisplayHeight = 480;
    full.SetFrameCount(4);
    // The frame count is set before the offsets are touched. The first component runs 0, 3, 6, 9.
    for (uint32_t i = 0; i < 4; ++i)
        full.GetFrameOffset(i)[0] = int32_t(i) * 3;
    // Shared by two blocks: block 0 takes all 11 bytes, block 2 the three starting at index 5,
    // which are 0x04, 0x00 and 9. Block 1 covers the case of a null pointer with length 0.
    const uint8_t runs[] = {0xFD, 0xFF, 1, 2, 3, 0x04, 0x00, 9, 0xFF, 0xFF, 7};
    full.SetBlockCount(3);
    full.GetBlock(0)->Set(8, 8, runs, sizeof runs);
    full.GetBlock(1)->Set(0, 3, nullptr, 0);
    full.GetBlock(2)->Set(1, 1, runs + 5, 3);
    seeds.push_back({"offsets-and-blocks", CompanionSeedBytes(full)});
}

// The clips differ in codec, size and sound. The alpha clip has odd sides, 17 x 9, and a first
// colour with alpha 0x80.
FUZZ_SEEDS(MovieClip)
{
    using platform::MovieCodec;
    seeds.push_back({"mpeg4", testing_support::WriteSolidClip(MovieCodec::Mpeg4, 32, 24,
                                                              {0xFFFF0000u, 0xFF00FF00u})});
    seeds.push_back({"mpeg4-sound", testing_support::WriteSolidClip(MovieCodec::Mpeg4, 16, 16,
                                                                    {0xFF102030u, 0xFF405060u}, 30,
                                                                    false, 2, 1500)});
    seeds.push_back(
        {"ffv1-alpha", testing_support::WriteSolidClip(MovieCodec::Ffv1, 17, 9,
                                                       {0x80FF0000u, 0xFF0000FFu}, 15, true)});
}
