/*
 * Loads, converts, scales and saves surface images, and reads and writes DDS and BMP files held in
 * memory. Loaders turn their source into 32-bit colour words, alpha in the top byte and blue in
 * the lowest, and StoreColors then applies the colour key, scales, encodes into the destination's
 * format and writes. Saving runs the other way through ReadColors, except that a DDS file takes
 * the surface's own bytes where its format allows. No state is kept between calls. Surfaces are
 * reached through ReadPixels and WritePixels, so their rules on threads and block alignment hold
 * here too.
 */
#include "platform/gfx/GfxSurfaceUtil.h"

#include "platform/AtomicFile.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxSurface.h"

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{
uint32_t Read32(const uint8_t* p)
{
    // Built byte by byte, so neither the alignment of `p` nor the host's byte order matters: 44 44
    // 53 20 in hex reads as 0x20534444. The caller must have checked that four bytes are there.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Writes the low byte first, the order Read32 expects: 54 becomes 36 00 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    // Just the low 16 bits are written; the rest of `v` is dropped.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

bool ValidRect(const GfxRect& r, uint32_t width, uint32_t height)
{
    // Checks bounds and emptiness but not block or pair alignment, which the surface tests itself
    // in ReadPixels and WritePixels.
    return r.Left >= 0 && r.Top >= 0 && r.Right <= int32_t(width) && r.Bottom <= int32_t(height) &&
           r.Left < r.Right && r.Top < r.Bottom;
}

// Scales a block of colour words to a new size.
std::vector<uint32_t> Scale(const std::vector<uint32_t>& in, uint32_t inWidth, uint32_t inHeight,
                            uint32_t outWidth, uint32_t outHeight, GfxImageFilter filter)
{
    if (inWidth == outWidth && inHeight == outHeight)
        return in;
    std::vector<uint32_t> out(size_t(outWidth) * outHeight);
    // Averaging applies when neither side grows. Going from 8x8 to 4x16 picks the nearest texel on
    // both axes, even if the box filter was asked for.
    const bool box = (filter == GfxImageFilter::Box || filter == GfxImageFilter::Default) &&
                     inWidth >= outWidth && inHeight >= outHeight;
    for (uint32_t y = 0; y < outHeight; ++y)
    {
        for (uint32_t x = 0; x < outWidth; ++x)
        {
            if (!box)
            {
                // Rounds down to a source column: enlarging 2 columns to 4 reads columns 0, 0, 1,
                // 1. The product is taken in 64 bits so that large sizes cannot overflow.
                const uint32_t sx =
                    std::min(inWidth - 1, uint32_t((uint64_t(x) * inWidth) / outWidth));
                const uint32_t sy =
                    std::min(inHeight - 1, uint32_t((uint64_t(y) * inHeight) / outHeight));
                out[size_t(y) * outWidth + x] = in[size_t(sy) * inWidth + sx];
                continue;
            }
            // Each output texel averages the source cells from x0 up to but not including x1.
            // Shrinking 5 columns to 2 gives 0..2 and 2..5, so no column is skipped or counted
            // twice. The max keeps the range from being empty, which would make `count` zero.
            const uint32_t x0 = uint32_t(uint64_t(x) * inWidth / outWidth);
            const uint32_t x1 = std::max(x0 + 1, uint32_t(uint64_t(x + 1) * inWidth / outWidth));
            const uint32_t y0 = uint32_t(uint64_t(y) * inHeight / outHeight);
            const uint32_t y1 = std::max(y0 + 1, uint32_t(uint64_t(y + 1) * inHeight / outHeight));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (in[size_t(sy) * inWidth + sx] >> (8 * c)) & 0xFF;
            const uint32_t count = (x1 - x0) * (y1 - y0);
            uint32_t value = 0;
            // Adding half the count rounds to nearest: a sum of 5 over 2 texels gives (5 + 1) / 2
            // = 3. An average of bytes never exceeds 255, so no channel spills into the next.
            for (int c = 0; c < 4; ++c)
                value |= ((sum[c] + count / 2) / count) << (8 * c);
            out[size_t(y) * outWidth + x] = value;
        }
    }
    return out;
}

// The common tail of every loader: colour words into a destination rectangle.
bool StoreColors(CGfxSurface* destination, const GfxPaletteEntry* destinationPalette,
                 const GfxRect* destinationRect, std::vector<uint32_t> argb, uint32_t width,
                 uint32_t height, GfxImageFilter filter, uint32_t colorKey)
{
    // GfxLoadSurfaceFromFileInMemory hands its destination on unchecked, so null is caught here.
    if (!destination)
        return false;
    const GfxRect to = destinationRect ? *destinationRect : destination->GetRect();
    if (!ValidRect(to, destination->GetWidth(), destination->GetHeight()))
        return false;
    // A key of 0 means no key. The comparison takes in all 32 bits, so 0xFFFF00FF matches that
    // colour only when fully opaque; matches become transparent black. This has to come before
    // scaling, because averaging would blend key texels with their neighbours and they would no
    // longer match.
    if (colorKey)
    {
        for (uint32_t& c : argb)
        {
            if (c == colorKey)
                c = 0;
        }
    }
    const uint32_t toWidth = uint32_t(to.Right - to.Left);
    const uint32_t toHeight = uint32_t(to.Bottom - to.Top);
    const std::vector<uint32_t> scaled = Scale(argb, width, height, toWidth, toHeight, filter);
    const GfxFormat format = destination->GetFormat();
    // The encoded rectangle is packed tightly, and WritePixels is given this same pitch to step
    // through it.
    const uint32_t pitch = GfxRowPitch(format, toWidth);
    std::vector<uint8_t> pixels(size_t(pitch) * GfxRowCount(format, toHeight));
    if (!GfxEncodePixels(format, scaled.data(), toWidth, toWidth, toHeight, destinationPalette,
                         pixels.data(), pitch))
    {
        DebugPrintf("GfxSurfaceUtil: cannot convert into %s\n", GfxFormatName(format));
        return false;
    }
    // The surface checks the rectangle again, now with its alignment rules, so a rectangle off the
    // 4-texel grid of a block format fails here.
    return destination->WritePixels(to, pixels.data(), pitch);
}

bool ReadColors(CGfxSurface* surface, const GfxPaletteEntry* palette, const GfxRect& rect,
                std::vector<uint32_t>& argb)
{
    // The caller must have checked the surface for null and the rectangle for bounds, because the
    // unsigned sizes below are computed before ReadPixels has a chance to refuse it.
    const GfxFormat format = surface->GetFormat();
    const uint32_t width = uint32_t(rect.Right - rect.Left);
    const uint32_t height = uint32_t(rect.Bottom - rect.Top);
    const uint32_t pitch = GfxRowPitch(format, width);
    std::vector<uint8_t> pixels(size_t(pitch) * GfxRowCount(format, height));
    if (!surface->ReadPixels(rect, pixels.data(), pitch))
        return false;
    argb.assign(size_t(width) * height, 0);
    return GfxDecodePixels(format, pixels.data(), pitch, width, height, palette, argb.data(),
                           width);
}

// --- DDS ---------------------------------------------------------------------------

constexpr uint32_t kDdsCaps = 0x1, kDdsHeight = 0x2, kDdsWidth = 0x4, kDdsPitch = 0x8,
                   kDdsPixelFormat = 0x1000, kDdsLinearSize = 0x80000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40,
                   kPfLuminance = 0x20000;

bool DdsPixelFormat(GfxFormat format, uint32_t& flags, uint32_t& fourCC, uint32_t& bits,
                    uint32_t masks[4])
{
    // Expresses a format as the pixel-format fields of a DDS header, or returns false if it has no
    // such form. EncodeDds writes these fields and DdsFormatOf compares a file's fields with them,
    // so a change here affects both directions.
    const GfxFormatInfo& info = GfxDescribeFormat(format);
    flags = 0;
    fourCC = 0;
    bits = info.BytesPerPixel * 8;
    masks[0] = info.RedMask;
    masks[1] = info.GreenMask;
    masks[2] = info.BlueMask;
    masks[3] = info.AlphaMask;
    // These formats cannot be described by bit masks. The format's own number is stored as the
    // four-character code, which DdsFormatOf casts straight back.
    if (info.Block || info.Yuv || info.Float)
    {
        flags = kPfFourCC;
        fourCC = uint32_t(format);
        bits = 0;
        masks[0] = masks[1] = masks[2] = masks[3] = 0;
        return true;
    }
    if (format == GfxFormat::A8)
    {
        flags = kPfAlpha;
        return true;
    }
    if (format == GfxFormat::L8 || format == GfxFormat::A8L8)
    {
        flags = kPfLuminance | (info.AlphaMask ? kPfAlphaPixels : 0);
        // Luminance is carried in the red mask alone, so the green and blue masks are cleared.
        masks[1] = masks[2] = 0;
        return true;
    }
    // Depth, palettized and unknown formats have no DDS form here, nor does a format with neither
    // red nor green bits. GfxSaveSurfaceToMemory then falls back to colour words.
    if (!info.Known || info.Depth || info.Palettized || !(info.RedMask | info.GreenMask))
        return false;
    flags = kPfRgb | (info.AlphaMask ? kPfAlphaPixels : 0);
    return true;
}

GfxFormat DdsFormatOf(uint32_t flags, uint32_t fourCC, uint32_t bits, const uint32_t masks[4])
{
    if (flags & kPfFourCC)
    {
        // The code comes from the file and may be any number, so it counts as a format only if the
        // format table knows it.
        const GfxFormat format = GfxFormat(fourCC);
        return GfxDescribeFormat(format).Known ? format : GfxFormat::Unknown;
    }
    const GfxFormat candidates[] = {GfxFormat::A8R8G8B8, GfxFormat::X8R8G8B8, GfxFormat::R8G8B8,
                                    GfxFormat::R5G6B5,   GfxFormat::X1R5G5B5, GfxFormat::A1R5G5B5,
                                    GfxFormat::A4R4G4B4, GfxFormat::X4R4G4B4, GfxFormat::R3G3B2,
                                    GfxFormat::A8R3G3B2, GfxFormat::A8,       GfxFormat::L8,
                                    GfxFormat::A8L8};
    // The first match wins. Formats with equal colour masks, with and without alpha, are told
    // apart by the alpha mask.
    for (GfxFormat format : candidates)
    {
        uint32_t f, c, b, m[4];
        if (!DdsPixelFormat(format, f, c, b, m))
            continue;
        // The alpha mask counts only if the flags declare alpha. A file without those flags but
        // with 0xFF000000 in that field is compared as 0, and so matches a format without alpha.
        const uint32_t alpha = (flags & (kPfAlphaPixels | kPfAlpha)) ? masks[3] : 0;
        // The alpha-pixels flag is left out of the flag comparison, since the alpha masks already
        // settle it. For luminance the file's green and blue masks are ignored, as they may hold
        // anything.
        if (b == bits &&
            ((f & (kPfRgb | kPfLuminance | kPfAlpha)) ==
             (flags & (kPfRgb | kPfLuminance | kPfAlpha))) &&
            m[0] == masks[0] && (f & kPfLuminance || m[1] == masks[1]) &&
            (f & kPfLuminance || m[2] == masks[2]) && m[3] == alpha)
            return format;
    }
    return GfxFormat::Unknown;
}

bool EncodeDds(std::vector<uint8_t>& out, GfxFormat format, uint32_t width, uint32_t height,
               const std::vector<uint8_t>& pixels)
{
    uint32_t flags, fourCC, bits, masks[4];
    if (!DdsPixelFormat(format, flags, fourCC, bits, masks))
        return false;
    const bool block = GfxIsBlockFormat(format);
    // Cleared only after the format was accepted, so a refused format leaves `out` as it was.
    out.clear();
    Put32(out, 0x20534444); // "DDS "
    // The header's size without the four magic bytes; with them the pixels start at byte 128,
    // where DecodeDds looks for them. The fields that follow must keep their order and number,
    // because DecodeDds reads them by fixed offset: height at 12, width at 16, pixel format flags
    // at 80, masks from 92.
    Put32(out, 124);
    Put32(out, kDdsCaps | kDdsHeight | kDdsWidth | kDdsPixelFormat |
                   (block ? kDdsLinearSize : kDdsPitch));
    Put32(out, height);
    Put32(out, width);
    // One field with two meanings, told apart by the flag set above: the size of the whole image
    // for block formats, the length of one row for the others.
    Put32(out, block ? uint32_t(pixels.size()) : GfxRowPitch(format, width));
    Put32(out, 0); // depth
    Put32(out, 0); // mip levels
    // Eleven reserved words, which bring the pixel format to byte 76.
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    // The size of the pixel-format part itself: this word, the flags, the code, the bit count and
    // four masks make 8 words, 32 bytes.
    Put32(out, 32);
    Put32(out, flags);
    Put32(out, fourCC);
    Put32(out, bits);
    for (uint32_t mask : masks)
        Put32(out, mask);
    Put32(out, 0x1000); // a texture
    // Four more words fill the header up to 128 bytes.
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return true;
}

bool DecodeDds(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height,
               std::vector<uint32_t>& argb)
{
    // The size is tested first, so the fixed-offset reads from the header stay inside the data.
    if (size < 128 || Read32(data) != 0x20534444 || Read32(data + 4) != 124)
        return false;
    // Both sizes are stored before they are checked, so they mean something to the caller only
    // when the function returns true.
    height = Read32(data + 12);
    width = Read32(data + 16);
    const uint32_t masks[4] = {Read32(data + 92), Read32(data + 96), Read32(data + 100),
                               Read32(data + 104)};
    const GfxFormat format =
        DdsFormatOf(Read32(data + 80), Read32(data + 84), Read32(data + 88), masks);
    // The limit of 16384 a side also bounds the colour words to 2^28, or 1 GiB, whatever the
    // header claims.
    if (format == GfxFormat::Unknown || width == 0 || height == 0 || width > 16384 ||
        height > 16384)
        return false;
    const uint64_t bytes = GfxSurfaceBytes(format, width, height);
    // The size was found to be at least 128, so the subtraction cannot wrap. Data after the first
    // image, such as smaller mip levels, is allowed and ignored.
    if (bytes > size - 128)
        return false;
    argb.assign(size_t(width) * height, 0);
    // Rows are taken as tightly packed for the format; the pitch field of the header is not
    // consulted. A null palette is enough, since DdsPixelFormat refuses palettized formats.
    return GfxDecodePixels(format, data + 128, GfxRowPitch(format, width), width, height, nullptr,
                           argb.data(), width);
}

// --- BMP ---------------------------------------------------------------------------

void EncodeBmp(std::vector<uint8_t>& out, const std::vector<uint32_t>& argb, uint32_t width,
               uint32_t height)
{
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // makes 16.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * height;
    out.clear();
    out.reserve(54 + size_t(imageBytes));
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + imageBytes);
    Put32(out, 0);
    // The pixels follow a 14-byte file header and a 40-byte info header, which together also make
    // up the 54 reserved above.
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, width);
    Put32(out, height); // bottom row first
    Put16(out, 1);
    // 24 bits per pixel, so the alpha of the colour words is not saved.
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    // The rows are sized once (zero-filled, which is also the padding) and
    // filled in place: a frame is a megabyte and more.
    const size_t headerBytes = out.size();
    out.resize(headerBytes + size_t(imageBytes));
    uint8_t* target = out.data() + headerBytes;
    for (uint32_t row = 0; row < height; ++row, target += rowBytes)
    {
        // A positive height means that the file starts with the bottom row, so file row 0 takes
        // the last row of `argb`.
        const uint32_t* source = &argb[size_t(height - 1 - row) * width];
        uint8_t* pixel = target;
        for (uint32_t x = 0; x < width; ++x, pixel += 3)
        {
            // Blue, green, red: the low three bytes of the word in ascending order.
            pixel[0] = uint8_t(source[x]);
            pixel[1] = uint8_t(source[x] >> 8);
            pixel[2] = uint8_t(source[x] >> 16);
        }
    }
}

