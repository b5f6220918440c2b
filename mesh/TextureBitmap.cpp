/*
 * Keeps a bitmap and its mip levels in one byte buffer, laid out by per-channel bit masks, level
 * offsets and a word of flags. InitFromPixels takes one image, analyses its alpha, fits its size
 * to the request, stores it and builds the mip levels, while InitFromMipData takes over a
 * ready-made chain. ConvertToFormat decodes the top level through GetTexel and runs InitFromPixels
 * again on the result. Reads branch in GetTexel by flags to palette, DXT3 or masked pixels, or go
 * to m_pTexture when no pixels are held. SetPixel changes the top level alone, so lower levels
 * keep their old content. Bounds checks rely on m_DataSize, which leaves out the three spare bytes
 * at the buffer's end.
 */
#include "mesh/TextureBitmap.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "lighting/lightmaps/MipMaps.h"
#include "platform/DebugPrint.h"
#include "render/DDTexture.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// Gives 0 for zero as well as for one, so callers test a mask for zero before they use the result
// as a bit position. For 0xFF0000 it gives 23.
uint32_t HighestBit(uint32_t v)
{
    return v ? 31u - uint32_t(std::countl_zero(v)) : 0u;
}

bool IsPowerOfTwo(uint32_t v)
{
    // Clearing the lowest set bit leaves nothing only when there was a single bit. Zero would pass
    // that test too, so it is ruled out first.
    return v != 0 && (v & (v - 1)) == 0;
}

// Zero and one both give 1, and 5 gives 8. The argument must not exceed 0x80000000, since
// std::bit_ceil has no defined result when the next power does not fit the type.
uint32_t NextPowerOfTwo(uint32_t v)
{
    return v <= 1 ? 1u : std::bit_ceil(v);
}

// Moves the top bit of the mask to bit 7, then fills the low bits from the channel's own high
// bits. For mask 0xF800 and value 0xF800 the top bit is 15, the shift by 8 gives 0xF8, and or-ing
// in 0xF8 >> 5 = 0x07 gives 0xFF.
uint8_t UnpackChannel(uint32_t value, uint32_t mask)
{
    if (!mask)
        return 0;
    const int top = int(HighestBit(mask));
    uint32_t v = value & mask;
    v = top >= 7 ? v >> (top - 7) : v << (7 - top);
    v &= 0xFF;
    // Repeat the channel's bits downward so a full channel reads as 255.
    const int bits = std::popcount(mask);
    if (bits > 0 && bits < 8)
    {
        uint32_t filled = v;
        // Stepping by the channel's width also covers very narrow channels: a set 1-bit channel
        // starts as 0x80 and is copied into each lower bit until it reads 0xFF.
        for (int shift = bits; shift < 8; shift += bits)
            filled |= v >> shift;
        v = filled & 0xFF;
    }
    return uint8_t(v);
}

// The reverse of UnpackChannel: bit 7 of the colour goes to the top bit of the mask, and bits
// below the mask are cut off without rounding. For 255 and mask 0x7E0 the shift is 3, giving
// 0x7F8, which the mask trims to 0x7E0.
uint32_t PackChannel(uint8_t c, uint32_t mask)
{
    if (!mask)
        return 0;
    const int top = int(HighestBit(mask));
    const uint32_t v = top >= 7 ? uint32_t(c) << (top - 7) : uint32_t(c) >> (7 - top);
    return v & mask;
}

// Reads only the pixel's own bytes, so a 16- or 24-bit block is never read
// past its end.
uint32_t ReadPixel(const uint8_t* p, uint32_t bytes)
{
    // Starts from zero so that the upper bytes of a pixel shorter than four bytes are zero and
    // cannot disturb the mask tests. The memcpy also allows addresses that are not aligned to
    // four.
    uint32_t v = 0;
    std::memcpy(&v, p, bytes > 4 ? 4 : bytes);
    return v;
}

// The counterpart of ReadPixel. Only the pixel's own bytes are written, so a 24-bit pixel does not
// overwrite the first byte of its neighbour.
void WritePixel(uint8_t* p, uint32_t bytes, uint32_t value)
{
    std::memcpy(p, &value, bytes > 4 ? 4 : bytes);
}

// The largest top level kept in memory; larger requests get no storage.
constexpr uint32_t kMaxPixelBytes = 0x7FFFFFFFu / 2;

// Shifts one channel in place and leaves the bits outside the mask alone. A positive n moves
// towards the low bits, a negative n towards the high ones, and bits leaving the mask are dropped:
// 0x80 under mask 0xFF with n = 1 becomes 0x40. The size of n must stay below 32, which
// ShiftColorChannels sees to.
uint32_t ShiftWithinMask(uint32_t value, uint32_t mask, int n)
{
    const uint32_t channel = value & mask;
    const uint32_t shifted = n > 0 ? channel >> n : channel << -n;
    return (value & ~mask) | (shifted & mask);
}

