/*
 * Keeps the custom texture entries and the depth surfaces that square render targets share. A
 * request is first fitted to what the device can do, then recorded in an entry whose index is the
 * caller's handle, and the device texture is made from that entry alone. An entry can therefore
 * exist without a texture, and lookups have to allow for that. Depth surfaces are derived from the
 * live entries and rebuilt as a whole when a new square target finds none of its size.
 */
#include "render/FixedTextureCache.h"

#include "core/PoolMemoryManager.h"
#include "core/Settings.h"
#include "mesh/BitmapBase.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CustomTextureEntry.h"

#include <bit>

using platform::GfxFormat;

namespace
{
// Works on the numeric format code, so it depends on the enum's values: 70 to 83 count as depth,
// except 81.
bool IsDepthFormat(GfxFormat format)
{
    const auto code = uint32_t(format);
    return code >= 70 && code <= 83 && code != 81;
}

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95 is
// 64. Zero is ruled out separately.
bool IsPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Rounds down: 256 has 23 leading zero bits and gives 8. Zero gives 0, the same as 1, because the
// subtraction would otherwise wrap.
uint32_t CacheLog2(uint32_t v)
{
    return v ? 31u - uint32_t(std::countl_zero(v)) : 0u;
}

// Mip levels down to 4 x 4.
uint32_t MipLevelsDownToFour(uint32_t width, uint32_t height)
{
    // The shorter side decides: 256 x 64 halves 64 four times and gives 5 levels, the last 16 x 4.
    // A shorter side of 4 or less gives 1.
    uint32_t levels = 1;
    for (uint32_t edge = width < height ? width : height; edge > 4; edge >>= 1)
        ++levels;
    return levels;
}
} // namespace

// Returns -1 only before an entry is made. Once the entry is stored its index is returned even if
// the device texture could not be created.
int32_t CFixedTextureCache::CreateCustomTextureEntry(GfxFormat format, CD3DRasterizer* rasterizer,
                                                     uint32_t width, uint32_t height,
                                                     uint32_t depth, bool renderTarget,
                                                     bool mipMapped, bool lockable, bool cube,
                                                     bool managed)
{
    const platform::GfxResourceType type =
        cube ? platform::GfxResourceType::CubeTexture : platform::GfxResourceType::Texture;
    // A render target is never lockable, and it keeps its mip maps only if the device can generate
    // them for this format.
    if (renderTarget)
    {
        lockable = false;
        if (mipMapped &&
            !platform::GfxCheckFormat(
                platform::kGfxUsageRenderTarget | platform::kGfxUsageAutoGenMipmap, type, format))
            mipMapped = false;
    }
    // Depth is tested first, so a depth format asked for as a render target is still checked as
    // depth; CreateEntryTextures picks its usage in the same order.
    const uint32_t usage = IsDepthFormat(format) ? platform::kGfxUsageDepthStencil
                           : renderTarget        ? platform::kGfxUsageRenderTarget
                                                 : 0u;
    if (!platform::GfxCheckFormat(usage, type, format))
        return -1;
    // Without a device the size is recorded as asked. A limit of 0 means no limit. Clamping comes
    // before the power-of-two test, so with a limit of 2048 a width of 3000 becomes 2048 and
    // passes.
    if (m_pDevice)
    {
        const platform::GfxCaps& caps = m_pDevice->GetCaps();
        if (caps.MaxTextureWidth && width > caps.MaxTextureWidth)
            width = caps.MaxTextureWidth;
        if (caps.MaxTextureHeight && height > caps.MaxTextureHeight)
            height = caps.MaxTextureHeight;
        if ((width && !IsPowerOfTwo(width)) || (height && !IsPowerOfTwo(height)))
        {
            // A device with conditional support still accepts other sizes, but the entry then
            // loses its mip maps.
            if (caps.TexturePow2Only && !caps.TextureNonPow2Conditional)
                return -1;
            mipMapped = false;
        }
    }

    // Cube maps are mip-mapped only where the device filters between their
    // levels.
    if (cube && m_pDevice && !m_pDevice->GetCaps().CubeLinearMipFilter)
        mipMapped = false;

    auto* entry = new CCustomTextureEntry();
    entry->m_Width = width;
    entry->m_Height = height;
    entry->m_Depth = depth ? depth : 1;
    entry->m_Format = format;
    entry->m_bRenderTarget = renderTarget ? 1 : 0;
    entry->m_bLockable = lockable ? 1 : 0;
    entry->m_bMipMapped = mipMapped ? 1 : 0;
    entry->m_bCube = cube ? 1 : 0;
    entry->m_bManaged = managed ? 1 : 0;
    entry->m_pRasterizer = rasterizer;

    // Reusing a released place leaves the other entries' indices unchanged. An index must not be
    // used after its release, since it may by then name a different entry.
    int32_t index = -1;
    for (size_t i = 0; i < m_CustomEntries.size(); ++i)
    {
        CCustomTextureEntry* old = m_CustomEntries[i];
        if (!old->m_bReleased)
            continue;
        DebugPrintf("CreateCustomTextureEntry: Replacing Released Entry (%dx%d) with new (%dx%d)\n",
                    int(old->m_Width), int(old->m_Height), int(width), int(height));
        delete old;
        m_CustomEntries[i] = entry;
        index = int32_t(i);
        break;
    }
    if (index < 0)
    {
        index = int32_t(m_CustomEntries.size());
        m_CustomEntries.push_back(entry);
    }
    entry->m_Index = index;

    // A failed creation is only logged. Depth surfaces are rebuilt just for a square target whose
    // size class has none yet, so further targets of that size cost nothing here.
    if (!CreateEntryTextures(*entry))
        DebugPrintf("TextureSize = %d, %d\n", int(width), int(height));
    else if (renderTarget && width == height && !GetDepthSurfaceForSize(width))
        RebuildDepthSurfaces();
    return index;
}

