/*
 * Serves a material texture from a mip chain kept in system memory, drawing it through a slot
 * borrowed from the texture cache. Size reports gather in m_Request until the first GetTexture of
 * a new cache stamp turns them into the desired edge and has the cache resort or place the
 * texture. The same call refills the levels, then the slot, when the bitmap's pixels have changed.
 * GetColor reads the system copy and needs no slot. The fill functions at the end pick the bitmap
 * level that matches a surface and also serve custom textures.
 */
#include "render/CachedTexture.h"

#include "core/Profiler.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"
#include "render/FixedTextureCache.h"
#include "render/PixelFormatDesc.h"

#include <algorithm>
#include <bit>
#include <cstring>

using platform::GfxFormat;

namespace
{
// Rounds down, so 4 to 7 all give 2. Zero is caught first, because countl_zero(0) is 32 and 31 -
// 32 would wrap to a huge level number.
uint32_t Log2(uint32_t v)
{
    return v ? 31u - uint32_t(std::countl_zero(v)) : 0u;
}

// A format without an alpha mask reads as opaque, while a missing colour channel reads as 0.
CColor ColorFromMasks(uint32_t pixel, const CPixelFormatDesc& desc)
{
    CColor color;
    color.r = ExpandMaskedChannel(pixel, desc.m_RedMask);
    color.g = ExpandMaskedChannel(pixel, desc.m_GreenMask);
    color.b = ExpandMaskedChannel(pixel, desc.m_BlueMask);
    color.a = desc.m_AlphaMask ? ExpandMaskedChannel(pixel, desc.m_AlphaMask) : 255;
    return color;
}

// One texel of a DXT3 (BC2) block: explicit 4-bit alpha, two RGB565 end
// points and two colours between them at a third and two thirds.
CColor DecodeDxt3Texel(const uint8_t* block, uint32_t x, uint32_t y)
{
    // Texels are numbered 0 to 15 along the rows, two alphas to a byte with the even texel in the
    // low half. Texel (1, 2) is number 9: the high half of byte 4.
    const uint32_t texel = (y & 3) * 4 + (x & 3);
    const uint32_t alphaByte = block[texel / 2];
    const uint32_t alpha = (texel & 1) ? alphaByte >> 4 : alphaByte & 0xF;
    const uint32_t c0 = uint32_t(block[8]) | uint32_t(block[9]) << 8;
    const uint32_t c1 = uint32_t(block[10]) | uint32_t(block[11]) << 8;
    CPixelFormatDesc rgb565;
    rgb565.m_RedMask = 0xF800;
    rgb565.m_GreenMask = 0x07E0;
    rgb565.m_BlueMask = 0x001F;
    const CColor end0 = ColorFromMasks(c0, rgb565);
    const CColor end1 = ColorFromMasks(c1, rgb565);
    // One byte of 2-bit indices per row, leftmost texel in the lowest bits.
    const uint32_t index = (uint32_t(block[12 + (y & 3)]) >> ((x & 3) * 2)) & 3;
    CColor color = end0;
    if (index == 1)
        color = end1;
    else if (index >= 2)
    {
        // Index 2 lies nearer the first end point and index 3 nearer the second, so one blend with
        // the ends swapped serves both.
        CColor near = index == 2 ? end0 : end1;
        CColor far = index == 2 ? end1 : end0;
        near.ScaleRGB(0.666666f);
        far.ScaleRGB(0.333333f);
        near.AddSaturate(far);
        color = near;
    }
    // Set last, to replace the alpha that came with the end points. Multiplying by 17 repeats the
    // four bits: 0xA becomes 0xAA, and 15 becomes 255.
    color.a = uint8_t(alpha * 17);
    return color;
}
} // namespace

// For example, pixel 0x8800 with mask 0xF800 has its five bits 10001 shifted down by 8 to 0x88;
// the repeat adds 0x88 >> 5 = 4, giving 0x8C. Full channels thus reach 255, and a one-bit channel
// gives 0 or 255.
uint8_t ExpandMaskedChannel(uint32_t pixel, uint32_t mask)
{
    // An empty mask has no highest or lowest bit, and the shifts below would be meaningless.
    if (!mask)
        return 0;
    const uint32_t lowest = uint32_t(std::countr_zero(mask));
    const uint32_t highest = 31u - uint32_t(std::countl_zero(mask));
    uint32_t value = pixel & mask;
    value = highest >= 7 ? value >> (highest - 7) : value << (7 - highest);
    const uint32_t width = highest - lowest + 1;
    // A shift by the full 32 bits is undefined, so a mask that wide skips the repeat.
    if (width < 32)
        for (uint32_t rest = value >> width; rest; rest >>= width)
            value |= rest;
    return uint8_t(value);
}

