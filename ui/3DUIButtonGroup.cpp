/*
 * Keeps the selection of a group of elements within the group's style. Children handle input first
 * and UpdateSelection then examines the states they ended up in, so a click is corrected
 * afterwards rather than prevented. The stored index of the last selected element tells the old
 * selection from the new one. Tick also remembers that element's name, from which a radio group
 * can select again when the index yields no name.
 */
#include "ui/3DUIButtonGroup.h"

#include "core/InputMan.h"
#include "ui/3DUIButton.h"
#include "ui/UIPropertyText.h"

#include <strings.h>

C3DUIButtonGroup::C3DUIButtonGroup()
{
    m_bTransparent = true;
}

C3DUIButtonGroup::~C3DUIButtonGroup() = default;

void C3DUIButtonGroup::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIContainer::ParseProperties(text, attachIndex);
    if (!text)
        return;
    std::string style;
    if (GetProperty(text, "style", &style))
    {
        if (strcasecmp(style.c_str(), "radio") == 0)
        {
            // Radio implies single because the branch of UpdateSelection that releases surplus
            // selections tests the single flag.
            m_bRadio = true;
            m_bSingle = true;
        }
        else if (strcasecmp(style.c_str(), "single") == 0)
        {
            m_bSingle = true;
        }
    }
    // The presence of the key is enough; its value is not read. Each parse with a text sets the
    // flag anew, replacing an earlier SetTransparent.
    m_bTransparent = !GetProperty(text, "opaque", nullptr);
}

bool C3DUIButtonGroup::IsCursorOver(C3DUIElement& element)
{
    CInputMan* input = CInputMan::GetGlobal();
    if (!input)
        return false;
    int x = 0;
    int y = 0;
    input->GetCursorPosition(0, x, y);
    return element.IsPointOverYou(x, y);
}

void C3DUIButtonGroup::AddElement(C3DUIElement* element)
{
    C3DUIContainer::AddElement(element);
    UpdateSelection();
}

void C3DUIButtonGroup::SelectByName(const char* name, bool animate)
{
    const bool named = name && name[0] != '\0';
    for (C3DUIElement* element : m_Elements)
    {
        const int32_t state = named && strcasecmp(element->GetName().c_str(), name) == 0
                                  ? UIState::kSelected
                                  : UIState::kNormal;
        // The animate flag has to go through ChangeState, since a button's SetState animates
        // regardless.
        if (auto* button = dynamic_cast<C3DUIButton*>(element))
            button->ChangeState(state, animate);
        else
            element->SetState(state);
    }
}

int32_t C3DUIButtonGroup::UpdateSelection()
{
    if (!m_bRadio && !m_bSingle)
        return 0;
    const int32_t count = int32_t(m_Elements.size());
    int32_t selectedCount = 0;
    int32_t result = -1;
    for (int32_t i = 0; i < count; ++i)
        if (m_Elements[size_t(i)]->IsSelected())
        {
            ++selectedCount;
            result = i;
        }

    if (m_bRadio && selectedCount == 0)
    {
        // A radio button that was clicked off is selected again here, in state 6 under the cursor
        // and 5 elsewhere.
        if (m_LastSelectedIndex >= 0 && m_LastSelectedIndex < count)
        {
            C3DUIElement* last = m_Elements[size_t(m_LastSelectedIndex)];
            last->SetState(IsCursorOver(*last) ? UIState::kSelectedOver : UIState::kSelected);
            result = m_LastSelectedIndex;
        }
    }
    else if (m_bSingle && selectedCount > 1)
    {
        // Example: index 1 was selected and 3 is clicked. Both now count as selected, so 1 is
        // released as the last index and 3 becomes the result.
        result = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            C3DUIElement* element = m_Elements[size_t(i)];
            // Without this skip a hidden or disabled element at the last index would be set to
            // normal or over.
            if (element->IsInactive())
                continue;
            const int32_t unselected = IsCursorOver(*element) ? UIState::kOver : UIState::kNormal;
            if (i == m_LastSelectedIndex)
            {
                element->SetState(unselected);
            }
            else if (element->IsSelected())
            {
                if (result < 0)
                    result = i;
                else
                    element->SetState(unselected);
            }
        }
    }
    // With nothing selected the old index stays, and the radio branch above restores from it.
    if (result >= 0)
        m_LastSelectedIndex = result;
    return result;
}

std::string C3DUIButtonGroup::GetSelectedName() const
{
    if (m_LastSelectedIndex < 0 || m_LastSelectedIndex >= int32_t(m_Elements.size()))
        return std::string();
    return m_Elements[size_t(m_LastSelectedIndex)]->GetName();
}

void C3DUIButtonGroup::HandleInput(CInputEvent& event)
{
    if (IsInactive())
        return;
    C3DUIContainer::HandleInput(event);
    UpdateSelection();
}

void C3DUIButtonGroup::Tick(float dt)
{
    if (IsInactive())
        return;
    C3DUIContainer::Tick(dt);
    if (m_bRadio && GetSelectedName().empty())
    {
        // Over counts as unselected; a hidden, disabled or pressed element holds the restore back.
        bool allUnselected = true;
        for (C3DUIElement* element : m_Elements)
            if (element->GetState() != UIState::kNormal && element->GetState() != UIState::kOver)
                allUnselected = false;
        if (allUnselected)
            SelectByName(m_LastSelectedName.c_str(), true);
    }
    const std::string selected = GetSelectedName();
    if (!selected.empty() && strcasecmp(selected.c_str(), m_LastSelectedName.c_str()) != 0)
        m_LastSelectedName = selected;
}
