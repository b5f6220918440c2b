// Whole-bitmap format changes: palettes, DXT3 and reloading from the source.
#include "assets/MobReference.h"
#include "assets/ReferenceName.h"
#include "core/FileIOStream.h"
#include "lighting/lightmaps/Palette.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "render/TextureFormatCodes.h"

#include <algorithm>
#include <cstring>

namespace
{

// Copies byte by byte because a level may start at an offset that is not a multiple of four; the
// word comes back in the machine's own byte order.
uint32_t ReadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

// Builds the indices and offsets of every level in local vectors, and changes the members only
// once all levels have passed, so each early return leaves the bitmap as it was.
bool CTextureBitmap::Palettize(const CColorPalette& palette)
{
    const uint32_t count = palette.GetCount();
    if (m_BitsPerPixel != 32 || m_PixelData.empty() || (m_Flags & kCompressedMask))
    {
        DebugPrintf("CTextureBitmap: only 32-bit pixels are palettised (%u bits)\n",
                    m_BitsPerPixel);
        return false;
    }
    // An index is stored in one byte, so it can name entries 0 to 255 and no more.
    if (count == 0 || count > 256)
    {
        DebugPrintf("CTextureBitmap: a palette of %u colours cannot index 8-bit texels\n", count);
        return false;
    }
    // The two counts can differ: discarding the pixels clears the offsets but keeps the level
    // count. The smaller one keeps the indexing below in range.
    const uint32_t levels = std::min<uint32_t>(m_LevelCount, uint32_t(m_LevelOffsets.size()));
    std::vector<uint8_t> indices;
    std::vector<uint32_t> offsets;
    for (uint32_t level = 0; level < levels; ++level)
    {
        const uint32_t w = GetLevelWidth(level);
        const uint32_t h = GetLevelHeight(level);
        // The sum is made in 64 bits because a large level overflows 32: 65536 x 65536 texels of 4
        // bytes come to 2^34.
        if (uint64_t(m_LevelOffsets[level]) + uint64_t(w) * h * 4 > m_DataSize)
        {
            DebugPrintf("CTextureBitmap: level %u lies outside the pixel data\n", level);
            return false;
        }
        // With one byte per texel, the offset equals the number of texels already converted:
        // levels of 8 x 8, 4 x 4 and 2 x 2 start at 0, 64 and 80.
        offsets.push_back(uint32_t(indices.size()));
        const uint8_t* texels = m_PixelData.data() + m_LevelOffsets[level];
        for (uint64_t i = 0; i < uint64_t(w) * h; ++i)
        {
            const CColor c = UnpackColor(ReadWord(texels + i * 4), m_RedMask, m_GreenMask,
                                         m_BlueMask, m_AlphaMask);
            indices.push_back(uint8_t(palette.FindNearest(c.GetWord())));
        }
    }
    if (offsets.empty())
    {
        DebugPrintf("CTextureBitmap: a bitmap without levels is not palettised\n");
        return false;
    }
    m_BitsPerPixel = 8;
    m_RedMask = m_GreenMask = m_BlueMask = m_AlphaMask = 0;
    m_Flags = (m_Flags & ~kStandardARGB) | kPalettised;
    m_TopLevelSize = m_Width * m_Height;
    m_DataSize = uint32_t(indices.size());
    // The three spare bytes let a four-byte read begin at the last texel and stay inside the
    // storage. They are added after m_DataSize is taken, so they do not count as pixel data.
    indices.resize(indices.size() + 3, 0);
    m_PixelData.swap(indices);
    m_LevelOffsets.swap(offsets);
    m_LevelCount = uint32_t(m_LevelOffsets.size());
    SetPalette(palette.GetColors().data(), count);
    return true;
}

// Decodes texel by texel through GetTexel, which works from this bitmap's members. The format,
// flags and storage must therefore stay DXT3 until the loop is done.
bool CTextureBitmap::ConvertFromDXT3(CRasterizerInterface* rasterizer)
{
    if (!rasterizer)
    {
        DebugPrintf("ConvertFromDXT3: Error - NULL Device!\n");
        return false;
    }
    if (m_BitsPerPixel != 8 || !(m_Flags & kDXT3))
    {
        DebugPrintf("Not DXT3.\n");
        return false;
    }
    const uint32_t levels = std::min<uint32_t>(m_LevelCount, uint32_t(m_LevelOffsets.size()));
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> offsets;
    bool transparent = false;
    bool translucent = false;
    bool anyAlpha = false;
    // Without pixels the loop does not run, offsets stays empty and the check after it returns
    // false.
    for (uint32_t level = 0; level < levels && !m_PixelData.empty(); ++level)
    {
        const uint32_t w = GetLevelWidth(level);
        const uint32_t h = GetLevelHeight(level);
        // DXT3 works in blocks of 4 x 4 texels. A 16 x 16 bitmap with five levels keeps 16, 8 and
        // 4, and its level count becomes 3.
        if (w < 4 || h < 4)
            break;
        offsets.push_back(uint32_t(pixels.size()));
        pixels.reserve(pixels.size() + size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const CColor c = GetTexel(x, y, level);
                // Blue first and alpha last gives, read as a little-endian word, the 0xAARRGGBB
                // layout of the masks set below.
                pixels.insert(pixels.end(), {c.b, c.g, c.r, c.a});
                // The top level alone decides the alpha flags; the smaller levels are not
                // examined.
                if (level == 0)
                {
                    transparent |= c.a == 0;
                    translucent |= c.a != 0 && c.a != 255;
                    anyAlpha |= c.a != 0;
                }
            }
    }
    if (offsets.empty())
    {
        DebugPrintf("CTextureBitmap: no DXT3 level of at least 4 x 4 pixels to decode\n");
        return false;
    }
    m_BitsPerPixel = 32;
    m_RedMask = kArgbRed;
    m_GreenMask = kArgbGreen;
    m_BlueMask = kArgbBlue;
    m_AlphaMask = kArgbAlpha;
    // The alpha flags now describe the decoded texels, which read their
    // alpha back only when a flag says some is below full.
    m_Flags &= ~(kDXT3 | kHasTransparent | kHasTranslucent | kAllAlphaZero);
    // Alphas of only 0 and 255 set kHasTransparent alone; a single 128 adds kHasTranslucent; a top
    // level of nothing but 0 sets both kHasTransparent and kAllAlphaZero.
    m_Flags |= kStandardARGB | (transparent ? kHasTransparent : 0u) |
               (translucent ? kHasTranslucent : 0u) | (anyAlpha ? 0u : kAllAlphaZero);
    m_LevelCount = uint32_t(offsets.size());
    m_TopLevelSize = m_Width * m_Height * 4;
    m_DataSize = uint32_t(pixels.size());
    pixels.resize(pixels.size() + 3, 0);
    m_PixelData.swap(pixels);
    m_LevelOffsets.swap(offsets);
    return true;
}

// Gathers the compressed levels in a local buffer and switches the members to DXT3 only after the
// last one has succeeded.
bool CTextureBitmap::ConvertToDXT3(CRasterizerInterface* rasterizer)
{
    if (!rasterizer)
    {
        DebugPrintf("ConvertToDXT3: Error - NULL Device!\n");
        return false;
    }
    const auto isArgb = [this]
    {
        return m_BitsPerPixel == 32 && m_RedMask == kArgbRed && m_GreenMask == kArgbGreen &&
               m_BlueMask == kArgbBlue && m_AlphaMask == kArgbAlpha && !(m_Flags & kPalettised);
    };
    if (!isArgb())
        ConvertToFormat(32, kArgbRed, kArgbGreen, kArgbBlue, kArgbAlpha);
    // ConvertToFormat returns no result, so the format is tested again to learn whether the
    // conversion took place.
    if (!isArgb() || m_PixelData.empty())
    {
        DebugPrintf("CTextureBitmap: the pixels cannot be made 32-bit ARGB for DXT3\n");
        return false;
    }
    const uint32_t levels = std::min<uint32_t>(m_LevelCount, uint32_t(m_LevelOffsets.size()));
    std::vector<uint8_t> blocks;
    std::vector<uint32_t> offsets;
    for (uint32_t level = 0; level < levels; ++level)
    {
        const uint32_t w = GetLevelWidth(level);
        const uint32_t h = GetLevelHeight(level);
        if (w < 4 || h < 4)
            break;
        if (uint64_t(m_LevelOffsets[level]) + uint64_t(w) * h * 4 > m_DataSize)
        {
            DebugPrintf("CTextureBitmap: level %u lies outside the pixel data\n", level);
            return false;
        }
        // Taken before the call, which has to append to blocks: the size so far is where this
        // level begins.
        offsets.push_back(uint32_t(blocks.size()));
        if (!rasterizer->CopyPixelsToSurface(m_PixelData.data() + m_LevelOffsets[level], w, h,
                                             w * 4, kFormatA8R8G8B8, kFormatDXT3, blocks))
        {
            DebugPrintf("CTextureBitmap: level %u could not be compressed to DXT3\n", level);
            return false;
        }
    }
    if (offsets.empty())
    {
        DebugPrintf("CTextureBitmap: no level of at least 4 x 4 pixels to compress\n");
        return false;
    }
    m_Flags = (m_Flags & ~kStandardARGB) | kDXT3;
    // A DXT3 block holds 16 texels in 16 bytes, hence 8 bits per texel and no channel masks. A 64
    // x 64 top level is 256 blocks, or 4096 bytes, the same as width times height.
    m_BitsPerPixel = 8;
    m_RedMask = m_GreenMask = m_BlueMask = m_AlphaMask = 0;
    m_LevelCount = uint32_t(offsets.size());
    m_TopLevelSize = m_Width * m_Height;
    m_DataSize = uint32_t(blocks.size());
    blocks.resize(blocks.size() + 3, 0);
    m_PixelData.swap(blocks);
    m_LevelOffsets.swap(offsets);
    return true;
}

bool CTextureBitmap::ReloadFromSource()
{
    const char* name = GetSourceFileName();
    bool ok = false;
    if (name && *name)
    {
        CMobReference reference;
        ParseReferenceName(name, reference);
        CFileIOStream stream;
        // Each step needs the one before it, and the chain stops at the first failure: the
        // reference is resolved, then opened into the stream, then the asset is read from it.
        ok = reference.Resolve() && reference.OpenStream(stream) && ReadFromStream(stream, false);
    }
    // One message serves every failure, from a missing name to a failed read; a null name is
    // printed as an empty string.
    if (!ok)
        DebugPrintf("CMaterial: Error Reloading Data: %s has no source file to load!\n",
                    name ? name : "");
    return ok;
}
