// DXT1, DXT3 and DXT5 blocks decoded into colour words, as textures and
// stored images are read. The first byte picks the format, the next two the
// width and height in texels (1 to 256); the blocks follow.

#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 0x100000)
        return 0;
    static const platform::GfxFormat formats[3] = {
        platform::GfxFormat::DXT1, platform::GfxFormat::DXT3, platform::GfxFormat::DXT5};
    const platform::GfxFormat format = formats[data[0] % 3];
    const uint32_t width = uint32_t(data[1]) + 1;
    const uint32_t height = uint32_t(data[2]) + 1;
    if (platform::GfxSurfaceBytes(format, width, height) > size - 3)
        return 0;
    std::vector<uint32_t> texels(size_t(width) * height, 0xDEADBEEFu);
    if (!platform::GfxDecodePixels(format, data + 3, platform::GfxRowPitch(format, width), width,
                                   height, nullptr, texels.data(), width))
        fuzz_support::Fail("whole blocks of a block format did not decode");
    // DXT1 texels are opaque or fully transparent black; the others keep
    // whatever alpha their blocks say.
    if (format == platform::GfxFormat::DXT1)
        for (uint32_t texel : texels)
            if ((texel >> 24) != 0xFF && texel != 0)
                fuzz_support::Fail("a DXT1 texel is neither opaque nor transparent black");
    return 0;
}
