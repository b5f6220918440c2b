#pragma once

#include "assets/bitmap/OMGenericDibImpl.h"
#include "assets/bitmap/OMPalettizedImpl.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>
#include <zlib.h>

namespace bitmap_test
{

struct Bgr
{
    uint8_t b, g, r;
};

// A 24-bit bitmap whose pixel (x, y) is colour(x, y).
inline CBitmapHandle MakeBitmap24(int width, int height, const std::function<Bgr(int, int)>& colour)
{
    CBitmapHandle handle = CreateGenericBitmap({width, height}, 24);
    auto* bmp = static_cast<OMGenericDibImpl*>(handle.Get());
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const Bgr c = colour(x, y);
            uint8_t* p = bmp->GetRow(y) + 3 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return handle;
}

inline OMGenericDibImpl* Generic(const CBitmapHandle& h)
{
    return dynamic_cast<OMGenericDibImpl*>(h.Get());
}

inline OMPalettizedImpl* Palettized(const CBitmapHandle& h)
{
    return dynamic_cast<OMPalettizedImpl*>(h.Get());
}

// Rows of width x bytes per pixel, without row padding, for comparisons.
inline std::vector<uint8_t> PixelBytes(const OMGenericDibImpl& bmp)
{
    std::vector<uint8_t> out;
    const size_t row = size_t(bmp.m_Width) * size_t(bmp.BytesPerPixel());
    for (int y = 0; y < bmp.m_Height; ++y)
    {
        out.insert(out.end(), bmp.GetRow(y), bmp.GetRow(y) + row);
    }
    return out;
}

// A palettized image with the given palette and coded rows, laid out as the
// library stores it.
inline std::vector<uint8_t> CodedImage(int width, const std::vector<uint16_t>& palette,
                                       const std::vector<std::vector<uint8_t>>& rows)
{
    const size_t indexStart = palettized::kHeaderSize + 2 * palette.size();
    std::vector<uint8_t> image(indexStart + 4 * rows.size(), 0);
    image[0] = 'O';
    image[1] = 'M';
    image[6] = uint8_t(width);
    image[7] = uint8_t(width >> 8);
    image[8] = uint8_t(rows.size());
    image[9] = uint8_t(rows.size() >> 8);
    image[10] = 1;
    image[11] = uint8_t(palette.size());
    image[12] = uint8_t(palette.size() >> 8);
    image[13] = 15;
    image[16] = 3;
    for (size_t i = 0; i < palette.size(); ++i)
    {
        image[palettized::kHeaderSize + 2 * i] = uint8_t(palette[i]);
        image[palettized::kHeaderSize + 2 * i + 1] = uint8_t(palette[i] >> 8);
    }
    for (size_t y = 0; y < rows.size(); ++y)
    {
        const uint32_t offset = uint32_t(image.size());
        std::memcpy(&image[indexStart + 4 * y], &offset, 4);
        image.insert(image.end(), rows[y].begin(), rows[y].end());
    }
    const uint32_t total = uint32_t(image.size());
    std::memcpy(&image[2], &total, 4);
    return image;
}

// A plain palettized image: width x height indices.
inline std::vector<uint8_t> PlainImage(int width, int height, const std::vector<uint16_t>& palette,
                                       const std::vector<uint8_t>& indices)
{
    std::vector<uint8_t> image = CodedImage(width, palette, {});
    image[8] = uint8_t(height);
    image[9] = uint8_t(height >> 8);
    image[10] = 0;
    image.insert(image.end(), indices.begin(), indices.end());
    const uint32_t total = uint32_t(image.size());
    std::memcpy(&image[2], &total, 4);
    return image;
}

// A PNG put together chunk by chunk, for pictures and damage the writer
// does not make: header fields as given, each row with its own filter byte
// (filters[y % size]) and its bytes as given (already filtered), deflated.
inline std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    const uint32_t length = uint32_t(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(length >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc =
        uint32_t(crc32(crc32(0L, Z_NULL, 0), out.data() + 4, uInt(body.size() + 4)));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(crc >> shift));
    return out;
}

inline std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height, uint8_t depth,
                                      uint8_t colourType, uint8_t interlace = 0)
{
    std::vector<uint8_t> body;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back(uint8_t(value >> shift));
    body.insert(body.end(), {depth, colourType, 0, 0, interlace});
    return PngChunk("IHDR", body);
}

inline std::vector<uint8_t> Deflated(const std::vector<uint8_t>& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 6);
    packed.resize(size);
    return packed;
}

inline std::vector<uint8_t> PngFile(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const std::vector<uint8_t>& chunk : chunks)
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// A 4 x 5 RGBA picture whose rows use the five filters, each row's bytes
// the same small pattern (so every filter has something to undo).
inline std::vector<uint8_t> PngWithEveryFilter()
{
    std::vector<uint8_t> raw;
    for (uint8_t filter = 0; filter < 5; ++filter)
    {
        raw.push_back(filter);
        for (int i = 0; i < 16; ++i)
            raw.push_back(uint8_t(i * 13 + filter));
    }
    return PngFile({PngHeader(4, 5, 8, 6), PngChunk("IDAT", Deflated(raw)), PngChunk("IEND", {})});
}

} // namespace bitmap_test
