#include "render/D3DRasterizer.h"

#include "core/DebugPrint.h"
#include "core/Settings.h"
#include "platform/Window.h"
#include "render/LockedSurfaceInfo.h"

namespace
{
CD3DRasterizer* g_pD3DRasterizer = nullptr;
}

CD3DRasterizer::CD3DRasterizer()
{
    g_pD3DRasterizer = this;
}

CD3DRasterizer::~CD3DRasterizer()
{
    if (g_pD3DRasterizer == this)
        g_pD3DRasterizer = nullptr;
}

bool CD3DRasterizer::Init(platform::Window* window, CRenderOptions* renderOptions,
                          bool /*wantExtraTargets*/, bool /*acceptInexactMode*/,
                          const int32_t* requestedSize)
{
    m_pWindow = window;
    if (requestedSize)
    {
        m_RequestedWidth = requestedSize[0];
        m_RequestedHeight = requestedSize[1];
    }
    else if (renderOptions)
    {
        m_RequestedWidth = renderOptions->m_Width;
        m_RequestedHeight = renderOptions->m_Height;
    }
    DebugPrintf("CD3DRasterizer: no graphics device in this build (%d x %d requested)\n",
                m_RequestedWidth, m_RequestedHeight);
    return true;
}

bool CD3DRasterizer::GetLockedSurfaceInfo(CLockedSurfaceInfo& out)
{
    out.Clear();
    return false;
}

void CD3DRasterizer::ResetTextureCache() {}

void CD3DRasterizer::RecreateDeviceResources() {}

void CD3DRasterizer::ClearAndPresent() {}

void CD3DRasterizer::ShowCursor(bool /*show*/) {}

void CD3DRasterizer::Present()
{
    // Without a device there is no image to write.
    m_CaptureFileName.clear();
}

void CD3DRasterizer::UnlockBackBuffer() {}

void CD3DRasterizer::SetCaptureFileName(const char* fileName)
{
    m_CaptureFileName = fileName ? fileName : "";
}

bool CD3DRasterizer::IsWindowed() const
{
    return !m_pWindow || !m_pWindow->IsFullScreen();
}

CD3DRasterizer* GetD3DRasterizer()
{
    return g_pD3DRasterizer;
}

void* GetD3DDevice()
{
    return nullptr;
}