CCachedTexture::~CCachedTexture()
{
    ReleaseSystemCopy();
}

// Drops the level surfaces and the system texture, leaving nulls and an empty list, so a second
// call does nothing. The slot's texture is borrowed and is not released here.
void CCachedTexture::ReleaseSystemCopy()
{
    for (platform::CGfxSurface*& surface : m_LevelSurfaces)
    {
        if (surface)
            surface->Release();
        surface = nullptr;
    }
    m_LevelSurfaces.clear();
    if (m_pSystemTexture)
        m_pSystemTexture->Release();
    m_pSystemTexture = nullptr;
}

void CCachedTexture::RequestSize(float texels)
{
    // Reports of 120, 300 and 80 leave 300. A NaN report fails both comparisons and leaves the
    // request as it was.
    m_Request = std::max(m_Request, std::min(texels, 10000.0f));
}

void CCachedTexture::Release()
{
    // The cache that made it, which is the one global cache of the game;
    // with several (tests) the global one might not hold it.
    if (CFixedTextureCache* cache = m_pCache ? m_pCache : CFixedTextureCache::GetGlobal())
        cache->RemoveTexture(this, true);
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] platform::CGfxTexture* CCachedTexture::GetTexture(CFixedTextureCache* cache)
{
    if (!cache)
        return nullptr;
    // Worked out before the stamp is stored below, since it also decides whether the slot is
    // resorted. Further lookups in the same stamp skip both steps.
    const bool newStamp = m_LastUsedStamp != cache->m_CurrentStamp;
    // Drawn in this frame from here on: its slot is not given to another
    // texture before the frame ends.
    m_LastUsedFrame = cache->m_FrameNumber;
    if (newStamp)
    {
        // The desired size follows the largest report of the stamp before.
        m_PreviousRequest = m_Request;
        // Restarting at 1 also puts a floor under the desired edge: a texture nobody reported a
        // size for wants 1, not the initial -1.
        m_Request = 1.0f;
        m_LastUsedStamp = cache->m_CurrentStamp;
        m_DesiredEdge = std::max(m_Request, m_PreviousRequest);
    }
    if (m_SizeClass >= 0)
    {
        // Leaving here keeps kPixelsChanged set, so changed pixels are picked up by a later
        // lookup.
        if (newStamp && !cache->ResortSlot(m_SizeClass, m_SlotIndex, true))
            return nullptr;
    }
    else
        cache->PlaceTexture(this);

    // Comes after placement, so the slot the texture holds now is the one that receives the new
    // pixels.
    if (m_pBitmap && (m_pBitmap->GetFlags() & CTextureBitmap::kPixelsChanged))
    {
        platform::CGfxSurface* above = nullptr;
        for (platform::CGfxSurface* surface : m_LevelSurfaces)
        {
            if (surface)
                FillTextureLevel(surface, m_pBitmap, nullptr, above);
            // Each level becomes the source for the next, which is why the list must run from
            // largest to smallest. After a null entry the next level can only come from the bitmap
            // itself.
            above = surface;
        }
        if (m_SizeClass >= 0)
            cache->CopyLevelsToSlot(cache->m_SizeClasses[size_t(m_SizeClass)][size_t(m_SlotIndex)]);
        // Cleared only once both the system copy and any slot have been refreshed.
        m_pBitmap->ClearFlags(CTextureBitmap::kPixelsChanged);
    }
    return m_SizeClass >= 0 ? m_pSlotTexture : nullptr;
}

