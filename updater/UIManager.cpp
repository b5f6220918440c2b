/*
 * Keeps a set of owned elements and hands drawing, input and ticks on to them in the order they
 * were added. Buttons that accept focus can also get a place in a second, non-owning list, which
 * keyboard navigation walks; m_FocusIndex is the current place in it, or -1 once the focus is
 * lost. Activated elements are found by polling GetActivatedCommand, which resumes its scan behind
 * the last match.
 */
#include "updater/UIManager.h"

#include "updater/UIButton.h"

namespace updater
{

CUIManager::CUIManager()
{
    m_bFocusable = false;
}

CUIManager::~CUIManager() = default;

int CUIManager::AddElement(CUIElement* element)
{
    // An element already held is turned away: a second unique_ptr to it would delete it twice.
    for (const auto& held : m_Elements)
        if (held.get() == element)
            return -1;
    m_Elements.emplace_back(element);
    // The links form a ring: a lone element points at itself, and adding B after A makes A point
    // at B and B at A.
    element->SetNext(m_Elements.front().get());
    if (m_Elements.size() > 1)
        m_Elements[m_Elements.size() - 2]->SetNext(element);
    CUIButton* button = dynamic_cast<CUIButton*>(element);
    // Only buttons added while navigation is on get a place; switching it on later does not list
    // those already held.
    if (m_bKeyboardNavigation && element->IsFocusable() && button)
    {
        m_FocusList.push_back(button);
        const int place = int(m_FocusList.size()) - 1;
        // m_FocusIndex starts at 0, so the first button listed comes up highlighted.
        if (place == m_FocusIndex)
            button->SetState(kStateHighlighted);
        return place;
    }
    return -1;
}

CUIElement* CUIManager::FindElementById(int commandId) const
{
    for (const auto& element : m_Elements)
        if (element->GetCommandId() == commandId)
            return element.get();
    return nullptr;
}

void CUIManager::RemoveAllElements()
{
    // Both lists go together, because the focus list holds plain pointers to the elements deleted
    // here.
    m_Elements.clear();
    m_FocusList.clear();
}

int CUIManager::GetActivatedCommand(int state)
{
    const int second = state == kStateSelected ? kStateSelectedHighlighted : state;
    const size_t count = m_Elements.size();
    if (m_NextScan >= count)
        m_NextScan = 0;
    for (size_t step = 0; step < count; ++step)
    {
        // With three elements and m_NextScan at 2, the order is 2, 0, 1.
        const size_t at = (m_NextScan + step) % count;
        int id = m_Elements[at]->GetCommandIfState(state);
        if (id == -1)
            id = m_Elements[at]->GetCommandIfState(second);
        if (id != -1)
        {
            // The next call starts behind this match, so elements active at the same time take
            // turns and an early one cannot hide the rest.
            m_NextScan = at + 1;
            return id;
        }
    }
    m_NextScan = 0;
    return -1;
}

void CUIManager::Render(CBackBuffer* target, int dx, int dy)
{
    for (const auto& element : m_Elements)
        element->Render(target, dx, dy);
    if (m_bRedrawOnTop)
        for (const auto& element : m_Elements)
            if (dynamic_cast<CUIButton*>(element.get()) && element->GetState() != kStateNormal)
                element->Render(target, dx, dy);
}

void CUIManager::SetStateIfCommand(int commandId, int state)
{
    if (!m_bInputEnabled)
        return;
    for (const auto& element : m_Elements)
        element->SetStateIfCommand(commandId, state);
}

void CUIManager::MoveFocus(int step)
{
    const int count = int(m_FocusList.size());
    // Steps over unfocusable and inactive buttons and does not wrap; when none is left in that
    // direction, the focus stays where it was.
    for (int at = m_FocusIndex + step; at >= 0 && at < count; at += step)
    {
        CUIButton* next = m_FocusList[size_t(at)];
        if (!next->IsFocusable() || next->IsInactive())
            continue;
        CUIButton* old = m_FocusList[size_t(m_FocusIndex)];
        // A selected button keeps its state at either end of the move. The change goes out by
        // command id, so other elements sharing that id receive it too.
        if (!old->IsSelected())
            SetStateIfCommand(old->GetCommandId(), kStateNormal);
        if (!next->IsSelected())
            SetStateIfCommand(next->GetCommandId(), kStateHighlighted);
        m_FocusIndex = at;
        return;
    }
}

void CUIManager::HandleInput(SUIInputEvent& event)
{
    if (!m_bInputAccepted)
        return;
    // Pointer moves still reach the elements while input is disabled; blocked input stops them as
    // well.
    const bool pointerMove = event.kind == 4 || event.kind == -4;
    if (!pointerMove && !m_bInputEnabled)
        return;
    // The elements go first, since the focus code below reads the states they leave behind.
    for (size_t i = 0; i < m_Elements.size(); ++i)
        m_Elements[i]->HandleInput(event);
    if (!m_bKeyboardNavigation || m_FocusList.empty())
        return;
    const int count = int(m_FocusList.size());
    // A focused button that is no longer highlighted has lost the focus; its place is kept for the
    // restore below.
    if (m_FocusIndex >= 0 && m_FocusIndex < count &&
        !m_FocusList[size_t(m_FocusIndex)]->IsHighlighted())
    {
        m_PreviousFocus = m_FocusIndex;
        m_FocusIndex = -1;
    }
    const int kind = event.kind;
    if (m_FocusIndex < 0 && (kind == 5 || (kind >= 7 && kind <= 14)))
    {
        for (int i = 0; i < count && m_FocusIndex < 0; ++i)
            if (m_FocusList[size_t(i)]->IsHighlighted() || m_FocusList[size_t(i)]->IsSelected())
                m_FocusIndex = i;
        if (m_FocusIndex < 0 && (kind == 7 || kind == 8 || kind == 11 || kind == 12))
        {
            // The same event then also moves the focus: with previous place 2 and kind 8, button 2
            // is highlighted here and MoveFocus goes on towards 3.
            m_FocusIndex = m_PreviousFocus >= 0 && m_PreviousFocus < count ? m_PreviousFocus : 0;
            CUIButton* focus = m_FocusList[size_t(m_FocusIndex)];
            if (!focus->IsSelected())
                focus->SetState(kStateHighlighted);
        }
    }
    if (m_FocusIndex < 0 || m_FocusIndex >= count)
        return;
    if (kind == 5)
        m_FocusList[size_t(m_FocusIndex)]->SetSelected(true);
    else if (kind == 7 || kind == 11)
        MoveFocus(-1);
    else if (kind == 8 || kind == 12)
        MoveFocus(1);
}

void CUIManager::HandlePointer(float x, float y, bool down)
{
    if (!m_bInputAccepted)
        return;
    for (const auto& element : m_Elements)
        element->HandlePointer(x, y, down);
}

void CUIManager::HandleKey(int key, int character)
{
    if (!m_bInputEnabled || !m_bInputAccepted)
        return;
    for (const auto& element : m_Elements)
        element->HandleKey(key, character);
}

void CUIManager::Tick(float milliseconds)
{
    for (const auto& element : m_Elements)
        element->Tick(milliseconds);
    for (const auto& element : m_Elements)
    {
        const int state = element->GetState();
        if (state == kStateHighlighted || state == kStateSelectedHighlighted ||
            state == kStateInactiveHighlighted)
        {
            element->SetHoverTime(element->GetHoverTime() + int(milliseconds));
            const int hover = element->GetHoverTime();
            // The name is taken from 201 to 9999 ms of hovering; if several elements qualify, the
            // last one's name stays.
            if (hover > 200 && hover < 10000 && !element->GetName().empty())
                m_Tooltip = element->GetName();
        }
        else
            element->SetHoverTime(0);
    }
}

void CUIManager::SetInputEnabled(bool enabled)
{
    m_bInputEnabled = enabled;
    for (const auto& element : m_Elements)
        element->SetInputEnabled(enabled);
}

void CUIManager::PassFocusToNext()
{
    for (const auto& element : m_Elements)
        if (element->IsSelected())
        {
            // Without the return, the loop would reach the element just selected and pass the
            // focus on again.
            element->PassFocusToNext();
            return;
        }
}

void CUIManager::ResetElementStates()
{
    for (const auto& element : m_Elements)
        if (element->GetState() != kStateDisabled && element->GetState() != kStateInactive)
            element->SetState(kStateNormal);
}

} // namespace updater
