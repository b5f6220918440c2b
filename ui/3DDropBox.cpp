/*
 * Joins a label, a button and a list, all held as child elements, into a drop-down. The button's
 * selected flag decides whether the list is open: Tick copies it to SetOpen, and input handling
 * closes the list by deselecting the button. While open, m_CurrentLine follows the list's
 * selection, and m_CommittedLine keeps the line that was current on opening so that Escape can
 * return to it. The label is rewritten from the list's text when the current line changes.
 */
#include "ui/3DDropBox.h"

#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"

#include <strings.h>

namespace
{
// The virtual-key code of Escape.
constexpr int32_t kDropBoxEscapeKey = 27;

// Null for an unset index and for a child of another type, so callers need to test only the
// pointer.
template <typename T>
T* DropBoxChild(const CBaseUIContainer& box, int32_t index)
{
    return index >= 0 ? dynamic_cast<T*>(box.GetElementAt(index)) : nullptr;
}
} // namespace

C3DScrollListBox* C3DDropBox::GetList() const
{
    return DropBoxChild<C3DScrollListBox>(*this, m_ListIndex);
}

C3DUIButton* C3DDropBox::GetButton() const
{
    return DropBoxChild<C3DUIButton>(*this, m_ButtonIndex);
}

C3DUITextField* C3DDropBox::GetLabel() const
{
    return DropBoxChild<C3DUITextField>(*this, m_LabelIndex);
}

void C3DDropBox::AddElement(C3DUIElement* element)
{
    // Has to come first: the index below takes the new child to be the last one in the container.
    C3DUIContainer::AddElement(element);
    if (!element)
        return;
    const int32_t index = GetElementCount() - 1;
    const char* name = element->GetName().c_str();
    // Names match in any case, and a later child with the same name takes over the role.
    if (strcasecmp(name, "Label") == 0)
        m_LabelIndex = index;
    else if (strcasecmp(name, "Button") == 0)
        m_ButtonIndex = index;
    else if (strcasecmp(name, "Scroll Box") == 0)
    {
        m_ListIndex = index;
        // Matches m_bOpen, which starts out false.
        element->SetState(UIState::kHidden);
    }
}

void C3DDropBox::SetOpen(bool open, bool force)
{
    C3DScrollListBox* list = GetList();
    // Without a list the box never counts as open. The force flag applies the state again even
    // when it has not changed.
    if ((open == m_bOpen && !force) || !list)
        return;
    // Taken on opening, before any new selection can alter m_CurrentLine.
    if (open)
        m_CommittedLine = m_CurrentLine;
    list->SetState(open ? UIState::kNormal : UIState::kHidden);
    m_bOpen = open;
    // An open drop box sees input before its neighbours.
    SetTakesInputFirst(open);
}

void C3DDropBox::Tick(float dt)
{
    C3DUIContainer::Tick(dt);
    C3DUIButton* button = GetButton();
    // Runs each tick, so opening the box by a direct SetOpen call lasts only while the button is
    // selected too. A box without a button is closed here.
    SetOpen(button && button->IsSelected(), false);
}

void C3DDropBox::SetState(int32_t state)
{
    const bool wasShown = m_State != UIState::kHidden;
    C3DUIContainer::SetState(state);
    const bool shown = m_State != UIState::kHidden;
    // Only a change between hidden and shown goes further; moves among the shown states leave the
    // list and the children as they are.
    if (wasShown == shown)
        return;
    SetOpen(false, false);
    if (C3DUIButton* button = GetButton())
        button->SetState(shown ? UIState::kNormal : UIState::kHidden);
    if (C3DUITextField* label = GetLabel())
        label->SetState(shown ? UIState::kNormal : UIState::kHidden);
}

void C3DDropBox::HandleInput(CInputEvent& event)
{
    // The children handle the event first, so the selected line read below already includes its
    // effect.
    C3DUIContainer::HandleInput(event);
    C3DScrollListBox* list = GetList();
    if (!m_bOpen || !list)
        return;
    const int32_t previous = m_CurrentLine;
    m_CurrentLine = list->GetSelectedLine();
    bool changed = previous != m_CurrentLine;
    C3DUIButton* button = GetButton();
    // For a typed key, m_X carries the key code instead of a coordinate.
    if (event.m_Control == kTypedKeyControl && int32_t(event.m_X) == kDropBoxEscapeKey)
    {
        const C3DUITextField* field = list->GetTextField();
        const int32_t lines = field ? int32_t(field->GetLineCount()) : 0;
        // The committed line may be -1 or beyond the list's present text, and is then not
        // selected.
        if (m_CommittedLine >= 0 && m_CommittedLine < lines)
            list->SetSelectedLine(m_CommittedLine);
        m_CurrentLine = m_CommittedLine;
        // The list closes at the next tick.
        if (button)
            button->SetSelected(false);
        // Forces the label to be rewritten even if this event did not move the selection.
        changed = true;
    }
    // Drops the sign so that presses and releases of the pointer buttons are treated alike.
    const int32_t control = event.m_Control < 0 ? -event.m_Control : event.m_Control;
    if (control >= kFirstPointerControl && control <= kLastPointerControl)
    {
        // Only a selection made with the pointer closes the list; one made by other input updates
        // the label and leaves the list open.
        if (changed && button)
            button->SetSelected(false);
        // Pointer events on the box are consumed. A release of the primary button elsewhere closes
        // the list but is left for others to handle.
        if (IsPointOverYou(int32_t(event.m_X), int32_t(event.m_Y)))
            event.Consume(false);
        else if (event.m_Control == -1 && button)
            button->SetSelected(false);
    }
    if (changed)
        UpdateLabel();
}

void C3DDropBox::UpdateLabel()
{
    C3DScrollListBox* list = GetList();
    if (!list)
        return;
    const C3DUITextField* field = list->GetTextField();
    std::string text;
    // A line out of range, such as -1 after ClearItems, leaves the text empty and so blanks the
    // label.
    if (field && m_CurrentLine >= 0 && uint32_t(m_CurrentLine) < field->GetLineCount())
        text = field->GetLineText(uint32_t(m_CurrentLine));
    if (C3DUITextField* label = GetLabel())
    {
        label->ClearText(label->GetMaxLines());
        label->AppendText(text.c_str(), true);
    }
}

void C3DDropBox::AddItem(const char* text)
{
    bool changed = false;
    // The first item becomes both the committed and the current line, so the label shows it
    // without a selection being made.
    if (m_CommittedLine < 0)
    {
        m_CommittedLine = 0;
        changed = true;
    }
    if (m_CurrentLine < 0)
    {
        m_CurrentLine = 0;
        changed = true;
    }
    // The line must be in the list before UpdateLabel runs, since the label's text is read back
    // from there.
    if (C3DScrollListBox* list = GetList())
        if (C3DUITextField* field = list->GetTextField())
            field->AddLine(text ? text : "");
    if (changed)
        UpdateLabel();
}

void C3DDropBox::ClearItems()
{
    m_CommittedLine = -1;
    m_CurrentLine = -1;
    if (C3DScrollListBox* list = GetList())
    {
        list->SetSelectedLine(0);
        if (C3DUITextField* field = list->GetTextField())
            field->ClearText(field->GetMaxLines());
    }
    UpdateLabel();
}
