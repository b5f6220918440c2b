/*
 * Keeps 8- to 32-bit pixels in one owned buffer and copies rectangles between such bitmaps,
 * one-to-one, stretched or filtered. A copy starts at the source, whose BltTo methods call the
 * target's BltFrom methods; the target then reads the source's rows, colour key and alpha plane.
 * Equal sizes go row by row through ConvertRow, while stretching, gamma and single pixels go
 * through ReadRgb and WriteRgb, which hide the depth. Rectangles are inclusive at both ends.
 */
#include "assets/bitmap/OMGenericDibImpl.h"

#include "assets/bitmap/BlitClip.h"
#include "assets/bitmap/ImageFormats.h"
#include "core/Files.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

struct Rgb
{
    int r, g, b;
};

// Channels come back on a 0-255 scale, but 5- and 6-bit channels are only shifted up, so full
// white at 15 bits reads as 248, 248, 248. The caller must keep x and y inside the bitmap.
Rgb ReadRgb(const OMGenericDibImpl& bmp, int x, int y)
{
    const uint8_t* p = bmp.GetRow(y) + x * bmp.BytesPerPixel();
    switch (bmp.m_Bits)
    {
    case 8:
    {
        const std::vector<uint8_t>& table = bmp.ColorTable();
        // Only the first three bytes of a four-byte entry are read. With a 12-byte table, index 2
        // needs 11 bytes and is looked up; index 3 needs 15 and reads as grey 3.
        if (size_t(p[0]) * 4 + 3 <= table.size())
        {
            const uint8_t* e = &table[size_t(p[0]) * 4];
            return {e[2], e[1], e[0]};
        }
        return {p[0], p[0], p[0]};
    }
    case 15:
    {
        const int v = p[0] | p[1] << 8;
        return {((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3};
    }
    case 16:
    {
        const int v = p[0] | p[1] << 8;
        return {((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3};
    }
    default:
        return {p[2], p[1], p[0]};
    }
}

// Channels must already lie in 0-255, as nothing is clamped here. At 8 bits the mean is stored as
// the pixel byte, so 30, 60, 90 gives 60; at 32 bits the fourth byte keeps its old value.
void WriteRgb(OMGenericDibImpl& bmp, int x, int y, Rgb c)
{
    uint8_t* p = bmp.GetRow(y) + x * bmp.BytesPerPixel();
    switch (bmp.m_Bits)
    {
    case 8:
        p[0] = uint8_t((c.r + c.g + c.b) / 3);
        break;
    case 15:
    {
        const int v = (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        break;
    }
    case 16:
    {
        const int v = (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        break;
    }
    default:
        p[0] = uint8_t(c.b);
        p[1] = uint8_t(c.g);
        p[2] = uint8_t(c.r);
        break;
    }
}

uint16_t Load16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void Store16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

int Clamp(int v, int hi)
{
    return v < 0 ? 0 : v > hi ? hi : v;
}

// Blends a source channel over a destination channel of max + 1 levels by a
// 5-bit alpha.
int Blend5(int d, int s, int a, int max)
{
    // Both products are cut down separately and a is at most 31, so full alpha is not an exact
    // copy: d = 0, s = 31, a = 31 gives 961 >> 5 = 30.
    return Clamp(d + (s * a >> 5) - (a * d >> 5), max);
}

// One converted row of a one-to-one blit; false for a pair of depths the
// library does not convert.
bool ConvertRow(OMGenericDibImpl& dst, int dx, int dy, const OMGenericDibImpl& src, int sx, int sy,
                int count)
{
    const uint8_t* s = src.GetRow(sy) + sx * src.BytesPerPixel();
    uint8_t* d = dst.GetRow(dy) + dx * dst.BytesPerPixel();
    // The alpha plane has no row padding, so its rows are m_Width bytes apart, not m_Pitch. The
    // pointer is tested as well as the flag because CreateAlphaPlane on a bitmap of zero size sets
    // the flag but leaves the plane empty.
    const uint8_t* alpha = (src.m_Flags & kBitmapHasAlpha) != 0 && src.GetAlphaPlane() != nullptr
                               ? src.GetAlphaPlane() + size_t(sy) * size_t(src.m_Width) + sx
                               : nullptr;
    const uint32_t key = src.GetColorKey();
    const bool keyed = src.IsColorKeyEnabled();
    // The key reads red << 16 | green << 8 | blue, so its low byte meets the blue byte of the
    // pixel. Three bytes are compared, which suits the 24-bit sources it is called for.
    auto isKey = [&](const uint8_t* p)
    {
        return keyed && p[0] == uint8_t(key) && p[1] == uint8_t(key >> 8) &&
               p[2] == uint8_t(key >> 16);
    };
    const int db = dst.m_Bits;
    const int sb = src.m_Bits;
    // Equal depths are copied as raw bytes, ignoring key and alpha; only 24 to 24 with one of them
    // goes on to the per-pixel loop.
    if (db == sb && !(db == 24 && (keyed || alpha != nullptr)))
    {
        std::memcpy(d, s, size_t(count) * size_t(dst.BytesPerPixel()));
        return true;
    }
    if ((db == 15 || db == 16) && sb == 24)
    {
        // The pointers move in the loop header, so a skipped pixel still advances them and they
        // stay level with alpha[i].
        for (int i = 0; i < count; ++i, s += 3, d += 2)
        {
            if (isKey(s))
            {
                continue;
            }
            const int gBits = db == 16 ? 6 : 5;
            const int r = s[2] >> 3, g = s[1] >> (8 - gBits), b = s[0] >> 3;
            const int shiftR = db == 16 ? 11 : 10;
            if (alpha == nullptr)
            {
                Store16(d, r << shiftR | g << 5 | b);
                continue;
            }
            const int a = alpha[i] >> 3;
            const int v = Load16(d);
            const int gMax = (1 << gBits) - 1;
            Store16(d, Blend5((v >> shiftR) & 31, r, a, 31) << shiftR |
                           Blend5((v >> 5) & gMax, g, a, gMax) << 5 | Blend5(v & 31, b, a, 31));
        }
        return true;
    }
    // The depth pair is the same for the whole row, so an unsupported pair returns false on the
    // first pixel, before anything is written.
    for (int i = 0; i < count; ++i)
    {
        if (db == 15 && sb == 16)
        {
            // The shift by 6 drops blue and the lowest green bit; red and the other green bits
            // then land one place lower, so 0xFFFF becomes 0x7FFF.
            const int v = Load16(s + i * 2);
            Store16(d + i * 2, (v >> 6) << 5 | (v & 0x1F));
        }
        else if (db == 16 && sb == 15)
        {
            const int v = Load16(s + i * 2);
            Store16(d + i * 2, (v >> 5) << 6 | (v & 0x1F));
        }
        else if (db == 24 && sb == 16)
        {
            const int v = Load16(s + i * 2);
            d[i * 3] = uint8_t((v & 0x1F) << 3);
            d[i * 3 + 1] = uint8_t((v >> 3) & 0xFC);
            d[i * 3 + 2] = uint8_t((v >> 8) & 0xF8);
        }
        else if (db == 24 && sb == 24)
        {
            const uint8_t* sp = s + i * 3;
            uint8_t* dp = d + i * 3;
            if (isKey(sp))
            {
                continue;
            }
            if (alpha == nullptr)
            {
                std::memcpy(dp, sp, 3);
            }
            else if (src.m_Flags & kBitmapAlphaMask)
            {
                // Mask alpha is all or nothing: 128 and above copies the pixel, anything lower
                // writes the source's key colour instead of leaving the destination alone.
                if (alpha[i] & 0x80)
                {
                    std::memcpy(dp, sp, 3);
                }
                else
                {
                    dp[0] = uint8_t(key);
                    dp[1] = uint8_t(key >> 8);
                    dp[2] = uint8_t(key >> 16);
                }
            }
            else
            {
                const int a = alpha[i];
                for (int c = 0; c < 3; ++c)
                {
                    // Each product is divided on its own: destination 100, source 200 and alpha
                    // 128 give 100 + 100 - 50 = 150, while source 255 over 0 at alpha 255 gives
                    // 254.
                    dp[c] = uint8_t(Clamp(dp[c] + sp[c] * a / 256 - dp[c] * a / 256, 255));
                }
            }
        }
        else if (db == 24 && sb == 32)
        {
            std::memcpy(d + i * 3, s + i * 4, 3);
        }
        else if (db == 32 && sb == 24)
        {
            std::memcpy(d + i * 4, s + i * 3, 3);
        }
        else
        {
            DebugPrintf("OMGenericDibImpl: Unsupported blt: Source Dib = %i Bpp, Dest Dib = %i "
                        "Bpp.\n",
                        sb == 15 ? 16 : sb, db == 15 ? 16 : db);
            return false;
        }
    }
    return true;
}

} // namespace

OMGenericDibImpl::OMGenericDibImpl() = default;

// Both checks come before any field changes, so a refused call leaves the old pixels in place.
// Success makes earlier GetRow pointers stale; the colour key and colour table stay.
bool OMGenericDibImpl::CreatePixels(int32_t width, int32_t height, int bits)
{
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
    {
        DebugPrintf("OMGenericDibImpl: %d bits per pixel is not supported\n", bits);
        return false;
    }
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
    {
        DebugPrintf("OMGenericDibImpl: size %d x %d is out of range\n", width, height);
        return false;
    }
    m_Bits = bits;
    m_Width = width;
    m_Height = height;
    // m_Bits must be set by now, as BytesPerPixel reads it. Width 5 at 24 bits is 15 bytes, and
    // (15 + 3) & ~3 = 16.
    m_Pitch = (width * BytesPerPixel() + 3) & ~3;
    m_Storage.assign(size_t(m_Pitch) * size_t(height), 0);
    m_pPixels = m_Storage.data();
    m_Alpha.clear();
    m_Flags = uint16_t((m_Flags & ~kBitmapHasAlpha) | kBitmapValid);
    return true;
}

// The depth, colour key and alpha test survive this; the colour table does not.
void OMGenericDibImpl::Reset()
{
    m_Storage.clear();
    m_Alpha.clear();
    m_ColorTable.clear();
    m_pPixels = nullptr;
    m_Width = m_Height = m_Pitch = 0;
    m_Flags = uint16_t(m_Flags & ~(kBitmapValid | kBitmapHasAlpha));
}

// The plane takes its size from the pixels, so CreatePixels comes first. Pointers from an earlier
// GetAlphaPlane may be stale afterwards.
void OMGenericDibImpl::CreateAlphaPlane(uint8_t value)
{
    m_Alpha.assign(size_t(m_Width) * size_t(m_Height), value);
    m_Flags |= kBitmapHasAlpha;
}

bool OMGenericDibImpl::AttachImage(const uint8_t*, size_t)
{
    m_Flags |= kBitmapPalettized;
    DebugPrintf("OMGenericDibImpl: Generic dib trying to load from palettized data.\n");
    return false;
}

bool OMGenericDibImpl::BltFromPalettized(IOMBitmap* source, const OMRect& src, const OMRect& dst)
{
    if (source == nullptr || m_pPixels == nullptr || (m_Bits != 15 && m_Bits != 16))
    {
        return false;
    }
    // The palette is turned to this bitmap's depth first, because the source keeps a palette depth
    // of its own. It stays at the new depth after the blit.
    source->SetPaletteBits(m_Bits);
    return source->BltToBuffer(m_pPixels, src, dst, m_Width, m_Height, m_Pitch, m_Bits, false);
}

// Equal sizes go through ConvertRow, which honours the source's key and alpha at 24 bits. Other
// sizes take the stretch, which copies colours only but accepts every depth pair.
bool OMGenericDibImpl::BltFromGeneric(IOMBitmap* source, const OMRect& srcRect,
                                      const OMRect& dstRect)
{
    auto* src = dynamic_cast<OMGenericDibImpl*>(source);
    if (src == nullptr || src->m_pPixels == nullptr || m_pPixels == nullptr)
    {
        return false;
    }
    if (RectOutside(srcRect, src->m_Width, src->m_Height) ||
        RectOutside(dstRect, m_Width, m_Height))
    {
        return false;
    }
    OMRect s = srcRect;
    OMRect d = dstRect;
    if (s.x1 - s.x0 != d.x1 - d.x0 || s.y1 - s.y0 != d.y1 - d.y0)
    {
        // Stretch: each destination pixel takes its nearest source pixel.
        const int sw = s.x1 - s.x0 + 1, sh = s.y1 - s.y0 + 1;
        const int dw = d.x1 - d.x0 + 1, dh = d.y1 - d.y0 + 1;
        for (int y = std::max(d.y0, 0); y <= std::min(d.y1, m_Height - 1); ++y)
        {
            // With sh = 2 and dh = 6, rows 0-2 take source row 0 and rows 3-5 take row 1. The
            // offset counts from d.y0, not from the clamped start, so clipping does not shift the
            // picture.
            const int sy = s.y0 + int(int64_t(y - d.y0) * sh / dh);
            if (sy < 0 || sy >= src->m_Height)
            {
                continue;
            }
            for (int x = std::max(d.x0, 0); x <= std::min(d.x1, m_Width - 1); ++x)
            {
                const int sx = s.x0 + int(int64_t(x - d.x0) * sw / dw);
                if (sx >= 0 && sx < src->m_Width)
                {
                    WriteRgb(*this, x, y, ReadRgb(*src, sx, sy));
                }
            }
        }
        return true;
    }
    if (!ClipOneToOne(s, d, src->m_Width, src->m_Height, m_Width, m_Height))
    {
        return false;
    }
    for (int y = s.y0; y <= s.y1; ++y)
    {
        if (!ConvertRow(*this, d.x0, d.y0 + (y - s.y0), *src, s.x0, y, s.x1 - s.x0 + 1))
        {
            return false;
        }
    }
    return true;
}

// Nothing is clipped here: a rectangle that leaves its bitmap is refused whole. The colour key is
// not looked at. If just one direction shrinks, the box filter handles both.
bool OMGenericDibImpl::BltFromGenericFiltered(IOMBitmap* source, const OMRect& srcRect,
                                              const OMRect& dstRect)
{
    auto* src = dynamic_cast<OMGenericDibImpl*>(source);
    if (src == nullptr || src->m_Bits != 24 || m_Bits != 24 || m_pPixels == nullptr ||
        src->m_pPixels == nullptr)
    {
        return false;
    }
    const OMRect& s = srcRect;
    const OMRect& d = dstRect;
    if (s.x0 < 0 || s.y0 < 0 || s.x1 >= src->m_Width || s.y1 >= src->m_Height || s.x1 < s.x0 ||
        s.y1 < s.y0 || d.x0 < 0 || d.y0 < 0 || d.x1 >= m_Width || d.y1 >= m_Height || d.x1 < d.x0 ||
        d.y1 < d.y0)
    {
        DebugPrintf("OMGenericDibImpl: filtered blt rectangles lie outside the bitmaps\n");
        return false;
    }
    const int sw = s.x1 - s.x0 + 1, sh = s.y1 - s.y0 + 1;
    const int dw = d.x1 - d.x0 + 1, dh = d.y1 - d.y0 + 1;
    // Weights that sum to one in exact arithmetic may give 99.999...; the
    // slack keeps a flat area flat after truncation.
    constexpr double kRoundingSlack = 1e-6;
    const uint8_t* srcAlpha = src->GetAlphaPlane();
    if (srcAlpha != nullptr)
    {
        // The plane is made before dstAlpha is fetched, since this can move its buffer. Alpha
        // outside the destination rectangle is set to 0 as well.
        CreateAlphaPlane(0);
    }
    uint8_t* dstAlpha = GetAlphaPlane();
    // Channel c of source pixel (x, y): 0-2 blue, green, red, 3 alpha.
    auto sample = [&](int x, int y, int c) -> double
    {
        if (c == 3)
        {
            return srcAlpha[size_t(y) * size_t(src->m_Width) + size_t(x)];
        }
        return src->GetRow(y)[x * 3 + c];
    };
    auto store = [&](int x, int y, const double* v)
    {
        uint8_t* p = GetRow(y) + x * 3;
        for (int c = 0; c < 3; ++c)
        {
            // The clamp comes before the cast because converting an out-of-range double to uint8_t
            // is undefined.
            p[c] = uint8_t(std::clamp(v[c] + kRoundingSlack, 0.0, 255.0));
        }
        if (srcAlpha != nullptr)
        {
            dstAlpha[size_t(y) * size_t(m_Width) + size_t(x)] =
                uint8_t(std::clamp(v[3] + kRoundingSlack, 0.0, 255.0));
        }
    };
    const int channels = srcAlpha != nullptr ? 4 : 3;
    if (sw == dw && sh == dh)
    {
        for (int j = 0; j < dh; ++j)
        {
            for (int i = 0; i < dw; ++i)
            {
                double v[4] = {};
                for (int c = 0; c < channels; ++c)
                {
                    v[c] = sample(s.x0 + i, s.y0 + j, c);
                }
                store(d.x0 + i, d.y0 + j, v);
            }
        }
        return true;
    }
    const double rx = double(sw) / dw, ry = double(sh) / dh;
    if (rx <= 1.0 && ry <= 1.0)
    {
        // Enlarging: bilinear, the alpha plane with the colours.
        for (int j = 0; j < dh; ++j)
        {
            // With sh = 2 and dh = 4, row 1 gives 1 / 5 * 2 = 0.4, so y0 = 0 and fy = 0.4: 60% of
            // source row 0 and 40% of row 1.
            const double v = double(j) / (dh + 1) * sh;
            // Stopping at sh - 2 leaves room for y0 + 1. With a single source row both become row
            // 0, and the weights still add up to one.
            const int y0 = std::clamp(int(v), 0, std::max(sh - 2, 0));
            const int y1 = std::min(y0 + 1, sh - 1);
            const double fy = v - y0;
            for (int i = 0; i < dw; ++i)
            {
                const double u = double(i) / (dw + 1) * sw;
                const int x0 = std::clamp(int(u), 0, std::max(sw - 2, 0));
                const int x1 = std::min(x0 + 1, sw - 1);
                const double fx = u - x0;
                double out[4] = {};
                for (int c = 0; c < channels; ++c)
                {
                    out[c] = sample(s.x0 + x0, s.y0 + y0, c) * (1 - fx) * (1 - fy) +
                             sample(s.x0 + x1, s.y0 + y0, c) * fx * (1 - fy) +
                             sample(s.x0 + x0, s.y0 + y1, c) * (1 - fx) * fy +
                             sample(s.x0 + x1, s.y0 + y1, c) * fx * fy;
                }
                store(d.x0 + i, d.y0 + j, out);
            }
        }
        return true;
    }
    // Reducing: a box filter weighted by each source pixel's overlap.
    for (int j = 0; j < dh; ++j)
    {
        // With sh = 3 and dh = 2, ry is 1.5 and row 1 covers 1.5 to 3: half of source row 1 and
        // all of source row 2.
        const double by0 = j * ry, by1 = (j + 1) * ry;
        for (int i = 0; i < dw; ++i)
        {
            const double bx0 = i * rx, bx1 = (i + 1) * rx;
            double sum[4] = {};
            for (int y = int(by0); y < sh && y < by1; ++y)
            {
                const double oy = std::min<double>(y + 1, by1) - std::max<double>(y, by0);
                for (int x = int(bx0); x < sw && x < bx1; ++x)
                {
                    const double area =
                        oy * (std::min<double>(x + 1, bx1) - std::max<double>(x, bx0));
                    for (int c = 0; c < channels; ++c)
                    {
                        sum[c] += sample(s.x0 + x, s.y0 + y, c) * area;
                    }
                }
            }
            for (double& v : sum)
            {
                v /= rx * ry;
            }
            store(d.x0 + i, d.y0 + j, sum);
        }
    }
    return true;
}

void OMGenericDibImpl::BltRow(void*, int, int, int)
{
    DebugPrintf("OMGenericDibImpl: BltRow() not currently supported, use palettized bitmap\n");
}

bool OMGenericDibImpl::BltTo(CBitmapHandle target, const OMRect& src, const OMRect& dst)
{
    return target && target->BltFromGeneric(this, src, dst);
}

bool OMGenericDibImpl::BltToFiltered(CBitmapHandle target, const OMRect& src, const OMRect& dst)
{
    return target && (m_Flags & kBitmapValid) && target->BltFromGenericFiltered(this, src, dst);
}

// An OMGenericDibImpl target always answers false here.
bool OMGenericDibImpl::BltToDithered(CBitmapHandle target, const OMRect& src, const OMRect& dst)
{
    return target && (m_Flags & kBitmapValid) && target->BltFromGenericDithered(this, src, dst);
}

bool OMGenericDibImpl::BltToBuffer(void*, const OMRect&, const OMRect&, int, int, int, int, bool)
{
    DebugPrintf("OMGenericDibImpl: BltToBuffer() needs a palettized bitmap\n");
    return false;
}

void OMGenericDibImpl::ApplyGamma(float gamma)
{
    if (m_pPixels == nullptr)
    {
        return;
    }
    uint8_t table[256];
    for (int c = 0; c < 256; ++c)
    {
        table[c] = uint8_t(std::pow(c / 255.0, double(gamma)) * 255.0);
    }
    for (int y = 0; y < m_Height; ++y)
    {
        for (int x = 0; x < m_Width; ++x)
        {
            const Rgb c = ReadRgb(*this, x, y);
            // Black is skipped, which matters at gamma 0, where pow(0, 0) is 1 and would turn it
            // white.
            if (c.r != 0 || c.g != 0 || c.b != 0)
            {
                WriteRgb(*this, x, y, {table[c.r], table[c.g], table[c.b]});
            }
        }
    }
}

const uint16_t* OMGenericDibImpl::GetPalette(int* count)
{
    if (count != nullptr)
    {
        *count = 0;
    }
    return nullptr;
}

// The value is kept even when the key is disabled, and ConvertRow still writes it for masked-out
// pixels.
void OMGenericDibImpl::SetColorKey(uint32_t colour)
{
    m_ColorKey = colour;
    m_ColorKeyEnabled = (colour >> 24) != 1;
}

int32_t OMGenericDibImpl::GetPixel(int x, int y)
{
    if (m_pPixels == nullptr || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
    {
        return -1;
    }
    const Rgb c = ReadRgb(*this, x, y);
    const int32_t value = c.r | c.g << 8 | c.b << 16;
    // A 24-bit bitmap skips the key and alpha tests until SetAlphaTest or Clone turns the alpha
    // test on.
    if (m_Bits == 24 && !m_AlphaTest)
    {
        return value;
    }
    // The key has red in the high byte, unlike the returned value. At 15 and 16 bits red is at
    // most 248, so a key with red 255 never matches.
    if (m_ColorKeyEnabled && uint32_t(c.r << 16 | c.g << 8 | c.b) == (m_ColorKey & 0xFFFFFF))
    {
        return -1;
    }
    if (m_AlphaTest && !m_Alpha.empty() && m_Alpha[size_t(y) * size_t(m_Width) + size_t(x)] == 0)
    {
        return -1;
    }
    return value;
}

bool OMGenericDibImpl::SetPixel(int x, int y, uint32_t colour)
{
    if (m_pPixels == nullptr || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
    {
        return false;
    }
    WriteRgb(*this, x, y,
             {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)});
    return true;
}

// The corners are inclusive, so after Reset x1 and y1 are -1.
void OMGenericDibImpl::GetBounds(OMRect* rect)
{
    *rect = OMRect{0, 0, m_Width - 1, m_Height - 1};
}

CBitmapHandle OMGenericDibImpl::Clone()
{
    auto* copy = new OMGenericDibImpl();
    CBitmapHandle handle(copy);
    copy->m_Flags = m_Flags & ~kBitmapOwnsImage;
    if (m_pPixels != nullptr)
    {
        copy->CreatePixels(m_Width, m_Height, m_Bits);
        std::memcpy(copy->m_pPixels, m_pPixels, m_Storage.size());
        // CreatePixels cleared the alpha flag, so the flags are set a second time.
        copy->m_Flags = m_Flags & ~kBitmapOwnsImage;
    }
    copy->m_ColorKey = m_ColorKey;
    copy->m_ColorKeyEnabled = m_ColorKeyEnabled;
    copy->m_ColorTable = m_ColorTable;
    if (!m_Alpha.empty())
    {
        copy->m_Alpha = m_Alpha;
        // A copy with an alpha plane tests alpha even if its source does not, so GetPixel can give
        // -1 in the copy where the source gives a colour.
        copy->m_AlphaTest = true;
    }
    return handle;
}

void OMGenericDibImpl::FlipVertical()
{
    for (int y = 0; y < m_Height / 2; ++y)
    {
        std::swap_ranges(GetRow(y), GetRow(y) + m_Pitch, GetRow(m_Height - 1 - y));
    }
}

void OMGenericDibImpl::MirrorHorizontal()
{
    const int bpp = BytesPerPixel();
    for (int y = 0; y < m_Height; ++y)
    {
        uint8_t* row = GetRow(y);
        // Whole pixels are swapped, so channel bytes keep their order and the row padding stays at
        // the end.
        for (int l = 0, r = m_Width - 1; l < r; ++l, --r)
        {
            std::swap_ranges(row + l * bpp, row + (l + 1) * bpp, row + r * bpp);
        }
        if (!m_Alpha.empty())
        {
            uint8_t* a = &m_Alpha[size_t(y) * size_t(m_Width)];
            std::reverse(a, a + m_Width);
        }
    }
}

bool OMGenericDibImpl::SaveToFile(const char* path)
{
    const std::vector<uint8_t> bytes = WriteBmpImage(*this);
    // Returning before SaveFile keeps an existing file from being replaced by an empty one.
    if (bytes.empty())
    {
        DebugPrintf("OMGenericDibImpl: nothing to save to %s\n", path);
        return false;
    }
    if (!SaveFile(path, bytes.data(), uint32_t(bytes.size())))
    {
        DebugPrintf("OMGenericDibImpl: Failed To Write File %s\n", path);
        return false;
    }
    return true;
}
