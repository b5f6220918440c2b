#pragma once

// What the device's source files share; not for use outside the device.

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxGlState.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace platform
{

// Texture units the device keeps for itself: uploads and presenting.
constexpr uint32_t kGfxUploadUnit = 8;
constexpr uint32_t kGfxPresentUnit = 9;

// Each byte divided by 255, as the division gives it: colours are turned
// into floats on every draw that changes one, and a look-up spares the
// divisions.
struct GfxUnitBytes
{
    float Values[256];
    constexpr GfxUnitBytes() : Values()
    {
        for (uint32_t i = 0; i < 256; ++i)
            Values[i] = float(i) / 255.0f;
    }
};
inline constexpr GfxUnitBytes kGfxUnitBytes;

// 0xAARRGGBB to red, green, blue, alpha in 0..1.
inline void GfxColorToFloats(uint32_t argb, float* out)
{
    out[0] = kGfxUnitBytes.Values[(argb >> 16) & 0xFF];
    out[1] = kGfxUnitBytes.Values[(argb >> 8) & 0xFF];
    out[2] = kGfxUnitBytes.Values[argb & 0xFF];
    out[3] = kGfxUnitBytes.Values[argb >> 24];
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

inline void CGfxDevice::BindGlBuffer(uint32_t target, uint32_t buffer)
{
    m_Gl->BindBuffer(target, buffer);
    if (target == GL_ELEMENT_ARRAY_BUFFER && m_BoundArray != kNoVertexArray)
        m_VertexArrays[m_BoundArray].Elements = buffer;
}

} // namespace platform
