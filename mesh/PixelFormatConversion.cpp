/*
 * Converts pixel rectangles between formats and resizes them by nearest-neighbour sampling.
 * Conversion tries three special routes in order and otherwise unpacks each pixel into an
 * 8-bit-per-channel colour and packs it again. Pixels pass through a 32-bit word, whatever their
 * size in memory. The two public functions are independent, and they measure pitch differently:
 * bytes for conversion, pixels for resampling.
 */
#include "mesh/PixelFormatConversion.h"

#include "core/math/Color.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"

#include <bit>
#include <cstring>

namespace
{
// Copying bytes allows unaligned pixels, which 24-bit rows produce. The word starts at zero so
// that bytes a smaller pixel does not fill stay clear. On a little-endian machine the pixel lands
// in the low bytes, where the masks expect it.
uint32_t ReadPixel(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

// Stores the first bytes of the word, which on a little-endian machine are its low ones. Writing
// exactly the pixel's size keeps a 24-bit pixel from overwriting its neighbour.
void WritePixel(uint8_t* p, uint32_t bytes, uint32_t value)
{
    std::memcpy(p, &value, bytes);
}

// Whole bytes up to four, which also keeps ReadPixel and WritePixel within their 32-bit word.
bool IsPixelSize(uint32_t bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The byte of a 32-bit pixel that a mask's lowest set bit starts.
uint32_t ByteShift(uint32_t mask)
{
    return mask ? uint32_t(std::countr_zero(mask)) : 0;
}

// A 5- or 6-bit field widened to 8 bits with its top bits repeated below.
uint32_t Widen5(uint32_t v)
{
    // 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. A shift alone would stop at 248.
    return (v << 3) | (v >> 2);
}

uint32_t Widen6(uint32_t v)
{
    // 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
    return (v << 2) | (v >> 4);
}
} // namespace

bool ConvertPixelFormat(const void* source, void* destination, uint32_t width, uint32_t height,
                        uint32_t sourcePitch, uint32_t destinationPitch, uint32_t sourceBits,
                        uint32_t sourceRedMask, uint32_t sourceGreenMask, uint32_t sourceBlueMask,
                        uint32_t sourceAlphaMask, uint32_t destinationBits,
                        uint32_t destinationRedMask, uint32_t destinationGreenMask,
                        uint32_t destinationBlueMask, uint32_t destinationAlphaMask,
                        const uint32_t* palette, int32_t transparentIndex)
{
    if (!IsPixelSize(sourceBits) || !IsPixelSize(destinationBits))
    {
        DebugPrintf("ConvertPixelFormat: %u to %u bits per pixel is not a pixel conversion\n",
                    sourceBits, destinationBits);
        return false;
    }
    // An empty rectangle or a null buffer counts as success with nothing written, but only after
    // the bit sizes have been accepted.
    if (!source || !destination || width == 0 || height == 0)
        return true;
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    const uint32_t srcBytes = sourceBits / 8;
    const uint32_t dstBytes = destinationBits / 8;

    // With unequal pitches, 32-bit pixels take the general route at the end instead.
    if (sourceBits == 32 && destinationBits == 32 && sourcePitch == destinationPitch)
    {
        // Shifts are worked out once for the whole image. With red and blue swapped between source
        // masks 0xFF0000 and 0xFF and the destination, and green and alpha in place, 0x80FF4020
        // becomes 0x802040FF.
        const uint32_t from[4] = {ByteShift(sourceRedMask), ByteShift(sourceGreenMask),
                                  ByteShift(sourceBlueMask), ByteShift(sourceAlphaMask)};
        const uint32_t to[4] = {ByteShift(destinationRedMask), ByteShift(destinationGreenMask),
                                ByteShift(destinationBlueMask), ByteShift(destinationAlphaMask)};
        const uint32_t wanted[4] = {destinationRedMask, destinationGreenMask, destinationBlueMask,
                                    destinationAlphaMask};
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint32_t in = ReadPixel(src + size_t(y) * sourcePitch + x * 4u, 4);
                uint32_t out = 0;
                for (int c = 0; c < 4; ++c)
                {
                    // A channel the destination lacks has shift 0, so without this skip its byte
                    // would be merged into the lowest bits.
                    if (!wanted[c])
                        continue;
                    const uint32_t byte =
                        c == 3 && !sourceAlphaMask ? 0xFFu : (in >> from[c]) & 0xFFu;
                    out |= c == 3 ? (byte << to[c]) & wanted[c] : byte << to[c];
                }
                WritePixel(dst + size_t(y) * destinationPitch + x * 4u, 4, out);
            }
        return true;
    }

    if (sourceBits == 8 && destinationBits == 32 && palette)
    {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint8_t index = src[size_t(y) * sourcePitch + x];
                // Palette words are written unchanged, so they must already be in the
                // destination's layout; the destination masks are not consulted. An index runs
                // from 0 to 255, so a transparentIndex of -1 matches none.
                const uint32_t color = int32_t(index) == transparentIndex ? 0u : palette[index];
                WritePixel(dst + size_t(y) * destinationPitch + x * 4u, 4, color);
            }
        return true;
    }