bool DecodeBmp(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height,
               std::vector<uint32_t>& argb)
{
    // Covers both headers in their shortest form, so the fixed-offset reads below, the last of
    // which ends at byte 50, stay inside the data.
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    const uint32_t offset = Read32(data + 10);
    const uint32_t header = Read32(data + 14);
    // The sum is taken in 64 bits because a header size near the 32-bit limit would wrap to a
    // small number and pass.
    if (header < 40 || 14 + uint64_t(header) > size)
        return false;
    const int32_t w = int32_t(Read32(data + 18));
    const int32_t h = int32_t(Read32(data + 22));
    const uint16_t bits = Read16(data + 28);
    const uint32_t compression = Read32(data + 30);
    // Sizes are read as signed because a negative height marks an image stored top row first. The
    // lower limit on `h` also makes its negation below safe from overflow. Just uncompressed
    // images of 8, 24 or 32 bits are taken.
    if (w <= 0 || h == 0 || w > 16384 || h > 16384 || h < -16384 || compression != 0 ||
        (bits != 8 && bits != 24 && bits != 32))
        return false;
    width = uint32_t(w);
    height = uint32_t(h < 0 ? -h : h);
    const bool bottomUp = h > 0;
    const uint64_t rowBytes = (uint64_t(width) * bits / 8 + 3) & ~3ull;
    // Testing the offset first keeps `size - offset` from wrapping; with the 64-bit row size, the
    // whole padded image is then known to lie inside the data.
    if (offset > size || rowBytes * height > size - offset)
        return false;
    uint32_t palette[256] = {};
    if (bits == 8)
    {
        uint32_t colors = Read32(data + 46);
        // A count of 0 means a full palette of 256; larger counts are cut to the size of the
        // array.
        if (colors == 0 || colors > 256)
            colors = 256;
        const uint64_t paletteAt = 14 + uint64_t(header);
        // The palette has to end before the pixels begin, which also keeps its reads inside the
        // data. Entries beyond `colors` stay 0, so a pixel using such an index becomes transparent
        // black.
        if (paletteAt + colors * 4ull > offset)
            return false;
        for (uint32_t i = 0; i < colors; ++i)
            palette[i] = 0xFF000000u | (Read32(data + paletteAt + i * 4) & 0xFFFFFF);
    }
    argb.assign(size_t(width) * height, 0);
    for (uint32_t row = 0; row < height; ++row)
    {
        // `argb` is filled top row first. For a bottom-up image of height 4, row 0 comes from file
        // row 3.
        const uint8_t* source = data + offset + rowBytes * (bottomUp ? height - 1 - row : row);
        uint32_t* target = &argb[size_t(row) * width];
        for (uint32_t x = 0; x < width; ++x)
        {
            if (bits == 8)
                target[x] = palette[source[x]];
            else if (bits == 24)
                target[x] = 0xFF000000u | source[x * 3] | (source[x * 3 + 1] << 8) |
                            (uint32_t(source[x * 3 + 2]) << 16);
            else
                target[x] = Read32(source + x * 4);
        }
    }
    if (bits == 32)
    {
        // Many writers leave the fourth byte at zero: such an image is opaque.
        bool anyAlpha = false;
        // The whole image is examined before anything changes: a single texel with a nonzero
        // fourth byte means that the alpha is real, and then it is kept throughout.
        for (uint32_t c : argb)
            anyAlpha = anyAlpha || (c >> 24) != 0;
        if (!anyAlpha)
            for (uint32_t& c : argb)
                c |= 0xFF000000u;
    }
    return true;
}
} // namespace

