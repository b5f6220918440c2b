// Reads a skin-weight block from arbitrary bytes in both byte orders; every
// influence inside a vertex's count is there, and the block writes back.
#include "mesh/SkinWeights.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool)
        {
            CSkinWeights weights;
            if (!weights.Serialize(stream, false))
                return;
            const int32_t vertices = int32_t(weights.m_Offsets.size()) - 1;
            for (int32_t v = 0; v < vertices; ++v)
                for (int32_t i = 0; i < weights.GetInfluenceCount(v); ++i)
                    if (!weights.GetInfluence(v, i))
                        fuzz_support::Fail("an influence inside the count is missing");
            CMemoryIOStream out;
            if (!weights.Serialize(out, true))
                fuzz_support::Fail("read skin weights do not write");
        });
    return 0;
}
