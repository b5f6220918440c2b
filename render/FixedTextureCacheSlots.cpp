/*
 * Keeps a pool of square device textures in power-of-two size classes and lends these slots to
 * bitmaps according to the size wanted and how lately they were used. CreateCachedTexture copies a
 * bitmap's levels to system memory; PlaceTexture then picks a class, takes a slot and copies the
 * fitting levels in. The slots of a class are kept from weakest to strongest by GetSlotValue,
 * which ChooseSizeClass and FindFreeSlot rely on and ResortSlot restores. Initialize must come
 * before use, while the slots are built on first need. NewFrame moves the clock on, re-sorts and
 * promotes. Flushing from hardware drops the slots but keeps the system copies.
 */
#include "core/Settings.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CachedTexture.h"
#include "render/CustomTextureEntry.h"
#include "render/FixedTextureCache.h"
#include "render/PixelFormatDesc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

using platform::GfxFormat;

namespace
{
// The cache constructed last; its destructor clears the pointer again. Not owned.
CFixedTextureCache* g_pTextureCache = nullptr;
// Shared by all caches, and an upper bound on what GetAvailableMemory reports.
uint64_t g_VideoMemoryBudget = CSettings::kAssumedVideoMemory;
uint32_t g_DisplayBitDepth = 0;

// floor(log2 n) + 1; 0 for 0.
uint32_t Bits(uint32_t n)
{
    // Used as a count of size classes: Bits(256) is 9, for the classes 0 to 8 with edges 1 to 256.
    return n ? 32u - uint32_t(std::countl_zero(n)) : 0u;
}

uint32_t SlotLog2(uint32_t v)
{
    // Rounds down, so 300 gives 8. Both 0 and 1 give 0.
    return v ? 31u - uint32_t(std::countl_zero(v)) : 0u;
}

// Mip levels of a square edge down to 4 x 4 (one for smaller edges).
uint32_t LevelsDownToFour(uint32_t edge)
{
    // An edge of 256 gives 7 levels: 256, 128, 64, 32, 16, 8 and 4.
    uint32_t levels = 1;
    for (; edge > 4; edge >>= 1)
        ++levels;
    return levels;
}

// The cache's ratio table as the rasterizer starts it (classes 0 to 9).
const std::vector<float> kInitialRatios = {16, 16, 16, 16, 20, 32, 20, 20, 18, 4};
} // namespace

uint32_t GetDisplayBitDepth()
{
    return g_DisplayBitDepth;
}

void SetDisplayBitDepth(uint32_t bits)
{
    g_DisplayBitDepth = bits;
}

// ---------------------------------------------------------------------------
// Life and configuration

CFixedTextureCache::CFixedTextureCache()
{
    g_pTextureCache = this;
}

// Reset runs while m_pDevice is still set, so bound textures can be taken off the stages before
// they are released. The global pointer is cleared only if no later cache has taken it over.
CFixedTextureCache::~CFixedTextureCache()
{
    Reset();
    ReleaseDepthSurfaces();
    if (g_pTextureCache == this)
        g_pTextureCache = nullptr;
}

CFixedTextureCache* CFixedTextureCache::GetGlobal()
{
    return g_pTextureCache;
}

void CFixedTextureCache::SetVideoMemoryBudget(uint64_t bytes)
{
    // Zero means unknown and brings back the assumed amount, so the budget is not set to nothing
    // by accident.
    g_VideoMemoryBudget = bytes ? bytes : CSettings::kAssumedVideoMemory;
}

uint64_t CFixedTextureCache::GetVideoMemoryBudget()
{
    return g_VideoMemoryBudget;
}

void CFixedTextureCache::Initialize(platform::CGfxDevice* device)
{
    Initialize(device, 120, 600, kInitialRatios);
}

void CFixedTextureCache::Initialize(platform::CGfxDevice* device, uint32_t minSlots,
                                    uint32_t maxSlots, const std::vector<float>& ratios)
{
    // The device the cache held may already be gone (a new device replaces
    // it): the old textures are let go without touching it.
    m_pDevice = nullptr;
    // With m_pDevice null, UnbindStages and EvictSlot skip their device calls while the slots and
    // cached textures are dropped.
    Reset();
    m_pDevice = device;
    m_ManagedShare = 0.25f;
    m_CurrentStamp = 0;
    m_StaleLimit = 0;
    m_bBusy = 0;
    m_ReservedMemory = kDefaultReservedMemory;
    // 256 stands when there is no device, and again for a limit the device reports as zero.
    m_MaxTextureWidth = m_MaxTextureHeight = 256;
    if (device)
    {
        const platform::GfxCaps& caps = device->GetCaps();
        m_MaxTextureWidth = caps.MaxTextureWidth ? caps.MaxTextureWidth : 256;
        m_MaxTextureHeight = caps.MaxTextureHeight ? caps.MaxTextureHeight : 256;
    }
    DestroyCustomEntries();
    // The format has to be known before the size probe below, which creates textures in it. The
    // ratios are cut to the device's stated limit here and cut once more after the probe.
    ChooseStandardFormat();
    ChangeMaximumCacheSize(minSlots, maxSlots, ratios);
    if (device)
    {
        platform::GfxDisplayMode mode;
        device->GetDisplayMode(mode);
        // The largest texture the device really makes, not below the display.
        while (mode.Width < m_MaxTextureWidth)
        {
            // Only the outcome matters, so a texture that was made is released at once. On failure
            // the edge is halved but held at the display width: from 4096 on a 1920 wide display
            // it goes to 2048, then 1920, where the loop ends.
            platform::CGfxTexture* probe = device->CreateTexture(
                m_MaxTextureWidth, m_MaxTextureWidth, LevelsDownToFour(m_MaxTextureWidth), 0,
                m_StandardFormat, platform::GfxPool::Default);
            if (probe)
            {
                probe->Release();
                break;
            }
            m_MaxTextureWidth = std::max(m_MaxTextureWidth / 2, mode.Width);
            m_MaxTextureHeight = std::max(m_MaxTextureHeight / 2, mode.Width);
            DebugPrintf("CFixedTextureCache: Reducing Max Texture Size to %d!\n",
                        int(m_MaxTextureWidth));
        }
    }
    // The probe may have lowered the limit since the ratios were set. At 128, Bits gives 8 and
    // class 7 is the last one kept.
    if (m_Ratios.size() > Bits(m_MaxTextureWidth))
        m_Ratios.resize(Bits(m_MaxTextureWidth));
}

