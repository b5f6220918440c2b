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
class CCachedTexture;
class CCachedTextureBase;
class CCustomTextureEntry;
class CD3DRasterizer;
class CMobReference;
class CTextureBitmap;

// The rasterizer's store of device textures.
//
// Ordinary material textures keep a full copy with its mip chain in system
// memory (CCachedTexture) and borrow one of a fixed budget of square device
// textures ("slots"), sized in powers of two: size class k holds slots of
// 2^k x 2^k. Each frame the render context tells every texture how large it
// is drawn; the cache moves textures between classes as they come closer or
// go away, by copying ready-made mip levels, and evicts what has not been
// drawn for a while.
//
// Textures that need a device texture of their own (render targets, cube
// maps, lockable textures, textures of their own format) are custom entries,
// with the depth surfaces that square render targets of one size share.
class CFixedTextureCache
{
public:
    // One device texture of the fixed budget.
    struct CSlot
    {
        platform::CGfxTexture* m_pTexture = nullptr; // one reference
        CCachedTexture* m_pOccupant = nullptr;
        float m_InverseEdge = 1.0f;
        int32_t m_SizeClass = 0; // for life
    };

    static constexpr int32_t kRecentWindow = 4;
    static constexpr uint32_t kPromotionLimit = 1000;
    static constexpr uint32_t kDefaultReservedMemory = 2000000;

    CFixedTextureCache();
    ~CFixedTextureCache();
    CFixedTextureCache(const CFixedTextureCache&) = delete;
    CFixedTextureCache& operator=(const CFixedTextureCache&) = delete;

    // The one cache (null while none exists); cached textures reach it to
    // leave.
    static CFixedTextureCache* GetGlobal();

    // Binds the device (null: none) after dropping every texture and entry,
    // with the slot totals and ratio table the rasterizer starts from.
    void Initialize(platform::CGfxDevice* device);
    void Initialize(platform::CGfxDevice* device, uint32_t minSlots, uint32_t maxSlots,
                    const std::vector<float>& ratios);
    // New slot totals and per-class shares (one per size class, from 1 x 1
    // up); the slots are made again on next use.
    void ChangeMaximumCacheSize(uint32_t minSlots, uint32_t maxSlots,
                                const std::vector<float>& ratios);
    // The most slots of each class (a class without an entry has no limit).
    void SetSlotLimits(const std::vector<uint32_t>& limits) { m_SlotLimits = limits; }
    // The budgets the game starts with: 120 to 600 slots shared out from
    // 16 x 16 up to 256 x 256, at most 64 of each; with 48,000,000 bytes of
    // texture memory or more, 512 x 512 textures get a share too.
    void ApplyStartUpBudgets(uint64_t textureMemory);
    // Device memory kept free of slots.
    void SetReservedMemory(uint32_t bytes) { m_ReservedMemory = bytes; }
    uint32_t GetReservedMemory() const { return m_ReservedMemory; }
    uint32_t GetMinSlots() const { return m_MinSlots; }
    uint32_t GetMaxSlots() const { return m_MaxSlots; }
    // The video memory the slots are budgeted from: the configured figure,
    // or less when the device has less left. 0 restores the configured one.
    static void SetVideoMemoryBudget(uint64_t bytes);
    static uint64_t GetVideoMemoryBudget();

    // Called as each frame begins with the world time in milliseconds; a
    // stamp lasts 512 ms. A new stamp re-sorts every class and promotes
    // textures that want larger slots.
    void NewFrame(int64_t worldMilliseconds);
    int32_t GetCurrentStamp() const { return m_CurrentStamp; }
    // Starts a new drawn frame (NewFrame does too); a slot whose texture was
    // looked up in the current frame is never given to another texture in
    // that frame.
    void NextFrame();
    uint32_t GetFrameNumber() const { return m_FrameNumber; }

    // A new entry (taking the place of the first released one); its index,
    // or -1 for a format the device cannot use or a shape it refuses.
    int32_t CreateCustomTextureEntry(platform::GfxFormat format, CD3DRasterizer* rasterizer,
                                     uint32_t width, uint32_t height, uint32_t depth,
                                     bool renderTarget, bool mipMapped, bool lockable, bool cube,
                                     bool managed);
    // Links the bitmap and the entry both ways and uploads its pixels.
    bool AttachBitmapToEntry(CBitmapBase* bitmap, int32_t index);
    CCustomTextureEntry* GetCustomEntry(int32_t index) const;
    // The entry's device texture, uploaded when needed; builds the cache
    // first when it is not built.
    platform::CGfxTexture* GetCustomTexture(int32_t index);
    // 2 no device texture (or no entry), 1 contents not valid, 0 valid;
    // builds the cache first when it is not built.
    uint32_t GetCustomTextureState(int32_t index);
    void SetEntryContentsValid(int32_t index, bool valid);
    void ReleaseCustomTexture(int32_t index);
    // The depth surface shared by square render targets of this edge, or null.
    platform::CGfxSurface* GetDepthSurfaceForSize(uint32_t width) const;
    // The texture to draw a bitmap with, or null; makes the bitmap's
    // texture record when it has none.
    platform::CGfxTexture* GetTextureForBitmap(CBitmapBase* bitmap);
    // Gives a bitmap without a texture record a cached texture.
    void CreateTextureForBitmap(CTextureBitmap* bitmap);
    // Null for a bitmap without pixels or that is not a square of 4 x 4 or more.
    CCachedTexture* CreateCachedTexture(CTextureBitmap* bitmap);

