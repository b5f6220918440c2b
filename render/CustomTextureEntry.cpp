#include "render/CustomTextureEntry.h"

#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"

namespace
{
// The bitmap formats the upload understands, as device formats.
platform::GfxFormat SourceFormat(const CTextureBitmap& bitmap)
{
    if (bitmap.GetBitsPerPixel() == 32 && bitmap.GetRedMask() == 0xFF0000u &&
        bitmap.GetGreenMask() == 0xFF00u && bitmap.GetBlueMask() == 0xFFu)
        return bitmap.GetAlphaMask() == 0xFF000000u ? platform::GfxFormat::A8R8G8B8
                                                    : platform::GfxFormat::X8R8G8B8;
    return platform::GfxFormat::Unknown;
}
} // namespace

CCustomTextureEntry::~CCustomTextureEntry()
{
    Release();
}

void CCustomTextureEntry::ReleaseDeviceTexture()
{
    UnlockSurface();
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = nullptr;
    if (m_pProxy)
        m_pProxy->Release();
    m_pProxy = nullptr;
    m_bContentsValid = 0;
}

void CCustomTextureEntry::Release()
{
    if (m_pBitmap && m_pBitmap->GetTextureLink() == this)
        m_pBitmap->SetTextureLink(nullptr);
    m_pBitmap = nullptr;
    ReleaseDeviceTexture();
    m_bReleased = 1;
}

platform::CGfxTexture* CCustomTextureEntry::GetTexture(CFixedTextureCache* /*cache*/)
{
    auto* bitmap = dynamic_cast<CTextureBitmap*>(m_pBitmap);
    if (m_pTexture && !m_bRenderTarget && !m_bCube && bitmap &&
        (!m_bContentsValid || (bitmap->GetFlags() & CTextureBitmap::kPixelsChanged)))
    {
        const platform::GfxFormat source = SourceFormat(*bitmap);
        uint8_t* pixels = bitmap->GetLevelData(0);
        platform::CGfxSurface* level = m_pTexture->GetSurfaceLevel(0);
        if (!pixels || !level)
        {
            // Nothing to upload yet: the bitmap holds no pixels.
        }
        else if (source == platform::GfxFormat::Unknown)
            DebugPrintf("CCustomTextureEntry: %u-bit pixels of this layout are not uploaded\n",
                        bitmap->GetBitsPerPixel());
        else
        {
            const platform::GfxRect rect{0, 0, int32_t(bitmap->GetWidth()),
                                         int32_t(bitmap->GetHeight())};
            if (platform::GfxLoadSurfaceFromMemory(level, nullptr, nullptr, pixels, source,
                                                   bitmap->GetWidth() * 4, nullptr, rect,
                                                   platform::GfxImageFilter::Box, 0))
            {
                m_bContentsValid = 1;
                bitmap->ClearFlags(CTextureBitmap::kPixelsChanged);
            }
        }
        if (level)
            level->Release();
    }
    return m_pTexture;
}
