// Seeds for the core readers: streams, serialisers, LEB128.

#include "core/SerializeVarUInt32.h"
#include "tests/fuzz/seeds/SeedWriter.h"

FUZZ_SEEDS(VarUInt32)
{
    for (uint32_t value : {0u, 127u, 300u, 0xFFFFFFFFu})
    {
        uint8_t bytes[kVarUInt32MaxBytes];
        const size_t count = EncodeVarUInt32(value, bytes);
        seeds.push_back({"value-" + std::to_string(value), {bytes, bytes + count}});
    }
}
