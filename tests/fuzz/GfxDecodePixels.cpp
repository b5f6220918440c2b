// Fuzz target: DXT1, DXT3 and DXT5 blocks decoded into colour words. The
// first byte picks the format, the next two the width and height in texels
// (1 to 256); the blocks follow.
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"

#include <cstddef>
#include <cstdint>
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
    const uint32_t pitch = platform::GfxRowPitch(format, width);
    if (platform::GfxSurfaceBytes(format, width, height) > size - 3)
        return 0;
    std::vector<uint32_t> texels(size_t(width) * height);
    platform::GfxDecodePixels(format, data + 3, pitch, width, height, nullptr, texels.data(),
                              width);
    uint32_t block[16];
    platform::GfxDecodeDxtBlock(format, data + 3, block);
    return 0;
}
