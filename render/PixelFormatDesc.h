#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>

// How the renderer sees a pixel format: storage bytes per pixel and the four
// channel masks. Block and palette formats count one byte; depth formats
// their storage bytes without masks.
struct CPixelFormatDesc
{
    uint32_t m_BytesPerPixel = 0;
    uint32_t m_AlphaMask = 0;
    uint32_t m_RedMask = 0;
    uint32_t m_GreenMask = 0;
    uint32_t m_BlueMask = 0;

    // The number of set bits over the four masks.
    uint32_t GetBitCount() const;
};

// Five zeros for a format the renderer does not know.
CPixelFormatDesc DescribePixelFormat(platform::GfxFormat format);