    if (sourceBits == 16 && destinationBits == 32)
    {
        // The green mask alone picks the layout; the other source masks are not read on this
        // route.
        const bool x1r5g5b5 = sourceGreenMask == 0x3E0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint32_t in = ReadPixel(src + size_t(y) * sourcePitch + x * 2u, 2);
                CColor c;
                if (x1r5g5b5)
                {
                    // The top bit is ignored here: 0x7FFF and 0xFFFF both become white with alpha
                    // 255.
                    c.r = uint8_t(Widen5((in >> 10) & 0x1F));
                    c.g = uint8_t(Widen5((in >> 5) & 0x1F));
                }
                else
                {
                    // Green has six bits here, which moves red up by one: 0xF800 gives red 31,
                    // widened to 255, with green and blue 0.
                    c.r = uint8_t(Widen5((in >> 11) & 0x1F));
                    c.g = uint8_t(Widen6((in >> 5) & 0x3F));
                }
                c.b = uint8_t(Widen5(in & 0x1F));
                c.a = 0xFF;
                WritePixel(dst + size_t(y) * destinationPitch + x * 4u, 4,
                           CTextureBitmap::PackColor(c, destinationRedMask, destinationGreenMask,
                                                     destinationBlueMask, destinationAlphaMask));
            }
        return true;
    }

    // A palette does not help here unless the destination has 32 bits, since only that route reads
    // it. Without masks there would be no fields to unpack.
    if (sourceBits == 8 && !(sourceRedMask | sourceGreenMask | sourceBlueMask | sourceAlphaMask))
    {
        DebugPrintf("ConvertPixelFormat: 8-bit pixels without a palette or masks\n");
        return false;
    }
    // Every other route, including 24 or 32 bits into 16: the masks decide.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t in =
                ReadPixel(src + size_t(y) * sourcePitch + size_t(x) * srcBytes, srcBytes);
            const CColor c = CTextureBitmap::UnpackColor(in, sourceRedMask, sourceGreenMask,
                                                         sourceBlueMask, sourceAlphaMask);
            WritePixel(dst + size_t(y) * destinationPitch + size_t(x) * dstBytes, dstBytes,
                       CTextureBitmap::PackColor(c, destinationRedMask, destinationGreenMask,
                                                 destinationBlueMask, destinationAlphaMask));
        }
    return true;
}

void ResampleNearest(const void* source, void* destination, uint32_t sourceWidth,
                     uint32_t sourceHeight, uint32_t sourcePitch, uint32_t destinationWidth,
                     uint32_t destinationHeight, uint32_t destinationPitch, uint32_t bitsPerPixel)
{
    if (!source || !destination || destinationWidth == 0 || destinationHeight == 0)
        return;
    // Rounds up to whole bytes: 15 bits take two bytes and 16 also take two.
    const size_t bytes = (size_t(bitsPerPixel) + 7) / 8;
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    for (uint32_t j = 0; j < destinationHeight; ++j)
    {
        // The product is formed in 64 bits because two large 32-bit sizes could overflow. Since j
        // is below destinationHeight, a nonzero source height keeps the result below it. Four rows
        // reduced to two use rows 0 and 2; two rows enlarged to four use 0, 0, 1 and 1.
        const uint64_t sy = uint64_t(j) * sourceHeight / destinationHeight;
        for (uint32_t i = 0; i < destinationWidth; ++i)
        {
            const uint64_t sx = uint64_t(i) * sourceWidth / destinationWidth;
            // The pitch counts pixels, so row and column are added before the sum is scaled to
            // bytes. Pixels are copied whole, with no blending.
            std::memcpy(dst + (size_t(j) * destinationPitch + i) * bytes,
                        src + (size_t(sy) * sourcePitch + size_t(sx)) * bytes, bytes);
        }
    }
}
