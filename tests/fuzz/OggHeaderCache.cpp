// Fuzz target: the Ogg cache's index reader.
#include "sound/OggHeaderCache.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OggHeaderCache cache;
    if (cache.ReadIndexBytes(data, size))
        cache.WriteIndexBytes();
    return 0;
}