CColor CCachedTexture::GetColor(float u, float v, int level)
{
    // With 9 levels, requests for 7 and 8 read level 6. A negative level ends up without a surface
    // and gives white.
    if (m_LevelCount != 1 && level >= int(m_LevelCount) - 2)
        level = int(m_LevelCount) - 3;
    platform::CGfxSurface* surface = level >= 0 ? GetLevelSurface(uint32_t(level)) : nullptr;
    platform::GfxLockedRect locked;
    if (!surface || !surface->LockRect(locked, nullptr,
                                       platform::kGfxLockReadOnly | platform::kGfxLockNoSysLock))
    {
        DebugPrintf("CFixedTextureCache: Error in texture surface lock getting Texture Color!\n");
        return kColorOpaqueWhite;
    }
    const uint32_t width = surface->GetWidth();
    const uint32_t height = surface->GetHeight();
    // The remainder makes coordinates repeat: at width 64, u = 1.25 gives 80 % 64 = 16, and u = 1
    // reads column 0.
    const uint32_t x = uint32_t(float(width) * u) % width;
    const uint32_t y = uint32_t(float(height) * v) % height;
    const auto* row = static_cast<const uint8_t*>(locked.Bits);
    CColor color = kColorOpaqueWhite;
    // DXT3 stores 16 bytes per 4 x 4 block and the pitch spans a row of blocks, so texel (5, 9) is
    // in the block at 2 x pitch + 16.
    if (surface->GetFormat() == GfxFormat::DXT3)
        color =
            DecodeDxt3Texel(row + size_t(y / 4) * size_t(locked.Pitch) + size_t(x / 4) * 16, x, y);
    else
    {
        const CPixelFormatDesc desc = DescribePixelFormat(surface->GetFormat());
        uint32_t pixel = 0;
        // Copies only the pixel's own bytes, so the last texel of a row is not read past; the rest
        // of the word stays 0.
        std::memcpy(&pixel,
                    row + size_t(y) * size_t(locked.Pitch) + size_t(x) * desc.m_BytesPerPixel,
                    std::min<uint32_t>(desc.m_BytesPerPixel, 4));
        color = ColorFromMasks(pixel, desc);
    }
    surface->UnlockRect();
    return color;
}

namespace
{
// The device format of a bitmap's pixels (its bytes per pixel beside it), or
// Unknown for a layout that is not uploaded. A bitmap that claims no
// transparency is drawn opaque whatever its alpha bits hold.
GfxFormat BitmapSourceFormat(const CTextureBitmap& bitmap, uint32_t& bytesPerPixel)
{
    bytesPerPixel = 4;
    if (bitmap.GetFlags() & CTextureBitmap::kDXT3)
        return GfxFormat::DXT3; // a row of blocks counts as width x 4 bytes
    if (bitmap.GetFlags() & CTextureBitmap::kPalettised)
    {
        bytesPerPixel = 1;
        return GfxFormat::P8;
    }
    // Needs both a transparency flag and an alpha mask; either one alone leaves the bitmap opaque.
    const bool alpha = (bitmap.GetFlags() &
                        (CTextureBitmap::kHasTransparent | CTextureBitmap::kHasTranslucent)) != 0 &&
                       bitmap.GetAlphaMask() != 0;
    struct Layout
    {
        uint32_t bits, red, green, blue, alpha;
        GfxFormat withAlpha, opaque;
    };
    // 16-bit bitmaps (older materials and converted images) are uploaded as
    // they are; the device converts them to the texture's format.
    static constexpr Layout kLayouts[] = {
        {32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, GfxFormat::A8R8G8B8, GfxFormat::X8R8G8B8},
        {16, 0xF800u, 0x7E0u, 0x1Fu, 0, GfxFormat::R5G6B5, GfxFormat::R5G6B5},
        {16, 0x7C00u, 0x3E0u, 0x1Fu, 0x8000u, GfxFormat::A1R5G5B5, GfxFormat::X1R5G5B5},
        {16, 0x7C00u, 0x3E0u, 0x1Fu, 0, GfxFormat::X1R5G5B5, GfxFormat::X1R5G5B5},
        {16, 0xF00u, 0xF0u, 0xFu, 0xF000u, GfxFormat::A4R4G4B4, GfxFormat::X4R4G4B4},
        {16, 0xF00u, 0xF0u, 0xFu, 0, GfxFormat::X4R4G4B4, GfxFormat::X4R4G4B4},
    };
    // Depth and all four masks must match a row exactly, which is why some 16-bit layouts appear
    // twice, with and without an alpha mask.
    for (const Layout& layout : kLayouts)
        if (bitmap.GetBitsPerPixel() == layout.bits && bitmap.GetRedMask() == layout.red &&
            bitmap.GetGreenMask() == layout.green && bitmap.GetBlueMask() == layout.blue &&
            bitmap.GetAlphaMask() == layout.alpha)
        {
            bytesPerPixel = layout.bits / 8;
            return alpha ? layout.withAlpha : layout.opaque;
        }
    return GfxFormat::Unknown;
}
} // namespace

