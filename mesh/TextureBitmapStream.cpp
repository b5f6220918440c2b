// The bitmap stream: a bitmap's description, its palette and its pixel data,
// raw or LZO1X-compressed level by level. The writer always stores raw
// levels; compressed ones come from older content tools.

#include "mesh/TextureBitmap.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/Settings.h"
#include "platform/DebugPrint.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
constexpr uint16_t kRawPixels = 0;
constexpr uint16_t kUnsupportedPixels = 0x2000;
constexpr uint16_t kLzoPixels = 0x3000;
// With no way to tell what a stream still holds, no texture needs more.
constexpr int64_t kMaxUnknownDataSize = int64_t(1) << 28;
// LZO1X cannot expand a byte into more than about 255: a level that claims
// more than this for its compressed bytes is not an LZO1X level.
constexpr uint64_t kMaxLzoExpansion = 256;
// More than this many levels are needed before a level is dropped.
constexpr uint32_t kMinLevelsToDrop = 4;

// Archives and databases make their bitmaps through the asset factory.
CSourceAsset* MakeBitmapAsset()
{
    return new CTextureBitmap();
}
[[maybe_unused]] const bool g_BitmapKindRegistered =
    (SetAssetKindFactory(kAssetBitmap, MakeBitmapAsset), true);

bool InitLzo()
{
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

// Reads and forgets count bytes; works on streams that cannot seek.
bool SkipBytes(CIOStream& stream, uint32_t count, std::vector<uint8_t>& scratch)
{
    scratch.resize(std::min<size_t>(count, 1 << 16));
    while (count > 0)
    {
        const int chunk = int(std::min<size_t>(count, scratch.size()));
        if (stream.ReadFromStream(scratch.data(), 1, chunk) != chunk)
            return false;
        count -= uint32_t(chunk);
    }
    return true;
}

// Whether the stream can hold bytes more (a stream that cannot tell is
// allowed a bound no texture reaches).
bool Fits(CIOStream& stream, int64_t bytes)
{
    const int64_t remaining = stream.GetRemainingBytes();
    return remaining >= 0 ? bytes <= remaining : bytes <= kMaxUnknownDataSize;
}
} // namespace

void CTextureBitmap::DiscardPixels()
{
    m_PixelData.clear();
    m_LevelOffsets.clear();
    m_DataSize = 0;
    m_Flags |= kNoStorage;
}

bool CTextureBitmap::Serialize(CIOStream& stream, bool write)
{
    return write ? WriteBitmapStream(stream) : ReadBitmapStream(stream);
}

bool CTextureBitmap::WriteBitmapStream(CIOStream& stream)
{
    constexpr uint32_t kMipRequest = kSquare | kPowerOfTwo | kHasMipLevels | kStandardARGB;
    if (m_LevelCount > 1 && (m_Flags & kMipRequest) == kMipRequest && !(m_Flags & kMipsGenerated))
        BuildMipLevels();
    // A bitmap whose pixels are not in memory stores none rather than
    // whatever lies past its storage.
    const bool pixels = m_DataSize > 0 && m_PixelData.size() >= m_DataSize;
    uint32_t reserved[3] = {};
    uint16_t version = 2;
    uint16_t compression = kRawPixels;
    uint32_t sizes[2] = {m_Width, m_Height};
    uint32_t bits = m_BitsPerPixel;
    uint32_t masks[4] = {m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask};
    uint32_t flags = m_Flags;
    uint32_t levels[5] = {m_Log2Width, m_Log2Height, m_LevelCount, m_TopLevelSize,
                          pixels ? m_DataSize : 0};
    bool ok =
        SerializeUInt32Array(reserved, 3, stream, true) &&
        SerializeUInt16(&version, stream, true) && SerializeUInt16(&compression, stream, true) &&
        SerializeUInt32Array(sizes, 2, stream, true) && SerializeUInt32(&bits, stream, true) &&
        // The colour masks are stored as they are, never swapped.
        SerializeByteBlock(masks, sizeof(masks), stream, true) &&
        SerializeUInt32(&flags, stream, true) && SerializeUInt32Array(levels, 5, stream, true);
    if (ok && (flags & kPalettised))
    {
        uint32_t count = uint32_t(m_Palette.size());
        ok = SerializeUInt32(&count, stream, true) &&
             SerializeUInt32Array(m_Palette.data(), int(count), stream, true);
    }
    for (uint32_t i = 0; ok && i < m_LevelCount; ++i)
    {
        uint32_t offset = pixels ? GetLevelOffset(i) : 0;
        ok = SerializeUInt32(&offset, stream, true);
    }
    return ok && (!pixels || SerializeByteBlock(m_PixelData.data(), int(m_DataSize), stream, true));
}

