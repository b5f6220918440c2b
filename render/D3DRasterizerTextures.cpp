// The rasterizer's texture services: locks of custom textures, the cache's
// flush and reset, material residency, pixel conversion, debug dumps and
// custom textures to and from files. All of them answer -1, false or do
// nothing while there is no texture cache or device.
#include "assets/MobReference.h"
#include "mesh/Cubemap.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DRasterizer.h"
#include "render/FixedTextureCache.h"

using platform::GfxFormat;

namespace
{
// Null for a missing bitmap, for one without a link, and for one whose link is another kind of
// record, so callers need a single test.
CCustomTextureEntry* CustomEntryOf(CBitmapBase* bitmap)
{
    return bitmap ? dynamic_cast<CCustomTextureEntry*>(bitmap->GetTextureLink()) : nullptr;
}

// DXT1 to DXT5 by their codes.
bool IsBlockCompressed(uint32_t format)
{
    return format >= uint32_t(GfxFormat::DXT1) && format <= uint32_t(GfxFormat::DXT5);
}
} // namespace

void CD3DRasterizer::SetEnvironmentContext(CEnvironmentContext* context)
{
    m_pEnvironmentContext = context;
}

// Marks the entry's contents valid and asks the cache for its texture before locking; the result
// is LockSurface's alone. Each successful lock is to be paired with UnlockTextureSurface.
bool CD3DRasterizer::LockTextureSurface(CTextureBitmap* bitmap, int32_t cubeFace,
                                        CLockedSurfaceInfo* info, uint32_t lockFlags)
{
    CCustomTextureEntry* entry = CustomEntryOf(bitmap);
    if (!entry || !m_pTextureCache)
        return false;
    entry->m_bContentsValid = 1;
    m_pTextureCache->GetTextureForBitmap(bitmap);
    return entry->LockSurface(cubeFace, info, lockFlags);
}

// Works from the bitmap's link alone, without the cache. True means that a custom entry was found.
bool CD3DRasterizer::UnlockTextureSurface(CTextureBitmap* bitmap, uint32_t /*word*/)
{
    CCustomTextureEntry* entry = CustomEntryOf(bitmap);
    if (!entry)
        return false;
    entry->UnlockSurface();
    return true;
}

void CD3DRasterizer::ResetTextureCache()
{
    if (m_pTextureCache)
        m_pTextureCache->Reset();
}

void CD3DRasterizer::FlushTextures()
{
    if (m_pTextureCache)
        m_pTextureCache->FlushFromHardware();
}

void CD3DRasterizer::DestroyAllTextures()
{
    if (m_pTextureCache)
        m_pTextureCache->DestroyCustomEntries();
}

// The result speaks for the material's bitmap only: a material with just a cube map gets its cube
// entry made here and still returns false.
bool CD3DRasterizer::MakeMaterialResident(CMaterial* material)
{
    if (!material || !m_pTextureCache)
        return false;
    // A cube map is drawn only through a custom entry of its own.
    CCubemap* cube = material->GetCubemap();
    // Made once, since a linked cube is passed over. The size comes from the first face, whose
    // width serves for both dimensions because cube faces are square.
    if (cube && !cube->GetTextureLink() && cube->m_Faces[0] && GetCapability(1))
    {
        const uint32_t edge = cube->m_Faces[0]->GetWidth();
        CreateEntryWithFormats(cube, {uint32_t(GfxFormat::A1R5G5B5), uint32_t(GfxFormat::A8R8G8B8)},
                               edge, edge, 1, false, true, false, true, true);
    }
    CTextureBitmap* bitmap = material->GetTextureBitmap();
    // No link is made for a plain bitmap here; it must already have its record.
    if (!bitmap || !bitmap->GetTextureLink())
        return false;
    // A texture given up by a flush is made again (and its pixels uploaded).
    m_pTextureCache->EnsureBuilt();
    return m_pTextureCache->GetTextureForBitmap(bitmap) != nullptr;
}

// Bitmap and cube map are tested separately, as a material may have either without the other.
void CD3DRasterizer::ReleaseMaterialTextures(CMaterial* material)
{
    if (!material)
        return;
    CTextureBitmap* bitmap = material->GetTextureBitmap();
    if (bitmap && bitmap->GetTextureLink())
        bitmap->GetTextureLink()->Release();
    CCubemap* cube = material->GetCubemap();
    if (cube && cube->GetTextureLink())
        cube->GetTextureLink()->Release();
}

