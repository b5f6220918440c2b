#pragma once

#include "platform/gfx/GfxTypes.h"
#include "render/DDTexture.h"

#include <cstdint>
#include <vector>

namespace platform
{
class CGfxSurface;
class CGfxTexture;
} // namespace platform
class CTextureBitmap;

// A material texture kept by the texture cache: the full-size copy with its
// mip chain (down to 4 x 4) in system memory, and the slot it borrows, if
// any. Level i of the copy has the full edge / 2^i.
class CCachedTexture : public CCachedTextureBase
{
public:
    CCachedTexture() = default;
    ~CCachedTexture() override;

    // The texel at (u, v) of a level of the system copy; the two smallest
    // levels that are never kept read as the smallest one that is.
    CColor GetColor(float u, float v, int level) override;
    void SetScale(float scale) override { m_Scale = scale; }
    // The largest on-screen size reported in this stamp wins (at most 10000).
    void RequestSize(float texels) override;
    float GetDesiredSize() override { return m_DesiredEdge; }
    // Leaves its cache (deleted by it).
    void Release() override;
    // The slot's texture for this draw, placed or moved first; null when it
    // has none.
    platform::CGfxTexture* GetTexture(CFixedTextureCache* cache) override;

    int32_t GetSizeClass() const { return m_SizeClass; }
    int32_t GetSlotIndex() const { return m_SlotIndex; }
    uint32_t GetLevelCount() const { return m_LevelCount; }
    uint32_t GetFullEdge() const { return m_FullEdge; }
    int32_t GetLastUsedStamp() const { return m_LastUsedStamp; }
    uint32_t GetLastUsedFrame() const { return m_LastUsedFrame; }
    platform::CGfxTexture* GetSystemTexture() const { return m_pSystemTexture; }
    platform::CGfxSurface* GetLevelSurface(uint32_t level) const
    {
        return level < m_LevelSurfaces.size() ? m_LevelSurfaces[level] : nullptr;
    }

private:
    friend class CFixedTextureCache;

    // Releases the level surfaces and the system texture.
    void ReleaseSystemCopy();

    CFixedTextureCache* m_pCache = nullptr; // the cache that holds it
    CTextureBitmap* m_pBitmap = nullptr;
    platform::GfxFormat m_Format = platform::GfxFormat::Unknown;
    uint32_t m_LevelCount = 0;
    platform::CGfxTexture* m_pSystemTexture = nullptr;   // one reference
    std::vector<platform::CGfxSurface*> m_LevelSurfaces; // one reference each, or null
    int32_t m_SizeClass = -1;
    int32_t m_SlotIndex = -1;
    // The device texture of the slot it is in (null without one): a slot's
    // texture lives as long as the slot, and the cache sets this beside the
    // size class whenever the texture takes or leaves a slot, so a draw
    // reads it without visiting the slot.
    platform::CGfxTexture* m_pSlotTexture = nullptr;
    uint32_t m_FullEdge = 0;
    int32_t m_LastUsedStamp = 0;
    uint32_t m_LastUsedFrame = 0; // the cache's frame number of the last lookup; 0 never
    float m_Scale = 1.0f;
    float m_Request = -1.0f;
    float m_PreviousRequest = -1.0f;
    float m_DesiredEdge = 0.0f;
};

// Fills a surface from the bitmap level of its size (32-bit ARGB, DXT3 or
// palettised bitmaps); false when nothing was filled.
bool FillSurfaceWithTextureData(platform::CGfxSurface* surface, CTextureBitmap* bitmap,
                                const platform::GfxPaletteEntry* palette);
// Fills one level of a texture made for the bitmap: from the bitmap's own
// level of that size when it has one, else shrunk from the level above
// (`above`, the texture's previous level, null for the first). A bitmap with
// fewer levels than its texture (a generated picture, a font) is never asked
// for a level it lacks, and every level follows the bitmap's pixels.
bool FillTextureLevel(platform::CGfxSurface* surface, CTextureBitmap* bitmap,
                      const platform::GfxPaletteEntry* palette, platform::CGfxSurface* above);
// A colour channel from a pixel by its mask: the mask's top bit lands on bit
// 7 and the bits are repeated below it.
uint8_t ExpandMaskedChannel(uint32_t pixel, uint32_t mask);
