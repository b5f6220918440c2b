// Seeds of the texture readers: DXT blocks made by our own encoder, and DDS
// images of the formats custom textures are stored in.

#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>

using fuzz_seeds::SeedList;

namespace
{
// An 8 x 8 ramp with some transparent texels.
std::vector<uint32_t> Texels()
{
    std::vector<uint32_t> texels(64);
    for (uint32_t i = 0; i < 64; ++i)
        texels[i] = (i % 7 == 0 ? 0u : 0xFF000000u) | (i * 0x030507u);
    return texels;
}
} // namespace

FUZZ_SEEDS(GfxDecodePixels)
{
    const std::vector<uint32_t> texels = Texels();
    const platform::GfxFormat formats[3] = {platform::GfxFormat::DXT1, platform::GfxFormat::DXT3,
                                            platform::GfxFormat::DXT5};
    for (uint8_t selector = 0; selector < 3; ++selector)
    {
        const platform::GfxFormat format = formats[selector];
        std::vector<uint8_t> bytes{selector, 7, 7};
        std::vector<uint8_t> blocks(platform::GfxSurfaceBytes(format, 8, 8));
        if (!platform::GfxEncodePixels(format, texels.data(), 8, 8, 8, nullptr, blocks.data(),
                                       platform::GfxRowPitch(format, 8)))
            continue;
        bytes.insert(bytes.end(), blocks.begin(), blocks.end());
        seeds.push_back({std::string(platform::GfxFormatName(format)) + "-8x8.bin", bytes});
    }
}
