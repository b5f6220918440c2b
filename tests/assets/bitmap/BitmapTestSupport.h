#pragma once

#include "assets/bitmap/OMGenericDibImpl.h"
#include "assets/bitmap/OMPalettizedImpl.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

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

} // namespace bitmap_test
