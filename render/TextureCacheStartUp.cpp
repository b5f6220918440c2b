/*
 * Sets the texture cache's budgets from the amount of texture memory, and works out the display's
 * bit depth from the device's current mode and stores it.
 */
#include "platform/gfx/GfxDevice.h"
#include "render/D3DRasterizer.h"
#include "render/FixedTextureCache.h"
#include "render/PixelFormatDesc.h"

namespace
{
constexpr uint64_t kLargeTextureMemory = 48000000;
} // namespace

void CFixedTextureCache::ApplyStartUpBudgets(uint64_t textureMemory)
{
    std::vector<float> ratios = {0, 0, 16, 16, 20, 24, 28, 30, 32};
    std::vector<uint32_t> limits = {0, 0, 64, 64, 64, 64, 64, 64, 64};
    // From 48000000 upwards both lists grow from nine entries to ten.
    if (textureMemory >= kLargeTextureMemory)
    {
        ratios.push_back(6.0f);
        limits.push_back(6);
    }
    ChangeMaximumCacheSize(120, 600, ratios);
    SetSlotLimits(limits);
}

uint32_t ComputeDisplayBitDepth(platform::GfxFormat format)
{
    // These formats take two bytes, so the general rule below would answer 16.
    if (format == platform::GfxFormat::X1R5G5B5 || format == platform::GfxFormat::A1R5G5B5)
        return 15;
    return DescribePixelFormat(format).m_BytesPerPixel * 8;
}

uint32_t StoreDisplayBitDepth(CD3DRasterizer& rasterizer)
{
    platform::CGfxDevice* device = rasterizer.GetGfxDevice();
    platform::GfxDisplayMode mode;
    // Without a device or a readable mode the depth is 0, and that 0 is stored too.
    const uint32_t bits =
        device && device->GetDisplayMode(mode) ? ComputeDisplayBitDepth(mode.Format) : 0;
    SetDisplayBitDepth(bits);
    return bits;
}
