/*
 * Connects a game layer to a 3D UI manager that it owns, passing on ticks, drawing and input.
 * LoadUI creates the manager on first use, and until then the other methods do without it. Hiding
 * the layer stops drawing and input but not ticking. Blocking the mouse over the UI ties IsModal
 * and event handling to the same test of a point against the mesh.
 */
#include "world/3DUIActionLayer.h"

#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "render/RenderContext.h"
#include "ui/3DUIElement.h"
#include "ui/3DUIManager.h"
#include "ui/MouseCursor.h"
#include "world/GameWorld.h"

C3DUIActionLayer::C3DUIActionLayer() = default;

C3DUIActionLayer::~C3DUIActionLayer()
{
    delete m_pUIManager;
    m_pUIManager = nullptr;
}

void C3DUIActionLayer::Tick(float seconds)
{
    CUIActionLayer::Tick(seconds);
    // A hidden layer still animates its 3D UI.
    if (m_pUIManager)
        m_pUIManager->Tick(seconds);
}

void C3DUIActionLayer::Destroy()
{
    // Only the contents go here. The manager pointer stays valid, so a later Tick or LoadUI can
    // still use it.
    if (m_pUIManager)
        m_pUIManager->Unload();
    CUIActionLayer::Destroy();
}

bool C3DUIActionLayer::IsModal()
{
    // A modal layer needs no hit test, and without a visible cursor there is no position to test;
    // both fall through to m_bModal.
    if (m_bBlockMouseOverUI && !m_bModal && m_pUIManager)
    {
        CGameWorld* world = GetGameWorld();
        CMouseCursor* cursor = world ? world->GetMouseCursor() : nullptr;
        CInputMan* input = world ? world->GetInputMan() : nullptr;
        if (cursor && input && cursor->IsVisible(0))
        {
            int x = 0;
            int y = 0;
            input->GetCursorPosition(0, x, y);
            return m_pUIManager->IsPointOverMesh(x, y);
        }
    }
    return m_bModal;
}

void C3DUIActionLayer::Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    if (m_bHidden)
        return;
    // The 3D drawing needs the device: a 2D layer below may hold the lock.
    ReleaseBackBufferLock(renderContext, backBufferLock);
    if (!renderContext)
        return;
    if (m_bClearBeforeDrawing && renderContext->GetRasterizer())
        renderContext->Clear(true, true, m_ClearColour);
    if (m_pUIManager)
        m_pUIManager->Render(*renderContext);
}

void C3DUIActionLayer::HandleInputEvent(CInputEvent* event)
{
    if (m_bHidden || !m_pUIManager || !event)
        return;
    // The UI sees the event before it is marked as consumed, so the flag affects only those who
    // look at the event afterwards.
    m_pUIManager->ProcessSingleCommand(*event);
    if (m_bBlockMouseOverUI && event->m_Control != 0 && event->IsPointerEvent() &&
        (m_bModal || m_pUIManager->IsPointOverMesh(int32_t(event->m_X), int32_t(event->m_Y))))
        event->m_Flags |= kInputFlagConsumed;
}

int32_t C3DUIActionLayer::AddFocusElement(C3DUIElement* element)
{
    if (!element)
        return -1;
    // Elements start hidden and appear once SetFocusElement picks the index returned here.
    element->SetState(UIState::kHidden);
    m_FocusList.push_back(element);
    return int32_t(m_FocusList.size()) - 1;
}

void C3DUIActionLayer::SetFocusElement(int32_t index)
{
    // An index outside the list, such as -1, matches nothing: every element is hidden and the
    // focus index stays -1.
    m_FocusIndex = -1;
    for (size_t i = 0; i < m_FocusList.size(); ++i)
    {
        if (int32_t(i) == index)
        {
            m_FocusList[i]->SetState(UIState::kNormal);
            m_FocusIndex = index;
        }
        else
        {
            m_FocusList[i]->SetState(UIState::kHidden);
        }
    }
}

bool C3DUIActionLayer::LoadUI(const char* path, bool replace)
{
    // Tested before anything is torn down, so a wrong path leaves the current UI in place.
    if (!path || !AssetOrFileExists(path))
        return false;
    if (replace && m_pUIManager)
    {
        // The focus list pointed into the old manager's elements.
        m_FocusList.clear();
        m_FocusIndex = -1;
        delete m_pUIManager;
        m_pUIManager = nullptr;
    }
    if (!m_pUIManager)
        m_pUIManager = new C3DUIManager();
    // Both switches are handed over before the mesh loads and again on every call, so a reused
    // manager also picks up changed values.
    m_pUIManager->SetTextAnimation(!m_bStillText);
    m_pUIManager->SetWidescreenCameras(m_bWidescreenCameras);
    m_pUIManager->LoadUIMesh(path, replace);
    return true;
}