void CFixedTextureCache::ChooseStandardFormat()
{
    // Stands in for the display format when there is no device or the device reports none.
    GfxFormat display = GfxFormat::X8R8G8B8;
    platform::GfxDisplayMode mode;
    if (m_pDevice && m_pDevice->GetDisplayMode(mode) && mode.Format != GfxFormat::Unknown)
        display = mode.Format;
    const CRenderOptions* options = CSettings::GetRenderOptions();
    // The 32-bit candidate needs a display of more than two bytes per pixel and, if there are
    // render options, full detail.
    const bool deep = DescribePixelFormat(display).m_BytesPerPixel > 2 &&
                      (!options || options->m_DetailScalar == 1.0f);
    // Candidates are in order of preference and the first one the device accepts wins: the
    // compressed format, then 32-bit if allowed, then the 16-bit and 8-bit ones.
    std::vector<GfxFormat> candidates = {GfxFormat::DXT3};
    if (deep)
        candidates.push_back(GfxFormat::A8R8G8B8);
    for (GfxFormat format : {GfxFormat::A4R4G4B4, GfxFormat::A1R5G5B5, GfxFormat::A8R3G3B2})
        candidates.push_back(format);
    // Kept when none of the candidates is accepted, so the format is set in any case.
    m_StandardFormat = GfxFormat::A4R4G4B4;
    for (GfxFormat format : candidates)
    {
        if (platform::GfxCheckFormat(0, platform::GfxResourceType::Texture, format))
        {
            m_StandardFormat = format;
            break;
        }
    }
}

void CFixedTextureCache::ChangeMaximumCacheSize(uint32_t minSlots, uint32_t maxSlots,
                                                const std::vector<float>& ratios)
{
    // Taken before the new ratios are stored; the comparison below decides how much has to be
    // flushed.
    const size_t before = m_Ratios.size();
    m_MinSlots = minSlots;
    m_MaxSlots = maxSlots;
    m_Ratios = ratios;
    // Classes larger than the largest texture are cut: with a width of 256, ten ratios lose class
    // 9, whose edge is 512.
    while (m_Ratios.size() > Bits(m_MaxTextureWidth))
        m_Ratios.pop_back();
    // Trailing classes with no share are dropped, but this stops at three, so class 2 (4 x 4) is
    // not removed here.
    while (m_Ratios.size() >= 4 && m_Ratios.back() == 0.0f)
        m_Ratios.pop_back();
    // 1 x 1 and 2 x 2 are never cached.
    for (size_t i = 0; i < 2 && i < m_Ratios.size(); ++i)
        m_Ratios[i] = 0.0f;
    // The level count and full edge of a cached texture were limited by the number of classes.
    // With the same number the system copies still fit and losing the slots is enough; with
    // another number the copies must go too.
    if (m_Ratios.size() == before)
        FlushFromHardware(); // the slots are made with the new shares on next use
    else if (m_bBuilt || !m_CachedTextures.empty())
    {
        DebugPrintf("CFixedTextureCache: Changing Maximum Cache Size - Flushing All Textures!\n");
        FlushAll();
    }
}

uint64_t CFixedTextureCache::GetAvailableMemory() const
{
    if (!m_pDevice)
        return 0;
    // The smaller of the device's figure and the budget, so a generous driver report cannot push
    // the cache past the budget.
    return std::min(m_pDevice->GetAvailableTextureMem(), g_VideoMemoryBudget);
}

uint32_t CFixedTextureCache::GetSlotCount(uint32_t sizeClass) const
{
    return sizeClass < m_SizeClasses.size() ? uint32_t(m_SizeClasses[sizeClass].size()) : 0;
}

// The slot stays owned by the cache and is deleted by ReleaseSlots, so the pointer must not be
// kept across a flush. An index outside the class gives null.
const CFixedTextureCache::CSlot* CFixedTextureCache::GetSlot(uint32_t sizeClass,
                                                             uint32_t index) const
{
    if (sizeClass >= m_SizeClasses.size() || index >= m_SizeClasses[sizeClass].size())
        return nullptr;
    return m_SizeClasses[sizeClass][index];
}

// ---------------------------------------------------------------------------
// Building

void CFixedTextureCache::EnsureBuilt()
{
    if (!m_bBuilt)
        BuildCache();
}

