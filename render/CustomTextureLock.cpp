// CPU access to custom textures: locks of movie frames and other textures
// the game rewrites, and texel read-back.
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DRasterizer.h"

#include <algorithm>
#include <cmath>

// On success the surface stays referenced in m_pLockedSurface until UnlockSurface, and that
// pointer also blocks a second lock. Every failure leaves it null.
bool CCustomTextureEntry::LockSurface(int32_t face, CLockedSurfaceInfo* info, uint32_t flags)
{
    if (!m_bLockable || !info || m_pLockedSurface)
        return false;
    // Through the proxy when there is one: the texture itself cannot be
    // written by the CPU then.
    platform::CGfxTexture* texture = m_pProxy ? m_pProxy : m_pTexture;
    // Drops the discard request for the proxy.
    if (m_pProxy)
        flags = 0;
    platform::CGfxSurface* surface = nullptr;
    if (texture && !m_bCube)
        surface = texture->GetSurfaceLevel(0);
    else if (texture && face >= 0 && face <= 5)
        surface = texture->GetCubeMapSurface(platform::GfxCubeFace(face), 0);
    if (!surface)
    {
        DebugPrintf("CFixedTextureCache: Error in texture surface query!\n");
        return false;
    }
    // Cleared beforehand, because a pointer still null afterwards is the only sign used here that
    // the lock failed.
    info->m_Bits = nullptr;
    FillLockedSurfaceInfo(*info, surface, true, (flags & platform::kGfxLockDiscard) != 0);
    if (!info->m_Bits)
    {
        surface->Release();
        return false;
    }
    m_pLockedSurface = surface;
    // Keeps GetTexture from uploading the bitmap over the CPU's pixels merely because the contents
    // were not yet valid.
    m_bContentsValid = 1;
    return true;
}

void CCustomTextureEntry::UnlockSurface()
{
    if (!m_pLockedSurface)
        return;
    // The CPU's access ends before the surface serves as the source of the copy below.
    m_pLockedSurface->UnlockRect();
    m_bContentsValid = 1;
    if (m_pProxy && !m_bCube && m_pTexture)
    {
        platform::CGfxSurface* level = m_pTexture->GetSurfaceLevel(0);
        platform::CGfxDevice* device = m_pTexture->GetDevice();
        // The device copy is tried first; without a device, or when it fails, the surface loader
        // does the same copy.
        if (level && !(device && device->UpdateSurface(m_pLockedSurface, nullptr, level, nullptr)))
        {
            DebugPrintf("CD3DRasterizer: Error in UpdateSurface!\n");
            if (!platform::GfxLoadSurfaceFromSurface(level, nullptr, nullptr, m_pLockedSurface,
                                                     nullptr, nullptr,
                                                     platform::GfxImageFilter::None, 0))
                DebugPrintf("CD3DRasterizer: Error in D3DXLoadSurfaceFromSurface!\n");
        }
        if (level)
            level->Release();
    }
    m_pLockedSurface->Release();
    m_pLockedSurface = nullptr;
}

CColor CCustomTextureEntry::GetColor(float u, float v, int level)
{
    if (!m_pTexture || m_pTexture->GetLevelCount() == 0 || m_bCube || m_Depth >= 2)
        return kColorOpaqueWhite;
    // The check above rules out a count of 0, which would wrap here. Levels past the end read the
    // smallest one.
    const uint32_t last = m_pTexture->GetLevelCount() - 1;
    platform::CGfxSurface* surface =
        m_pTexture->GetSurfaceLevel(level < 0 ? 0u : std::min(uint32_t(level), last));
    if (!surface)
        return kColorOpaqueWhite;
    const uint32_t width = surface->GetWidth();
    const uint32_t height = surface->GetHeight();
    const auto texel = [](float t, uint32_t size)
    {
        // Coordinates clamp to the edge rather than repeat: at width 256, u = 1 gives 255. NaN and
        // infinity become 0 before the conversion to an integer, which is undefined for them.
        const float scaled = std::isfinite(t) ? t * float(size) : 0.0f;
        return uint32_t(std::clamp(scaled, 0.0f, float(size - 1)));
    };
    const uint32_t x = texel(u, width);
    const uint32_t y = texel(v, height);
    // Block formats are read a whole block at a time.
    const platform::GfxFormat format = surface->GetFormat();
    const bool block = platform::GfxIsBlockFormat(format);
    // Texel (6, 5) of a block format reads the block starting at (4, 4). Levels smaller than a
    // block are read at their own size, so a 2 x 2 level gives w = h = 2.
    const uint32_t x0 = block ? x & ~3u : x;
    const uint32_t y0 = block ? y & ~3u : y;
    const uint32_t w = block ? std::min(4u, width - x0) : 1u;
    const uint32_t h = block ? std::min(4u, height - y0) : 1u;
    uint8_t bytes[64] = {};
    uint32_t texels[16] = {};
    const platform::GfxRect rect{int32_t(x0), int32_t(y0), int32_t(x0 + w), int32_t(y0 + h)};
    const uint32_t pitch = platform::GfxRowPitch(format, w);
    CColor color = kColorOpaqueWhite;
    if (pitch <= sizeof(bytes) && surface->ReadPixels(rect, bytes, pitch) &&
        platform::GfxDecodePixels(format, bytes, pitch, w, h, nullptr, texels, w))
    {
        // Indexes within the decoded area: for texel (6, 5) in a full block, 1 x 4 + 2 = 6. For
        // other formats the area is a single texel and the index is 0.
        const uint32_t word = texels[(y - y0) * w + (x - x0)];
        color = CColor{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    }
    // Reached whether or not the read worked; a failed read or decode leaves the colour white.
    surface->Release();
    return color;
}
