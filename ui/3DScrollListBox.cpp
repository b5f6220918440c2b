/*
 * Keeps a text field, two scroll bars and a highlight mark in step: moving a bar scrolls the text
 * or picks a line, and a new current line moves the bar and the mark. Children are remembered by
 * index as they are added and looked up with a checked cast when needed. Input and ticks reach the
 * children first; Update then compares the bar positions and the current line with the values it
 * saw last. Bar changes are applied before line changes, and the highlight is placed at the end
 * from the resulting offset.
 */
#include "ui/3DScrollListBox.h"

#include "mesh/MeshInstance.h"
#include "mesh/XFormNode.h"
#include "ui/3DScrollBar.h"
#include "ui/3DUITextField.h"
#include "ui/TextLine.h"
#include "ui/UINode.h"
#include "ui/UIPropertyText.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{
// Gives null for a part that was not added (index -1) or is not a T, so callers test the result
// and not the index.
template <typename T>
T* ListChild(const CBaseUIContainer& list, int32_t index)
{
    return index >= 0 ? dynamic_cast<T*>(list.GetElementAt(index)) : nullptr;
}
} // namespace

C3DUITextField* C3DScrollListBox::GetTextField() const
{
    return ListChild<C3DUITextField>(*this, m_TextIndex);
}

C3DScrollBar* C3DScrollListBox::GetVerticalBar() const
{
    return ListChild<C3DScrollBar>(*this, m_VerticalIndex);
}

C3DScrollBar* C3DScrollListBox::GetHorizontalBar() const
{
    return ListChild<C3DScrollBar>(*this, m_HorizontalIndex);
}

CUINode* C3DScrollListBox::GetHighlight() const
{
    return ListChild<CUINode>(*this, m_HighlightIndex);
}

void C3DScrollListBox::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIContainer::ParseProperties(text, attachIndex);
    if (!text)
        return;
    // A missing key leaves its flag alone, so flags can be switched on here but not off. The bars
    // are not told: AddElement hands them the snap flag, and UpdateBarSteps reads the other two.
    if (GetProperty(text, "scroll_snap", nullptr))
        m_bScrollSnap = true;
    if (GetProperty(text, "smooth_scroll", nullptr))
        m_bSmoothScroll = true;
    if (GetProperty(text, "item_scroll", nullptr))
        m_bItemScroll = true;
}

void C3DScrollListBox::AddElement(C3DUIElement* element)
{
    C3DUIContainer::AddElement(element);
    if (!element)
        return;
    // Relies on the base class having just appended the element, so this must follow its
    // AddElement.
    const int32_t index = GetElementCount() - 1;
    const char* name = element->GetName().c_str();
    if (strcasecmp(name, "Text") == 0)
    {
        if (auto* field = dynamic_cast<C3DUITextField*>(element))
        {
            m_TextIndex = index;
            field->SetGrowable(true);
            field->ClearText(field->GetMaxLines());
        }
    }
    else if (strcasecmp(name, "VScroll") == 0)
    {
        if (auto* bar = dynamic_cast<C3DScrollBar*>(element))
        {
            m_VerticalIndex = index;
            bar->SetPagingDisabled(m_bScrollSnap);
            // m_LastVertical starts at -1, outside the bar's 0 to 1, so the first Update with a
            // text field takes this position as a change.
            bar->SetPosition(1.0f);
        }
    }
    else if (strcasecmp(name, "HScroll") == 0)
    {
        if (auto* bar = dynamic_cast<C3DScrollBar*>(element))
        {
            m_HorizontalIndex = index;
            bar->SetPagingDisabled(m_bScrollSnap);
        }
    }
    else if (strcasecmp(name, "Highlight") == 0)
        m_HighlightIndex = index;
    Update(true);
}

int32_t C3DScrollListBox::GetSelectedLine() const
{
    const C3DUITextField* field = GetTextField();
    return field ? int32_t(field->GetCurrentLine()) : -1;
}

void C3DScrollListBox::SetSelectedLine(int32_t line)
{
    if (C3DUITextField* field = GetTextField(); field && line >= 0)
        field->SetHighlightedLine(uint32_t(line));
    // Makes Update see a changed line even when the same one is chosen again, so it is brought
    // back into view after scrolling.
    m_LastCurrentLine = -1;
    Update(false);
}

void C3DScrollListBox::SetScrollSnap(bool snap)
{
    m_bScrollSnap = snap;
    if (C3DScrollBar* bar = GetVerticalBar())
        bar->SetPagingDisabled(snap);
    if (C3DScrollBar* bar = GetHorizontalBar())
        bar->SetPagingDisabled(snap);
}

void C3DScrollListBox::SetSmoothScroll(bool smooth)
{
    m_bSmoothScroll = smooth;
    UpdateBarSteps();
}

void C3DScrollListBox::SetItemScroll(bool item)
{
    m_bItemScroll = item;
    UpdateBarSteps();
}

