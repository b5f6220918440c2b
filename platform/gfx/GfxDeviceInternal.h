#pragma once

// What the device's source files share; not for use outside the device.

#include "platform/gfx/GfxTypes.h"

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

// The vertices (or indices) a draw of that many primitives reads.
inline uint32_t GfxVertexCount(GfxPrimitiveType type, uint32_t primitives)
{
    switch (type)
    {
    case GfxPrimitiveType::PointList:
        return primitives;
    case GfxPrimitiveType::LineList:
        return primitives * 2;
    case GfxPrimitiveType::LineStrip:
        return primitives + 1;
    case GfxPrimitiveType::TriangleStrip:
    case GfxPrimitiveType::TriangleFan:
        return primitives + 2;
    default:
        return primitives * 3;
    }
}

} // namespace platform
