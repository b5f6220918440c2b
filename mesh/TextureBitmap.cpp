#include "mesh/TextureBitmap.h"

#include <bit>
#include <cstring>

namespace
{
uint32_t HighestBit(uint32_t v)
{
    return v ? 31u - uint32_t(std::countl_zero(v)) : 0u;
}

bool IsPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

uint32_t NextPowerOfTwo(uint32_t v)
{
    return v <= 1 ? 1u : std::bit_ceil(v);
}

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
        for (int shift = bits; shift < 8; shift += bits)
            filled |= v >> shift;
        v = filled & 0xFF;
    }
    return uint8_t(v);
}

uint32_t PackChannel(uint8_t c, uint32_t mask)
{
    if (!mask)
        return 0;
    const int top = int(HighestBit(mask));
    const uint32_t v = top >= 7 ? uint32_t(c) << (top - 7) : uint32_t(c) >> (7 - top);
    return v & mask;
}

uint32_t ReadPixel(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, bytes > 4 ? 4 : bytes);
    return v;
}
} // namespace

CTextureBitmap::~CTextureBitmap()
{
    m_Flags &= ~kPinnedStorage;
    FreeStorage();
}

void CTextureBitmap::Release()
{
    if (m_References > 0 && --m_References == 0)
        delete this;
}

void CTextureBitmap::InitFromPixels(const void* pixels, uint32_t bytesPerPixel, uint32_t width,
                                    uint32_t height, uint32_t redMask, uint32_t greenMask,
                                    uint32_t blueMask, uint32_t alphaMask, uint32_t requestFlags)
{
    m_RedMask = redMask;
    m_GreenMask = greenMask;
    m_BlueMask = blueMask;
    m_AlphaMask = alphaMask;
    m_BitsPerPixel = bytesPerPixel * 8;
    m_Flags = 0;
    if (pixels)
        requestFlags &= ~kNoStorage;
    else
        requestFlags |= kNoStorage;

    const auto* source = static_cast<const uint8_t*>(pixels);
    if (alphaMask)
    {
        if (!source)
            m_Flags |= kHasTransparent;
        else
        {
            bool anyAlpha = false;
            const size_t count = size_t(width) * height;
            for (size_t i = 0; i < count; ++i)
            {
                const uint32_t alpha =
                    ReadPixel(source + i * bytesPerPixel, bytesPerPixel) & alphaMask;
                if (alpha == 0)
                    m_Flags |= kHasTransparent;
                else
                {
                    anyAlpha = true;
                    if (alpha < alphaMask)
                        m_Flags |= kHasTranslucent;
                }
            }
            if (!anyAlpha)
                m_Flags |= kAllAlphaZero;
        }
    }
    if (redMask | greenMask | blueMask)
        m_Flags |= kHasMasks;
    if (m_BitsPerPixel == 32 && alphaMask == 0xFF000000u && redMask == 0xFF0000u &&
        greenMask == 0xFF00u && blueMask == 0xFFu)
        m_Flags |= kStandardARGB;

    const uint32_t sourceWidth = width;
    const uint32_t sourceHeight = height;
    if ((requestFlags & (kSquare | kPowerOfTwo | kStandardARGB)) ==
        (kSquare | kPowerOfTwo | kStandardARGB))
    {
        width = width < 8 ? 8 : width;
        height = height < 8 ? 8 : height;
    }
    if (requestFlags & kPowerOfTwo)
    {
        width = NextPowerOfTwo(width);
        height = NextPowerOfTwo(height);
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
    m_TopLevelSize = width * height * m_BitsPerPixel / 8;
    // Mip chains are built with the texture cache's uploads; the bitmap
    // keeps its top level.
    m_LevelCount = 1;
    m_PixelData.clear();
    m_LevelOffsets.clear();
    if (requestFlags & kNoStorage)
    {
        m_Flags |= kNoStorage;
        m_DataSize = 0;
        return;
    }

    m_LevelOffsets.push_back(0);
    m_DataSize = m_TopLevelSize;
    // Three spare bytes let a 24-bit pixel be read as a 32-bit word.
    m_PixelData.assign(size_t(m_DataSize) + 3, 0);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint32_t sy = uint32_t(uint64_t(y) * sourceHeight / height);
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t sx = uint32_t(uint64_t(x) * sourceWidth / width);
            std::memcpy(&m_PixelData[(size_t(y) * width + x) * bytesPerPixel],
                        source + (size_t(sy) * sourceWidth + sx) * bytesPerPixel, bytesPerPixel);
        }
    }
}

void CTextureBitmap::FreeStorage()
{
    if (m_Flags & kPinnedStorage)
        return;
    m_Flags |= kNoStorage;
    m_PixelData.clear();
    m_PixelData.shrink_to_fit();
    m_LevelOffsets.clear();
}

uint32_t CTextureBitmap::GetLevelWidth(uint32_t level) const
{
    if (m_LevelCount <= 1)
        return m_Width;
    return level > m_Log2Width ? 1u : 1u << (m_Log2Width - level);
}

uint32_t CTextureBitmap::GetLevelHeight(uint32_t level) const
{
    if (m_LevelCount <= 1)
        return m_Height;
    return level > m_Log2Height ? 1u : 1u << (m_Log2Height - level);
}

uint8_t* CTextureBitmap::GetLevelData(uint32_t level)
{
    if (m_PixelData.empty() || level >= m_LevelOffsets.size())
        return nullptr;
    return m_PixelData.data() + m_LevelOffsets[level];
}

uint8_t* CTextureBitmap::GetPixelAddress(uint32_t x, uint32_t y)
{
    if (m_PixelData.empty() || x >= m_Width || y >= m_Height)
        return nullptr;
    const uint64_t offset = (uint64_t(x) + uint64_t(m_Width) * y) * m_BitsPerPixel / 8;
    if (offset >= m_DataSize)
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
    c.a = alphaMask ? UnpackChannel(value, alphaMask) : 255;
    return c;
}

void CTextureBitmap::SetPixel(uint32_t x, uint32_t y, const CColor& color)
{
    if (m_Flags & kPalettised)
        return;
    uint8_t* address = GetPixelAddress(x, y);
    if (!address)
        return;
    const uint32_t value = PackColor(color, m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask);
    std::memcpy(address, &value, m_BitsPerPixel / 8 > 4 ? 4 : m_BitsPerPixel / 8);
}

CColor CTextureBitmap::GetTexel(uint32_t x, uint32_t y, uint32_t level)
{
    const uint8_t* data = GetLevelData(level);
    if (!data)
        return kColorOpaqueWhite;
    const uint32_t levelWidth = GetLevelWidth(level);
    const uint64_t offset = uint64_t(m_BitsPerPixel) * (uint64_t(levelWidth) * y + x) / 8;
    if (offset + m_BitsPerPixel / 8 > m_DataSize)
        return kColorOpaqueWhite;
    CColor c = UnpackColor(ReadPixel(data + offset, m_BitsPerPixel / 8), m_RedMask, m_GreenMask,
                           m_BlueMask, m_AlphaMask);
    if (!(m_Flags & (kHasTransparent | kHasTranslucent)))
        c.a = 255;
    return c;
}
