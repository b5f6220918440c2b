/*
 * Turns text drawn in a scratch bitmap into one coverage byte per target pixel, then mixes a
 * colour into a surface by that coverage. The calls build on each other through the scratch
 * bitmap: ClearScratchArea before the text is drawn, one of the ReduceCoverage functions after it,
 * then BlendCoverage, which reads just the alpha plane. Bitmaps and depths the routines cannot
 * handle are skipped without a report.
 */
#include "ui/CoverageBlits.h"

#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "assets/bitmap/SpanWriters.h"

#include <algorithm>
#include <cstring>

namespace
{

// The ink of scratch pixel (x, y): its first byte; 0 outside the bitmap.
uint32_t ScratchInk(const OMGenericDibImpl& scratch, int64_t x, int64_t y)
{
    // Blocks at the right or bottom edge can reach past the bitmap; what lies outside counts as no
    // ink.
    if (x < 0 || y < 0 || x >= scratch.m_Width || y >= scratch.m_Height)
        return 0;
    return scratch.GetRow(int(y))[x * 3];
}

bool UsableScratch(const OMGenericDibImpl& scratch)
{
    return scratch.m_pPixels && scratch.m_Bits == 24 && scratch.GetAlphaPlane();
}

template <int Factor>
void ReduceCoverageBy(OMGenericDibImpl& scratch, const OMRect& rect)
{
    if (!UsableScratch(scratch))
        return;
    // The corners are inclusive, so this rounds the size up to whole blocks: y0 = 0 and y1 = 9
    // with Factor 4 give (9 + 4) / 4 = 3 rows.
    const int64_t rows =
        std::min<int64_t>((int64_t(rect.y1) - rect.y0 + Factor) / Factor, scratch.m_Height);
    const int64_t columns =
        std::min<int64_t>((int64_t(rect.x1) - rect.x0 + Factor) / Factor, scratch.m_Width);
    uint8_t* plane = scratch.GetAlphaPlane();
    // The shift divides by the number of samples, 16, 4 or 1. A full 4 x 4 block sums to 4080, and
    // 4080 >> 4 is exactly 255, the value BlendCoverage treats as solid.
    constexpr int kShift = Factor == 4 ? 4 : Factor == 2 ? 2 : 0;
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < columns; ++c)
        {
            uint32_t sum = 0;
            for (int dy = 0; dy < Factor; ++dy)
                for (int dx = 0; dx < Factor; ++dx)
                    sum += ScratchInk(scratch, Factor * c + dx, Factor * r + dy);
            plane[size_t(r) * size_t(scratch.m_Width) + size_t(c)] = uint8_t(sum >> kShift);
        }
}

} // namespace

void ClearScratchArea(OMGenericDibImpl& scratch, const OMRect& rect, int32_t shift)
{
    if (!scratch.m_pPixels || scratch.m_Bits != 24)
        return;
    int64_t w = int64_t(rect.x1) - rect.x0 + 1;
    int64_t h = int64_t(rect.y1) - rect.y0 + 1;
    if (shift == 1)
    {
        // The reduction reads whole blocks, so the size is rounded up to match; ink left from
        // earlier text would otherwise leak into the last row or column. A width of 10 becomes 12
        // at shift 2.
        w += w & 1;
        h += h & 1;
    }
    else if (shift == 2)
    {
        w = (w + 3) & ~int64_t(3);
        h = (h + 3) & ~int64_t(3);
    }
    w = std::min<int64_t>(w, scratch.m_Width);
    h = std::min<int64_t>(h, scratch.m_Height);
    // A negative width would become a huge byte count in memset; a height of 0 or less merely
    // skips the loop.
    if (w <= 0)
        return;
    for (int64_t y = 0; y < h; ++y)
        std::memset(scratch.GetRow(int(y)), 0, size_t(w) * 3);
}

void ReduceCoverage1(OMGenericDibImpl& scratch, const OMRect& rect)
{
    ReduceCoverageBy<1>(scratch, rect);
}

void ReduceCoverage2(OMGenericDibImpl& scratch, const OMRect& rect)
{
    ReduceCoverageBy<2>(scratch, rect);
}

void ReduceCoverage4(OMGenericDibImpl& scratch, const OMRect& rect)
{
    ReduceCoverageBy<4>(scratch, rect);
}

