// BMP and DDS decoding (recognised by content): a decoded image has the
// size it claims.

#include "platform/gfx/GfxSurfaceUtil.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    if (platform::GfxDecodeImageFile(data, size, width, height, argb) &&
        argb.size() != size_t(width) * height)
        fuzz_support::Fail("decoded image size differs from its header");
    return 0;
}
