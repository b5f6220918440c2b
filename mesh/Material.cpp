#include "mesh/Material.h"

#include "mesh/TextureBitmap.h"

#include <cstdio>

CMaterial::CMaterial() = default;

CMaterial::~CMaterial()
{
    ReleaseTextures();
}

void CMaterial::ReleaseTextures()
{
    if (!m_pTextureBitmap)
        return;
    if (m_pTextureBitmap->m_pOwnerMaterial == this)
        m_pTextureBitmap->m_pOwnerMaterial = nullptr;
    m_pTextureBitmap->Release();
    m_pTextureBitmap = nullptr;
}

void CMaterial::InitFromPixels(const void* pixels, uint32_t bytesPerPixel, uint32_t width,
                               uint32_t height, uint32_t redMask, uint32_t greenMask,
                               uint32_t blueMask, uint32_t alphaMask, uint32_t requestFlags,
                               const char* name)
{
    ReleaseTextures();
    m_FormatVersion = 4104;
    m_MaterialFlags = requestFlags & ~(0x1FFu | 0x8000u);
    std::snprintf(m_Name, sizeof(m_Name), "%s", name ? name : "NoName");
    m_pTextureBitmap = new CTextureBitmap();
    m_pTextureBitmap->m_pOwnerMaterial = this;
    m_pTextureBitmap->InitFromPixels(pixels, bytesPerPixel, width, height, redMask, greenMask,
                                     blueMask, alphaMask, requestFlags);
    // Tests the flag of the previous texture: only a material whose earlier
    // texture had alpha is switched to alpha blending here.
    if (m_RenderFlags & kTextureHasAlpha)
        SetBlendState(0x300, 0, 0, true);
    UpdateDerivedFlags();
}

void CMaterial::SetBlendState(uint32_t mode, uint32_t alphaRef, uint32_t blendParameter,
                              bool twoSided)
{
    m_RenderFlags = (m_RenderFlags & ~kAlphaRefMask) | (alphaRef & kAlphaRefMask);
    m_BlendParameter = (m_BlendParameter & ~0xFFu) | (blendParameter & 0xFF);
    m_RenderFlags &= ~kBlendModeMask;
    if ((m_RenderFlags & kTextureHasAlpha) || IsBlendGroupTranslucent())
        m_RenderFlags |= mode & kBlendModeMask;
    else if (mode == 0x200 || mode == 0x400 || mode == 0x500)
        m_RenderFlags |= mode;
    if (twoSided)
        m_MaterialFlags |= kTwoSided;
    else
        m_MaterialFlags &= ~kTwoSided;
    UpdateDerivedFlags();
}

void CMaterial::SetOpacity(float value)
{
    m_Opacity = value;
    if ((m_RenderFlags & 0x400) || value > 0.0f)
        m_RenderFlags |= kConstantOpacity;
    else
        m_RenderFlags &= ~kConstantOpacity;
}

void CMaterial::UpdateDerivedFlags()
{
    if (!m_pTextureBitmap)
        return;
    const uint32_t mode = GetBlendMode();
    const uint32_t bitmapFlags = m_pTextureBitmap->GetFlags();
    auto setFlag = [this](uint32_t flag, bool on)
    { m_RenderFlags = on ? (m_RenderFlags | flag) : (m_RenderFlags & ~flag); };
    setFlag(kTextureHasAlpha, (bitmapFlags & (CTextureBitmap::kHasTransparent |
                                              CTextureBitmap::kHasTranslucent)) != 0);
    setFlag(kAlphaBlended,
            ((m_RenderFlags & kTextureHasAlpha) && (mode == 0x200 || mode == 0x300)) ||
                (m_MaterialFlags & kBlendGroupMask) != 0);
    setFlag(kBlendMode300, mode == 0x300);
    setFlag(kOpaque, !(mode == 0x200 || mode == 0x300 || IsBlendGroupTranslucent()));
    if (m_RenderFlags & kForceOpaque)
        m_RenderFlags |= kOpaque;
    setFlag(kConstantOpacity, (m_RenderFlags & 0x400) || m_Opacity > 0.0f);
    if (!((m_RenderFlags & kTextureHasAlpha) && !(m_RenderFlags & 0x400)))
        m_RenderFlags &= ~kAlphaRefMask;
}

CDDTexture* CMaterial::GetDeviceTexture() const
{
    return m_pTextureBitmap ? m_pTextureBitmap->GetTextureLink() : nullptr;
}
