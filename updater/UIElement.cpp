/*
 * Default behaviour of a 2D element, built on one state number: the queries test it against groups
 * of states, and the changes go through the virtual SetState, so a derived class sees them.
 */
#include "updater/UIElement.h"

namespace updater
{

int CUIElement::GetCommandIfState(int state)
{
    return m_State == state ? m_CommandId : -1;
}

void CUIElement::SetEnabled(bool enabled)
{
    // Only a disabled element is brought back to normal; enabling a selected or highlighted one
    // leaves its state alone.
    if (enabled && m_State == kStateDisabled)
        SetState(kStateNormal);
    else if (!enabled && m_State != kStateDisabled)
        SetState(kStateDisabled);
}

bool CUIElement::IsInactive() const
{
    return m_State == kStateDisabled || m_State == kStateInactive ||
           m_State == kStateInactiveHighlighted;
}

bool CUIElement::IsSelected() const
{
    return m_State == kStateSelected || m_State == kStateSelectedHighlighted;
}

bool CUIElement::IsPressedOrSelected() const
{
    return m_State == kStatePressed || IsSelected();
}

bool CUIElement::IsHighlighted() const
{
    return m_State == kStateHighlighted || m_State == kStateSelectedHighlighted;
}

void CUIElement::SetSelected(bool selected)
{
    SetState(selected ? kStateSelected : kStateNormal);
}

void CUIElement::SetStateIfCommand(int commandId, int state)
{
    if (commandId == m_CommandId)
        SetState(state);
}

void CUIElement::PassFocusToNext()
{
    // The focus is given up even with no next element; one linked to itself ends up selected
    // again.
    SetState(kStateNormal);
    if (m_pNext)
        m_pNext->SetState(kStateSelected);
}

} // namespace updater
