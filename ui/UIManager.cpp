/*
 * Owns a list of 2D elements, links them into a ring and passes drawing, ticks and input on to
 * them in list order. Input passes through gates first: blocking stops all of it, while the active
 * flag stops keys but lets pointer movement through. Activation moves the selection along the
 * ring, and the command search remembers where it stopped so that successive calls take turns
 * among the elements. Ticking also times hovers and publishes help text through the global
 * TooltipText.
 */
#include "ui/UIManager.h"

#include "assets/bitmap/SpanWriters.h"
#include "core/InputEvent.h"
#include "ui/3DUIElement.h"
#include "ui/TooltipText.h"

#include <algorithm>
#include <cmath>

namespace
{
// The pointer-movement control, which an inactive manager still passes on.
constexpr int32_t kPointerMoveControl = 4;
} // namespace

CUIManager::CUIManager()
{
    BuildBlendTables();
}

CUIManager::~CUIManager()
{
    RemoveAllElements();
}

void CUIManager::AddElement(CUIElement* element)
{
    // A second entry for the same element would be deleted twice in RemoveAllElements.
    if (!element || std::find(m_Elements.begin(), m_Elements.end(), element) != m_Elements.end())
        return;
    // The old last element pointed at the front and now points at the new one, which closes the
    // ring: adding A, B and C gives A to B to C to A. A lone element points at itself.
    if (!m_Elements.empty())
        m_Elements.back()->SetNextElement(element);
    m_Elements.push_back(element);
    element->SetNextElement(m_Elements.front());
}

void CUIManager::RemoveAllElements()
{
    // Taken out first: an element's destructor may reach the manager.
    std::vector<CUIElement*> elements;
    elements.swap(m_Elements);
    for (CUIElement* element : elements)
        delete element;
}

int32_t CUIManager::GetActivatedCommand(int32_t state)
{
    // A selected element under the pointer is in another state, so a search for selected has to
    // accept both.
    const int32_t alsoState = state == UIState::kSelected ? UIState::kSelectedOver : state;
    const uint32_t count = uint32_t(m_Elements.size());
    // The saved index can lie past the end, after a hit on the last element or after the list was
    // emptied. With three elements, a hit at index 2 stores 3 and the next search starts at 0.
    if (m_SearchStart >= count)
        m_SearchStart = 0;
    const uint32_t start = m_SearchStart;
    for (uint32_t step = 0; step < count; ++step)
    {
        // Wraps around so that each element is asked once: starting at 2 of 3, the order is 2, 0,
        // 1.
        const uint32_t i = (start + step) % count;
        const int32_t a = m_Elements[i]->GetActivatedCommand(state);
        const int32_t b = m_Elements[i]->GetActivatedCommand(alsoState);
        if (a != -1 || b != -1)
        {
            m_SearchStart = i + 1;
            return a != -1 ? a : b;
        }
    }
    m_SearchStart = 0;
    return -1;
}

void CUIManager::Render(const CBitmapSurfaceDesc& target, int32_t x, int32_t y)
{
    for (CUIElement* element : m_Elements)
        element->Render(target, x, y);
}

void CUIManager::SetStateForCommand(int32_t id, int32_t state)
{
    if (!m_bActive)
        return;
    for (CUIElement* element : m_Elements)
        element->SetStateForCommand(id, state);
}

void CUIManager::HandleInput(CInputEvent& event)
{
    if (!m_bAcceptingInput)
        return;
    // An inactive manager still follows the pointer.
    if (!m_bActive && event.m_Control != kPointerMoveControl &&
        event.m_Control != -kPointerMoveControl)
        return;
    for (CUIElement* element : m_Elements)
        element->HandleInput(event);
}

void CUIManager::PointerInput(int32_t x, int32_t y, bool pressed)
{
    if (!m_bAcceptingInput)
        return;
    for (CUIElement* element : m_Elements)
        element->PointerInput(x, y, pressed);
}

void CUIManager::KeyInput(int32_t keyCode, int32_t character)
{
    if (!m_bActive || !m_bAcceptingInput)
        return;
    for (CUIElement* element : m_Elements)
        element->KeyInput(keyCode, character);
}

void CUIManager::Tick(float ms)
{
    for (CUIElement* element : m_Elements)
    {
        element->Tick(ms);
        const int32_t state = element->GetState();
        if (state != UIState::kOver && state != UIState::kSelectedOver &&
            state != UIState::kDisabledOver)
        {
            element->SetHoverTime(0);
            continue;
        }
        // The sum is cut to whole milliseconds on each tick: with ticks of 16.7 ms the timer goes
        // 16, 32, 48 and passes the 200 ms delay on the 13th tick, at 208.
        const float hover = float(element->GetHoverTime()) + ms;
        // Converting a float outside the int32_t range is undefined, so a huge or non-finite sum
        // becomes kHelpTextEnd, at which the text is no longer shown.
        element->SetHoverTime(std::isfinite(hover) && std::fabs(hover) < 2e9f ? int32_t(hover)
                                                                              : kHelpTextEnd);
        // Both limits are exclusive. If several elements qualify in one tick, the last in the list
        // sets the text.
        if (element->GetHoverTime() > kHelpTextDelay && element->GetHoverTime() < kHelpTextEnd &&
            !element->GetHelpText().empty())
            TooltipText = element->GetHelpText();
    }
}

void CUIManager::SetActive(bool active)
{
    for (CUIElement* element : m_Elements)
        element->SetActive(active);
}

void CUIManager::Activate()
{
    for (CUIElement* element : m_Elements)
        if (element->GetState() == UIState::kSelected ||
            element->GetState() == UIState::kSelectedOver)
        {
            element->SetState(UIState::kNormal);
            if (CUIElement* next = element->GetNextElement())
                next->SetState(UIState::kSelected);
            // Stops after one move. Going on would reach the element just selected and push the
            // selection further down the list.
            return;
        }
}

void CUIManager::ResetElementStates()
{
    for (CUIElement* element : m_Elements)
        if (element->GetState() != UIState::kHidden && element->GetState() != UIState::kDisabled)
            element->SetState(UIState::kNormal);
}

void CUIManager::SetInputBlocked(bool blocked)
{
    m_bAcceptingInput = !blocked;
}