bool GfxLoadSurfaceFromMemory(CGfxSurface* destination, const GfxPaletteEntry* destinationPalette,
                              const GfxRect* destinationRect, const void* source,
                              GfxFormat sourceFormat, uint32_t sourcePitch,
                              const GfxPaletteEntry* sourcePalette, const GfxRect& sourceRect,
                              GfxImageFilter filter, uint32_t colorKey)
{
    // The size of the source memory is not known here. The caller must make sure that
    // `sourceRect`, at the given pitch, lies within it.
    if (!destination || !source || sourceRect.Left < 0 || sourceRect.Top < 0 ||
        sourceRect.Right <= sourceRect.Left || sourceRect.Bottom <= sourceRect.Top)
        return false;
    const GfxFormatInfo& info = GfxDescribeFormat(sourceFormat);
    // Decoding starts at a whole block, so the corner has to lie on the 4-texel grid.
    if (info.Block && (sourceRect.Left % 4 || sourceRect.Top % 4))
        return false;
    const uint32_t width = uint32_t(sourceRect.Right - sourceRect.Left);
    const uint32_t height = uint32_t(sourceRect.Bottom - sourceRect.Top);
    // Finds the rectangle's first byte. BytesPerPixel is the size of a whole block for block
    // formats, so a quarter of it per texel is exact at multiples of 4: Left 8 with 16-byte blocks
    // gives 8 * 4 = 32 bytes, two blocks. Rows are likewise counted in block rows.
    const uint8_t* first = static_cast<const uint8_t*>(source) +
                           size_t(info.Block ? sourceRect.Top / 4 : sourceRect.Top) * sourcePitch +
                           size_t(sourceRect.Left) * (info.Yuv     ? 2
                                                      : info.Block ? info.BytesPerPixel / 4
                                                                   : info.BytesPerPixel);
    std::vector<uint32_t> argb(size_t(width) * height);
    if (!GfxDecodePixels(sourceFormat, first, sourcePitch, width, height, sourcePalette,
                         argb.data(), width))
    {
        DebugPrintf("GfxSurfaceUtil: cannot convert from %s\n", GfxFormatName(sourceFormat));
        return false;
    }
    return StoreColors(destination, destinationPalette, destinationRect, std::move(argb), width,
                       height, filter, colorKey);
}

