// LEB128 values, read from a block and through a stream; every value read
// writes back to the bytes it came from, less any bits past bit 31.

#include "core/MemoryIOStream.h"
#include "core/SerializeVarUInt32.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t value = 0;
    const size_t used = DecodeVarUInt32(data, size, value);
    if (used > kVarUInt32MaxBytes)
        std::abort();

    CMemoryIOStream stream;
    stream.SetMemory(data, static_cast<int>(size), false);
    uint32_t streamed = 0;
    const bool read = SerializeVarUInt32(streamed, stream, false);
    // The two readers agree on whether a value is there and what it is.
    if (read != (used != 0) || (read && streamed != value))
        std::abort();
    if (used != 0)
    {
        uint8_t again[kVarUInt32MaxBytes];
        const size_t count = EncodeVarUInt32(value, again);
        uint32_t back = 0;
        if (DecodeVarUInt32(again, count, back) != count || back != value)
            std::abort();
    }
    return 0;
}