bool CTextureBitmap::ReadBitmapStream(CIOStream& stream)
{
    uint32_t reserved[3] = {};
    uint16_t version = 0;
    uint16_t compression = 0;
    if (!SerializeUInt32Array(reserved, 3, stream, false) ||
        !SerializeUInt16(&version, stream, false) || !SerializeUInt16(&compression, stream, false))
    {
        DebugPrintf("CTextureBitmap: the bitmap stream is cut short\n");
        return false;
    }
    const bool wasReduced = (m_Flags & kTopLevelDropped) != 0;
    FreeStorage();
    if (version != 1 && version != 2)
    {
        DebugPrintf("CTextureBitmap: unknown bitmap stream version %u\n", unsigned(version));
        return false;
    }
    uint32_t sizes[2] = {};
    uint32_t bits = 0;
    uint32_t masks[4] = {};
    uint32_t flags = 0;
    uint32_t levels[5] = {};
    bool ok =
        SerializeUInt32Array(sizes, 2, stream, false) && SerializeUInt32(&bits, stream, false) &&
        SerializeByteBlock(masks, sizeof(masks), stream, false) &&
        SerializeUInt32(&flags, stream, false) && SerializeUInt32Array(levels, 5, stream, false);
    std::vector<uint32_t> palette;
    if (ok && (flags & kPalettised))
    {
        uint32_t count = 0;
        ok = SerializeUInt32(&count, stream, false) && count <= 256 &&
             Fits(stream, int64_t(count) * 4);
        if (ok)
        {
            palette.assign(count, 0);
            ok = SerializeUInt32Array(palette.data(), int(count), stream, false);
        }
    }
    if (!ok)
    {
        DebugPrintf("CTextureBitmap: the bitmap stream's header is cut short or invalid\n");
        return false;
    }
    LevelLayout layout;
    layout.width = sizes[0];
    layout.height = sizes[1];
    layout.bitsPerPixel = version == 1 ? bits * 8 : bits;
    std::memcpy(layout.masks, masks, sizeof(masks));
    layout.flags = flags;
    layout.log2Width = levels[0];
    layout.log2Height = levels[1];
    layout.levelCount = levels[2];
    layout.topLevelSize = levels[3];
    layout.dataSize = levels[4];
    m_Palette.swap(palette);
    m_PaletteEntryCount = uint32_t(m_Palette.size());
    // A bitmap already reduced once for low detail is reduced again when it
    // is read again, unless the stream holds a reduced one.
    const bool drop = (CRenderOptions::s_bLowDetail || wasReduced) && !(flags & kTopLevelDropped);
    return ReadLevels(stream, layout, compression, drop);
}

