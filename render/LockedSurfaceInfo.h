#pragma once

#include <cstdint>

// Description of a locked drawing surface (the back buffer, the cursor
// surface): where its pixels are and how they are laid out.
struct CLockedSurfaceInfo
{
    void* m_pBits = nullptr;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Pitch = 0; // bytes per row
    uint32_t m_BitsPerPixel = 0;
    uint32_t m_BytesPerPixel = 0;
    uint32_t m_RedMask = 0;
    uint32_t m_GreenMask = 0;
    uint32_t m_BlueMask = 0;
    uint32_t m_AlphaMask = 0;
    uint32_t m_Format = 0;

    void Clear() { *this = CLockedSurfaceInfo(); }
};