// One level of the box filter: each texel averages the 2x2 block above it,
// the block clamped at the edge of a level of odd size.
std::vector<CColor> HalveLevel(const std::vector<CColor>& src, uint32_t w, uint32_t h, uint32_t dw,
                               uint32_t dh)
{
    std::vector<CColor> out(size_t(dw) * dh);
    for (uint32_t y = 0; y < dh; ++y)
        for (uint32_t x = 0; x < dw; ++x)
        {
            uint32_t sum[4] = {};
            // On a side of one texel both columns clamp to 0, so that texel is counted twice and
            // the divisor can stay 4.
            const uint32_t xs[2] = {std::min(2 * x, w - 1), std::min(2 * x + 1, w - 1)};
            const uint32_t ys[2] = {std::min(2 * y, h - 1), std::min(2 * y + 1, h - 1)};
            for (uint32_t sy : ys)
                for (uint32_t sx : xs)
                {
                    const CColor& c = src[size_t(sy) * w + sx];
                    sum[0] += c.b;
                    sum[1] += c.g;
                    sum[2] += c.r;
                    sum[3] += c.a;
                }
            // Adding 2 before the division rounds to nearest: a sum of 10 gives 3, a sum of 9
            // gives 2.
            out[size_t(y) * dw + x] = {uint8_t((sum[0] + 2) / 4), uint8_t((sum[1] + 2) / 4),
                                       uint8_t((sum[2] + 2) / 4), uint8_t((sum[3] + 2) / 4)};
        }
    return out;
}
} // namespace

CTextureBitmap::~CTextureBitmap()
{
    // FreeStorage returns at once while the pinned bit is set, so the bit has to go first.
    m_Flags &= ~kPinnedStorage;
    FreeStorage();
}

// The size is adjusted in a fixed order: at least 8 a side, then powers of two, then square. With
// all three request bits set, 5x20 becomes 8x20, then 8x32, then 32x32; the last step keeps powers
// of two because it takes the larger side. Null pixels set up sizes, masks and flags without
// storage.
void CTextureBitmap::InitFromPixels(const void* pixels, uint32_t bytesPerPixel, uint32_t width,
                                    uint32_t height, uint32_t redMask, uint32_t greenMask,
                                    uint32_t blueMask, uint32_t alphaMask, uint32_t requestFlags)
{
    m_RedMask = redMask;
    m_GreenMask = greenMask;
    m_BlueMask = blueMask;
    m_AlphaMask = alphaMask;
    m_BitsPerPixel = bytesPerPixel * 8;
    // Drops every earlier flag, the pinned bit included, which is why ConvertToFormat saves that
    // bit and puts it back.
    m_Flags = 0;
    if (pixels)
        requestFlags &= ~kNoStorage;
    else
        requestFlags |= kNoStorage;

    const auto* source = static_cast<const uint8_t*>(pixels);
    if (alphaMask)
    {
        // Without pixels nothing can be examined, so an alpha mask alone counts as possible
        // transparency. InitFromMipData strips this assumption and does its own scan.
        if (!source)
            m_Flags |= kHasTransparent;
        else
        {
            bool anyAlpha = false;
            const size_t count = size_t(width) * height;
            const auto scan = [&](auto readPixel)
            {
                for (size_t i = 0; i < count; ++i)
                {
                    const uint32_t alpha = readPixel(source + i * bytesPerPixel) & alphaMask;
                    if (alpha == 0)
                        m_Flags |= kHasTransparent;
                    else
                    {
                        anyAlpha = true;
                        // Both sides are compared at the mask's own bit position, so no unpacking
                        // is needed: under mask 0xFF000000 the value 0x80000000 is below the mask
                        // and counts as translucent.
                        if (alpha < alphaMask)
                            m_Flags |= kHasTranslucent;
                    }
                    // Nothing later can change what is known by then.
                    if (anyAlpha && (m_Flags & kHasTransparent) && (m_Flags & kHasTranslucent))
                        break;
                }
            };
            if (bytesPerPixel == 4)
                scan([](const uint8_t* p) { return ReadPixel(p, 4); });
            else
                scan([bytesPerPixel](const uint8_t* p) { return ReadPixel(p, bytesPerPixel); });
            // An image of no pixels ends up here too, since the loop never ran.
            if (!anyAlpha)
                m_Flags |= kAllAlphaZero;
        }
    }
    if (redMask | greenMask | blueMask)
        m_Flags |= kHasMasks;
    if (m_BitsPerPixel == 32 && alphaMask == kArgbAlpha && redMask == kArgbRed &&
        greenMask == kArgbGreen && blueMask == kArgbBlue)
        m_Flags |= kStandardARGB;

    // The adjusted size replaces width and height below, but the resampling still has to address
    // the source by its own size.
    const uint32_t sourceWidth = width;
    const uint32_t sourceHeight = height;
    if ((requestFlags & (kSquare | kPowerOfTwo | kStandardARGB)) ==
        (kSquare | kPowerOfTwo | kStandardARGB))
    {
        width = width < 8 ? 8 : width;
        height = height < 8 ? 8 : height;
    }
    if ((requestFlags & kPowerOfTwo) && !(IsPowerOfTwo(width) && IsPowerOfTwo(height)))
    {
        width = IsPowerOfTwo(width) ? width : NextPowerOfTwo(width);
        height = IsPowerOfTwo(height) ? height : NextPowerOfTwo(height);
    }
    if ((requestFlags & kSquare) && width != height)
        width = height = width > height ? width : height;
    if (IsPowerOfTwo(width) && IsPowerOfTwo(height))
        m_Flags |= kPowerOfTwo;
    if (width == height)
        m_Flags |= kSquare;

    m_Width = width;
    m_Height = height;
    m_Log2Width = HighestBit(width);
    m_Log2Height = HighestBit(height);
    m_TopLevelSize = uint32_t(uint64_t(width) * height * m_BitsPerPixel / 8);
    m_LevelCount = 1;
    if (requestFlags & kHasMipLevels)
    {
        m_Flags |= kHasMipLevels;
        // The shorter side decides the number of levels: 64x16 gives min(6, 4) + 1 = 5, the last
        // being 4x1.
        m_LevelCount = std::min(m_Log2Width, m_Log2Height) + 1;
    }
    m_PixelData.clear();
    m_LevelOffsets.clear();
    // An oversized image takes the same way out as missing pixels: sizes, masks and flags stay
    // valid, but nothing is allocated.
    if (!(requestFlags & kNoStorage) &&
        uint64_t(width) * height * bytesPerPixel > uint64_t(kMaxPixelBytes))
    {
        DebugPrintf("CTextureBitmap: %ux%u pixels of %u bytes are too large\n", width, height,
                    bytesPerPixel);
        requestFlags |= kNoStorage;
    }
    if (requestFlags & kNoStorage)
    {
        m_Flags |= kNoStorage;
        m_DataSize = 0;
        return;
    }

    AllocateLevels();
    if (width == sourceWidth && height == sourceHeight)
        std::memcpy(m_PixelData.data(), source, size_t(width) * height * bytesPerPixel);
    else
        for (uint32_t y = 0; y < height; ++y)
        {
            // Nearest-texel scaling. As y stays below height, the result stays below sourceHeight:
            // going from 5 rows to 8, row 7 reads 35 / 8 = 4, the last source row.
            const uint32_t sy = uint32_t(uint64_t(y) * sourceHeight / height);
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint32_t sx = uint32_t(uint64_t(x) * sourceWidth / width);
                std::memcpy(&m_PixelData[(size_t(y) * width + x) * bytesPerPixel],
                            source + (size_t(sy) * sourceWidth + sx) * bytesPerPixel,
                            bytesPerPixel);
            }
        }
    // The levels are filtered from the stored top level, so this has to follow the copy.
    BuildMipLevels();

    if ((requestFlags & (kSquare | kPowerOfTwo | kHasMipLevels | kStandardARGB)) &&
        alphaMask != kArgbAlpha)
    {
        DebugPrintf("CMaterial: Converting input into standard 32bit ARGB format.\n");
        // ConvertToFormat calls InitFromPixels again, but then with the standard alpha mask, so
        // this branch is not entered a second time. The nested call also rebuilds the mip levels.
        ConvertToFormat(32, kArgbRed, kArgbGreen, kArgbBlue, kArgbAlpha);
    }
}