void CFixedTextureCache::BuildCache()
{
    // m_bBuilt stays 0 without a device, so the next use tries again.
    if (!m_pDevice)
        return;
    // Unmanaged custom textures and depth surfaces come first, so that AllocateSlots asks for the
    // available memory after they exist. Managed ones come last; AllocateSlots has already set a
    // share aside for them.
    for (CCustomTextureEntry* entry : m_CustomEntries)
        if (!entry->m_bManaged)
            CreateEntryTextures(*entry);
    RebuildDepthSurfaces();
    AllocateSlots();
    for (CCustomTextureEntry* entry : m_CustomEntries)
        if (entry->m_bManaged)
            CreateEntryTextures(*entry);
    // Set after AllocateSlots, not before: that begins with ReleaseSlots, which clears the mark.
    m_bBuilt = 1;
    uint64_t slotMemory = 0;
    const uint32_t b = DescribePixelFormat(m_StandardFormat).m_BytesPerPixel;
    // A slot of class k has 4^k texels, and its mip levels add about a third. Ten slots of class 8
    // at 2 bytes per texel come to about 1.7 million bytes.
    for (size_t k = 0; k < m_SizeClasses.size(); ++k)
        slotMemory +=
            uint64_t(double(m_SizeClasses[k].size()) * b * double(1ull << (2 * k)) * 1.33333);
    PrintCacheRatioReport(slotMemory);
}

void CFixedTextureCache::AllocateSlots()
{
    // The old slots go first, so that their memory is free again when the available amount is
    // read.
    ReleaseSlots();
    const uint64_t available = GetAvailableMemory();
    // Signed, because the reserve or the managed share can be larger than what is available.
    int64_t budget = int64_t(available) - int64_t(m_ReservedMemory);
    if (m_ReservedMemory >= available)
    {
        DebugPrintf("CFixedTextureCache reports not enough TextureMemory! %d avail\n",
                    int(available));
        // When the reserve would swallow everything it is ignored, and the slots may use all that
        // is left.
        budget = int64_t(available);
    }
    // Managed textures count in part only: with the share of 0.25 set by Initialize, 8 MB of them
    // take 2 MB from the slots.
    budget -= int64_t(m_ManagedShare * float(GetCustomMemory(true)));
    const uint32_t b = DescribePixelFormat(m_StandardFormat).m_BytesPerPixel;
    DebugPrintf("Texture Pixel Size: %d bytes.\n", int(b));

    // Caps the count of a class that has an entry in m_SlotLimits; classes beyond that table are
    // not capped.
    auto limit = [this](size_t k, int64_t count)
    {
        if (k < m_SlotLimits.size() && count > int64_t(m_SlotLimits[k]))
            return int64_t(m_SlotLimits[k]);
        return count;
    };
    size_t n = m_Ratios.size();
    // Slots per ratio point. It stays 0 with fewer than five ratios, which leads to the minimum
    // counts below.
    double unit = 0.0;
    if (n >= 5)
    {
        for (;;)
        {
            double weight = 0.0;
            // Weight is the bytes that one ratio point costs over all classes, top levels only;
            // the division by 1.333333 allows for the mip levels. With 2 bytes per texel and
            // ratios 0, 0, 16, 16, 20 it is 12800, so a budget of 1280000 gives a unit of about
            // 75.
            for (size_t i = 0; i < n; ++i)
                weight += double(1ull << (2 * i)) * b * m_Ratios[i];
            unit = weight > 0.0 ? double(budget) / weight / 1.333333 : 0.0;
            int64_t total = 0;
            for (size_t i = 0; i < n; ++i)
                total += limit(i, int64_t(m_Ratios[i] * unit));
            if (total < int64_t(m_MinSlots))
            {
                // Too few slots: the largest class is given up, which frees most of the cost, and
                // the sum is done again. At four classes the loop ends with the unit last found.
                n -= 1;
                if (n >= 5)
                    continue;
            }
            else if (total > int64_t(m_MaxSlots))
                unit *= double(m_MaxSlots) / double(total);
            break;
        }
    }

    std::vector<int64_t> counts(n);
    for (size_t i = 0; i < n; ++i)
    {
        counts[i] = limit(i, int64_t(m_Ratios[i] * unit));
        // Classes from 4 x 4 up are asked for at least one slot, even with a zero ratio or a
        // negative budget; the two smallest may stay empty.
        if (counts[i] <= 0)
            counts[i] = i >= 2 ? 1 : 0;
    }
    m_SizeClasses.assign(n, {});
    m_OccupiedSlots.assign(n, 0);
    // One slot per class per pass, largest first: when memory runs out every
    // class has had its turn.
    for (bool madeOne = true; madeOne;)
    {
        madeOne = false;
        for (size_t k = n; k-- > 0;)
        {
            if (counts[k] <= 0)
                continue;
            // Counted down before the attempt, so a class that fails is not asked for the same
            // slot again and the loop must end.
            --counts[k];
            const uint32_t edge = 1u << k;
            platform::CGfxTexture* texture =
                m_pDevice->CreateTexture(edge, edge, LevelsDownToFour(edge), 0, m_StandardFormat,
                                         platform::GfxPool::Default);
            // A failure ends this pass. Another pass follows if a larger class was still served in
            // this one.
            if (!texture)
                break;
            auto* slot = new CSlot();
            slot->m_pTexture = texture;
            slot->m_InverseEdge = 1.0f / float(edge);
            slot->m_SizeClass = int32_t(k);
            m_SizeClasses[k].push_back(slot);
            madeOne = true;
        }
    }
}