void BlendCoverage(const OMGenericDibImpl& scratch, const CBitmapSurfaceDesc& target,
                   const OMRect& destination, uint32_t colour)
{
    const uint8_t* plane = scratch.GetAlphaPlane();
    if (!plane || !target.m_pBits || target.m_Width <= 0 || target.m_Height <= 0)
        return;
    int depth = target.m_BitsPerPixel;
    // A surface may report 24 colour bits but store 4 bytes a pixel: a pitch of 2560 at width 640
    // is stepped through as 32-bit.
    if (depth == 24 && target.m_Pitch / target.m_Width == 4)
        depth = 32;
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return;
    const int bytesPerPixel = (depth + 1) / 8;
    // Clipping moves only the loop bounds. Coverage is still indexed from the unclipped corner, so
    // with destination.x0 = -3 the first visible pixel takes coverage[3].
    const int64_t x0 = std::max<int64_t>(destination.x0, 0);
    const int64_t y0 = std::max<int64_t>(destination.y0, 0);
    // The plane holds no coverage past the scratch bitmap's size.
    const int64_t x1 = std::min<int64_t>({destination.x1, int64_t(target.m_Width) - 1,
                                          int64_t(destination.x0) + scratch.m_Width - 1});
    const int64_t y1 = std::min<int64_t>({destination.y1, int64_t(target.m_Height) - 1,
                                          int64_t(destination.y0) + scratch.m_Height - 1});
    if (x1 < x0 || y1 < y0)
        return;

    const uint32_t R = (colour >> 16) & 0xFF;
    const uint32_t G = (colour >> 8) & 0xFF;
    const uint32_t B = colour & 0xFF;
    const CBlendTables& tables = BuildBlendTables();
    auto* pixels = static_cast<uint8_t*>(target.m_pBits);
    for (int64_t y = y0; y <= y1; ++y)
    {
        uint8_t* row = pixels + size_t(y) * size_t(target.m_Pitch);
        const uint8_t* coverage = plane + size_t(y - destination.y0) * size_t(scratch.m_Width);
        for (int64_t x = x0; x <= x1; ++x)
        {
            const uint32_t c = coverage[x - destination.x0];
            // Skipping is needed for exactness too: the blend below would turn an uncovered 200
            // into 200 * 255 >> 8 = 199.
            if (c == 0)
                continue;
            uint8_t* p = row + size_t(x) * size_t(bytesPerPixel);
            if (depth == 15 || depth == 16)
            {
                uint16_t value = 0;
                // Copied out and back with memcpy, as the byte pointer need not be aligned for a
                // 16-bit access.
                std::memcpy(&value, p, 2);
                // Coverage drops to 0..31 to index the blend tables, followed by the text's
                // channel and the pixel's own.
                const uint32_t level = c >> 3;
                const uint32_t r5 = R >> 3, b5 = B >> 3;
                if (depth == 15)
                {
                    const uint32_t g5 = G >> 3;
                    if (c == 255)
                        value = uint16_t(r5 << 10 | g5 << 5 | b5);
                    else
                        value = uint16_t(tables.blend[level][r5][(value >> 10) & 31] << 10 |
                                         tables.blend[level][g5][(value >> 5) & 31] << 5 |
                                         tables.blend[level][b5][value & 31]);
                }
                else
                {
                    // Solid ink keeps all six green bits. Partial ink blends green in five bits
                    // like the other channels, which leaves bit 5 of the pixel clear.
                    if (c == 255)
                        value = uint16_t(r5 << 11 | (G >> 2) << 5 | b5);
                    else
                        value = uint16_t(tables.blend[level][r5][(value >> 11) & 31] << 11 |
                                         tables.blend[level][G >> 3][(value >> 6) & 31] << 6 |
                                         tables.blend[level][b5][value & 31]);
                }
                std::memcpy(p, &value, 2);
                continue;
            }
            // Bytes lie in memory as blue, green, red; the fourth byte of a 32-bit pixel is left
            // alone.
            const uint32_t channels[3] = {B, G, R};
            // The shift divides by 256, not 255, so solid ink is stored directly: 255 would
            // otherwise come out as 254. With c = 128, a pixel of 100 and a channel of 200 give
            // 38300 >> 8 = 149.
            for (int i = 0; i < 3; ++i)
                p[i] = c == 255 ? uint8_t(channels[i])
                                : uint8_t((p[i] * (255 - c) + channels[i] * c) >> 8);
        }
    }
}
