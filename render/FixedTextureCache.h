#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

namespace platform
{
class CGfxDevice;
class CGfxSurface;
class CGfxTexture;
} // namespace platform
class CBitmapBase;
class CCachedTextureBase;
class CCustomTextureEntry;
class CD3DRasterizer;
class CMobReference;

// The rasterizer's store of device textures. This far it holds the custom
// entries (render targets, cube maps, textures with a format of their own)
// and the depth surfaces that square render targets of one size share.
class CFixedTextureCache
{
public:
    CFixedTextureCache() = default;
    ~CFixedTextureCache();
    CFixedTextureCache(const CFixedTextureCache&) = delete;
    CFixedTextureCache& operator=(const CFixedTextureCache&) = delete;

    // Binds the device (null: none); every entry's device texture goes.
    void Initialize(platform::CGfxDevice* device);
    // Called as each frame begins with the world time in milliseconds; a
    // stamp lasts 512 ms.
    void NewFrame(int64_t worldMilliseconds)
    {
        m_CurrentStamp = int32_t(worldMilliseconds >> kStampShift);
    }
    int32_t GetCurrentStamp() const { return m_CurrentStamp; }

    // A new entry (taking the place of the first released one); its index,
    // or -1 for a format the device cannot use or a shape it refuses.
    int32_t CreateCustomTextureEntry(platform::GfxFormat format, CD3DRasterizer* rasterizer,
                                     uint32_t width, uint32_t height, uint32_t depth,
                                     bool renderTarget, bool mipMapped, bool lockable, bool cube,
                                     bool managed);
    // Links the bitmap and the entry both ways and uploads its pixels.
    bool AttachBitmapToEntry(CBitmapBase* bitmap, int32_t index);
    CCustomTextureEntry* GetCustomEntry(int32_t index) const;
    platform::CGfxTexture* GetCustomTexture(int32_t index);
    // 2 no device texture (or no entry), 1 contents not valid, 0 valid.
    uint32_t GetCustomTextureState(int32_t index) const;
    void SetEntryContentsValid(int32_t index, bool valid);
    void ReleaseCustomTexture(int32_t index);
    // The depth surface shared by square render targets of this edge, or null.
    platform::CGfxSurface* GetDepthSurfaceForSize(uint32_t width) const;
    // The texture to draw a bitmap with, or null.
    platform::CGfxTexture* GetTextureForBitmap(CBitmapBase* bitmap);

    // Gives up every device texture and depth surface, keeping the entries
    // and their bitmaps (before a device reset).
    void FlushFromHardware();
    // Makes what FlushFromHardware gave up again (after a reset).
    void EnsureBuilt();
    void DestroyCustomEntries();
    // Gives up every device texture and deletes every custom entry.
    void Reset();
    size_t GetCustomEntryCount() const { return m_CustomEntries.size(); }
    // Bytes of the live custom entries of that pool (managed or default):
    // width x height x depth x bytes per pixel, x 6 for cubes, and a third
    // more (truncated) for mip chains.
    uint64_t GetCustomMemory(bool managed) const;

    // Debug dumps as 32-bit Targa files. A cube entry writes its six faces
    // to the name followed by "_0_posX.tga" ... "_5_negZ.tga" (and not the
    // name itself); anything else writes level 0 to the name.
    bool SaveSurfaceAsTarga(platform::CGfxSurface* surface, const char* fileName);
    bool SaveTextureAsTarga(CCachedTextureBase* texture, const char* fileName);
    bool SaveCustomTextureAsTarga(int32_t index, const char* fileName);

    // A surface as a DDS image into what the reference names (a whole file,
    // or an entry of a mob archive), built in memory: no file is made
    // besides the target.
    bool SaveSurfaceAsDds(platform::CGfxSurface* surface, CMobReference& reference);
    // Fills a surface (converted to its size and format) from a BMP or DDS
    // image that the reference names; false for a missing or unreadable one.
    bool LoadSurfaceFromFile(platform::CGfxSurface* surface, CMobReference& reference);
    // A custom entry's level 0 to or from a reference; a cube's six faces go
    // to six entries of the reference's archive, from its index on (0 when it
    // names a whole file).
    bool SaveCustomTextureToFile(CCustomTextureEntry* entry, CMobReference& reference);
    bool LoadCustomTextureFromFile(CCustomTextureEntry* entry, CMobReference& reference);

private:
    static constexpr uint32_t kStampShift = 9;

    bool CreateEntryTextures(CCustomTextureEntry& entry);
    // A lockable entry gets a dynamic texture unless the settings ask for
    // safe mode or the device cannot make one of its format.
    bool DynamicTexturesUsable(const CCustomTextureEntry& entry) const;
    void RebuildDepthSurfaces();
    void ReleaseDepthSurfaces();

    platform::CGfxDevice* m_pDevice = nullptr;
    std::vector<CCustomTextureEntry*> m_CustomEntries;
    std::vector<platform::CGfxSurface*> m_DepthSurfaces; // by log2 of the edge
    int32_t m_CurrentStamp = 0;
};
