// Feeds arbitrary bytes to the palettized image reader, then decodes every
// row into surfaces of each depth, one-to-one and doubled.

#include "assets/bitmap/OMPalettizedImpl.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OMPalettizedImpl bitmap;
    if (!bitmap.AttachImage(data, size))
    {
        return 0;
    }
    // Keep the surfaces small: wide images are drawn in part.
    const int width = bitmap.m_Width < 256 ? bitmap.m_Width : 256;
    const int height = bitmap.m_Height < 64 ? bitmap.m_Height : 64;
    std::vector<uint8_t> surface(size_t(width) * 2 * size_t(height) * 2 * 4);
    for (const int bits : {15, 16, 24, 32})
    {
        const int pitch = width * 2 * 4;
        bitmap.BltToBuffer(surface.data(), {0, 0, width - 1, height - 1},
                           {0, 0, width - 1, height - 1}, width * 2, height * 2, pitch, bits,
                           bits == 32);
        bitmap.BltToBuffer(surface.data(), {0, 0, width, height}, {0, 0, 2 * width, 2 * height},
                           width * 2, height * 2, pitch, bits, false);
    }
    OMRect box;
    bitmap.GetBounds(&box);
    int end = 0;
    bitmap.FindRowAtColumn(width / 2, &end);
    bitmap.GetPixel(width - 1, height - 1);
    std::vector<uint8_t> saved(size_t(bitmap.SaveToMemory(nullptr)));
    bitmap.SaveToMemory(saved.data());
    return 0;
}