bool GfxLoadSurfaceFromSurface(CGfxSurface* destination, const GfxPaletteEntry* destinationPalette,
                               const GfxRect* destinationRect, CGfxSurface* source,
                               const GfxPaletteEntry* sourcePalette, const GfxRect* sourceRect,
                               GfxImageFilter filter, uint32_t colorKey)
{
    if (!destination || !source)
        return false;
    const GfxRect from = sourceRect ? *sourceRect : source->GetRect();
    if (!ValidRect(from, source->GetWidth(), source->GetHeight()))
        return false;
    const GfxRect to = destinationRect ? *destinationRect : destination->GetRect();
    // Same format, same size, no key: the bytes go across as they are.
    if (source->GetFormat() == destination->GetFormat() && colorKey == 0 &&
        from.Right - from.Left == to.Right - to.Left &&
        from.Bottom - from.Top == to.Bottom - to.Top)
    {
        const uint32_t width = uint32_t(from.Right - from.Left);
        const uint32_t pitch = GfxRowPitch(source->GetFormat(), width);
        // The pixels are read out completely before any are written, so source and destination may
        // be the same surface with overlapping rectangles. No palette is applied on this path:
        // palettized pixels cross as plain indices.
        std::vector<uint8_t> pixels(
            size_t(pitch) * GfxRowCount(source->GetFormat(), uint32_t(from.Bottom - from.Top)));
        return source->ReadPixels(from, pixels.data(), pitch) &&
               destination->WritePixels(to, pixels.data(), pitch);
    }
    std::vector<uint32_t> argb;
    // Formats or sizes differ, or there is a colour key, so the pixels take the longer way through
    // colour words.
    if (!ReadColors(source, sourcePalette, from, argb))
        return false;
    return StoreColors(destination, destinationPalette, &to, std::move(argb),
                       uint32_t(from.Right - from.Left), uint32_t(from.Bottom - from.Top), filter,
                       colorKey);
}

