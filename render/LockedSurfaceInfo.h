#pragma once

#include <cstdint>

struct CBitmapSurfaceDesc;

// Description of a locked (or lockable) colour or depth surface: where its
// pixels are and how they are laid out. Width, height and format stay valid
// while the surface is not locked; bits and pitch only while it is.
struct CLockedSurfaceInfo
{
    void* m_Bits = nullptr; // first pixel; null when not locked or the lock failed
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Pitch = 0;    // bytes from one row to the next; 0 when not locked
    uint32_t m_BitCount = 0; // significant bits: the set bits of the four masks
    uint32_t m_BytesPerPixel = 0;
    uint32_t m_RedMask = 0;
    uint32_t m_GreenMask = 0;
    uint32_t m_BlueMask = 0;
    uint32_t m_AlphaMask = 0;
    uint32_t m_Format = 0; // the device's pixel-format code

    void Clear() { *this = CLockedSurfaceInfo(); }

    // Fills the bitmap library's description of the same pixels. Bits per
    // pixel is the storage size, except that a two-byte surface reports its
    // significant bits, so 5-5-5 reads as 15 and 5-6-5 as 16.
    void ToBitmapInfo(CBitmapSurfaceDesc& out) const;
};