// Level i takes the top level's size shifted right by 2i, which is never
// less than the level's own pixels.
void CTextureBitmap::AllocateLevels()
{
    m_LevelOffsets.assign(m_LevelCount, 0);
    uint64_t total = 0;
    for (uint32_t i = 0; i < m_LevelCount; ++i)
    {
        // Offsets add up as the levels shrink by a quarter each: 8x8 at 32 bits has a top level of
        // 256 bytes, offsets 0, 256, 320 and 336, and 340 bytes in all.
        m_LevelOffsets[i] = uint32_t(total);
        total += uint64_t(m_TopLevelSize) >> (2 * i);
    }
    // The sum fits 32 bits because InitFromPixels lets no top level above kMaxPixelBytes through,
    // and the whole chain stays below four thirds of the top.
    m_DataSize = uint32_t(total);
    // Three spare bytes, as stored bitmaps expect.
    m_PixelData.assign(size_t(m_DataSize) + 3, 0);
    m_Flags &= ~kNoStorage;
}

// Takes the level layout as given: levelOffsets must hold levelCount entries, and both offsets and
// data are copied. No mip levels are generated here.
void CTextureBitmap::InitFromMipData(const void* data, uint32_t dataSize,
                                     const uint32_t* levelOffsets, uint32_t levelCount,
                                     uint32_t bytesPerPixel, uint32_t width, uint32_t height,
                                     uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                     uint32_t alphaMask, uint32_t formatFlags)
{
    // The alpha analysis and format bits of the top level, without storage.
    InitFromPixels(nullptr, bytesPerPixel, width, height, redMask, greenMask, blueMask, alphaMask,
                   kNoStorage);
    // The no-storage and transparency bits only reflect the null pixels passed above, so they are
    // removed. The caller's flags are then joined with what the masks and the size imply.
    const uint32_t derived = m_Flags & ~(kNoStorage | kHasTransparent);
    m_Flags = formatFlags | derived;
    m_LevelCount = levelCount;
    m_DataSize = dataSize;
    if (levelCount > 1)
        m_Flags |= kHasMipLevels;
    if (data && (alphaMask || m_TopLevelSize))
    {
        bool anyAlpha = false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Limits the scan to whole pixels that the data really contains, so data shorter than the
        // stated size is not read past its end. A pixel size of zero skips the scan instead of
        // dividing by it.
        const uint64_t count =
            bytesPerPixel ? std::min<uint64_t>(uint64_t(width) * height, dataSize / bytesPerPixel)
                          : 0;
        for (uint64_t i = 0; alphaMask && i < count; ++i)
        {
            const uint32_t alpha = ReadPixel(bytes + i * bytesPerPixel, bytesPerPixel) & alphaMask;
            if (alpha == 0)
                m_Flags |= kHasTransparent;
            else
            {
                anyAlpha = true;
                if (alpha < alphaMask)
                    m_Flags |= kHasTranslucent;
            }
        }
        if (alphaMask && !anyAlpha)
            m_Flags |= kAllAlphaZero;
    }
    m_PixelData.clear();
    m_LevelOffsets.clear();
    // The no-storage bit can only come from formatFlags at this point. Either way out, m_DataSize
    // and m_LevelCount still describe the data that was not kept.
    if ((m_Flags & kNoStorage) || !data)
    {
        m_Flags |= kNoStorage;
        return;
    }
    m_LevelOffsets.assign(levelOffsets, levelOffsets + levelCount);
    m_PixelData.assign(size_t(dataSize) + 3, 0);
    std::memcpy(m_PixelData.data(), data, dataSize);
}