// Converts by loading the pixels into a scratch surface of the wanted format and reading them
// back. The bytes are appended to the destination, which keeps what it held, and nothing is added
// on failure.
bool CD3DRasterizer::CopyPixelsToSurface(const void* source, uint32_t width, uint32_t height,
                                         uint32_t sourcePitch, uint32_t sourceFormat,
                                         uint32_t destinationFormat,
                                         std::vector<uint8_t>& destination)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || !source)
        return false;
    const bool compressed = IsBlockCompressed(destinationFormat);
    // Less than one 4 x 4 block in either direction would leave no whole block to copy.
    if (compressed && (width < 4 || height < 4))
        return false;
    platform::CGfxSurface* surface = device->CreateOffscreenPlainSurface(
        width, height, GfxFormat(destinationFormat), platform::GfxPool::Scratch);
    if (!surface)
    {
        DebugPrintf("CD3DRasterizer: cannot make a %u x %u surface of format %u\n", width, height,
                    destinationFormat);
        return false;
    }
    const platform::GfxRect rect{0, 0, int32_t(width), int32_t(height)};
    bool ok = platform::GfxLoadSurfaceFromMemory(surface, nullptr, &rect, source,
                                                 GfxFormat(sourceFormat), sourcePitch, nullptr,
                                                 rect, platform::GfxImageFilter::Default, 0);
    platform::GfxLockedRect locked;
    // Each step runs only if the one before succeeded, so the surface is unlocked only after a
    // successful lock, while the release at the end is reached either way.
    if (ok)
        ok = surface->LockRect(locked, nullptr,
                               platform::kGfxLockReadOnly | platform::kGfxLockNoSysLock);
    if (ok)
    {
        const auto* bits = static_cast<const uint8_t*>(locked.Bits);
        // Uncompressed pixels are copied at the surface's pitch, any row padding included, so a
        // reader must not assume rows of width times pixel size. Compressed rows are packed
        // without padding.
        if (compressed)
        {
            // Whole blocks only: a partial block row or column is left out.
            const uint32_t blockBytes = destinationFormat == uint32_t(GfxFormat::DXT1) ? 8 : 16;
            // A block is 8 bytes in DXT1 and 16 in the others. A 10 x 6 image in DXT1 gives two
            // blocks per row and one row, 16 bytes in all.
            const size_t rowBytes = size_t(width / 4) * blockBytes;
            for (uint32_t row = 0; row < height / 4; ++row)
            {
                const uint8_t* start = bits + size_t(row) * uint32_t(locked.Pitch);
                destination.insert(destination.end(), start, start + rowBytes);
            }
        }
        else
            destination.insert(destination.end(), bits, bits + size_t(height) * locked.Pitch);
        surface->UnlockRect();
    }
    surface->Release();
    return ok;
}

void CD3DRasterizer::SaveCustomTextureAsTarga(int32_t index, const char* fileName)
{
    if (m_pTextureCache)
        m_pTextureCache->SaveCustomTextureAsTarga(index, fileName);
}

// A link that is not a record the device draws with is passed over without a message.
void CD3DRasterizer::SaveBitmapTextureAsTarga(CTextureBitmap* bitmap, const char* fileName)
{
    auto* texture = bitmap ? dynamic_cast<CCachedTextureBase*>(bitmap->GetTextureLink()) : nullptr;
    if (texture && m_pTextureCache)
        m_pTextureCache->SaveTextureAsTarga(texture, fileName);
}

// The flag picks the direction: true writes the entry to the file, false fills it from there. The
// reference is needed for both, so a null one fails before the cache is asked.
bool CD3DRasterizer::SaveOrLoadCustomTexture(int32_t index, CMobReference* reference,
                                             uint32_t /*word*/, bool save)
{
    if (!m_pTextureCache || !reference)
        return false;
    CCustomTextureEntry* entry = m_pTextureCache->GetCustomEntry(index);
    return save ? m_pTextureCache->SaveCustomTextureToFile(entry, *reference)
                : m_pTextureCache->LoadCustomTextureFromFile(entry, *reference);
}
