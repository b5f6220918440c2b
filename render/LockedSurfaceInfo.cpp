/*
 * Converts a surface description into the bitmap library's form, copying the pixel pointer but not
 * the pixels.
 */
#include "render/LockedSurfaceInfo.h"

#include "assets/bitmap/BitmapSurfaceDesc.h"

void CLockedSurfaceInfo::ToBitmapInfo(CBitmapSurfaceDesc& out) const
{
    out.m_pBits = m_Bits;
    out.m_Width = static_cast<int32_t>(m_Width);
    out.m_Height = static_cast<int32_t>(m_Height);
    out.m_Pitch = static_cast<int32_t>(m_Pitch);
    const uint32_t bits = m_BytesPerPixel * 8;
    // A four-byte surface with 24 mask bits still reports 32.
    out.m_BitsPerPixel = static_cast<int32_t>(bits == 16 ? m_BitCount : bits);
}
