// The ".oma" movie companion reader over arbitrary file images, read twice
// into the same record as a movie does when it opens clips one after another.

#include "ui/MovieCompanion.h"
#include "core/MemoryIOStream.h"
#include "ui/MovieCompanionBlock.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMovieCompanion companion;
    for (int pass = 0; pass < 2; ++pass)
    {
        CMemoryIOStream in;
        in.SetMemory(data, static_cast<int>(size), false);
        companion.Serialize(in, false);
        // Touch everything the record claims to hold.
        volatile int64_t sum = 0;
        for (uint32_t i = 0; i < companion.GetFrameCount(); ++i)
            sum = sum + companion.GetFrameOffset(i)[0] + companion.GetFrameOffset(i)[1];
        for (uint32_t i = 0; i < companion.GetBlockCount(); ++i)
        {
            const CMovieCompanionBlock* block = companion.GetBlock(i);
            for (uint32_t j = 0; j < block->GetLength(); ++j)
                sum = sum + block->GetData()[j];
        }
    }
    return 0;
}