void CFixedTextureCache::PrintCacheRatioReport(uint64_t slotMemory) const
{
    const uint64_t custom = GetCustomMemory(false);
    const uint64_t managed = GetCustomMemory(true);
    DebugPrintf("CFixedTextureCache - Cache Ratio Report:\n");
    DebugPrintf("----------------------------------------\n");
    DebugPrintf("Memory - Standard:%dK, Custom:%dK, Managed:%dK/%dK, Avail:%dK\n",
                int(slotMemory >> 10), int(custom >> 10), int(managed >> 10),
                int(uint64_t(m_ManagedShare * float(managed)) >> 10),
                int(GetAvailableMemory() >> 10));
    const platform::GfxFormatInfo& info = platform::GfxDescribeFormat(m_StandardFormat);
    // The number of set bits in a channel's mask is its depth: 0xF000 has four.
    DebugPrintf("Standard Format: A%dR%dG%dB%d\n", std::popcount(info.AlphaMask),
                std::popcount(info.RedMask), std::popcount(info.GreenMask),
                std::popcount(info.BlueMask));
    std::string line = "Standard Ratio: ( ";
    uint32_t total = 0;
    for (const auto& sizeClass : m_SizeClasses)
    {
        line += std::to_string(sizeClass.size()) + " ";
        total += uint32_t(sizeClass.size());
    }
    DebugPrintf("%s)\nTotal Standard Textures: %d\n", line.c_str(), int(total));
    std::vector<uint32_t> perSize;
    uint32_t customTotal = 0;
    for (const CCustomTextureEntry* entry : m_CustomEntries)
    {
        // Counts entries that have a device texture now, unlike GetCustomMemory, which goes by the
        // size of unreleased entries whether or not a texture exists.
        if (entry->m_bReleased || !entry->m_pTexture)
            continue;
        // Grouped by width rounded down to a power of two, so 256 and 300 both count in class 8.
        const uint32_t k = SlotLog2(entry->m_Width);
        if (perSize.size() <= k)
            perSize.resize(k + 1, 0);
        ++perSize[k];
        ++customTotal;
    }
    line = "Custom Count: ( ";
    for (uint32_t count : perSize)
        line += std::to_string(count) + " ";
    DebugPrintf("%s)\nTotal Custom Textures: %d\n\n", line.c_str(), int(customTotal));
}

void CFixedTextureCache::ReleaseSlots()
{
    for (auto& sizeClass : m_SizeClasses)
    {
        for (CSlot* slot : sizeClass)
        {
            // Evicting first clears the occupant's class, index and texture pointer, which would
            // otherwise refer to a deleted slot. It also lowers m_OccupiedSlots, so that table is
            // cleared after the loop.
            EvictSlot(slot);
            if (slot->m_pTexture)
                slot->m_pTexture->Release();
            delete slot;
        }
    }
    m_SizeClasses.clear();
    m_OccupiedSlots.clear();
    // Makes the next EnsureBuilt or GetTextureForBitmap build the slots again.
    m_bBuilt = 0;
}

// ---------------------------------------------------------------------------
// Flushing

void CFixedTextureCache::UnbindStages()
{
    // The stages may be changed on the device's own thread only; on other threads they are left as
    // they are.
    if (!m_pDevice || !m_pDevice->IsDeviceThread())
        return;
    // Every pass starts here, mostly with the stages empty already: the
    // device's held textures are read in place.
    const platform::GfxDeviceState& held = m_pDevice->GetState();
    for (uint32_t stage = 0; stage < 4; ++stage)
        if (held.Textures[stage])
            m_pDevice->SetTexture(stage, nullptr);
}

void CFixedTextureCache::FlushFromHardware()
{
    // GetTextureForBitmap raises m_bBusy while it builds and fills slots. A flush in that time
    // would delete slots still in use, so it is refused.
    if (m_bBusy)
    {
        DebugPrintf("CFixedTextureCache: error! Trying to flush textures during critical op!\n");
        return;
    }
    UnbindStages();
    if (m_bBuilt)
        DebugPrintf("CFixedTextureCache: Flushing All Textures From Hardware!\n");
    ReleaseSlots();
    ReleaseDepthSurfaces();
    // Custom entries stay in the list and lose only their device texture; BuildCache goes through
    // them again.
    for (CCustomTextureEntry* entry : m_CustomEntries)
        entry->ReleaseDeviceTexture();
}

void CFixedTextureCache::FlushAll()
{
    // Checked here as well, since FlushFromHardware would refuse and return, and the system copies
    // would then be deleted under slots that still point at them.
    if (m_bBusy)
    {
        DebugPrintf("CFixedTextureCache: error! Trying to flush textures during critical op!\n");
        return;
    }
    FlushFromHardware();
    DeleteAllSystemSurfaces();
}

void CFixedTextureCache::DeleteAllSystemSurfaces()
{
    for (CCachedTexture* texture : m_CachedTextures)
    {
        // Reported but not stopped. FlushAll empties the slots first, so the class is -1 by the
        // time this runs from there.
        if (texture->m_SizeClass >= 0)
            DebugPrintf("Error - DeleteAllSystemSurfaces - Texture Still on Hardware!\n");
        texture->ReleaseSystemCopy();
        // The bitmap may have been linked to another texture since; that link must stay.
        if (texture->m_pBitmap && texture->m_pBitmap->GetTextureLink() == texture)
            texture->m_pBitmap->SetTextureLink(nullptr);
        texture->m_pBitmap = nullptr;
        delete texture;
    }
    m_CachedTextures.clear();
}

// Cached textures, slots and custom entries all go, unless the cache is busy, in which case
// FlushAll does nothing and only the custom entries are destroyed.
void CFixedTextureCache::Reset()
{
    FlushAll();
    DestroyCustomEntries();
}