bool CTextureBitmap::ReadLevels(CIOStream& stream, const LevelLayout& layout, uint16_t compression,
                                bool dropTopLevel)
{
    // Palettised levels take 2^log2 width as their row pitch, and mip levels
    // are built by halving the stored size: a log2 size that is not the
    // size's, or levels and pixels of nothing, are refused here rather than
    // followed later.
    const auto log2Of = [](uint32_t size)
    { return size ? uint32_t(std::bit_width(size)) - 1 : 0u; };
    if (layout.log2Width != log2Of(layout.width) || layout.log2Height != log2Of(layout.height))
    {
        DebugPrintf("CTextureBitmap: a %u x %u bitmap cannot be 2^%u x 2^%u\n", layout.width,
                    layout.height, layout.log2Width, layout.log2Height);
        DiscardPixels();
        return false;
    }
    if ((layout.width == 0 || layout.height == 0) && (layout.levelCount > 1 || layout.dataSize > 0))
    {
        DebugPrintf("CTextureBitmap: a %u x %u bitmap cannot hold %u levels of %u bytes\n",
                    layout.width, layout.height, layout.levelCount, layout.dataSize);
        DiscardPixels();
        return false;
    }
    m_Width = layout.width;
    m_Height = layout.height;
    m_BitsPerPixel = layout.bitsPerPixel;
    m_RedMask = layout.masks[0];
    m_GreenMask = layout.masks[1];
    m_BlueMask = layout.masks[2];
    m_AlphaMask = layout.masks[3];
    m_Flags = layout.flags;
    m_Log2Width = layout.log2Width;
    m_Log2Height = layout.log2Height;
    m_LevelCount = layout.levelCount;
    m_TopLevelSize = layout.topLevelSize;
    m_DataSize = layout.dataSize;
    m_PixelData.clear();
    m_LevelOffsets.clear();

    bool ok;
    switch (compression)
    {
    case kRawPixels:
        ok = ReadRawLevels(stream, dropTopLevel);
        break;
    case kLzoPixels:
        ok = ReadLzoLevels(stream, dropTopLevel);
        break;
    case kUnsupportedPixels:
        DebugPrintf("CTextureBitmap: pixel compression 0x%x is not supported\n",
                    unsigned(compression));
        ok = false;
        break;
    default:
        // The pixel data's length is unknown, so nothing after it could be
        // found either: the read fails rather than misread what follows.
        DebugPrintf("CMaterial: Unknown Texture Compression Format!\n");
        ok = false;
        break;
    }
    if (dropTopLevel)
        m_Flags |= kTopLevelDropped;
    if (!ok)
    {
        DiscardPixels();
        return false;
    }
    if (m_DataSize > 0)
    {
        m_Flags &= ~kNoStorage;
        m_Flags |= kPixelsChanged;
    }
    return true;
}

bool CTextureBitmap::ReadRawLevels(CIOStream& stream, bool dropTopLevel)
{
    const int64_t needed = int64_t(m_LevelCount) * 4 + int64_t(m_DataSize);
    if (m_DataSize > uint32_t(INT32_MAX) || !Fits(stream, needed))
    {
        DebugPrintf("CTextureBitmap: %u levels of %u bytes do not fit the stream\n", m_LevelCount,
                    m_DataSize);
        m_LevelCount = 0;
        return false;
    }
    if (dropTopLevel && m_LevelCount > kMinLevelsToDrop)
    {
        const uint32_t storedLevels = m_LevelCount;
        const uint32_t storedSize = m_DataSize;
        const uint32_t oldTop = DropTopLevel();
        if (oldTop > storedSize)
        {
            DebugPrintf("CTextureBitmap: a top level of %u bytes is larger than the %u bytes of "
                        "pixel data\n",
                        oldTop, storedSize);
            return false;
        }
        // The levels that remain, laid out as every level of a new bitmap.
        uint64_t offset = 0;
        for (uint32_t i = 0; i < m_LevelCount; ++i)
        {
            if (offset > m_DataSize)
            {
                DebugPrintf("CTextureBitmap: level %u starts past the pixel data\n", i);
                return false;
            }
            m_LevelOffsets.push_back(uint32_t(offset));
            offset += uint64_t(m_TopLevelSize) >> (2 * std::min(i, 31u));
        }
        std::vector<uint8_t> scratch;
        if (!SkipBytes(stream, storedLevels * 4 + oldTop, scratch))
        {
            DebugPrintf("CTextureBitmap: the dropped level is cut short\n");
            return false;
        }
    }
    else
        for (uint32_t i = 0; i < m_LevelCount; ++i)
        {
            uint32_t offset = 0;
            if (!SerializeUInt32(&offset, stream, false))
            {
                DebugPrintf("CTextureBitmap: the level offsets are cut short\n");
                return false;
            }
            if (offset > m_DataSize)
            {
                DebugPrintf("CTextureBitmap: level %u starts past the pixel data\n", i);
                return false;
            }
            m_LevelOffsets.push_back(offset);
        }
    if (m_DataSize == 0)
        return true;
    m_PixelData.assign(size_t(m_DataSize) + 3, 0);
    if (!SerializeByteBlock(m_PixelData.data(), int(m_DataSize), stream, false))
    {
        DebugPrintf("CTextureBitmap: the pixel data is cut short\n");
        return false;
    }
    return true;
}

