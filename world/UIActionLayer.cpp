/*
 * Runs one 2D UI as a layer: ticks pass through a gate that first waits for the mouse button to be
 * released, and input is passed on once a tick has found the 2D UI not hidden. Drawing goes either
 * through the device, with the back buffer unlocked, or straight into the locked back buffer. The
 * lock's slot is shared with other layers, so it must be null whenever the buffer is unlocked.
 * After Destroy the object lives on without its art, which is why ticking, drawing and input test
 * for removal.
 */
#include "world/UIActionLayer.h"

#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "core/InputMan.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/ArtSetFile.h"
#include "ui/UIManager.h"
#include "world/GameWorld.h"

namespace
{
// The primary mouse button.
constexpr int kPrimaryButtonControl = 1;
// Released ticks the 2D UI waits for after the layer arrives.
constexpr int32_t kReleasedTicksBefore2D = 2;
} // namespace

CUIActionLayer::CUIActionLayer() : m_p2DUIManager(new CUIManager()), m_pArtSet(new CArtSetFile()) {}

CUIActionLayer::~CUIActionLayer()
{
    // Destroy may have deleted the art set already; its pointer is then null and this does
    // nothing.
    delete m_pArtSet;
    m_pArtSet = nullptr;
    delete m_p2DUIManager;
    m_p2DUIManager = nullptr;
}

bool CUIActionLayer::Is2DUIHidden()
{
    const CGameWorld* world = GetGameWorld();
    return world && world->m_bHide2DUI;
}

// Clears the slot as well as unlocking, so that a layer drawing later takes a new lock instead of
// writing through a stale one.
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
    // Set ahead of the checks below, so input is let through from this tick on, even while the
    // count still holds the ticks back.
    m_b2DTicked = true;
    if (m_bHidden || IsMarkedForRemoval())
        return false;
    // Two released ticks raise the count from 0 to 2 and the third one passes. A held tick does
    // not reset the count, and a missing input manager counts as released, so the wait cannot hang
    // on it.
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

void CUIActionLayer::Tick(float seconds)
{
    if (Tick2DGate())
        m_p2DUIManager->Tick(seconds * 1000.0f);
}

void CUIActionLayer::Destroy()
{
    // The UI manager is kept until the destructor, because GetUIManager promises a pointer that is
    // never null.
    CGameObject::Destroy();
    delete m_pArtSet;
    m_pArtSet = nullptr;
}

void CUIActionLayer::Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    if (Is2DUIHidden() || m_bHidden)
        return;
    CRasterizerInterface* rasterizer = renderContext ? renderContext->GetRasterizer() : nullptr;
    if (m_bClearBeforeDrawing && rasterizer)
    {
        // The clear is a device pass, so the lock has to go first. It paints opaque black over
        // whatever the layers below have drawn.
        ReleaseBackBufferLock(renderContext, backBufferLock);
        if (renderContext->BeginPass(nullptr, nullptr, true))
        {
            renderContext->Clear(true, true, 0xFF000000u);
            renderContext->EndPass();
        }
    }
    // Once destroyed the layer's art is gone, and the 2D elements with it.
    if (!m_p2DUIManager || !rasterizer || IsMarkedForRemoval())
        return;

    CBitmapSurfaceDesc surface;
    if (DrawsThroughDevice())
    {
        // Chunk textures are drawn through the device, which the lock blocks.
        ReleaseBackBufferLock(renderContext, backBufferLock);
        if (!renderContext->BeginPass(nullptr, nullptr, true))
            return;
        if (const CLockedSurfaceInfo* info = rasterizer->GetLockedSurfaceInfo())
            info->ToBitmapInfo(surface);
        m_p2DUIManager->Render(surface, m_DrawOffsetX, m_DrawOffsetY);
        renderContext->EndPass();
        return;
    }

    // Software drawing into the back buffer; the lock stays in the slot for
    // the 2D layers above.
    if (backBufferLock && !*backBufferLock)
        *backBufferLock = rasterizer->LockBackBuffer();
    CLockedSurfaceInfo* locked = backBufferLock ? *backBufferLock : nullptr;
    if (!locked || !locked->m_Bits)
        return;
    locked->ToBitmapInfo(surface);
    // Mask 0x3E0 has five green bits (15-bit color) and 0x7E0 has six (16-bit color). With another
    // mask the art keeps the layout set before.
    if (locked->m_GreenMask == 0x3E0u)
        SetArtPixelLayout(15);
    else if (locked->m_GreenMask == 0x7E0u)
        SetArtPixelLayout(16);
    if (m_pArtSet)
        m_pArtSet->PrepareForSurface();
    m_p2DUIManager->Render(surface, m_DrawOffsetX, m_DrawOffsetY);
}

void CUIActionLayer::HandleInputEvent(CInputEvent* event)
{
    if (Is2DUIHidden() || m_bHidden || !event || IsMarkedForRemoval())
        return;
    if (m_p2DUIManager && m_b2DTicked)
        m_p2DUIManager->HandleInput(*event);
}

void CUIActionLayer::OnUIEvent(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {}

void CUIActionLayer::OnUICommand(std::string /*command*/, int32_t /*value*/) {}