void CFixedTextureCache::RemoveTexture(CCachedTexture* texture, bool deleteIt)
{
    if (!texture)
        return;
    if (texture->m_SizeClass >= 0 && size_t(texture->m_SizeClass) < m_SizeClasses.size())
    {
        // Copied out first, because EvictSlot sets both to -1 and ResortSlot needs them
        // afterwards.
        const int32_t sizeClass = texture->m_SizeClass;
        const int32_t index = texture->m_SlotIndex;
        EvictSlot(m_SizeClasses[size_t(sizeClass)][size_t(index)]);
        // The emptied slot is now worth -1 and moves to the front of its class, where it is found
        // first.
        ResortSlot(sizeClass, index, false);
    }
    texture->ReleaseSystemCopy();
    if (texture->m_pBitmap && texture->m_pBitmap->GetTextureLink() == texture)
        texture->m_pBitmap->SetTextureLink(nullptr);
    texture->m_pBitmap = nullptr;
    const auto found = std::find(m_CachedTextures.begin(), m_CachedTextures.end(), texture);
    if (found != m_CachedTextures.end())
        m_CachedTextures.erase(found);
    // With deleteIt false the texture leaves the cache's list, and freeing it is up to the caller.
    if (deleteIt)
        delete texture;
}

// ---------------------------------------------------------------------------
// Textures for bitmaps

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] platform::CGfxTexture* CFixedTextureCache::GetTextureForBitmap(CBitmapBase* bitmap)
{
    if (!bitmap)
        return nullptr;
    // Cleared again on both exits below; left set, it would block later flushes.
    m_bBusy = 1;
    if (!m_bBuilt)
        BuildCache();
    // A bitmap without a link gets a cached texture here, provided it is a CTextureBitmap. Other
    // kinds must have been linked to a custom entry beforehand.
    if (!bitmap->GetTextureLink())
    {
        auto* textureBitmap = dynamic_cast<CTextureBitmap*>(bitmap);
        if (!textureBitmap)
        {
            DebugPrintf("CFixedTextureCache: Cubemap must be associated with a custom map before "
                        "rendering!\n");
            m_bBusy = 0;
            return nullptr;
        }
        CreateTextureForBitmap(textureBitmap);
    }
    CCachedTextureBase* texture =
        bitmap->GetTextureLink() ? bitmap->GetTextureLink()->AsCachedTexture() : nullptr;
    // Still null when CreateCachedTexture turned the bitmap down, for example for not being
    // square.
    platform::CGfxTexture* result = texture ? texture->GetTexture(this) : nullptr;
    m_bBusy = 0;
    return result;
}

void CFixedTextureCache::CreateTextureForBitmap(CTextureBitmap* bitmap)
{
    if (bitmap && !bitmap->GetTextureLink())
        CreateCachedTexture(bitmap);
}

CCachedTexture* CFixedTextureCache::CreateCachedTexture(CTextureBitmap* bitmap)
{
    if (!bitmap || !bitmap->HasPixels() || !m_pDevice)
        return nullptr;
    // Slots are square and their levels stop at 4 x 4, so other shapes and smaller edges are
    // turned away.
    if (bitmap->GetWidth() != bitmap->GetHeight() || bitmap->GetWidth() < 4)
    {
        DebugPrintf("TextureCache: Texture must be at least 4x4 square!\n");
        return nullptr;
    }
    const uint32_t classes = uint32_t(m_Ratios.size());
    auto* texture = new CCachedTexture();
    texture->m_pCache = this;
    // From here on the cache owns the texture; RemoveTexture or DeleteAllSystemSurfaces ends its
    // life.
    m_CachedTextures.push_back(texture);
    texture->m_pBitmap = bitmap;
    bitmap->SetTextureLink(texture);
    texture->m_Format = m_StandardFormat;
    // Counted down to 1 x 1 and limited by the classes. With nine classes, a 512 bitmap gets 9
    // levels and a full edge of 256 instead of 10 and 512.
    texture->m_LevelCount = std::min(SlotLog2(bitmap->GetWidth()) + 1, classes);
    const uint32_t largest = classes ? 1u << (classes - 1) : 1u;
    texture->m_FullEdge = std::min(bitmap->GetWidth(), largest);
    texture->m_Request = texture->m_PreviousRequest = texture->m_DesiredEdge =
        float(texture->m_FullEdge);

    // The system texture stops at 4 x 4, so a 256 edge has 7 real levels against a level count of
    // 9.
    const uint32_t systemLevels =
        texture->m_LevelCount == 1 ? 1 : LevelsDownToFour(texture->m_FullEdge);
    texture->m_pSystemTexture =
        m_pDevice->CreateTexture(texture->m_FullEdge, texture->m_FullEdge, systemLevels, 0,
                                 m_StandardFormat, platform::GfxPool::SystemMem);
    // Entries past the real levels stay null, and CopyLevelsToSlot reports one if it is ever asked
    // for.
    texture->m_LevelSurfaces.assign(texture->m_LevelCount, nullptr);
    if (texture->m_pSystemTexture)
    {
        for (uint32_t i = 0; i < texture->m_LevelCount && i < systemLevels; ++i)
        {
            platform::CGfxSurface* surface = texture->m_pSystemTexture->GetSurfaceLevel(i);
            texture->m_LevelSurfaces[i] = surface;
            // A bitmap without this level gets it shrunk from the level above,
            // rather than drawing an empty level at smaller sizes.
            FillTextureLevel(surface, bitmap, nullptr,
                             i > 0 ? texture->m_LevelSurfaces[i - 1] : nullptr);
        }
    }
    bitmap->FreeStorage();
    bitmap->ClearFlags(CTextureBitmap::kPixelsChanged);
    return texture;
}

// ---------------------------------------------------------------------------
// Slots