// A 256-wide bitmap with one level and a 128-wide surface give ratio 2 and level 1, which the
// bitmap lacks, so the surface is box-filtered from the level above. The first level has nothing
// above it and tries the bitmap regardless. A failed bitmap fill also falls back to the level
// above.
bool FillTextureLevel(platform::CGfxSurface* surface, CTextureBitmap* bitmap,
                      const platform::GfxPaletteEntry* palette, platform::CGfxSurface* above)
{
    if (!surface || !bitmap || !surface->GetWidth() || !surface->GetHeight())
        return false;
    const uint32_t ratio = bitmap->GetWidth() / surface->GetWidth();
    const bool bitmapHasLevel = ratio != 0 && Log2(ratio) < std::max(1u, bitmap->GetLevelCount());
    if ((bitmapHasLevel || !above) && FillSurfaceWithTextureData(surface, bitmap, palette))
        return true;
    return above && platform::GfxLoadSurfaceFromSurface(surface, nullptr, nullptr, above, nullptr,
                                                        nullptr, platform::GfxImageFilter::Box, 0);
}

bool FillSurfaceWithTextureData(platform::CGfxSurface* surface, CTextureBitmap* bitmap,
                                const platform::GfxPaletteEntry* palette)
{
    if (!surface || !bitmap || !surface->GetWidth() || !surface->GetHeight())
        return false;
    // No path returns between here and EndSection, which keeps the profiler's sections paired.
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("FillSurfaceWithTextureData", 0x8);
    bool filled = false;
    uint32_t bytesPerPixel = 4;
    const GfxFormat source = BitmapSourceFormat(*bitmap, bytesPerPixel);
    const uint32_t ratioX = bitmap->GetWidth() / surface->GetWidth();
    const uint32_t ratioY = bitmap->GetHeight() / surface->GetHeight();
    const uint32_t c = Log2(ratioX);
    // Both axes must point to the same level: a 1024 x 512 bitmap on a 256 x 128 surface gives 4
    // and 4, so level 2. A surface larger than the bitmap has ratio 0 and is refused.
    if (source == GfxFormat::Unknown || !ratioX || !ratioY || c != Log2(ratioY))
    {
        // Nothing of this layout or size is filled.
    }
    else if (c >= std::max(1u, bitmap->GetLevelCount()))
        DebugPrintf("mipmapNum>pText->GetNumMipMaps()\n");
    else if (const uint8_t* pixels = bitmap->GetLevelData(c))
    {
        const uint32_t width = bitmap->GetLevelWidth(c);
        const uint32_t height = bitmap->GetLevelHeight(c);
        // Summed in 64 bits so that large dimensions cannot wrap and pass the check. A 64 x 64
        // DXT3 level takes 16 x 16 blocks of 16 bytes, 4096 in all. The loader is given no data
        // size, so the level's end must be checked first.
        const uint64_t end =
            uint64_t(bitmap->GetLevelOffset(c)) +
            (source == GfxFormat::DXT3 ? uint64_t((width + 3) / 4) * ((height + 3) / 4) * 16
                                       : uint64_t(width) * height * bytesPerPixel);
        if (end > bitmap->GetDataSize())
            DebugPrintf("CFixedTextureCache: level %u of the bitmap is cut short\n", c);
        else
        {
            const platform::GfxRect rect{0, 0, int32_t(width), int32_t(height)};
            // A palettised destination takes the indices through the same
            // palette.
            const platform::GfxPaletteEntry* destinationPalette =
                surface->GetFormat() == GfxFormat::P8 ? palette : nullptr;
            filled = platform::GfxLoadSurfaceFromMemory(
                surface, destinationPalette, nullptr, pixels, source, width * bytesPerPixel,
                palette, rect, platform::GfxImageFilter::None, 0);
            if (!filled)
                DebugPrintf("CFixedTextureCache: Error in texture format conversion!\n");
        }
    }
    profiler.EndSection("FillSurfaceWithTextureData", 0x8);
    return filled;
}