// Can be called repeatedly: an existing texture is kept and counts as success, while a released
// entry or a missing device counts as failure.
bool CFixedTextureCache::CreateEntryTextures(CCustomTextureEntry& entry)
{
    if (entry.m_bReleased)
        return false;
    if (entry.m_pTexture)
        return true;
    if (!m_pDevice)
        return false;
    uint32_t usage = 0;
    if (IsDepthFormat(entry.m_Format))
        usage = platform::kGfxUsageDepthStencil;
    else if (entry.m_bRenderTarget)
        usage = platform::kGfxUsageRenderTarget;
    else if (entry.m_bLockable && DynamicTexturesUsable(entry))
        usage = platform::kGfxUsageDynamic;
    if (platform::GfxIsBlockFormat(entry.m_Format) && (entry.m_Width < 4 || entry.m_Height < 4))
        DebugPrintf("Too Small Size!!!\n");
    uint32_t levels = entry.m_bMipMapped ? MipLevelsDownToFour(entry.m_Width, entry.m_Height) : 1;
    // The device fills the lower levels itself here, so only the top level is requested.
    if (entry.m_bRenderTarget && entry.m_bMipMapped)
    {
        usage |= platform::kGfxUsageAutoGenMipmap;
        levels = 1;
    }
    const platform::GfxPool pool =
        entry.m_bManaged ? platform::GfxPool::Managed : platform::GfxPool::Default;
    if (entry.m_bCube)
    {
        // Cube faces are square, so the shorter side becomes the edge.
        const uint32_t edge = entry.m_Width < entry.m_Height ? entry.m_Width : entry.m_Height;
        entry.m_pTexture = m_pDevice->CreateCubeTexture(edge, levels, usage, entry.m_Format, pool);
    }
    else
        entry.m_pTexture = m_pDevice->CreateTexture(entry.m_Width, entry.m_Height, levels, usage,
                                                    entry.m_Format, pool);
    // A lockable texture that is not dynamic gets a system memory twin with the same levels. If
    // the twin cannot be made the main texture is given up too, so a lockable entry is not left
    // with a texture it has no way to fill.
    if (entry.m_pTexture && entry.m_bLockable && !(usage & platform::kGfxUsageDynamic))
    {
        const platform::GfxPool proxyPool = platform::GfxPool::SystemMem;
        entry.m_pProxy = entry.m_bCube
                             ? m_pDevice->CreateCubeTexture(entry.m_pTexture->GetWidth(), levels, 0,
                                                            entry.m_Format, proxyPool)
                             : m_pDevice->CreateTexture(entry.m_Width, entry.m_Height, levels, 0,
                                                        entry.m_Format, proxyPool);
        if (!entry.m_pProxy)
        {
            DebugPrintf(
                "CFixedTextureCache: Could not create proxy dynamic texture -- aborting!\n");
            entry.m_pTexture->Release();
            entry.m_pTexture = nullptr;
        }
    }
    // A new texture holds nothing yet, so the flag is cleared before an attached bitmap is
    // uploaded through GetTexture.
    entry.m_bContentsValid = 0;
    if (entry.m_pTexture && entry.m_pBitmap)
        entry.GetTexture(this);
    return entry.m_pTexture != nullptr;
}

// The caller must have checked the device, which is used here without a test. Missing render
// options count as safe mode being off.
bool CFixedTextureCache::DynamicTexturesUsable(const CCustomTextureEntry& entry) const
{
    const CRenderOptions* options = CSettings::GetRenderOptions();
    if ((options && options->m_bSafeMode) || !m_pDevice->GetCaps().DynamicTextures)
        return false;
    const platform::GfxResourceType type =
        entry.m_bCube ? platform::GfxResourceType::CubeTexture : platform::GfxResourceType::Texture;
    // Failing here is no error, because the caller falls back to the system memory twin.
    if (!platform::GfxCheckFormat(platform::kGfxUsageDynamic, type, entry.m_Format))
    {
        DebugPrintf("CFixedTextureCache: Specific Dynamic Usage Disabled (overall ok)\n");
        return false;
    }
    return true;
}