float CFixedTextureCache::GetSlotValue(const CSlot& slot) const
{
    // The wanted edge relative to the slot's: a texture wanted at 100 in a 64 slot is worth about
    // 1.56. Above 1 the slot is too small for it. Empty slots give -1 and stale ones 0, so both
    // sort below textures in use.
    const CCachedTexture* occupant = slot.m_pOccupant;
    if (!occupant)
        return -1.0f;
    if (occupant->m_LastUsedStamp < m_StaleLimit)
        return 0.0f;
    return std::min(occupant->m_DesiredEdge, float(occupant->m_FullEdge)) * slot.m_InverseEdge;
}

bool CFixedTextureCache::IsRecent(const CSlot& slot) const
{
    // The window's edge counts as recent, which agrees with the stale limit NewFrame sets: a
    // texture is either recent or stale.
    return slot.m_pOccupant && slot.m_pOccupant->m_LastUsedStamp + kRecentWindow >= m_CurrentStamp;
}

bool CFixedTextureCache::IsCurrent(const CSlot& slot) const
{
    // Compares stamps, which can span several frames; IsUsedThisFrame is the exact test.
    return slot.m_pOccupant && slot.m_pOccupant->m_LastUsedStamp == m_CurrentStamp;
}

bool CFixedTextureCache::IsUsedThisFrame(const CSlot& slot) const
{
    return slot.m_pOccupant && slot.m_pOccupant->m_LastUsedFrame == m_FrameNumber;
}

void CFixedTextureCache::NextFrame()
{
    // 0 is left for textures never looked up.
    if (++m_FrameNumber == 0)
        m_FrameNumber = 1;
}

void CFixedTextureCache::NewFrame(int64_t worldMilliseconds)
{
    // The shift makes the stamp change once in 2^kStampShift milliseconds rather than each frame,
    // and the sorting below runs only on such a change.
    const int32_t stamp = int32_t(worldMilliseconds >> kStampShift);
    const bool changed = stamp != m_CurrentStamp;
    m_CurrentStamp = stamp;
    m_StaleLimit = stamp - kRecentWindow;
    // Starts the promotion allowance anew; ResortSlot stops promoting once kPromotionLimit is
    // reached.
    m_Promotions = 0;
    NextFrame();
    UnbindStages();
    if (!changed)
        return;
    // Stale textures sink to the front of their class first.
    for (size_t k = 0; k < m_SizeClasses.size(); ++k)
        for (size_t i = 0; m_OccupiedSlots[k] != 0 && i < m_SizeClasses[k].size(); ++i)
        {
            const CCachedTexture* occupant = m_SizeClasses[k][i]->m_pOccupant;
            if (occupant && occupant->m_LastUsedStamp < m_StaleLimit)
                ResortSlot(int32_t(k), int32_t(i), false);
        }
    // Then every class, largest first, is re-sorted from the top with
    // promotion; an index is visited again while the sort brings another
    // slot there.
    for (size_t k = m_SizeClasses.size(); k-- > 0;)
    {
        auto& sizeClass = m_SizeClasses[k];
        if (m_OccupiedSlots[k] == 0)
            continue;
        // Below the top, a slot whose neighbours' values leave it where it
        // is would neither move nor be promoted: it is passed over without
        // the sort, which is most slots of a class. Going down, each value
        // read serves the next slot too while nothing has moved.
        bool read = false;
        float above = 0.0f;
        float value = 0.0f;
        for (size_t i = sizeClass.size(); i-- > 0;)
        {
            // The top slot has no neighbour above and is not passed over, since it is the one that
            // may be promoted.
            if (i + 1 < sizeClass.size())
            {
                if (!read)
                {
                    above = GetSlotValue(*sizeClass[i + 1]);
                    value = GetSlotValue(*sizeClass[i]);
                }
                const float below = i > 0 ? GetSlotValue(*sizeClass[i - 1]) : 0.0f;
                // In place means the slot above is worth at least as much and the one below no
                // more. Equal values count as sorted, as in ResortSlot.
                if (!(above < value) && !(i > 0 && below > value))
                {
                    above = value;
                    value = below;
                    read = true;
                    continue;
                }
            }
            // The sort may move slots, so the values carried down no longer fit and are read
            // again.
            read = false;
            // A bound on the revisits keeps a pathological order from
            // spinning; a sort pass over the class is always enough.
            for (size_t visits = 0; visits <= sizeClass.size() && i < sizeClass.size(); ++visits)
            {
                const CSlot* before = sizeClass[i];
                ResortSlot(int32_t(k), int32_t(i), true);
                // The same slot is still at this index, so there is nothing left to sort here.
                if (i >= sizeClass.size() || sizeClass[i] == before)
                    break;
            }
        }
    }
}

