/*
 * Fills a texture's own device texture from its linked bitmap when a draw asks for it. GetTexture
 * uploads while m_bContentsValid is 0 or a 2D bitmap reports changed pixels, and then selects the
 * palette. Giving up the device texture clears the flag, so the next one is filled afresh. Render
 * targets and entries without a bitmap are handed out as they are.
 */
#include "render/CustomTextureEntry.h"

#include "mesh/Cubemap.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CachedTexture.h"
#include "render/D3DRasterizer.h"

namespace
{
// Fills every level of a texture (or of one cube face) from a bitmap's
// levels. A level the bitmap lacks is shrunk from the one above, rather
// than drawing an empty level at smaller sizes.
bool FillLevels(platform::CGfxTexture& texture, int face, CTextureBitmap& bitmap,
                const platform::GfxPaletteEntry* palette)
{
    bool filled = true;
    platform::CGfxSurface* above = nullptr;
    for (uint32_t level = 0; level < texture.GetLevelCount(); ++level)
    {
        platform::CGfxSurface* surface =
            face < 0 ? texture.GetSurfaceLevel(level)
                     : texture.GetCubeMapSurface(platform::GfxCubeFace(face), level);
        if (!surface)
        {
            filled = false;
            break;
        }
        if (!FillTextureLevel(surface, &bitmap, palette, above))
            filled = false;
        // Each surface fetched here holds a reference, kept one round longer because the next
        // level may be shrunk from it.
        if (above)
            above->Release();
        above = surface;
    }
    if (above)
        above->Release();
    return filled;
}
} // namespace

CCustomTextureEntry::~CCustomTextureEntry()
{
    Release();
}

void CCustomTextureEntry::ReleasePaletteSlot()
{
    // The slot number goes back to -1, so releasing twice returns the slot to the store once.
    if (m_PaletteSlot >= 0 && m_pRasterizer)
        m_pRasterizer->GetPaletteStore().ReleasePalette(m_PaletteSlot);
    m_PaletteSlot = -1;
}

void CCustomTextureEntry::ReleaseDeviceTexture()
{
    // Must come first: closing a lock may copy the proxy into the device texture, and it sets
    // m_bContentsValid, which the last line here has to leave at 0.
    UnlockSurface();
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = nullptr;
    if (m_pProxy)
        m_pProxy->Release();
    m_pProxy = nullptr;
    ReleasePaletteSlot();
    m_bContentsValid = 0;
}

void CCustomTextureEntry::Release()
{
    // The bitmap may already be linked to another entry, and that link must survive.
    if (m_pBitmap && m_pBitmap->GetTextureLink() == this)
        m_pBitmap->SetTextureLink(nullptr);
    m_pBitmap = nullptr;
    // Forgotten with the bitmap, since a new bitmap at the same address would otherwise be given
    // the old one's answer.
    m_pKindOf = nullptr;
    m_pAsTextureBitmap = nullptr;
    ReleaseDeviceTexture();
    m_bReleased = 1;
}

CTextureBitmap* CCustomTextureEntry::AsTextureBitmap()
{
    if (m_pBitmap != m_pKindOf)
    {
        m_pKindOf = m_pBitmap;
        m_pAsTextureBitmap = dynamic_cast<CTextureBitmap*>(m_pBitmap);
    }
    return m_pAsTextureBitmap;
}

platform::CGfxTexture* CCustomTextureEntry::GetTexture(CFixedTextureCache* /*cache*/)
{
    if (!m_pTexture || m_bRenderTarget || !m_pBitmap)
        return m_pTexture;
    if (m_bCube)
    {
        if (!m_bContentsValid)
            UploadCubeFaces();
    }
    else if (CTextureBitmap* bitmap = AsTextureBitmap())
    {
        if (!m_bContentsValid || (bitmap->GetFlags() & CTextureBitmap::kPixelsChanged))
            UploadBitmap(*bitmap);
    }
    // After any upload, because uploading can change the palette slot.
    if (m_PaletteSlot >= 0 && m_pRasterizer)
        m_pRasterizer->SetStagePalette(m_PaletteSlot, 1);
    return m_pTexture;
}

void CCustomTextureEntry::UploadCubeFaces()
{
    auto* cube = dynamic_cast<CCubemap*>(m_pBitmap);
    if (!cube)
        return;
    for (int face = 0; face < CCubemap::kFaceCount; ++face)
        if (CTextureBitmap* bitmap = cube->m_Faces[face])
            FillLevels(*m_pTexture, face, *bitmap, nullptr);
    m_bContentsValid = 1;
}

void CCustomTextureEntry::UploadBitmap(CTextureBitmap& bitmap)
{
    // The old slot goes back before a new one is taken, so repeated uploads do not pile up
    // palettes.
    ReleasePaletteSlot();
    if ((bitmap.GetFlags() & CTextureBitmap::kPalettised) && bitmap.GetPalette() && m_pRasterizer)
        m_PaletteSlot = m_pRasterizer->GetPaletteStore().AddPalette(
            int32_t(bitmap.GetPaletteEntryCount()),
            reinterpret_cast<const uint8_t*>(bitmap.GetPalette()), m_pRasterizer->GetGfxDevice());
    // Pixels given up after an earlier upload come back from the bitmap's
    // file; a bitmap made in memory (a movie frame) has none to read.
    const char* source = bitmap.GetSourceFileName();
    if (!bitmap.HasPixels() && source && *source)
        bitmap.ReloadFromSource();
    // Neither the valid flag nor kPixelsChanged is touched, so the next lookup tries again.
    if (!bitmap.HasPixels())
        return;
    platform::GfxPaletteEntry palette[256];
    // A slot is taken above only when there is a rasterizer, so a slot number of 0 or more means
    // the pointer can be used.
    const bool withPalette =
        m_PaletteSlot >= 0 && m_pRasterizer->GetPaletteStore().CopyPalette(m_PaletteSlot, palette);
    FillLevels(*m_pTexture, -1, bitmap, withPalette ? palette : nullptr);
    m_bContentsValid = 1;
    bitmap.ClearFlags(CTextureBitmap::kPixelsChanged);
}
