#pragma once

#include <cstdint>

// The description of a pixel surface that the bitmap library paints into:
// the 2D UI and the cursor hand a locked device surface to the library
// through it. Bits per pixel follows the library's convention: 15 for a
// 5-5-5 surface, 16 for 5-6-5.
struct CBitmapSurfaceDesc
{
    void* m_pBits = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Pitch = 0; // bytes per row
    int32_t m_BitsPerPixel = 0;
    // The library's reference-counted palette; a device surface has none.
    void* m_pPalette = nullptr;
    uint16_t m_Flags = 0;
};
