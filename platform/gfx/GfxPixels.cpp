/*
 * Converts rows of pixels between packed device formats and 32-bit colour words, with alpha in the
 * top byte and blue in the lowest. The two public pixel functions look up the format description
 * and take one of three paths: blocks of 4x4 texels, YUV pairs, or one texel at a time through
 * DecodeOne and EncodeOne. The block palettes are built by the same helpers in both directions, so
 * the encoder measures its error against the colours the decoder will produce. Nothing is kept
 * between calls; results go to the caller's buffers.
 */
#include "platform/gfx/GfxPixels.h"

#include "platform/gfx/GfxFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform
{
namespace
{
// Needed after the YUV matrix: some Y, U, V triples lie outside the RGB cube and give results
// below 0 or above 255.
uint32_t ClampByte(int value)
{
    return uint32_t(std::clamp(value, 0, 255));
}

// In a colour word, shift 24 selects alpha, 16 red, 8 green and 0 blue.
uint32_t Channel(uint32_t argb, int shift)
{
    return (argb >> shift) & 0xFF;
}

// NaN gives 0 and infinities the ends of the range: a float texel never
// reaches the integer conversion outside 0..1.
uint32_t ToByte(float value)
{
    // Written as a negated test because NaN fails every comparison and so lands here together with
    // zero and negatives.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Adding a half rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    return uint32_t(value * 255.0f + 0.5f);
}

// Scales an n-bit value to 8 bits by bit replication.
uint32_t Widen(uint32_t value, uint32_t bits)
{
    // The value goes to the top of the byte and the loop fills the low bits with copies of it.
    // Three-bit 5 starts as 160, becomes 180, then 182. Full scale therefore gives exactly 255,
    // which a plain shift would not. `bits` must be 1 to 8.
    uint32_t result = value << (8 - bits);
    for (uint32_t have = bits; have < 8; have += bits)
        result |= result >> have;
    return result & 0xFF;
}

// Scales 0..255 to n bits, rounding to nearest rather than cutting low bits off. For 5 bits, 128
// gives (128 * 31 + 127) / 255 = 16, and Widen turns that 16 into 132, which narrows to 16 again.
uint32_t Narrow(uint32_t byte, uint32_t bits)
{
    return (byte * ((1u << bits) - 1) + 127) / 255;
}

// Fixed-point matrix scaled by 256; the 128 added before each shift rounds. Y 16 with neutral
// chroma 128 gives black, and Y 235 gives (298 * 219 + 128) >> 8 = 255.
void YuvToRgb(int y, int u, int v, uint32_t& out)
{
    const int c = y - 16;
    const int d = u - 128;
    const int e = v - 128;
    const uint32_t r = ClampByte((298 * c + 409 * e + 128) >> 8);
    const uint32_t g = ClampByte((298 * c - 100 * d - 208 * e + 128) >> 8);
    const uint32_t b = ClampByte((298 * c + 516 * d + 128) >> 8);
    out = 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The weights of each chroma row sum to zero, so a grey has U and V of exactly 128. White gives Y
// = (220 * 255 + 128 >> 8) + 16 = 235.
void RgbToYuv(uint32_t argb, int& y, int& u, int& v)
{
    const int r = int(Channel(argb, 16));
    const int g = int(Channel(argb, 8));
    const int b = int(Channel(argb, 0));
    y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

// The weights sum to 1000 and the 500 rounds, so a grey keeps its value through L8 and back.
uint32_t Luminance(uint32_t argb)
{
    return (Channel(argb, 16) * 299 + Channel(argb, 8) * 587 + Channel(argb, 0) * 114 + 500) / 1000;
}

// Assembled byte by byte, low byte first, so neither the alignment of `p` nor the byte order of
// the host matters.
uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
void Write16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Copied with memcpy because a texel pointer need not be aligned for a float.
float ReadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void WriteFloat(uint8_t* p, float f)
{
    std::memcpy(p, &f, 4);
}

// Turns one texel into a colour word. Channels the format lacks come out as 0, except alpha, which
// becomes 255. A format without a case here gives 0, with no error reported.
uint32_t DecodeOne(GfxFormat format, const uint8_t* p, const GfxPaletteEntry* palette)
{
    switch (format)
    {
    case GfxFormat::A8R8G8B8:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
               (uint32_t(p[3]) << 24);
    case GfxFormat::X8R8G8B8:
        return 0xFF000000u | uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    case GfxFormat::R8G8B8:
        return 0xFF000000u | uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    case GfxFormat::R5G6B5:
        return GfxExpand565(Read16(p));
    case GfxFormat::X1R5G5B5:
    case GfxFormat::A1R5G5B5:
    {
        const uint32_t v = Read16(p);
        // One alpha bit becomes 0 or 255; the X format ignores that bit and is opaque whatever it
        // holds.
        const uint32_t a = format == GfxFormat::X1R5G5B5 || (v & 0x8000) ? 0xFF : 0;
        return (a << 24) | (Widen((v >> 10) & 31, 5) << 16) | (Widen((v >> 5) & 31, 5) << 8) |
               Widen(v & 31, 5);
    }
    case GfxFormat::A4R4G4B4:
    case GfxFormat::X4R4G4B4:
    {
        const uint32_t v = Read16(p);
        const uint32_t a = format == GfxFormat::X4R4G4B4 ? 0xFF : Widen(v >> 12, 4);
        return (a << 24) | (Widen((v >> 8) & 15, 4) << 16) | (Widen((v >> 4) & 15, 4) << 8) |
               Widen(v & 15, 4);
    }
    case GfxFormat::R3G3B2:
    case GfxFormat::A8R3G3B2:
    {
        // The 16-bit variant has the same 3-3-2 colour in its low byte and alpha in the high one,
        // so the masks below serve both.
        const uint32_t v = format == GfxFormat::R3G3B2 ? p[0] : Read16(p);
        const uint32_t a = format == GfxFormat::R3G3B2 ? 0xFF : (v >> 8);
        return (a << 24) | (Widen((v >> 5) & 7, 3) << 16) | (Widen((v >> 2) & 7, 3) << 8) |
               Widen(v & 3, 2);
    }
    case GfxFormat::A8:
        return uint32_t(p[0]) << 24;
    case GfxFormat::L8:
        // Multiplying by 0x010101 copies the byte into red, green and blue: 0x40 becomes 0x404040.
        return 0xFF000000u | (uint32_t(p[0]) * 0x010101u);
    case GfxFormat::A8L8:
        return (uint32_t(p[1]) << 24) | (uint32_t(p[0]) * 0x010101u);
    case GfxFormat::P8:
    {
        // Without a palette the texel decodes to opaque black, whereas EncodeOne reports failure
        // in the same case.
        if (!palette)
            return 0xFF000000u;
        const GfxPaletteEntry& e = palette[p[0]];
        // The Flags byte of an entry serves as its alpha, here and in NearestPaletteIndex.
        return GfxColorArgb(e.Flags, e.Red, e.Green, e.Blue);
    }
    case GfxFormat::R16F:
        return 0xFF000000u | (ToByte(GfxHalfToFloat(Read16(p))) << 16);
    case GfxFormat::G16R16F:
        return 0xFF000000u | (ToByte(GfxHalfToFloat(Read16(p))) << 16) |
               (ToByte(GfxHalfToFloat(Read16(p + 2))) << 8);
    case GfxFormat::A16B16G16R16F:
        // Channels lie in memory as red, green, blue, alpha, the reverse of the byte formats
        // above. ToByte clamps them, so values above 1 are lost on the way through a colour word.
        return (ToByte(GfxHalfToFloat(Read16(p + 6))) << 24) |
               (ToByte(GfxHalfToFloat(Read16(p))) << 16) |
               (ToByte(GfxHalfToFloat(Read16(p + 2))) << 8) | ToByte(GfxHalfToFloat(Read16(p + 4)));
    case GfxFormat::R32F:
        return 0xFF000000u | (ToByte(ReadFloat(p)) << 16);
    case GfxFormat::G32R32F:
        return 0xFF000000u | (ToByte(ReadFloat(p)) << 16) | (ToByte(ReadFloat(p + 4)) << 8);
    case GfxFormat::A32B32G32R32F:
        return (ToByte(ReadFloat(p + 12)) << 24) | (ToByte(ReadFloat(p)) << 16) |
               (ToByte(ReadFloat(p + 4)) << 8) | ToByte(ReadFloat(p + 8));
    default:
        return 0;
    }
}

// Searches all 256 entries for each texel, so `palette` must hold that many.
uint8_t NearestPaletteIndex(uint32_t argb, const GfxPaletteEntry* palette)
{
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < 256; ++i)
    {
        const int dr = int(palette[i].Red) - int(Channel(argb, 16));
        const int dg = int(palette[i].Green) - int(Channel(argb, 8));
        const int db = int(palette[i].Blue) - int(Channel(argb, 0));
        const int da = int(palette[i].Flags) - int(Channel(argb, 24));
        // Alpha counts as much as a colour channel. The largest sum, 4 * 255 * 255 = 260100, fits
        // an int easily.
        const int distance = dr * dr + dg * dg + db * db + da * da;
        // A strict comparison keeps the lowest index among equal entries, so the result is the
        // same on each run.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return uint8_t(best);
}

// Packs one colour word into the bytes at `p`. False means the format has no case here or P8 came
// without a palette; nothing is written then. That depends on the arguments, not on the colour.
bool EncodeOne(GfxFormat format, uint32_t c, const GfxPaletteEntry* palette, uint8_t* p)
{
    const uint32_t a = Channel(c, 24);
    const uint32_t r = Channel(c, 16);
    const uint32_t g = Channel(c, 8);
    const uint32_t b = Channel(c, 0);
    switch (format)
    {
    case GfxFormat::A8R8G8B8:
    case GfxFormat::X8R8G8B8:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        // The unused byte of the X format is written as 0xFF, so reading the same bytes as
        // A8R8G8B8 gives an opaque texel.
        p[3] = uint8_t(format == GfxFormat::A8R8G8B8 ? a : 0xFF);
        return true;
    case GfxFormat::R8G8B8:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        return true;
    case GfxFormat::R5G6B5:
        Write16(p, (Narrow(r, 5) << 11) | (Narrow(g, 6) << 5) | Narrow(b, 5));
        return true;
    case GfxFormat::X1R5G5B5:
    case GfxFormat::A1R5G5B5:
        // One bit is left for alpha, so it is cut at the middle: 127 stores 0 and 128 stores 1.
        Write16(p, ((format == GfxFormat::X1R5G5B5 || a >= 128) ? 0x8000u : 0u) |
                       (Narrow(r, 5) << 10) | (Narrow(g, 5) << 5) | Narrow(b, 5));
        return true;
    case GfxFormat::A4R4G4B4:
    case GfxFormat::X4R4G4B4:
        Write16(p, ((format == GfxFormat::X4R4G4B4 ? 15u : Narrow(a, 4)) << 12) |
                       (Narrow(r, 4) << 8) | (Narrow(g, 4) << 4) | Narrow(b, 4));
        return true;
    case GfxFormat::R3G3B2:
        p[0] = uint8_t((Narrow(r, 3) << 5) | (Narrow(g, 3) << 2) | Narrow(b, 2));
        return true;
    case GfxFormat::A8R3G3B2:
        Write16(p, (a << 8) | (Narrow(r, 3) << 5) | (Narrow(g, 3) << 2) | Narrow(b, 2));
        return true;
    case GfxFormat::A8:
        p[0] = uint8_t(a);
        return true;
    case GfxFormat::L8:
        p[0] = uint8_t(Luminance(c));
        return true;
    case GfxFormat::A8L8:
        p[0] = uint8_t(Luminance(c));
        p[1] = uint8_t(a);
        return true;
    case GfxFormat::P8:
        if (!palette)
            return false;
        p[0] = NearestPaletteIndex(c, palette);
        return true;
    case GfxFormat::R16F:
        // Bytes map to 0..1, so 255 is stored as exactly 1.0 and ToByte restores the same byte
        // when decoding.
        Write16(p, GfxFloatToHalf(r / 255.0f));
        return true;
    case GfxFormat::G16R16F:
        Write16(p, GfxFloatToHalf(r / 255.0f));
        Write16(p + 2, GfxFloatToHalf(g / 255.0f));
        return true;
    case GfxFormat::A16B16G16R16F:
        Write16(p, GfxFloatToHalf(r / 255.0f));
        Write16(p + 2, GfxFloatToHalf(g / 255.0f));
        Write16(p + 4, GfxFloatToHalf(b / 255.0f));
        Write16(p + 6, GfxFloatToHalf(a / 255.0f));
        return true;
    case GfxFormat::R32F:
        WriteFloat(p, r / 255.0f);
        return true;
    case GfxFormat::G32R32F:
        WriteFloat(p, r / 255.0f);
        WriteFloat(p + 4, g / 255.0f);
        return true;
    case GfxFormat::A32B32G32R32F:
        WriteFloat(p, r / 255.0f);
        WriteFloat(p + 4, g / 255.0f);
        WriteFloat(p + 8, b / 255.0f);
        WriteFloat(p + 12, a / 255.0f);
        return true;
    default:
        return false;
    }
}

// --- Block formats -----------------------------------------------------------

uint16_t Pack565(uint32_t argb)
{
    return uint16_t((Narrow(Channel(argb, 16), 5) << 11) | (Narrow(Channel(argb, 8), 6) << 5) |
                    Narrow(Channel(argb, 0), 5));
}

// Expands two 565 endpoints to the four colours that 2-bit indices select. The caller chooses the
// mode, since only DXT1 derives it from the endpoint order.
void ColorPalette(uint16_t c0, uint16_t c1, bool fourColors, uint32_t out[4])
{
    out[0] = GfxExpand565(c0);
    out[1] = GfxExpand565(c1);
    auto mix = [&](uint32_t wa, uint32_t wb, uint32_t div)
    {
        uint32_t result = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
        {
            // Division truncates, so endpoint channels 255 and 0 give 170 and 85 in four-colour
            // mode and 127 in the other. Alpha is not mixed and stays 255.
            const uint32_t v = (Channel(out[0], shift) * wa + Channel(out[1], shift) * wb) / div;
            result |= v << shift;
        }
        return result;
    };
    if (fourColors)
    {
        out[2] = mix(2, 1, 3);
        out[3] = mix(1, 2, 3);
    }
    else
    {
        out[2] = mix(1, 1, 2);
        // The fourth entry is transparent black with alpha 0, the one way a colour block can
        // express transparency.
        out[3] = 0;
    }
}

// Reads 8 bytes: two 565 endpoints, then 32 bits of indices with the first texel in the lowest two
// bits, going row by row.
void DecodeColorBlock(const uint8_t* block, bool dxt1, uint32_t texels[16])
{
    const uint16_t c0 = Read16(block);
    const uint16_t c1 = Read16(block + 2);
    uint32_t palette[4];
    // In DXT1, c0 above c1 means four colours, and equal or lower means three plus transparent.
    // The other formats carry alpha separately and use four colours in either order.
    ColorPalette(c0, c1, !dxt1 || c0 > c1, palette);
    const uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) |
                             (uint32_t(block[6]) << 16) | (uint32_t(block[7]) << 24);
    for (int i = 0; i < 16; ++i)
        texels[i] = palette[(indices >> (2 * i)) & 3];
}

// Builds the eight values a 3-bit alpha index selects; the order of the endpoints picks the mode.
void AlphaPalette(uint32_t a0, uint32_t a1, uint32_t out[8])
{
    out[0] = a0;
    out[1] = a1;
    if (a0 > a1)
    {
        // Six steps between the endpoints: 255 and 0 give 6 * 255 / 7 = 218 as the first.
        for (uint32_t i = 1; i < 7; ++i)
            out[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
    else
    {
        // Four steps between them, which leaves room for exact 0 and 255: endpoints 0 and 255 give
        // 51 as the first step.
        for (uint32_t i = 1; i < 5; ++i)
            out[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        out[6] = 0;
        out[7] = 255;
    }
}

// Squared distance over red, green and blue; alpha is left out because it is stored elsewhere or
// decided by index 3.
int ColorDistance(uint32_t a, uint32_t b)
{
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int d = int(Channel(a, shift)) - int(Channel(b, shift));
        sum += d * d;
    }
    return sum;
}

// Endpoints: the extremes of the block along its widest colour axis.
void EncodeColorBlock(const uint32_t texels[16], bool dxt1, uint8_t* out)
{
    bool transparent = false;
    int minIndex = -1;
    int maxIndex = -1;
    int channelMin[3] = {255, 255, 255};
    int channelMax[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
    {
        // Texels that will become transparent must not stretch the range: their colour is never
        // seen and would pull the endpoints away from the visible ones.
        if (dxt1 && Channel(texels[i], 24) < 128)
        {
            transparent = true;
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            const int v = int(Channel(texels[i], 16 - 8 * c));
            channelMin[c] = std::min(channelMin[c], v);
            channelMax[c] = std::max(channelMax[c], v);
        }
    }
    // Picks the channel with the widest spread; on a tie red goes before green and green before
    // blue.
    int axis = 0;
    for (int c = 1; c < 3; ++c)
    {
        if (channelMax[c] - channelMin[c] > channelMax[axis] - channelMin[axis])
            axis = c;
    }
    // Looks for the texels that hold the extremes, so each endpoint is a colour present in the
    // block, not a mix of separate channel limits.
    for (int i = 0; i < 16; ++i)
    {
        if (dxt1 && Channel(texels[i], 24) < 128)
            continue;
        const int v = int(Channel(texels[i], 16 - 8 * axis));
        if (minIndex < 0 || v < int(Channel(texels[minIndex], 16 - 8 * axis)))
            minIndex = i;
        if (maxIndex < 0 || v > int(Channel(texels[maxIndex], 16 - 8 * axis)))
            maxIndex = i;
    }
    // Without any opaque texel the indices are still -1 and both endpoints become 0; each texel
    // then takes index 3.
    uint16_t c0 = minIndex < 0 ? 0 : Pack565(texels[maxIndex]);
    uint16_t c1 = minIndex < 0 ? 0 : Pack565(texels[minIndex]);
    bool fourColors = true;
    if (dxt1 && transparent)
    {
        // Three colours and transparent black: c0 must not be above c1.
        if (c0 > c1)
            std::swap(c0, c1);
        fourColors = false;
    }
    else
    {
        // Four-colour DXT1 needs c0 strictly above c1. Swapping is harmless here because the
        // palette and indices are computed afterwards.
        if (c0 < c1)
            std::swap(c0, c1);
        if (c0 == c1)
        {
            if (dxt1)
                fourColors = false; // c0 == c1 selects three-colour mode
        }
    }
    // Built from the packed endpoints, so the search below allows for the precision lost in 565.
    uint32_t palette[4];
    ColorPalette(c0, c1, fourColors, palette);
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i)
    {
        uint32_t best = 0;
        if (dxt1 && !fourColors && Channel(texels[i], 24) < 128)
        {
            best = 3;
        }
        else
        {
            int bestDistance = 0x7FFFFFFF;
            // In three-colour mode index 3 is kept out of the search; otherwise a dark opaque
            // texel could match its black and decode as transparent.
            const uint32_t choices = fourColors ? 4 : 3;
            for (uint32_t k = 0; k < choices; ++k)
            {
                const int d = ColorDistance(texels[i], palette[k]);
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = k;
                }
            }
        }
        indices |= best << (2 * i);
    }
    Write16(out, c0);
    Write16(out + 2, c1);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(indices >> (8 * i));
}

// Writes the 8-byte alpha half of a DXT5 block: two endpoints, then sixteen 3-bit indices packed
// into 48 bits.
void EncodeAlphaBlock5(const uint32_t texels[16], uint8_t* out)
{
    uint32_t lo = 255;
    uint32_t hi = 0;
    for (int i = 0; i < 16; ++i)
    {
        lo = std::min(lo, Channel(texels[i], 24));
        hi = std::max(hi, Channel(texels[i], 24));
    }
    uint32_t palette[8];
    // With the higher value first, AlphaPalette takes its eight-value mode. If all alphas are
    // equal it takes the six-value mode, where index 0 still matches exactly.
    AlphaPalette(hi, lo, palette);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        const int a = int(Channel(texels[i], 24));
        uint32_t best = 0;
        int bestDistance = 1 << 30;
        for (uint32_t k = 0; k < 8; ++k)
        {
            const int d = std::abs(int(palette[k]) - a);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = k;
            }
        }
        bits |= uint64_t(best) << (3 * i);
    }
    out[0] = uint8_t(hi);
    out[1] = uint8_t(lo);
    for (int i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(bits >> (8 * i));
}

// `srcPitch` is bytes per row of blocks, while `dstPitch` counts colour words per row of texels.
bool DecodeBlocks(GfxFormat format, const uint8_t* src, uint32_t srcPitch, uint32_t width,
                  uint32_t height, uint32_t* dst, uint32_t dstPitch)
{
    // For block formats this field holds the bytes of a whole 4x4 block.
    const uint32_t blockBytes = GfxDescribeFormat(format).BytesPerPixel;
    // Rounds up so a partial block counts: a height of 5 needs two rows of blocks.
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
    {
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
        {
            uint32_t texels[16];
            GfxDecodeDxtBlock(format, src + by * srcPitch + bx * blockBytes, texels);
            // A block at the right or bottom edge may reach past the picture; those texels are
            // dropped so that `dst` is not written beyond width and height.
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
            {
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    dst[(by * 4 + y) * dstPitch + bx * 4 + x] = texels[y * 4 + x];
            }
        }
    }
    return true;
}

bool EncodeBlocks(GfxFormat format, const uint32_t* src, uint32_t srcPitch, uint32_t width,
                  uint32_t height, uint8_t* dst, uint32_t dstPitch)
{
    // Fewer formats are encoded than decoded: DXT2, for one, is refused here although
    // GfxDecodeDxtBlock reads it.
    if (format != GfxFormat::DXT1 && format != GfxFormat::DXT3 && format != GfxFormat::DXT5)
        return false;
    const uint32_t blockBytes = GfxDescribeFormat(format).BytesPerPixel;
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
    {
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
        {
            // Texels beyond the edge repeat the last row and column.
            uint32_t texels[16];
            for (uint32_t y = 0; y < 4; ++y)
            {
                for (uint32_t x = 0; x < 4; ++x)
                {
                    // For a width of 5, the second block reads column 4 four times. Subtracting 1
                    // relies on the size not being zero, which GfxEncodePixels checks first.
                    const uint32_t sx = std::min(bx * 4 + x, width - 1);
                    const uint32_t sy = std::min(by * 4 + y, height - 1);
                    texels[y * 4 + x] = src[sy * srcPitch + sx];
                }
            }
            uint8_t* out = dst + by * dstPitch + bx * blockBytes;
            if (format == GfxFormat::DXT1)
            {
                EncodeColorBlock(texels, true, out);
            }
            else if (format == GfxFormat::DXT3)
            {
                // Two texels share a byte, the even one in the low nibble, the order in which
                // GfxDecodeDxtBlock reads them.
                for (int i = 0; i < 8; ++i)
                {
                    const uint32_t lo = Narrow(Channel(texels[2 * i], 24), 4);
                    const uint32_t hi = Narrow(Channel(texels[2 * i + 1], 24), 4);
                    out[i] = uint8_t(lo | (hi << 4));
                }
                // The colour half follows the 8 alpha bytes and is encoded without the DXT1
                // transparency rules.
                EncodeColorBlock(texels, false, out + 8);
            }
            else
            {
                EncodeAlphaBlock5(texels, out);
                EncodeColorBlock(texels, false, out + 8);
            }
        }
    }
    return true;
}
} // namespace

uint32_t GfxExpand565(uint16_t color)
{
    // Green has six bits and the others five, so a mid grey is slightly uneven: 0x8410 becomes
    // 0xFF848284.
    return 0xFF000000u | (Widen((color >> 11) & 31, 5) << 16) | (Widen((color >> 5) & 63, 6) << 8) |
           Widen(color & 31, 5);
}

void GfxDecodeDxtBlock(GfxFormat format, const uint8_t* block, uint32_t texels[16])
{
    if (format == GfxFormat::DXT1)
    {
        DecodeColorBlock(block, true, texels);
        return;
    }
    // Colour comes first and sets alpha to 255; the steps below then mask that byte out and put
    // the stored alpha in its place.
    DecodeColorBlock(block + 8, false, texels);
    if (format == GfxFormat::DXT2 || format == GfxFormat::DXT3)
    {
        for (int i = 0; i < 16; ++i)
        {
            const uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
            // Multiplying by 17 repeats the nibble: 8 becomes 136 and 15 becomes 255.
            texels[i] = (texels[i] & 0xFFFFFFu) | ((nibble * 17) << 24);
        }
        return;
    }
    uint32_t palette[8];
    AlphaPalette(block[0], block[1], palette);
    // Three-bit indices cross byte borders, so the six bytes are joined into one number, lowest
    // byte first, before being split.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        texels[i] = (texels[i] & 0xFFFFFFu) | (palette[(bits >> (3 * i)) & 7] << 24);
}

bool GfxDecodePixels(GfxFormat format, const uint8_t* src, uint32_t srcPitch, uint32_t width,
                     uint32_t height, const GfxPaletteEntry* palette, uint32_t* dst,
                     uint32_t dstPitchPixels)
{
    const GfxFormatInfo& info = GfxDescribeFormat(format);
    // Refused before `dst` is touched. An empty rectangle is not an error here: the loops do
    // nothing and the result is true.
    if (!info.Known || info.Depth)
        return false;
    if (info.Block)
        return DecodeBlocks(format, src, srcPitch, width, height, dst, dstPitchPixels);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = src + size_t(y) * srcPitch;
        uint32_t* out = dst + size_t(y) * dstPitchPixels;
        if (info.Yuv)
        {
            // Two pixels share four bytes, one U and one V. An odd width still reads the full last
            // group, so the source row must hold it; only the second output pixel is skipped.
            for (uint32_t x = 0; x < width; x += 2)
            {
                const uint8_t* q = row + x * 2;
                const bool yuy2 = format == GfxFormat::YUY2;
                // YUY2 stores Y0 U Y1 V; the other order is U Y0 V Y1.
                const int y0 = yuy2 ? q[0] : q[1];
                const int y1 = yuy2 ? q[2] : q[3];
                const int u = yuy2 ? q[1] : q[0];
                const int v = yuy2 ? q[3] : q[2];
                YuvToRgb(y0, u, v, out[x]);
                if (x + 1 < width)
                    YuvToRgb(y1, u, v, out[x + 1]);
            }
            continue;
        }
        for (uint32_t x = 0; x < width; ++x)
            out[x] = DecodeOne(format, row + x * info.BytesPerPixel, palette);
    }
    return true;
}

bool GfxEncodePixels(GfxFormat format, const uint32_t* src, uint32_t srcPitchPixels, uint32_t width,
                     uint32_t height, const GfxPaletteEntry* palette, uint8_t* dst,
                     uint32_t dstPitch)
{
    const GfxFormatInfo& info = GfxDescribeFormat(format);
    // Unlike decoding, an empty rectangle fails, because both the block and the YUV path clamp
    // coordinates to the size minus 1.
    if (!info.Known || info.Depth || width == 0 || height == 0)
        return false;
    if (info.Block)
        return EncodeBlocks(format, src, srcPitchPixels, width, height, dst, dstPitch);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint32_t* in = src + size_t(y) * srcPitchPixels;
        uint8_t* row = dst + size_t(y) * dstPitch;
        if (info.Yuv)
        {
            for (uint32_t x = 0; x < width; x += 2)
            {
                int y0, u0, v0, y1, u1, v1;
                RgbToYuv(in[x], y0, u0, v0);
                // With an odd width the last pixel is paired with itself. Four bytes are still
                // written, so the destination row needs room for an even number of pixels.
                RgbToYuv(in[std::min(x + 1, width - 1)], y1, u1, v1);
                // The pair has one chroma sample, the average of both pixels, so sharp colour
                // changes between neighbours are softened.
                const uint8_t u = uint8_t(std::clamp((u0 + u1) / 2, 0, 255));
                const uint8_t v = uint8_t(std::clamp((v0 + v1) / 2, 0, 255));
                uint8_t* q = row + x * 2;
                if (format == GfxFormat::YUY2)
                {
                    q[0] = uint8_t(std::clamp(y0, 0, 255));
                    q[1] = u;
                    q[2] = uint8_t(std::clamp(y1, 0, 255));
                    q[3] = v;
                }
                else
                {
                    q[0] = u;
                    q[1] = uint8_t(std::clamp(y0, 0, 255));
                    q[2] = v;
                    q[3] = uint8_t(std::clamp(y1, 0, 255));
                }
            }
            continue;
        }
        for (uint32_t x = 0; x < width; ++x)
        {
            // Failure depends on format and palette alone, so it shows at the first texel, before
            // anything is written.
            if (!EncodeOne(format, in[x], palette, row + x * info.BytesPerPixel))
                return false;
        }
    }
    return true;
}

