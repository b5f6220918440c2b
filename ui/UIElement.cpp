/*
 * Keeps one state number per element and answers the queries by comparing against it. State
 * changes requested from outside mostly pass through the virtual SetState, so a subclass can react
 * there, while SetSelected writes the field itself. Drawing, input and ticking do nothing until a
 * subclass fills them in.
 */
#include "ui/UIElement.h"

#include "core/InputEvent.h"
#include "ui/3DUIElement.h"

CUIElement::~CUIElement() = default;

int32_t CUIElement::GetActivatedCommand(int32_t state)
{
    return m_State == state ? m_CommandId : -1;
}

void CUIElement::SetVisible(bool visible)
{
    // Showing only lifts the hidden state, so a disabled or pressed element stays as it is. Hiding
    // forgets the earlier state: selected, hidden, then shown ends as normal.
    if (visible)
    {
        if (m_State == UIState::kHidden)
            SetState(UIState::kNormal);
    }
    else if (m_State != UIState::kHidden)
        SetState(UIState::kHidden);
}

bool CUIElement::IsInactive()
{
    return m_State == UIState::kHidden || m_State == UIState::kDisabled ||
           m_State == UIState::kDisabledOver;
}

bool CUIElement::IsSelected()
{
    return m_State == UIState::kSelected || m_State == UIState::kSelectedOver;
}

bool CUIElement::IsPressedOrSelected()
{
    return m_State == UIState::kPressed || IsSelected();
}

bool CUIElement::IsOver()
{
    return m_State == UIState::kOver || m_State == UIState::kSelectedOver;
}

void CUIElement::SetSelected(bool selected)
{
    m_State = selected ? UIState::kSelected : UIState::kNormal;
}

void CUIElement::Render(const CBitmapSurfaceDesc& /*target*/, int32_t /*x*/, int32_t /*y*/) {}

void CUIElement::SetStateForCommand(int32_t id, int32_t state)
{
    if (id == m_CommandId)
        SetState(state);
}

void CUIElement::SetState(int32_t state)
{
    m_State = state;
}

void CUIElement::HandleInput(CInputEvent& /*event*/) {}

void CUIElement::PointerInput(int32_t /*x*/, int32_t /*y*/, bool /*pressed*/) {}

void CUIElement::KeyInput(int32_t /*keyCode*/, int32_t /*character*/) {}

void CUIElement::Tick(float /*ms*/) {}

void CUIElement::SetActive(bool active)
{
    m_bActive = active;
}

void CUIElement::Activate()
{
    SetState(UIState::kNormal);
    // Selected comes after normal because an element alone in its ring is its own next and must
    // end up selected.
    if (m_pNextElement)
        m_pNextElement->SetState(UIState::kSelected);
}