// Does nothing while the storage is pinned. Sizes, masks and m_DataSize survive the release, so
// readers must test m_PixelData for being empty and not rely on m_DataSize.
void CTextureBitmap::FreeStorage()
{
    if (m_Flags & kPinnedStorage)
        return;
    m_Flags |= kNoStorage;
    m_PixelData.clear();
    m_PixelData.shrink_to_fit();
    m_LevelOffsets.clear();
    m_Palette.clear();
    m_PaletteEntryCount = 0;
}

// Copies the colours but does not set kPalettised, the flag GetTexel checks before it treats
// texels as indices.
void CTextureBitmap::SetPalette(const uint32_t* colors, uint32_t count)
{
    m_Palette.assign(colors, colors + count);
    m_PaletteEntryCount = count;
}

// Levels below the top halve each side down to 1; for the powers of two this
// is 2^(log2 size - level).
uint32_t CTextureBitmap::GetLevelWidth(uint32_t level) const
{
    // A bitmap with a single level reports its full size whatever level is asked for.
    if (m_LevelCount <= 1)
        return m_Width;
    // Shifting a 32-bit value by 32 or more is undefined, hence the early 1. A width of 20 gives 2
    // at level 3 and 1 from level 4 on.
    return level >= 32 ? 1u : std::max(1u, m_Width >> level);
}

uint32_t CTextureBitmap::GetLevelHeight(uint32_t level) const
{
    if (m_LevelCount <= 1)
        return m_Height;
    return level >= 32 ? 1u : std::max(1u, m_Height >> level);
}

// The pointer leads into m_PixelData, so it goes stale as soon as the storage is freed, converted
// or truncated.
uint8_t* CTextureBitmap::GetLevelData(uint32_t level)
{
    if (m_PixelData.empty() || level >= m_LevelOffsets.size() || m_LevelOffsets[level] > m_DataSize)
        return nullptr;
    return m_PixelData.data() + m_LevelOffsets[level];
}

// Addresses the top level only and gives null for anything outside it, which SetPixel uses as its
// range check.
uint8_t* CTextureBitmap::GetPixelAddress(uint32_t x, uint32_t y)
{
    if (m_PixelData.empty() || x >= m_Width || y >= m_Height)
        return nullptr;
    const uint64_t offset = (uint64_t(x) + uint64_t(m_Width) * y) * m_BitsPerPixel / 8;
    // Formats below 8 bits have a byte size of zero, so at least one byte is demanded. At 4 bits a
    // pixel, x = 3 in row 0 lies in byte 1.
    if (offset + std::max(1u, m_BitsPerPixel / 8) > m_DataSize)
        return nullptr;
    return m_PixelData.data() + offset;
}

uint32_t CTextureBitmap::PackColor(const CColor& color, uint32_t redMask, uint32_t greenMask,
                                   uint32_t blueMask, uint32_t alphaMask)
{
    return PackChannel(color.r, redMask) | PackChannel(color.g, greenMask) |
           PackChannel(color.b, blueMask) | PackChannel(color.a, alphaMask);
}

CColor CTextureBitmap::UnpackColor(uint32_t value, uint32_t redMask, uint32_t greenMask,
                                   uint32_t blueMask, uint32_t alphaMask)
{
    CColor c;
    c.r = UnpackChannel(value, redMask);
    c.g = UnpackChannel(value, greenMask);
    c.b = UnpackChannel(value, blueMask);
    // A format without alpha reads as opaque, while a missing colour channel reads as 0.
    c.a = alphaMask ? UnpackChannel(value, alphaMask) : 255;
    return c;
}

void CTextureBitmap::SetPixel(uint32_t x, uint32_t y, const CColor& color)
{
    // Palettised texels hold indices, not colours, so the write is ignored rather than matched to
    // a palette entry.
    if (!m_Palette.empty() || (m_Flags & kPalettised))
        return;
    uint8_t* address = GetPixelAddress(x, y);
    if (!address)
        return;
    WritePixel(address, m_BitsPerPixel / 8,
               PackColor(color, m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask));
}

