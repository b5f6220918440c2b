#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace platform
{

// What a pixel format is made of. Block formats store 4x4 texel blocks; their
// "pixel" size is the block size and rows are rows of blocks.
struct GfxFormatInfo
{
    bool Known = false;
    uint32_t BytesPerPixel = 0; // bytes per block for block formats
    uint32_t AlphaMask = 0;
    uint32_t RedMask = 0;
    uint32_t GreenMask = 0;
    uint32_t BlueMask = 0;
    bool Block = false;
    bool Depth = false;
    bool Stencil = false;
    bool Float = false;
    bool Palettized = false;
    bool Yuv = false; // two pixels share four bytes
};

const GfxFormatInfo& GfxDescribeFormat(GfxFormat format);
const char* GfxFormatName(GfxFormat format);

inline bool GfxIsBlockFormat(GfxFormat format)
{
    return GfxDescribeFormat(format).Block;
}
inline bool GfxIsDepthFormat(GfxFormat format)
{
    return GfxDescribeFormat(format).Depth;
}

// Bytes from one row (block row) to the next in tightly packed storage.
uint32_t GfxRowPitch(GfxFormat format, uint32_t width);
// Number of rows (block rows) of a surface of this height.
uint32_t GfxRowCount(GfxFormat format, uint32_t height);
// Bytes of a tightly packed surface.
uint64_t GfxSurfaceBytes(GfxFormat format, uint32_t width, uint32_t height);

// Whether the device can create a resource of this type, usage and format.
// Answers without a device: the table is the layer's own.
bool GfxCheckFormat(uint32_t usage, GfxResourceType type, GfxFormat format);
// Whether a depth format can be used with a render target of this format.
bool GfxCheckDepthStencilMatch(GfxFormat renderTargetFormat, GfxFormat depthFormat);

} // namespace platform