bool GfxReadSurfaceColors(CGfxSurface* surface, const GfxPaletteEntry* palette, const GfxRect* rect,
                          uint32_t& width, uint32_t& height, std::vector<uint32_t>& argb)
{
    if (!surface)
        return false;
    const GfxRect area = rect ? *rect : surface->GetRect();
    if (!ValidRect(area, surface->GetWidth(), surface->GetHeight()) ||
        !ReadColors(surface, palette, area, argb))
        return false;
    // The sizes are set only once the read has succeeded, so a failed call leaves the caller's
    // values alone.
    width = uint32_t(area.Right - area.Left);
    height = uint32_t(area.Bottom - area.Top);
    return true;
}

bool GfxDecodeImageFile(const void* data, size_t size, uint32_t& width, uint32_t& height,
                        std::vector<uint32_t>& argb)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes)
        return false;
    // Each decoder checks its own signature first, so data of the other kind is turned down at
    // once. Sizes left behind by a failed DDS attempt are overwritten when the BMP decoder
    // succeeds.
    return DecodeDds(bytes, size, width, height, argb) ||
           DecodeBmp(bytes, size, width, height, argb);
}

bool GfxEncodeImageFile(std::vector<uint8_t>& out, GfxImageFileFormat fileFormat, GfxFormat format,
                        uint32_t width, uint32_t height, const uint8_t* pixels)
{
    if (!pixels || width == 0 || height == 0)
        return false;
    // `pixels` must be tightly packed in this pitch, as no pitch is passed in.
    const uint32_t pitch = GfxRowPitch(format, width);
    if (fileFormat == GfxImageFileFormat::Dds)
    {
        // The count is in rows of blocks for block formats, so this copies exactly the bytes of
        // one image.
        const std::vector<uint8_t> bytes(pixels,
                                         pixels + size_t(pitch) * GfxRowCount(format, height));
        return EncodeDds(out, format, width, height, bytes);
    }
    std::vector<uint32_t> argb(size_t(width) * height);
    // BMP is written from colour words, so any format that can be decoded without a palette will
    // do.
    if (!GfxDecodePixels(format, pixels, pitch, width, height, nullptr, argb.data(), width))
        return false;
    EncodeBmp(out, argb, width, height);
    return true;
}