// Reads one index byte per texel, with rows of 2^shift bytes. In a 256-wide bitmap level 2 has
// shift 6, so row 3 starts 192 bytes into the level. The level must have an entry in
// m_LevelOffsets, which GetTexel checks before the call.
CColor CTextureBitmap::GetPaletteTexel(uint32_t x, uint32_t y, uint32_t level) const
{
    // Streams are refused with a log2 width of 32 or more; a bitmap filled
    // otherwise keeps the shift in range too.
    const uint32_t shift = std::min(m_Log2Width >= level ? m_Log2Width - level : 0u, 31u);
    const uint64_t offset = uint64_t(m_LevelOffsets[level]) + (uint64_t(y) << shift) + x;
    if (offset >= m_DataSize)
        return kColorOpaqueWhite;
    const uint8_t index = m_PixelData[size_t(offset)];
    // An index beyond the palette reads as opaque white instead of running past the array.
    return index < m_Palette.size() ? CColor::FromWord(m_Palette[index]) : kColorOpaqueWhite;
}

namespace
{
// Texel (x mod 4, y mod 4) of a 16-byte DXT3 block: explicit 4-bit alpha, two
// 5-6-5 colours and two thirds between them.
CColor DecodeDxt3Texel(const uint8_t* block, uint32_t x, uint32_t y)
{
    const uint32_t tx = x % 4;
    const uint32_t ty = y % 4;
    const uint32_t alphaRow = uint32_t(block[2 * ty]) | uint32_t(block[2 * ty + 1]) << 8;
    // Each row of alpha takes 16 bits, with the leftmost texel in the lowest four. Multiplying by
    // 17 spreads 0..15 over 0..255: 8 becomes 136 and 15 becomes 255.
    const uint32_t alpha = ((alphaRow >> (4 * tx)) & 0xF) * 17;
    const uint32_t word0 = uint32_t(block[8]) | uint32_t(block[9]) << 8;
    const uint32_t word1 = uint32_t(block[10]) | uint32_t(block[11]) << 8;
    const CColor c0 = CTextureBitmap::UnpackColor(word0, 0xF800, 0x7E0, 0x1F, 0);
    const CColor c1 = CTextureBitmap::UnpackColor(word1, 0xF800, 0x7E0, 0x1F, 0);
    const uint32_t index = (block[12 + ty] >> (2 * tx)) & 0x3;
    // Just under two thirds and one third, so that the sums stay in range.
    const float twoThirds = std::bit_cast<float>(0x3F2AAA9Fu);
    const float oneThird = std::bit_cast<float>(0x3EAAAA9Fu);
    // Each product is cut to a whole number before the sum, so two endpoints of 255 mix to 169 +
    // 84 = 253.
    auto mix = [](uint8_t a, uint8_t b, float wa, float wb)
    { return uint8_t(std::min(255u, uint32_t(float(a) * wa) + uint32_t(float(b) * wb))); };
    CColor c = index == 0 ? c0 : c1;
    if (index >= 2)
    {
        // Index 2 lies nearer the first colour and index 3 nearer the second.
        const float w0 = index == 2 ? twoThirds : oneThird;
        const float w1 = index == 2 ? oneThird : twoThirds;
        c.r = mix(c0.r, c1.r, w0, w1);
        c.g = mix(c0.g, c1.g, w0, w1);
        c.b = mix(c0.b, c1.b, w0, w1);
    }
    c.a = uint8_t(alpha);
    return c;
}
} // namespace

// The order of the tests matters: missing storage is handled first, then the flag that sends reads
// to m_pTexture even though pixels are held, then palette and DXT3, and plain masked pixels last.
// Offsets that fall outside the data give opaque white.
CColor CTextureBitmap::GetTexel(uint32_t x, uint32_t y, uint32_t level)
{
    if (m_PixelData.empty() || level >= m_LevelOffsets.size())
    {
        // The size test keeps the divisions below from dividing by zero.
        if (m_pTexture && m_Width && m_Height)
            return m_pTexture->GetColor(float(x) / float(m_Width), float(y) / float(m_Height),
                                        int(level));
        return kColorOpaqueWhite;
    }
    if ((m_Flags & kTexelReadsFromRecord) && m_pTexture && m_Width && m_Height)
        return m_pTexture->GetColor(float(x) / float(m_Width), float(y) / float(m_Height), 0);
    if (m_Flags & kPalettised)
        return GetPaletteTexel(x, y, level);
    if (m_Flags & kDXT3)
    {
        // A row of 4x4 blocks takes width / 4 * 16 = width * 4 bytes. In a 64-wide level texel (9,
        // 5) lies in block (2, 1), at 256 + 32 = 288.
        const uint64_t block = uint64_t(m_LevelOffsets[level]) +
                               uint64_t(y / 4) * GetLevelWidth(level) * 4 + uint64_t(x / 4) * 16;
        if (block + 16 > m_DataSize)
            return kColorOpaqueWhite;
        return DecodeDxt3Texel(&m_PixelData[size_t(block)], x, y);
    }
    if (m_Width == 0 || m_Height == 0)
        return UnpackColor(0, m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask);
    const uint32_t bytes = m_BitsPerPixel / 8;
    const uint64_t offset = uint64_t(m_LevelOffsets[level]) +
                            uint64_t(m_BitsPerPixel) * (uint64_t(GetLevelWidth(level)) * y + x) / 8;
    if (offset + bytes > m_DataSize)
        return kColorOpaqueWhite;
    CColor c = UnpackColor(ReadPixel(&m_PixelData[size_t(offset)], bytes), m_RedMask, m_GreenMask,
                           m_BlueMask, m_AlphaMask);
    // Without a transparency flag the stored alpha bits are ignored and the texel reads as opaque.
    if (!(m_Flags & (kHasTransparent | kHasTranslucent)))
        c.a = 255;
    return c;
}

