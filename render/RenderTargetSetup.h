#pragma once

#include "platform/gfx/GfxTypes.h"

namespace platform
{
class CGfxSurface;
class CGfxTexture;
} // namespace platform

// Where the device draws: the colour surface, the depth surface (or none),
// the viewport, and the textures those surfaces belong to when rendering
// into a texture. Holds no references; its owner manages them.
struct CRenderTargetSetup
{
    platform::CGfxSurface* m_pColor = nullptr;
    platform::CGfxSurface* m_pDepth = nullptr;
    platform::GfxViewport m_Viewport;
    platform::CGfxTexture* m_pTargetTexture = nullptr;
    platform::CGfxTexture* m_pDepthTexture = nullptr;
};
