// Feeds arbitrary bytes to the Targa reader of the bitmap library.

#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OMGenericDibImpl bitmap;
    if (ReadTargaImage(data, size, bitmap))
        fuzz_support::TouchImageRows(bitmap);
    return 0;
}