bool CTextureBitmap::ReadLzoLevels(CIOStream& stream, bool dropTopLevel)
{
    if (m_LevelCount == 0)
    {
        DebugPrintf("CTextureBitmap: compressed pixel data without levels\n");
        return false;
    }
    if (!Fits(stream, int64_t(m_LevelCount) * 4))
    {
        DebugPrintf("CTextureBitmap: %u compressed levels do not fit the stream\n", m_LevelCount);
        m_LevelCount = 0;
        return false;
    }
    // Where each level's compressed bytes end, counted from the first.
    std::vector<uint32_t> ends(m_LevelCount);
    if (!SerializeUInt32Array(ends.data(), int(ends.size()), stream, false))
    {
        DebugPrintf("CTextureBitmap: the compressed level table is cut short\n");
        return false;
    }
    for (size_t i = 1; i < ends.size(); ++i)
        if (ends[i] < ends[i - 1])
        {
            DebugPrintf("CTextureBitmap: compressed level %u ends before it starts\n", unsigned(i));
            return false;
        }
    const uint32_t compressed = ends.back();
    if (!Fits(stream, compressed) || m_DataSize > uint32_t(INT32_MAX) ||
        m_DataSize > uint64_t(compressed) * kMaxLzoExpansion + 64u * m_LevelCount)
    {
        DebugPrintf("CTextureBitmap: %u bytes of pixels in %u compressed bytes do not fit the "
                    "stream\n",
                    m_DataSize, compressed);
        return false;
    }
    if (!InitLzo())
    {
        DebugPrintf("CTextureBitmap: the LZO library does not start\n");
        return false;
    }

    std::vector<uint8_t> scratch;
    uint32_t begin = 0;
    size_t first = 0;
    if (dropTopLevel && m_LevelCount > kMinLevelsToDrop)
    {
        if (!SkipBytes(stream, ends[0], scratch))
        {
            DebugPrintf("CTextureBitmap: the dropped level is cut short\n");
            return false;
        }
        begin = ends[0];
        first = 1;
        DropTopLevel();
    }
    m_PixelData.assign(size_t(m_DataSize) + 3, 0);
    m_LevelOffsets.assign(m_LevelCount, 0);
    uint32_t total = 0;
    for (size_t i = first; i < ends.size(); ++i)
    {
        const uint32_t length = ends[i] - begin;
        scratch.resize(std::max<size_t>(scratch.size(), length));
        if (length > 0 && !SerializeByteBlock(scratch.data(), int(length), stream, false))
        {
            DebugPrintf("CTextureBitmap: compressed level %u is cut short\n", unsigned(i));
            return false;
        }
        m_LevelOffsets[i - first] = total;
        // The safe decompressor checks every length and back reference
        // against the bytes it was given and the room left in the data.
        lzo_uint produced = m_DataSize - total;
        const int result = lzo1x_decompress_safe(scratch.data(), length, m_PixelData.data() + total,
                                                 &produced, nullptr);
        if (result != LZO_E_OK)
        {
            DebugPrintf("CTextureBitmap: compressed level %u does not decompress (%d)\n",
                        unsigned(i), result);
            return false;
        }
        total += uint32_t(produced);
        begin = ends[i];
    }
    return true;
}

bool CTextureBitmap::ReadLegacyLevels(CIOStream& stream, const LevelLayout& layout,
                                      uint16_t compression, bool dropTopLevel)
{
    FreeStorage();
    return ReadLevels(stream, layout, compression, dropTopLevel);
}