int32_t CFixedTextureCache::ChooseSizeClass(const CCachedTexture& texture) const
{
    const float desired = texture.m_DesiredEdge;
    const int32_t levels = int32_t(texture.m_LevelCount);
    int32_t k;
    // Wanted at full size or more: the class of the texture's largest level.
    if (float(texture.m_FullEdge) <= desired)
        k = levels - 1;
    else
    {
        // Otherwise the smallest class that covers the wanted edge: 100 rounds down to class 6
        // (64) and then goes up to class 7 (128), while exactly 64 stays in class 6.
        const uint32_t d = desired > 0.0f ? uint32_t(desired) : 0u;
        k = d ? int32_t(SlotLog2(d)) : -1;
        if (desired > std::ldexp(1.0f, k))
            k = k + 1 < levels ? k + 1 : levels - 1;
    }
    const int32_t last = int32_t(m_SizeClasses.size()) - 1;
    if (last < 0)
        return -1;
    k = std::clamp(k, 0, last);
    // Skips classes without slots, such as the two smallest, as long as the edge is below the
    // texture's full edge.
    while (m_SizeClasses[size_t(k)].empty() && (1u << k) < texture.m_FullEdge && k != last)
        ++k;
    if (m_SizeClasses[size_t(k)].empty())
        return -1;
    // What the texture would be worth in a slot of this class, on the same scale as GetSlotValue.
    float x = desired / float(1u << k);
    for (;;)
    {
        const CSlot& weakest = *m_SizeClasses[size_t(k)].front();
        float v = GetSlotValue(weakest);
        if (IsCurrent(weakest))
            v *= 2.0f;
        // Takes the class if its weakest slot is worth less than the texture would be there;
        // otherwise tries one size down, where the texture is worth twice as much. Wanted at 100,
        // it is worth 0.78 in class 7; if the weakest there has 1.0, it goes to class 6 with 1.56.
        // An occupant used in the current stamp counts double, so it is harder to push out.
        if (v < x || k == 0 || m_SizeClasses[size_t(k - 1)].empty())
            break;
        --k;
        x *= 2.0f;
    }
    return k;
}

// Puts the texture into a slot and returns that slot, or null if none could be had or filled. The
// texture it pushes out may take a slot one class lower, push out another there, and so on; k
// falls each round, so the chain ends.
CFixedTextureCache::CSlot* CFixedTextureCache::PlaceTexture(CCachedTexture* texture)
{
    int32_t k = ChooseSizeClass(*texture);
    if (k < 0)
        return nullptr;
    CSlot* first = nullptr;
    while (texture)
    {
        // The texture being drawn may add a slot; one stepping down leaves
        // when its class has none to spare and comes back when next drawn.
        CSlot* slot = FindFreeSlot(k, !first);
        if (!slot)
            return first;
        auto& slots = m_SizeClasses[size_t(k)];
        // The slot need not be the first, as those drawn in this frame are passed over and a new
        // one is at the end.
        const auto index = int32_t(std::find(slots.begin(), slots.end(), slot) - slots.begin());
        // Must be read before LoadIntoSlot, which evicts the occupant. A texture not used recently
        // is simply dropped from hardware.
        CCachedTexture* displaced = IsRecent(*slot) ? slot->m_pOccupant : nullptr;
        if (!LoadIntoSlot(texture, slot, k, index))
            return first;
        // The slot handed back is the first texture's, not that of a texture stepping down.
        // ResortSlot moves pointers and not the slots themselves, so it stays valid.
        if (!first)
            first = slot;
        ResortSlot(k, texture->m_SlotIndex, false);
        // A recently used texture steps down one size instead of leaving.
        texture = nullptr;
        if (displaced && k > 0 && !m_SizeClasses[size_t(k - 1)].empty())
        {
            DebugPrintf("Tex%d--; ", int(k));
            texture = displaced;
            --k;
        }
    }
    return first;
}

CFixedTextureCache::CSlot* CFixedTextureCache::FindFreeSlot(int32_t sizeClass, bool mayGrow)
{
    // A slot drawn in this frame keeps its texture: a draw made with it
    // earlier in the frame would otherwise show another texture's face.
    auto& slots = m_SizeClasses[size_t(sizeClass)];
    for (CSlot* slot : slots) // weakest first
        if (!IsUsedThisFrame(*slot))
            return slot;
    if (!mayGrow || !m_pDevice)
        return nullptr;
    // Every slot of the class is drawn in this frame: the class grows by
    // one slot rather than lend one out twice.
    const uint32_t edge = 1u << sizeClass;
    // This growth is not held to m_MaxSlots or m_SlotLimits, and the added slot stays until
    // ReleaseSlots.
    platform::CGfxTexture* texture = m_pDevice->CreateTexture(
        edge, edge, LevelsDownToFour(edge), 0, m_StandardFormat, platform::GfxPool::Default);
    if (!texture)
        return nullptr;
    auto* slot = new CSlot();
    slot->m_pTexture = texture;
    slot->m_InverseEdge = 1.0f / float(edge);
    slot->m_SizeClass = sizeClass;
    // Appended at the strong end while still empty; the caller must fill it and call ResortSlot to
    // bring the class back in order.
    slots.push_back(slot);
    return slot;
}

bool CFixedTextureCache::LoadIntoSlot(CCachedTexture* texture, CSlot* slot, int32_t sizeClass,
                                      int32_t index)
{
    // Clears the old occupant's links and its count before the new one is entered.
    EvictSlot(slot);
    // A texture may hold one slot at most, since it records a single class and index; the slot it
    // had is given up.
    if (texture->m_SizeClass >= 0)
    {
        DebugPrintf("\nCTextureCache: cached texture already loaded!\n");
        EvictSlot(m_SizeClasses[size_t(texture->m_SizeClass)][size_t(texture->m_SlotIndex)]);
    }
    // The links are set before the copy because CopyLevelsToSlot finds the texture through the
    // slot and reads its class.
    slot->m_pOccupant = texture;
    ++m_OccupiedSlots[size_t(slot->m_SizeClass)];
    texture->m_SizeClass = sizeClass;
    texture->m_SlotIndex = index;
    texture->m_pSlotTexture = slot->m_pTexture;
    return CopyLevelsToSlot(slot);
}

