#pragma once

// What the device's source files share; not for use outside the device.

#include <cstdint>

namespace platform
{

// Texture units the device keeps for itself: uploads and presenting.
constexpr uint32_t kGfxUploadUnit = 8;
constexpr uint32_t kGfxPresentUnit = 9;

// 0xAARRGGBB to red, green, blue, alpha in 0..1.
inline void GfxColorToFloats(uint32_t argb, float* out)
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

} // namespace platform