bool GfxLoadSurfaceFromFileInMemory(CGfxSurface* destination,
                                    const GfxPaletteEntry* destinationPalette,
                                    const GfxRect* destinationRect, const void* data, size_t size,
                                    const GfxRect* sourceRect, GfxImageFilter filter,
                                    uint32_t colorKey)
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
    if (!GfxDecodeImageFile(data, size, width, height, argb))
    {
        DebugPrintf("GfxSurfaceUtil: not a BMP or DDS image\n");
        return false;
    }
    if (sourceRect)
    {
        // Checked against the decoded image, because its size is not known until the file has been
        // read. The copy below relies on this to stay inside `argb`.
        if (!ValidRect(*sourceRect, width, height))
            return false;
        std::vector<uint32_t> part;
        // Cuts the rectangle out row by row. From an image 8 wide, (2,1)-(5,3) takes words 10 to
        // 12 and then 18 to 20, leaving a packed block of 3x2.
        for (int32_t y = sourceRect->Top; y < sourceRect->Bottom; ++y)
            part.insert(part.end(), argb.begin() + y * int32_t(width) + sourceRect->Left,
                        argb.begin() + y * int32_t(width) + sourceRect->Right);
        argb.swap(part);
        width = uint32_t(sourceRect->Right - sourceRect->Left);
        height = uint32_t(sourceRect->Bottom - sourceRect->Top);
    }
    // Scaling and the colour key then work on the cut-out part alone, so texels outside
    // `sourceRect` do not bleed into its edges.
    return StoreColors(destination, destinationPalette, destinationRect, std::move(argb), width,
                       height, filter, colorKey);
}

