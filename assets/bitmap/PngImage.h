#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pictures kept as PNG files: 8-bit RGB or RGBA, not interlaced. Pixels are
// 0xAARRGGBB words, rows top first.
struct CPngPixels
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
};

// The largest picture the reader takes: a damaged header must not ask for
// gigabytes.
constexpr uint32_t kPngMaxSide = 16384;
constexpr uint64_t kPngMaxPixels = uint64_t(1) << 26;

// An RGB PNG of the pixels (alpha dropped), each row filtered by its left
// neighbour and the whole deflated. Empty for an empty or oversized
// picture or a pixel count that does not match the size.
std::vector<uint8_t> WritePngImage(uint32_t width, uint32_t height,
                                   const std::vector<uint32_t>& argb);

enum class EPngReadResult
{
    Ok,
    Unsupported, // another depth or colour type, interlaced, an unknown critical chunk
    Damaged,     // not a PNG, cut short, a chunk's check sum, sizes out of range, bad deflate data
};

// Reads an 8-bit RGB (alpha 0xFF) or RGBA PNG. Every chunk's length and
// check sum is checked before its data is used; the deflated data must give
// exactly the rows the header announces. On failure problem (when given)
// names what is wrong and out is empty.
EPngReadResult ReadPngImage(const uint8_t* data, size_t size, CPngPixels& out,
                            const char** problem = nullptr);
