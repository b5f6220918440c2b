// Feeds arbitrary streams to the palettized format's index decompressor:
// the first four bytes give the bit count, the next two the output size.

#include "assets/bitmap/IndexCompressor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
    {
        return 0;
    }
    const uint32_t bits = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
    const size_t capacity = size_t(data[4]) | size_t(data[5]) << 8;
    std::vector<uint8_t> out(capacity);
    size_t produced = 0;
    DecompressIndexData(data + 6, size - 6, bits, out.data(), out.size(), &produced);
    return 0;
}
