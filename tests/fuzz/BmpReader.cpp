// Feeds arbitrary bytes to the Bmp reader of the bitmap library.

#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OMGenericDibImpl bitmap;
    if (ReadBmpImage(data, size, bitmap))
    {
        // Touch every pixel the reader claims to have made.
        volatile uint8_t sum = 0;
        for (int y = 0; y < bitmap.m_Height; ++y)
        {
            for (int x = 0; x < bitmap.m_Pitch; ++x)
            {
                sum = uint8_t(sum + bitmap.GetRow(y)[x]);
            }
        }
        (void)sum;
    }
    return 0;
}