// The link is one to one: it is refused if either side already has a partner. Without a device
// texture only the link is made, and CreateEntryTextures uploads the pixels later.
bool CFixedTextureCache::AttachBitmapToEntry(CBitmapBase* bitmap, int32_t index)
{
    CCustomTextureEntry* entry = GetCustomEntry(index);
    if (!entry || !bitmap || entry->m_pBitmap || bitmap->GetTextureLink())
        return false;
    entry->m_pBitmap = bitmap;
    bitmap->SetTextureLink(entry);
    entry->m_bContentsValid = 0;
    if (entry->m_pTexture)
        entry->GetTexture(this);
    return true;
}

// The -1 of a failed creation gives null here. Released entries are still returned, so callers
// must handle one without a texture.
CCustomTextureEntry* CFixedTextureCache::GetCustomEntry(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_CustomEntries.size())
        return nullptr;
    return m_CustomEntries[size_t(index)];
}

platform::CGfxTexture* CFixedTextureCache::GetCustomTexture(int32_t index)
{
    EnsureBuilt();
    CCustomTextureEntry* entry = GetCustomEntry(index);
    return entry ? entry->GetTexture(this) : nullptr;
}

uint32_t CFixedTextureCache::GetCustomTextureState(int32_t index)
{
    // After a flush the entries' textures come back at the next build: a
    // render target then holds nothing until it is drawn into again (1).
    EnsureBuilt();
    const CCustomTextureEntry* entry = GetCustomEntry(index);
    // Reads the pointer directly instead of calling GetTexture, so asking for the state of an
    // entry does not itself request an upload.
    if (!entry || !entry->m_pTexture)
        return 2;
    return entry->m_bContentsValid ? 0 : 1;
}

// Contents cannot be marked valid while the entry has no texture; such a request stores 0.
void CFixedTextureCache::SetEntryContentsValid(int32_t index, bool valid)
{
    if (CCustomTextureEntry* entry = GetCustomEntry(index))
        entry->m_bContentsValid = (valid && entry->m_pTexture) ? 1 : 0;
}

// The entry object stays in the list so that no index shifts. It is deleted when a new entry takes
// its place or when all entries are destroyed.
void CFixedTextureCache::ReleaseCustomTexture(int32_t index)
{
    if (CCustomTextureEntry* entry = GetCustomEntry(index))
        entry->Release();
}

// The pointer is borrowed, with no reference added, and the next rebuild releases the surface
// behind it.
platform::CGfxSurface* CFixedTextureCache::GetDepthSurfaceForSize(uint32_t width) const
{
    const uint32_t k = CacheLog2(width);
    return k < m_DepthSurfaces.size() ? m_DepthSurfaces[k] : nullptr;
}

// The flush comes first, while the entries still exist to give up their device textures.
void CFixedTextureCache::DestroyCustomEntries()
{
    FlushFromHardware();
    for (CCustomTextureEntry* entry : m_CustomEntries)
        delete entry;
    m_CustomEntries.clear();
}

void CFixedTextureCache::ReleaseDepthSurfaces()
{
    for (platform::CGfxSurface* surface : m_DepthSurfaces)
        if (surface)
            surface->Release();
    m_DepthSurfaces.clear();
}

// The old surfaces go before anything is checked, so without a device or a current depth surface
// the list stays empty.
void CFixedTextureCache::RebuildDepthSurfaces()
{
    // The depth surfaces serve every render target alike: the overlay shows
    // them under the miscellaneous graphics, not under whoever made the
    // target that called for them.
    CMemoryContextScope memory(CPoolMemoryManager::kContextMiscGraphics);
    ReleaseDepthSurfaces();
    if (!m_pDevice)
        return;
    // Marks size classes rather than counting targets, so two 256 x 256 targets share one surface.
    // Targets of 64 and 256 mark classes 6 and 8 in a list of 9, and the unmarked places stay
    // null.
    std::vector<bool> wanted;
    for (const CCustomTextureEntry* entry : m_CustomEntries)
    {
        if (entry->m_bReleased || !entry->m_bRenderTarget || entry->m_Width != entry->m_Height ||
            !entry->m_Width)
            continue;
        const uint32_t k = CacheLog2(entry->m_Width);
        if (wanted.size() <= k)
            wanted.resize(k + 1, false);
        wanted[k] = true;
    }
    // The shared surfaces copy the format of the depth surface now in use. The getter hands over a
    // reference, which is released as soon as the format is read.
    platform::CGfxSurface* current = m_pDevice->GetDepthStencilSurface();
    if (!current)
        return;
    const GfxFormat format = current->GetFormat();
    current->Release();
    m_DepthSurfaces.assign(wanted.size(), nullptr);
    // The index doubles as the size: class 8 gives an edge of 1 << 8, or 256. A creation that
    // fails leaves null, which lookups report as no surface.
    for (uint32_t k = 0; k < wanted.size(); ++k)
        if (wanted[k])
            m_DepthSurfaces[k] = m_pDevice->CreateDepthStencilSurface(1u << k, 1u << k, format);
}