// Parts a slot from its occupant but keeps the slot's device texture for the next one. The order
// of the class is not touched, so a caller that leaves the slot empty has to call ResortSlot.
void CFixedTextureCache::EvictSlot(CSlot* slot)
{
    if (!slot)
        return;
    if (m_pDevice && m_pDevice->IsDeviceThread() && slot->m_pTexture &&
        m_pDevice->GetTexture(0) == slot->m_pTexture)
        m_pDevice->SetTexture(0, nullptr);
    if (slot->m_pOccupant)
    {
        slot->m_pOccupant->m_SizeClass = -1;
        slot->m_pOccupant->m_SlotIndex = -1;
        slot->m_pOccupant->m_pSlotTexture = nullptr;
        --m_OccupiedSlots[size_t(slot->m_SizeClass)];
    }
    slot->m_pOccupant = nullptr;
}

bool CFixedTextureCache::CopyLevelsToSlot(CSlot* slot)
{
    const CCachedTexture* texture = slot ? slot->m_pOccupant : nullptr;
    if (!texture || !slot->m_pTexture || !m_pDevice)
        return false;
    // The system level whose edge equals the slot's.
    const int32_t offset =
        texture->m_LevelCount == 1 ? 0 : int32_t(texture->m_LevelCount) - texture->m_SizeClass - 1;
    bool ok = true;
    for (uint32_t i = 0; i < slot->m_pTexture->GetLevelCount(); ++i)
    {
        const int32_t level = offset + int32_t(i);
        platform::CGfxSurface* source =
            texture->GetLevelSurface(level >= 0 ? uint32_t(level) : ~0u);
        if (level < 0 || uint32_t(level) >= texture->m_LevelCount || !source)
        {
            DebugPrintf("\nError in mipmap filling!\n");
            ok = false;
            // One bad level does not stop the others from being copied; the result is false all
            // the same.
            continue;
        }
        platform::CGfxSurface* destination = slot->m_pTexture->GetSurfaceLevel(i);
        if (!destination || !m_pDevice->UpdateSurface(source, nullptr, destination, nullptr))
        {
            DebugPrintf("CFixedTextureCache: Error in surface blt!\n");
            ok = false;
        }
        // GetSurfaceLevel hands out a reference, so it is released whether or not the copy worked.
        if (destination)
            destination->Release();
    }
    return ok;
}

// Moves one slot to its place by value, assuming the rest of the class is in order, and with
// promote set may carry its texture up into larger classes. False means an index outside the class
// or a failed load.
bool CFixedTextureCache::ResortSlot(int32_t sizeClass, int32_t index, bool promote)
{
    if (m_SizeClasses.empty())
        return false;
    for (;;)
    {
        if (sizeClass >= int32_t(m_SizeClasses.size()))
            sizeClass = int32_t(m_SizeClasses.size()) - 1;
        auto& slots = m_SizeClasses[size_t(sizeClass)];
        if (index < 0 || size_t(index) >= slots.size())
            return false;
        auto swap = [&slots](int32_t a, int32_t b)
        {
            // The occupants' stored indices must follow the slots; RemoveTexture and LoadIntoSlot
            // find a texture's slot through them.
            std::swap(slots[size_t(a)], slots[size_t(b)]);
            if (slots[size_t(a)]->m_pOccupant)
                slots[size_t(a)]->m_pOccupant->m_SlotIndex = a;
            if (slots[size_t(b)]->m_pOccupant)
                slots[size_t(b)]->m_pOccupant->m_SlotIndex = b;
        };
        const float g = GetSlotValue(*slots[size_t(index)]);
        // The strict comparisons leave equal values where they are, so two equal slots cannot keep
        // changing places.
        while (size_t(index) + 1 < slots.size() && GetSlotValue(*slots[size_t(index) + 1]) < g)
        {
            swap(index, index + 1);
            ++index;
        }
        while (index > 0 && GetSlotValue(*slots[size_t(index) - 1]) > g)
        {
            swap(index, index - 1);
            --index;
        }

        // Only the strongest slot of a class climbs, and only when it clearly
        // outbids the weakest slot of the class above.
        if (!promote || size_t(index) + 1 != slots.size() || g <= 0.5f)
            return true;
        const int32_t next = sizeClass + 1;
        CCachedTexture* texture = slots[size_t(index)]->m_pOccupant;
        // The class above must exist and have slots, and the texture must have a level of that
        // size.
        if (next >= int32_t(m_SizeClasses.size()) || m_SizeClasses[size_t(next)].empty() ||
            !texture || next >= int32_t(texture->m_LevelCount))
            return true;
        CSlot* upper = m_SizeClasses[size_t(next)].front();
        // One class up the texture is worth half as much, hence the factor of 2. Worth 2.0 in a 64
        // slot, it would have 1.0 in a 128 slot and so beats an occupant with 0.8. An upper slot
        // used in the current stamp is left alone.
        if (!(g > 2.0f * GetSlotValue(*upper)) || IsCurrent(*upper) ||
            m_Promotions >= kPromotionLimit)
            return true;

        ++m_Promotions;
        CSlot* lower = slots[size_t(index)];
        // Emptied first, so that the upper slot's occupant can move into it.
        EvictSlot(lower);
        // A recently used occupant changes places with the climbing texture; otherwise
        // LoadIntoSlot evicts it below.
        if (IsRecent(*upper))
        {
            CCachedTexture* stepDown = upper->m_pOccupant;
            EvictSlot(upper);
            if (!LoadIntoSlot(stepDown, lower, sizeClass, index))
                return false;
        }
        if (!LoadIntoSlot(texture, upper, next, 0))
            return false;
        // Sorts the lower class after the exchange, without promotion. The loop then goes on in
        // the class above from index 0, where the texture may climb again.
        ResortSlot(sizeClass, index, false);
        sizeClass = next;
        index = 0;
    }
}
