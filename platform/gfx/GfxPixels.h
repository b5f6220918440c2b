#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace platform
{

// Pixel conversion between the device formats, through 32-bit 0xAARRGGBB
// words. Block formats (DXT) are decoded and encoded by our own codec; YUV
// formats use the BT.601 video-range matrix; P8 decodes through a palette and
// encodes to the nearest palette entry. Depth formats are not converted.

// Decodes a width x height rectangle. For block formats `src` is the block
// holding the top-left texel and `srcPitch` the bytes per row of blocks.
bool GfxDecodePixels(GfxFormat format, const uint8_t* src, uint32_t srcPitch, uint32_t width,
                     uint32_t height, const GfxPaletteEntry* palette, uint32_t* dst,
                     uint32_t dstPitchPixels);

// Encodes a width x height rectangle of colour words into `format`.
bool GfxEncodePixels(GfxFormat format, const uint32_t* src, uint32_t srcPitchPixels, uint32_t width,
                     uint32_t height, const GfxPaletteEntry* palette, uint8_t* dst,
                     uint32_t dstPitch);

// Decodes one 4x4 block of DXT1, DXT3 or DXT5 into sixteen colour words, row
// by row.
void GfxDecodeDxtBlock(GfxFormat format, const uint8_t* block, uint32_t texels[16]);

// Expands a 565 colour to 0xFFRRGGBB the way the block formats define it
// (bit replication).
uint32_t GfxExpand565(uint16_t color);

float GfxHalfToFloat(uint16_t half);
uint16_t GfxFloatToHalf(float value);

} // namespace platform
