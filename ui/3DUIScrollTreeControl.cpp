/*
 * Couples a tree with two scroll bars and turns clicks and keys into row selection. The bars hold
 * the scroll position: selection code moves only the vertical bar, and Tick copies both bars'
 * positions into the tree. The children are recognised by name as they are added, so the tree and
 * the bars may each be missing, and the methods check for that.
 */
#include "ui/3DUIScrollTreeControl.h"

#include "ui/3DScrollBar.h"
#include "ui/3DUITreeControl.h"

#include <algorithm>
#include <strings.h>

// A child with the right name but another type leaves its pointer null, which counts as missing.
void C3DUIScrollTreeControl::AddElement(C3DUIElement* element)
{
    C3DUIContainer::AddElement(element);
    if (!element)
        return;
    const char* name = element->GetName().c_str();
    if (strcasecmp(name, "Tree") == 0)
        m_pTree = dynamic_cast<C3DUITreeControl*>(element);
    else if (strcasecmp(name, "VScroll") == 0)
    {
        m_pVertical = dynamic_cast<C3DScrollBar*>(element);
        if (m_pVertical)
        {
            m_pVertical->SetPagingDisabled(true);
            m_pVertical->SetStopCount(1);
        }
    }
    else if (strcasecmp(name, "HScroll") == 0)
    {
        m_pHorizontal = dynamic_cast<C3DScrollBar*>(element);
        if (m_pHorizontal)
            m_pHorizontal->SetPagingDisabled(false);
    }
}

void C3DUIScrollTreeControl::UpdateScrollRange()
{
    if (!m_pTree || !m_pVertical)
        return;
    // One stop for each possible first row: 20 rows in 8 lines give 13 stops, 0 to 12; 5 rows in 8
    // lines still give one.
    const int32_t n = std::max(m_pTree->GetVisibleCount() - m_pTree->GetVisibleLines(), 0) + 1;
    if (m_pVertical->GetStopCount() != n)
        m_pVertical->SetStopCount(n);
}

void C3DUIScrollTreeControl::EnsureSelectedVisible()
{
    if (!m_pTree || !m_pVertical)
        return;
    const int32_t selected = m_pTree->GetSelectedRow();
    const int32_t visible = m_pTree->GetVisibleLines();
    // Scrolls just far enough: with first row 3 and 8 lines, selecting row 12 sets stop 5, which
    // shows rows 5 to 12.
    if (selected >= m_pTree->GetFirstRow() + visible)
        m_pVertical->SetStopIndex(selected - visible + 1);
    else if (selected < m_pTree->GetFirstRow())
        m_pVertical->SetStopIndex(selected);
}

void C3DUIScrollTreeControl::SelectNode(int32_t row)
{
    if (!m_pTree)
        return;
    m_pTree->SelectNode(row);
    EnsureSelectedVisible();
}

// The range is updated before the stop is read, so the first row follows a tree that has shrunk or
// grown.
void C3DUIScrollTreeControl::Tick(float dt)
{
    C3DUIContainer::Tick(dt);
    if (!m_pTree)
        return;
    UpdateScrollRange();
    if (m_pVertical)
        m_pTree->SetFirstRow(m_pVertical->GetStopIndex());
    if (m_pHorizontal)
        m_pTree->SetHorizontalScroll(m_pHorizontal->GetPosition());
}

void C3DUIScrollTreeControl::HandleInput(CInputEvent& event)
{
    C3DUIContainer::HandleInput(event);
    if (!m_pTree || IsInactive())
        return;
    if (event.m_Control == 1)
    {
        const bool hit = m_pTree->IsPointOverYou(int32_t(event.m_X), int32_t(event.m_Y));
        m_pTree->SetState(hit ? UIState::kSelected : UIState::kNormal);
        const int32_t row = m_pTree->GetHitRow();
        // The hit row counts lines in the window, while the node's m_Row is the row that
        // SelectNode takes.
        CUITreeNode* node = hit && row >= 0 && row < m_pTree->GetVisibleLines()
                                ? m_pTree->GetRowNode(row)
                                : nullptr;
        if (m_pTree->IsSelected() && node)
        {
            const int32_t depth = node->GetDepth();
            const int32_t column = m_pTree->GetHitColumn();
            // For a node at depth 2, column 2 and beyond select it, column 1 toggles it if it has
            // children, and column 0 does nothing.
            if (column >= depth)
                SelectNode(node->m_Row);
            else if (column == depth - 1 && !node->m_Children.empty())
                m_pTree->SetNodeExpanded(node, !node->m_bExpanded);
        }
    }
    if (m_pTree->IsSelected() && event.m_Control == kTypedKeyControl)
    {
        HandleTreeKey(int32_t(event.m_X));
        EnsureSelectedVisible();
    }
}

// The caller has checked that the tree exists.
void C3DUIScrollTreeControl::HandleTreeKey(int32_t key)
{
    const int32_t s = m_pTree->GetSelectedRow();
    const int32_t n = m_pTree->GetVisibleCount();
    const int32_t v = m_pTree->GetVisibleLines();
    const bool empty = n == 0;
    switch (key)
    {
    case kKeyPageUp:
        // Paging stops at the ends: with 8 lines, row 3 goes up to 0, and in 20 rows row 15 goes
        // down to 19.
        if (!empty)
            SelectNode(s < v ? 0 : s - v);
        break;
    case kKeyPageDown:
        if (!empty)
            SelectNode(s + v > n - 1 ? n - 1 : s + v);
        break;
    case kKeyEnd:
        if (!empty)
            SelectNode(n - 1);
        break;
    case kKeyHome:
        if (!empty)
            SelectNode(0);
        break;
    case kKeyLeft:
        m_pTree->SetNodeExpanded(m_pTree->GetSelectedNode(), false);
        // Collapsing changes the row count, so the range must be right before the caller scrolls
        // to the selection.
        UpdateScrollRange();
        break;
    case kKeyUp:
        if (s > 0)
            SelectNode(s - 1);
        break;
    case kKeyRight:
        m_pTree->SetNodeExpanded(m_pTree->GetSelectedNode(), true);
        UpdateScrollRange();
        break;
    case kKeyDown:
        if (s < n - 1)
            SelectNode(s + 1);
        break;
    default:
        break;
    }
}