namespace
{
// One axis of texture addressing: clamp, mirror or wrap into 0..size-1.
uint32_t Address(int64_t x, uint32_t size, bool clamp, bool mirror)
{
    // Clamping is tested first, so it wins when both clamp and mirror are asked for.
    if (clamp)
        return uint32_t(std::clamp<int64_t>(x, 0, int64_t(size) - 1));
    if (mirror)
    {
        // The pattern repeats every two sizes, and its second half runs backwards: at size 4, x =
        // 4 gives 3 and x = 7 gives 0.
        const int64_t m = (x < 0 ? -x : x) % (2 * int64_t(size));
        return uint32_t(m < size ? m : 2 * int64_t(size) - m - 1);
    }
    return uint32_t(uint64_t(x)) % size;
}
} // namespace

CColor CTextureBitmap::SampleColor(const CVector2& uv, uint32_t level, uint32_t addressing)
{
    // Coordinates far outside the texture (and NaN) count as 0.
    const float u = std::fabs(uv.x) <= 4048.0f ? uv.x : 0.0f;
    const float v = std::fabs(uv.y) <= 4048.0f ? uv.y : 0.0f;
    // Without stored pixels the coordinates go to m_pTexture as they are, and the addressing bits
    // are not applied.
    if (m_PixelData.empty())
    {
        if (!m_pTexture)
            return kColorOpaqueWhite;
        CColor c = m_pTexture->GetColor(u, v, int(level));
        if (!(m_Flags & (kHasTransparent | kHasTranslucent)))
            c.a = 255;
        return c;
    }
    if (m_Width == 0 || m_Height == 0)
        return UnpackColor(0, m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask);
    // The coordinate limit above keeps this conversion in range: 4048 times the largest 32-bit
    // width is far below the 64-bit maximum.
    const auto x = int64_t(u * float(m_Width));
    const auto y = int64_t(v * float(m_Height));
    const uint32_t ax =
        Address(x, m_Width, addressing & kAddressClampU, addressing & kAddressMirrorU);
    const uint32_t ay =
        Address(y, m_Height, addressing & kAddressClampV, addressing & kAddressMirrorV);
    // Addressing is resolved in texels of the top level and only then scaled down: at width 256, u
    // = 0.5 gives 128, which is texel 32 of level 2. The shift is capped because 32 or more would
    // be undefined.
    const uint32_t shift = std::min(level, 31u);
    return GetTexel(ax >> shift, ay >> shift, level);
}

// Works on copies of all levels and writes them back at the end, so the stored top level is only
// read. Palettised and compressed bitmaps, and those with a single level or no pixels, are left
// unchanged.
void CTextureBitmap::BuildMipLevels()
{
    if ((m_Flags & kPalettised) || !m_Palette.empty() || (m_Flags & kCompressedMask) ||
        m_LevelCount <= 1 || m_PixelData.empty() || m_BitsPerPixel < 8 || m_Width == 0 ||
        m_Height == 0)
        return;
    const uint32_t w = m_Width;
    const uint32_t h = m_Height;
    const uint32_t bytes = m_BitsPerPixel / 8;
    // Sizes read from a stream need not match its data: only the levels
    // that lie inside it are made.
    if (uint64_t(w) * h * bytes > m_DataSize)
        return;
    // Counts upward and stops at the first level that does not fit, as each level is made from the
    // one above and cannot follow a gap.
    uint32_t levels = 1;
    while (levels < m_LevelCount && levels < m_LevelOffsets.size() &&
           uint64_t(m_LevelOffsets[levels]) +
                   uint64_t(GetLevelWidth(levels)) * GetLevelHeight(levels) * bytes <=
               m_DataSize)
        ++levels;
    m_Flags |= kMipsGenerated;

    // The filter works on ARGB words; other true-colour layouts go through
    // ARGB copies of their levels.
    const bool argb = bytes == 4 && m_RedMask == kArgbRed && m_GreenMask == kArgbGreen &&
                      m_BlueMask == kArgbBlue && m_AlphaMask == kArgbAlpha;
    std::vector<std::vector<uint32_t>> chain(levels);
    chain[0].resize(size_t(w) * h);
    for (size_t p = 0; p < chain[0].size(); ++p)
    {
        const uint32_t value = ReadPixel(&m_PixelData[p * bytes], bytes);
        chain[0][p] =
            argb ? value
                 : UnpackColor(value, m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask).GetWord();
    }
    std::vector<uint32_t*> targets;
    for (uint32_t i = 1; i < levels; ++i)
    {
        chain[i].resize(size_t(GetLevelWidth(i)) * GetLevelHeight(i));
        // These are raw pointers into the chain's buffers, so no level may be resized between here
        // and the filter call.
        targets.push_back(chain[i].data());
    }
    const int made = CreateMipMaps(chain[0].data(), int32_t(std::min<uint32_t>(w, INT32_MAX)),
                                   int32_t(std::min<uint32_t>(h, INT32_MAX)), targets);
    // Once one side is down to a single texel the filter stops; the levels
    // left are each the 2 x 2 mean of the level above, that side held at 1.
    for (uint32_t i = uint32_t(std::max(made, 0)) + 1; i < levels; ++i)
    {
        const uint32_t aw = GetLevelWidth(i - 1);
        const uint32_t ah = GetLevelHeight(i - 1);
        std::vector<CColor> above(chain[i - 1].size());
        for (size_t p = 0; p < above.size(); ++p)
            above[p] = CColor::FromWord(chain[i - 1][p]);
        const std::vector<CColor> halved =
            HalveLevel(above, aw, ah, GetLevelWidth(i), GetLevelHeight(i));
        for (size_t p = 0; p < halved.size(); ++p)
            chain[i][p] = halved[p].GetWord();
    }
    for (uint32_t i = 1; i < levels; ++i)
    {
        uint8_t* out = m_PixelData.data() + m_LevelOffsets[i];
        for (size_t p = 0; p < chain[i].size(); ++p)
            WritePixel(out + p * bytes, bytes,
                       argb ? chain[i][p]
                            : PackColor(CColor::FromWord(chain[i][p]), m_RedMask, m_GreenMask,
                                        m_BlueMask, m_AlphaMask));
    }
}

