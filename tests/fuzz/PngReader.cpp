// Feeds arbitrary bytes to the PNG reader of the reference pictures.

#include "assets/bitmap/PngImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPngPixels pixels;
    if (ReadPngImage(data, size, pixels) == EPngReadResult::Ok)
    {
        // Every pixel the reader promises is there to read.
        volatile uint32_t sum = 0;
        for (uint32_t pixel : pixels.argb)
            sum = sum + pixel;
        if (pixels.argb.size() != size_t(pixels.width) * pixels.height)
            __builtin_trap();
    }
    return 0;
}