bool GfxSaveSurfaceToMemory(std::vector<uint8_t>& out, GfxImageFileFormat format,
                            CGfxSurface* surface, const GfxPaletteEntry* palette,
                            const GfxRect* rect)
{
    if (!surface)
        return false;
    const GfxRect area = rect ? *rect : surface->GetRect();
    if (!ValidRect(area, surface->GetWidth(), surface->GetHeight()))
        return false;
    const uint32_t width = uint32_t(area.Right - area.Left);
    const uint32_t height = uint32_t(area.Bottom - area.Top);
    // Keeps the surface's own format in the file where possible, which avoids a lossy conversion.
    // P8 is left out because the file would have no place for its palette. If the read or the
    // encoding fails, the code goes on to colour words.
    if (format == GfxImageFileFormat::Dds && surface->GetFormat() != GfxFormat::P8)
    {
        const uint32_t pitch = GfxRowPitch(surface->GetFormat(), width);
        std::vector<uint8_t> pixels(size_t(pitch) * GfxRowCount(surface->GetFormat(), height));
        if (surface->ReadPixels(area, pixels.data(), pitch) &&
            EncodeDds(out, surface->GetFormat(), width, height, pixels))
            return true;
    }
    std::vector<uint32_t> argb;
    if (!ReadColors(surface, palette, area, argb))
        return false;
    if (format == GfxImageFileFormat::Dds)
    {
        std::vector<uint8_t> pixels(argb.size() * 4);
        // The words are copied in the host's byte order, which on a little-endian machine is the
        // blue, green, red, alpha order that the file needs.
        std::memcpy(pixels.data(), argb.data(), pixels.size());
        return EncodeDds(out, GfxFormat::A8R8G8B8, width, height, pixels);
    }
    EncodeBmp(out, argb, width, height);
    return true;
}

bool GfxSaveSurfaceToFile(const std::string& path, GfxImageFileFormat format, CGfxSurface* surface,
                          const GfxPaletteEntry* palette, const GfxRect* rect)
{
    // The file is built completely in memory first, so a surface that cannot be read or converted
    // leaves whatever is at `path` untouched.
    std::vector<uint8_t> bytes;
    if (!GfxSaveSurfaceToMemory(bytes, format, surface, palette, rect))
        return false;
    std::string why;
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), &why))
    {
        DebugPrintf("GfxSurfaceUtil: cannot write %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

} // namespace platform