void C3DScrollListBox::UpdateBarSteps()
{
    C3DScrollBar* bar = GetVerticalBar();
    C3DUITextField* field = GetTextField();
    if (!bar || !field)
        return;
    const int32_t lines = int32_t(field->GetLineCount());
    const int32_t visible = int32_t(field->GetVisibleLines());
    // One stop for each line with item scroll, otherwise one for each possible top line: 10 lines
    // with 4 visible give 7 stops. Text shorter than the field still gives 1, which keeps the
    // division below valid.
    const int32_t n = std::max(m_bItemScroll ? lines : lines + 1 - visible, 1);
    if (m_bSmoothScroll && !m_bItemScroll)
    {
        // SetStopCount puts the step back to 0.1, so the step has to be set after it.
        bar->SetStopCount(-1);
        bar->SetStep(1.0f / float(n));
    }
    else if (n != bar->GetStopCount())
        bar->SetStopCount(n);
    bar->SetPageLines(visible);
}

void C3DScrollListBox::Update(bool force)
{
    C3DUITextField* field = GetTextField();
    if (!field)
        return;
    C3DScrollBar* vertical = GetVerticalBar();
    const int32_t lines = int32_t(field->GetLineCount());
    const int32_t visible = int32_t(field->GetVisibleLines());
    if (vertical && vertical->GetPosition() != m_LastVertical)
    {
        m_LastVertical = vertical->GetPosition();
        if (m_bItemScroll)
            field->SetHighlightedLine(
                uint32_t(std::trunc(float(std::max(lines - 1, 0)) * m_LastVertical + 0.5f)));
        else
            field->SetScrollOffset(-m_LastVertical * float(std::max(lines - visible, 0)));
    }
    if (C3DScrollBar* horizontal = GetHorizontalBar();
        horizontal && horizontal->GetPosition() != m_LastHorizontal)
    {
        m_LastHorizontal = horizontal->GetPosition();
        field->SetHorizontalScroll(m_LastHorizontal);
    }
    // The text may have grown or shrunk since the last call; the stops and step must fit it before
    // a line is turned into a bar position.
    UpdateBarSteps();

    const int32_t current = int32_t(field->GetCurrentLine());
    if (current != m_LastCurrentLine || force)
    {
        m_LastCurrentLine = current;
        const float offset = field->GetScrollOffset();
        const bool above = float(current) < -offset;
        const bool below = float(current + 1) > float(visible) - offset;
        if (m_bItemScroll)
        {
            if (above)
                field->SetScrollOffset(-float(current));
            else if (below)
                field->SetScrollOffset(float(visible - current - 1));
            if (vertical && lines > 1)
            {
                vertical->SetPosition(float(current) / float(lines - 1));
                // Stores the position as the bar kept it, after clamping and snapping, so the next
                // Update does not mistake this move for the user's and choose a line from it.
                m_LastVertical = vertical->GetPosition();
            }
        }
        else if (vertical)
        {
            // The bar maps to the text by offset = -position x (lines -
            // visible): put the current line on the top row when it lay
            // above, on the bottom row when it lay below.
            const int32_t spare = lines - visible;
            if (spare > 0 && above)
                vertical->SetPosition(float(current) / float(spare));
            else if (spare > 0 && below)
                vertical->SetPosition(float(current - visible + 1) / float(spare));
            else if (force)
                vertical->SetPosition(float(current) * vertical->GetStep());
        }
    }
    UpdateHighlight();
}

void C3DScrollListBox::UpdateHighlight()
{
    C3DUITextField* field = GetTextField();
    CUINode* highlight = GetHighlight();
    if (!field || !highlight)
        return;
    CMeshInstance* mark = highlight->GetMeshInstance();
    const float row = float(field->GetCurrentLine()) + field->GetScrollOffset();
    // An empty list has no line to mark.
    const bool empty =
        field->GetLineCount() == 0 || (field->GetLineCount() == 1 && field->GetLineLength(0) == 0);
    // The row can be fractional while scrolling smoothly; a row partly in view, such as -0.5,
    // keeps its mark.
    if (empty || row <= -1.0f || row >= float(field->GetVisibleLines()))
    {
        if (mark)
            mark->SetVisibleTree(false, true);
        return;
    }
    if (mark)
        mark->SetVisibleTree(true, true);
    CMeshInstance* fieldNode = field->GetMeshInstance();
    const CTextLine* line = field->GetTemplate();
    if (!fieldNode || !line)
        return;
    CVector3 axis = fieldNode->GetWorldXForm().Row(2);
    const float length = Vec3Dot(axis, axis);
    // length is the squared length. Normalizing keeps the field's scale out of the offset, and a
    // zero axis is left alone to avoid dividing by zero.
    if (length != 1.0f && length > 0.0f)
        axis = axis * (1.0f / std::sqrt(length));
    const CVector3 offset = axis * (-row * line->GetLineHeight());
    highlight->SetOffset(offset.x, offset.y, offset.z);
}

void C3DScrollListBox::HandleInput(CInputEvent& event)
{
    // The children must handle the event first, so that Update sees the bar position and current
    // line it produced.
    C3DUIContainer::HandleInput(event);
    Update(false);
}

void C3DScrollListBox::Tick(float dt)
{
    C3DUIContainer::Tick(dt);
    Update(false);
}