// Computes the magnitude first and applies the sign last, which also keeps negative zero. For
// 0x3C00 the exponent is 15 and the mantissa 0, giving 1024 * 2^-10 = 1.
float GfxHalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 31;
    const uint32_t mantissa = half & 1023;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 1024), int(exponent) - 25);
    return sign ? -value : value;
}

// Works on the float's magnitude and puts the sign bit back at the end. For 1.0 the bits are
// 0x3F800000; less 0x38000000 and shifted right by 13 they give 0x3C00.
uint16_t GfxFloatToHalf(float value)
{
    // On the bits, rounding to nearest with ties to even as IEEE 754 does.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    // Has to come before the infinity test, which a NaN would also pass. The payload is dropped
    // and only the sign survives.
    if (magnitude > 0x7F800000)
        return uint16_t(sign | 0x7E00); // NaN
    if (magnitude >= 0x477FF000)
        return uint16_t(sign | 0x7C00); // 65520 and up round to infinity
    // Takes the kept bits, the bits cut off and the value of half a step. An exact tie goes up
    // only when the kept number is odd.
    auto round = [](uint32_t kept, uint32_t dropped, uint32_t halfway)
    { return (dropped > halfway || (dropped == halfway && (kept & 1))) ? kept + 1 : kept; };
    if (magnitude < 0x38800000)
    {
        // Below 2^-14: a subnormal half, in units of 2^-24. Up to 2^-25 (a
        // tie with zero) rounds to zero.
        if (magnitude <= 0x33000000)
            return sign;
        // Makes the implicit leading one explicit, since a subnormal stores it as an ordinary bit.
        // 2^-24 has exponent field 103, so the shift is 23 and the result 1, the smallest half.
        const uint32_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
        const uint32_t shift = 126 - (magnitude >> 23); // 14..24
        return uint16_t(
            sign | round(mantissa >> shift, mantissa & ((1u << shift) - 1), 1u << (shift - 1)));
    }
    // Rebias the exponent (127 to 15) and keep the top ten mantissa bits; a
    // carry out of the mantissa moves into the exponent as it should.
    return uint16_t(sign | round((magnitude - 0x38000000) >> 13, magnitude & 0x1FFF, 0x1000));
}

} // namespace platform
