#include "world/UIActionLayer.h"

#include "core/InputMan.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "world/GameWorld.h"

namespace
{
// The primary mouse button.
constexpr int kPrimaryButtonControl = 1;
// Released ticks the 2D UI waits for after the layer arrives.
constexpr int32_t kReleasedTicksBefore2D = 2;
} // namespace

CUIActionLayer::CUIActionLayer() = default;

CUIActionLayer::~CUIActionLayer() = default;

bool CUIActionLayer::Is2DUIHidden()
{
    const CGameWorld* world = GetGameWorld();
    return world && world->m_bHide2DUI;
}

void CUIActionLayer::ReleaseBackBufferLock(CRenderContext* renderContext,
                                           CLockedSurfaceInfo** backBufferLock)
{
    if (!backBufferLock || !*backBufferLock)
        return;
    *backBufferLock = nullptr;
    if (CRasterizerInterface* rasterizer = renderContext ? renderContext->GetRasterizer() : nullptr)
        rasterizer->UnlockBackBuffer();
}

bool CUIActionLayer::Tick2DGate()
{
    if (Is2DUIHidden())
        return false;
    m_b2DTicked = true;
    if (m_bHidden || IsMarkedForRemoval())
        return false;
    if (m_FirstFrames < kReleasedTicksBefore2D)
    {
        const CGameWorld* world = GetGameWorld();
        CInputMan* input = world ? world->GetInputMan() : CInputMan::GetGlobal();
        if (!input || !input->IsControlActive(kPrimaryButtonControl, 0))
            ++m_FirstFrames;
        return false;
    }
    return true;
}

void CUIActionLayer::Tick(float /*seconds*/)
{
    Tick2DGate();
}

void CUIActionLayer::Destroy()
{
    CGameObject::Destroy();
}

void CUIActionLayer::Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    if (Is2DUIHidden() || m_bHidden)
        return;
    CRasterizerInterface* rasterizer = renderContext ? renderContext->GetRasterizer() : nullptr;
    if (m_bClearBeforeDrawing && rasterizer)
    {
        ReleaseBackBufferLock(renderContext, backBufferLock);
        if (renderContext->BeginPass(nullptr, nullptr, true))
        {
            renderContext->Clear(true, true, 0xFF000000u);
            renderContext->EndPass();
        }
    }
}

void CUIActionLayer::HandleInputEvent(CInputEvent* /*event*/) {}

void CUIActionLayer::OnUIEvent(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {}

void CUIActionLayer::OnUICommand(std::string /*command*/, int32_t /*value*/) {}