    // Gives up every device texture and depth surface, keeping the entries,
    // the cached textures' system copies and their bitmaps (before a device
    // reset); refused inside a texture lookup.
    void FlushFromHardware();
    // FlushFromHardware, then deletes every cached texture.
    void FlushAll();
    void DeleteAllSystemSurfaces();
    // Makes what FlushFromHardware gave up again (after a reset).
    void EnsureBuilt();
    void DestroyCustomEntries();
    // Gives up every device texture, every cached texture and every custom
    // entry.
    void Reset();
    // Takes a cached texture out of its slot and off the list; deletes it
    // when asked.
    void RemoveTexture(CCachedTexture* texture, bool deleteIt);
    uint64_t GetAvailableMemory() const;

    // State for the renderer's reports and tests.
    bool IsBuilt() const { return m_bBuilt != 0; }
    uint32_t GetSizeClassCount() const { return uint32_t(m_SizeClasses.size()); }
    uint32_t GetSlotCount(uint32_t sizeClass) const;
    const CSlot* GetSlot(uint32_t sizeClass, uint32_t index) const;
    platform::GfxFormat GetStandardFormat() const { return m_StandardFormat; }
    const std::vector<float>& GetRatios() const { return m_Ratios; }
    size_t GetCachedTextureCount() const { return m_CachedTextures.size(); }
    uint32_t GetPromotionsThisFrame() const { return m_Promotions; }
    // The value that orders a class: -1 empty, 0 stale, else the wanted edge
    // over the slot's edge.
    float GetSlotValue(const CSlot& slot) const;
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
    friend class CCachedTexture;

    void ChooseStandardFormat();
    void BuildCache();
    void AllocateSlots();
    void PrintCacheRatioReport(uint64_t slotMemory) const;
    void ReleaseSlots();
    bool IsRecent(const CSlot& slot) const;
    bool IsCurrent(const CSlot& slot) const;
    bool IsUsedThisFrame(const CSlot& slot) const;
    // The class's slot to load a new texture into: the weakest one not drawn
    // in this frame, else a new slot added to the class; null when none can
    // be made.
    CSlot* FindFreeSlot(int32_t sizeClass, bool mayGrow);
    int32_t ChooseSizeClass(const CCachedTexture& texture) const;
    CSlot* PlaceTexture(CCachedTexture* texture);
    bool LoadIntoSlot(CCachedTexture* texture, CSlot* slot, int32_t sizeClass, int32_t index);
    void EvictSlot(CSlot* slot);
    bool CopyLevelsToSlot(CSlot* slot);
    bool ResortSlot(int32_t sizeClass, int32_t index, bool promote);
    void UnbindStages();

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
    uint32_t m_FrameNumber = 1;

    // Fixed slots.
    std::vector<std::vector<CSlot*>> m_SizeClasses; // owned slots, ascending by value
    // Each class's slots with an occupant, counted where a slot gains or
    // loses one: a stamp's re-sort passes over a class with none, where
    // nothing would move, without reading its slots.
    std::vector<uint32_t> m_OccupiedSlots;
    uint8_t m_bBuilt = 0;
    uint32_t m_MinSlots = 120;
    uint32_t m_MaxSlots = 600;
    uint32_t m_ReservedMemory = kDefaultReservedMemory;
    float m_ManagedShare = 0.25f;
    std::vector<float> m_Ratios;
    std::vector<uint32_t> m_SlotLimits;
    platform::GfxFormat m_StandardFormat = platform::GfxFormat::A4R4G4B4;
    std::vector<CCachedTexture*> m_CachedTextures; // owned
    int32_t m_StaleLimit = 0;
    uint32_t m_Promotions = 0;
    uint8_t m_bBusy = 0; // a lookup runs: no flushing
    uint32_t m_MaxTextureWidth = 256;
    uint32_t m_MaxTextureHeight = 256;
};

// The display's colour depth in bits (15 for a 5-5-5 mode), read once the
// rasterizer has started; the texture code chooses formats by it.
uint32_t GetDisplayBitDepth();
void SetDisplayBitDepth(uint32_t bits);
// Bytes per pixel x 8 of a display format, or 15 for a 5-5-5 one.
uint32_t ComputeDisplayBitDepth(platform::GfxFormat format);
// Reads the depth from the rasterizer's display mode into the global; 0
// without a device.
uint32_t StoreDisplayBitDepth(CD3DRasterizer& rasterizer);
