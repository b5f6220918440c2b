/*
 * Maps a device pixel format to its storage size and channel masks through one switch, and counts
 * the mask bits on request. The descriptions are plain values built anew on each call, so there is
 * no shared state and no order of calls to keep.
 */
#include "render/PixelFormatDesc.h"

#include <bit>

using platform::GfxFormat;

// Counts mask bits, not storage bits. R5G6B5 gives 5 + 6 + 5 = 16, but X8R8G8B8 gives 24 from 4
// bytes, because its unused byte has no mask. Formats without masks give 0.
uint32_t CPixelFormatDesc::GetBitCount() const
{
    return static_cast<uint32_t>(std::popcount(m_AlphaMask) + std::popcount(m_RedMask) +
                                 std::popcount(m_GreenMask) + std::popcount(m_BlueMask));
}

CPixelFormatDesc DescribePixelFormat(GfxFormat format)
{
    // The float formats keep the masks the texture code has always read for
    // them: sign, exponent and mantissa bits where channels would be.
    switch (format)
    {
    case GfxFormat::R8G8B8:
        return {3, 0, 0xFF0000, 0xFF00, 0xFF};
    case GfxFormat::A8R8G8B8:
        return {4, 0xFF000000, 0xFF0000, 0xFF00, 0xFF};
    case GfxFormat::X8R8G8B8:
        return {4, 0, 0xFF0000, 0xFF00, 0xFF};
    case GfxFormat::R5G6B5:
        return {2, 0, 0xF800, 0x07E0, 0x001F};
    case GfxFormat::X1R5G5B5:
        return {2, 0, 0x7C00, 0x03E0, 0x001F};
    case GfxFormat::A1R5G5B5:
        return {2, 0x8000, 0x7C00, 0x03E0, 0x001F};
    case GfxFormat::A4R4G4B4:
        return {2, 0xF000, 0x0F00, 0x00F0, 0x000F};
    case GfxFormat::R3G3B2:
        return {1, 0, 0xE0, 0x1C, 0x03};
    case GfxFormat::A8:
        return {1, 0xFF, 0, 0, 0};
    case GfxFormat::A8R3G3B2:
        return {2, 0xFF00, 0xE0, 0x1C, 0x03};
    case GfxFormat::X4R4G4B4:
        return {2, 0, 0x0F00, 0x00F0, 0x000F};
    // A stored byte holds a palette index or part of a compressed block here, so no mask could
    // pick a channel out of it.
    case GfxFormat::P8:
    case GfxFormat::DXT1:
    case GfxFormat::DXT3:
    case GfxFormat::DXT5:
        return {1, 0, 0, 0, 0};
    case GfxFormat::L8:
        // The single luminance byte serves as red, green and blue alike. The masks overlap, so
        // GetBitCount answers 24 for this 1-byte format.
        return {1, 0, 0xFF, 0xFF, 0xFF};
    case GfxFormat::A8L8:
        return {2, 0xFF00, 0xFF, 0xFF, 0xFF};
    case GfxFormat::D16Lockable:
    case GfxFormat::D15S1:
    case GfxFormat::D16:
    case GfxFormat::YUY2:
    case GfxFormat::UYVY:
        return {2, 0, 0, 0, 0};
    case GfxFormat::D32:
    case GfxFormat::D24S8:
    case GfxFormat::D24X8:
    case GfxFormat::D24X4S4:
    case GfxFormat::D24FS8:
        return {4, 0, 0, 0, 0};
    case GfxFormat::R16F:
        return {2, 0xFFFF, 0, 0, 0};
    case GfxFormat::G16R16F:
        return {4, 0xFFFF, 0xFFFF0000, 0, 0};
    case GfxFormat::A16B16G16R16F:
        return {8, 0xFFFF, 0xFFFF0000, 0, 0};
    case GfxFormat::D32FLockable:
    case GfxFormat::R32F:
        return {4, 0x10000000, 0x07800000, 0x007FFFFF, 0};
    case GfxFormat::G32R32F:
        return {8, 0x10000000, 0x07800000, 0x007FFFFF, 0};
    case GfxFormat::A32B32G32R32F:
        return {16, 0x10000000, 0x07800000, 0x007FFFFF, 0};
    // Every format listed above has at least 1 byte per pixel, so a size of 0 tells a caller that
    // the format is unknown.
    default:
        return {};
    }
}