// Converts the top level alone and lets InitFromPixels rebuild the rest. Returns without any
// change when no pixels are held, the data is shorter than the top level, or the result would
// exceed kMaxPixelBytes.
void CTextureBitmap::ConvertToFormat(uint32_t bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                                     uint32_t blueMask, uint32_t alphaMask)
{
    const uint32_t bytes = bitsPerPixel / 8;
    const uint32_t w = m_Width;
    const uint32_t h = m_Height;
    if (m_PixelData.empty() || uint64_t(w) * h * m_BitsPerPixel / 8 > m_DataSize ||
        uint64_t(w) * h * bytes > kMaxPixelBytes)
        return;
    // The result needs its own buffer, because GetTexel still reads the old storage that
    // FreeStorage drops afterwards.
    std::vector<uint8_t> converted(size_t(w) * h * bytes);
    // GetTexel reads full alpha when no pixel has any transparency.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            WritePixel(&converted[(size_t(y) * w + x) * bytes], bytes,
                       PackColor(GetTexel(x, y, 0), redMask, greenMask, blueMask, alphaMask));
    uint32_t request = m_Flags & ~(kNoStorage | kStandardARGB);
    // Together with the square and power-of-two bits carried over from m_Flags, this bit makes
    // InitFromPixels enforce 8 texels a side, so a 4x4 bitmap turned into standard ARGB comes back
    // as 8x8.
    if (bitsPerPixel == 32 && redMask == kArgbRed && greenMask == kArgbGreen &&
        blueMask == kArgbBlue && alphaMask == kArgbAlpha)
        request |= kStandardARGB;
    const uint32_t pinned = m_Flags & kPinnedStorage;
    FreeStorage();
    InitFromPixels(converted.data(), bytes, w, h, redMask, greenMask, blueMask, alphaMask, request);
    m_Flags |= pinned;
}

// Updates only the description, moving it one level down, and returns the byte size of the level
// left out; m_PixelData and m_LevelOffsets are not touched. For 8x8 at 32 bits with 340 bytes it
// returns 256 and leaves 4x4 with 84 bytes.
uint32_t CTextureBitmap::DropTopLevel()
{
    const uint32_t oldTop = uint32_t((uint64_t(m_Width) * m_Height * m_BitsPerPixel + 7) / 8);
    // Guarded because the count is unsigned and would wrap round below zero.
    if (m_LevelCount > 0)
        --m_LevelCount;
    m_Log2Width = m_Log2Width ? m_Log2Width - 1 : 0;
    m_Log2Height = m_Log2Height ? m_Log2Height - 1 : 0;
    m_Width = std::max(1u, m_Width / 2);
    m_Height = std::max(1u, m_Height / 2);
    m_DataSize = m_DataSize > oldTop ? m_DataSize - oldTop : 0;
    m_TopLevelSize = uint32_t(uint64_t(m_Width) * m_Height * m_BitsPerPixel / 8);
    return oldTop;
}

void CTextureBitmap::CollapseToTopLevel()
{
    if (!(m_Flags & kHasMipLevels) || m_PixelData.empty())
        return;
    const uint32_t top = std::min(m_TopLevelSize, m_DataSize);
    // Copying into a fresh buffer and swapping releases the memory of the dropped levels, which
    // shrinking the old vector in place would keep as capacity.
    std::vector<uint8_t> kept(m_PixelData.begin(), m_PixelData.begin() + top);
    kept.resize(size_t(top) + 3, 0);
    m_PixelData.swap(kept);
    m_LevelOffsets.assign(1, 0);
    m_LevelCount = 1;
    m_DataSize = top;
    m_Flags &= ~(kHasMipLevels | kMipsGenerated);
}

