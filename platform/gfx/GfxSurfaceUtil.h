#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

class CGfxSurface;

// Surface conversions, image files and screenshots, in the shape the renderer
// uses them: load pixels of any format into a surface of any format (scaled
// when the rectangles differ), copy between surfaces, and save or load BMP and
// DDS images. Block formats are encoded by our own DXT encoder.

enum class GfxImageFilter : uint32_t
{
    None = 1,  // sizes must match; otherwise nearest texel
    Point = 2, // nearest texel
    Box = 5,   // average of the covered texels when shrinking
    Default = 0xFFFFFFFFu,
};

enum class GfxImageFileFormat : uint32_t
{
    Bmp = 0,
    Dds = 4,
};

// `colorKey`: texels equal to this 0xAARRGGBB word become transparent black
// (0 = no colour key). Null rectangles mean the whole surface or source.
bool GfxLoadSurfaceFromMemory(CGfxSurface* destination, const GfxPaletteEntry* destinationPalette,
                              const GfxRect* destinationRect, const void* source,
                              GfxFormat sourceFormat, uint32_t sourcePitch,
                              const GfxPaletteEntry* sourcePalette, const GfxRect& sourceRect,
                              GfxImageFilter filter, uint32_t colorKey);

bool GfxLoadSurfaceFromSurface(CGfxSurface* destination, const GfxPaletteEntry* destinationPalette,
                               const GfxRect* destinationRect, CGfxSurface* source,
                               const GfxPaletteEntry* sourcePalette, const GfxRect* sourceRect,
                               GfxImageFilter filter, uint32_t colorKey);

// Loads a BMP or DDS image held in memory (recognised by its content).
bool GfxLoadSurfaceFromFileInMemory(CGfxSurface* destination,
                                    const GfxPaletteEntry* destinationPalette,
                                    const GfxRect* destinationRect, const void* data, size_t size,
                                    const GfxRect* sourceRect, GfxImageFilter filter,
                                    uint32_t colorKey);

// BMP: 24-bit, bottom row first, as image viewers expect. DDS: the surface's
// own format and bytes.
bool GfxSaveSurfaceToMemory(std::vector<uint8_t>& out, GfxImageFileFormat format,
                            CGfxSurface* surface, const GfxPaletteEntry* palette,
                            const GfxRect* rect);
// Writes the whole file or nothing (a temporary file is renamed over it).
bool GfxSaveSurfaceToFile(const std::string& path, GfxImageFileFormat format, CGfxSurface* surface,
                          const GfxPaletteEntry* palette, const GfxRect* rect);

// An image file from pixels in memory (rows of GfxRowPitch bytes, as many as
// GfxRowCount gives): DDS keeps the format and the bytes, BMP stores the
// colours at 24 bits. False for a format the file cannot hold.
bool GfxEncodeImageFile(std::vector<uint8_t>& out, GfxImageFileFormat fileFormat, GfxFormat format,
                        uint32_t width, uint32_t height, const uint8_t* pixels);

// A surface's colours as 0xAARRGGBB words, top row first (null rectangle:
// the whole surface): what a saved image holds, without the file.
bool GfxReadSurfaceColors(CGfxSurface* surface, const GfxPaletteEntry* palette, const GfxRect* rect,
                          uint32_t& width, uint32_t& height, std::vector<uint32_t>& argb);

// Image decoding for the loaders above, callable on any buffer: answers the
// image as 0xAARRGGBB words, top row first.
bool GfxDecodeImageFile(const void* data, size_t size, uint32_t& width, uint32_t& height,
                        std::vector<uint32_t>& argb);

} // namespace platform