void CTextureBitmap::TruncateLevels(uint32_t count)
{
    // A count of zero is ignored, and the function never adds levels. The test on m_LevelOffsets
    // keeps the lookup of the first dropped level in range.
    if (count == 0 || count >= m_LevelCount || count >= m_LevelOffsets.size() ||
        m_PixelData.empty())
        return;
    if (count == 1)
    {
        // Going down to one level must also clear the mip flags, which CollapseToTopLevel does.
        CollapseToTopLevel();
        return;
    }
    // The kept data ends where the first dropped level began: with offsets 0, 256, 320 and 336, a
    // count of 2 keeps 320 bytes.
    const uint32_t end = std::min(m_LevelOffsets[count], m_DataSize);
    m_LevelOffsets.resize(count);
    m_LevelCount = count;
    m_DataSize = end;
    m_PixelData.resize(size_t(end) + 3);
}

// A positive n darkens the colours by halving them n times. Alpha is left as it is, and compressed
// bitmaps are skipped because their blocks hold no separate channels per texel.
void CTextureBitmap::ShiftColorChannels(int n)
{
    if ((m_Flags & kCompressedMask) || n == 0)
        return;
    // Keeps the shift inside the range that is defined for 32-bit values.
    if (n > 31 || n < -31)
        n = n > 0 ? 31 : -31;
    if ((m_Flags & kPalettised) || !m_Palette.empty())
    {
        // Only the palette's colours change, since the texels are mere indices into it. The
        // entries are ARGB words, so the standard masks apply and not the bitmap's own.
        for (uint32_t& entry : m_Palette)
            entry = ShiftWithinMask(
                ShiftWithinMask(ShiftWithinMask(entry, kArgbRed, n), kArgbGreen, n), kArgbBlue, n);
        return;
    }
    const uint32_t bytes = m_BitsPerPixel / 8;
    if (bytes == 0 || m_PixelData.empty())
        return;
    // Runs through the whole buffer without regard to levels, so the mip levels are shifted along
    // with the top.
    for (uint64_t offset = 0; offset + bytes <= m_DataSize; offset += bytes)
    {
        uint8_t* p = &m_PixelData[size_t(offset)];
        uint32_t value = ReadPixel(p, bytes);
        value = ShiftWithinMask(value, m_RedMask, n);
        value = ShiftWithinMask(value, m_GreenMask, n);
        value = ShiftWithinMask(value, m_BlueMask, n);
        WritePixel(p, bytes, value);
    }
}

// Returns true only when the pixels were changed. It refuses formats other than 32 bits with the
// standard alpha mask, bitmaps without any transparency, texels held by the record, and a state
// that is already the wanted one.
bool CTextureBitmap::SetPremultipliedAlpha(bool on)
{
    if (m_BitsPerPixel != 32 || m_AlphaMask != kArgbAlpha ||
        !(m_Flags & (kHasTransparent | kHasTranslucent)) ||
        (m_Flags & (kTexelsInRecord | kTexelReadsFromRecord)) ||
        ((m_Flags & kPremultiplied) != 0) == on)
        return false;
    for (uint64_t offset = 0; offset + 4 <= m_DataSize; offset += 4)
    {
        uint8_t* p = &m_PixelData[size_t(offset)];
        CColor c = CColor::FromWord(ReadPixel(p, 4));
        const float alpha = float(c.a) / 255.0f;
        // Going there and back loses precision: 200 at alpha 128 becomes 100, and then 199. Where
        // alpha is 0 the colour is lost for good, and the zero factor avoids a division by zero.
        const float factor = on ? alpha : (c.a ? 1.0f / alpha : 0.0f);
        auto scale = [factor](uint8_t v)
        { return uint8_t(std::clamp(float(v) * factor, 0.0f, 255.0f)); };
        c.r = scale(c.r);
        c.g = scale(c.g);
        c.b = scale(c.b);
        WritePixel(p, 4, c.GetWord());
    }
    if (on)
        m_Flags |= kPremultiplied;
    else
        m_Flags &= ~kPremultiplied;
    return true;
}

// Copies through CColor, so the two bitmaps may differ in format. Only top levels are read and
// written, and texels landing outside the destination are dropped by SetPixel.
void CTextureBitmap::CopyRectFrom(CTextureBitmap& source, uint32_t x0, uint32_t y0, uint32_t x1,
                                  uint32_t y1, uint32_t destX, uint32_t destY, uint32_t flipFlags)
{
    // The differences below are unsigned and would wrap to huge values for a reversed rectangle.
    if (x1 < x0 || y1 < y0)
        return;
    // Both corners belong to the rectangle, so x0 = x1 still copies one column.
    for (uint32_t j = 0; j <= y1 - y0; ++j)
        for (uint32_t i = 0; i <= x1 - x0; ++i)
        {
            // Bit 1 mirrors across, bit 2 mirrors top to bottom, and bit 4 swaps the axes after
            // that, so a 4x2 rectangle then fills 2x4. With bit 1 and four columns, column 0 lands
            // on column 3.
            const uint32_t g = (flipFlags & 0x1) ? (x1 - x0 - i) : i;
            const uint32_t h = (flipFlags & 0x2) ? (y1 - y0 - j) : j;
            const uint32_t a = (flipFlags & 0x4) ? h : g;
            const uint32_t b = (flipFlags & 0x4) ? g : h;
            SetPixel(destX + a, destY + b, source.GetTexel(x0 + i, y0 + j, 0));
        }
}
