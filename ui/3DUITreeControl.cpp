/*
 * Keeps a tree of labelled nodes and shows it as scrolling rows in the box of a mesh attachment.
 * Nodes whose ancestors are all expanded are flattened into m_VisibleList, and each holds its
 * index there in m_Row. The selection and the scroll position are indices into the same list, so a
 * change of the tree's shape has to go through RebuildVisibleList. Layout and drawing cover a
 * window of m_VisibleLines rows from m_FirstRow. ParseProperties has to run before nodes are
 * inserted, because InsertNode copies a label from the template built there and a node made
 * earlier has none.
 */
#include "ui/3DUITreeControl.h"

#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/math/GenericIntersection.h"
#include "core/math/RayInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/XFormNode.h"
#include "render/RenderContext.h"
#include "ui/BaseUIContainer.h"
#include "ui/TextLine.h"
#include "ui/TextureFontManager.h"
#include "ui/UIPropertyText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// The picking primitive mask: every kind of polygon.
constexpr uint32_t kTreePickMask = 511;
// A depth level's width over the line height.
constexpr float kTreeIndentShare = 0.65f;
// The link material's blend and the flags that make it draw as overlay art.
constexpr uint32_t kTreeLinkBlend = 768;
constexpr uint32_t kTreeLinkFlags = 0x30000;

// Texture rectangles of the link pieces: u, v of one corner, then of the
// other.
constexpr float kTreeLinkRects[6][4] = {
    {0.5f, 0.0f, 0.0f, 0.5f},  {0.5f, 0.5f, 0.0f, 1.0f},  {1.0f, 0.0f, 0.75f, 0.5f},
    {0.75f, 0.0f, 0.5f, 0.5f}, {0.75f, 0.5f, 0.5f, 1.0f}, {1.0f, 0.5f, 0.75f, 1.0f},
};

// The property's numbers are on a 0 to 255 scale and come out between 0 and 1, so 51 becomes 0.2.
void ReadTreeColor(const char* text, const char* key, CVector3& color, float& alpha)
{
    float values[4];
    GetPropertyFloats(text, key, values, 4, 255.0f);
    color = {values[0] / 255.0f, values[1] / 255.0f, values[2] / 255.0f};
    alpha = values[3] / 255.0f;
}

// Text that is no number parses as 0, and a number too large for 32 bits is held at the end of the
// range instead of wrapping. A "num_lines" of "abc" thus gives 0, which the caller's clamp raises
// to 1.
int32_t TreeInt(const std::string& value)
{
    const long long parsed = std::strtoll(value.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(parsed, INT32_MIN, INT32_MAX));
}

float AxisLength(const CVector3& v)
{
    return std::sqrt(Vec3Dot(v, v));
}
} // namespace

CUITreeNode::CUITreeNode() = default;

CUITreeNode::~CUITreeNode() = default;

// Counts the parents: the root is at 0 and a top-level node at 1. Text is indented by this depth
// while links are drawn one column less, which leaves a column for them in front of the label.
int32_t CUITreeNode::GetDepth() const
{
    int32_t depth = 0;
    for (const CUITreeNode* node = m_pParent; node; node = node->m_pParent)
        ++depth;
    return depth;
}

C3DUITreeControl::C3DUITreeControl() : m_pRoot(new CUITreeNode)
{
    m_LocalXForm.SetIdentity();
    m_pRoot->m_bExpanded = true;
}

C3DUITreeControl::~C3DUITreeControl()
{
    if (m_pRoot)
        m_pRoot->m_bExpanded = false;
    // ResetTree ends by making a new empty root, so that one still has to be freed here.
    ResetTree();
    DeleteSubtree(m_pRoot);
    m_pRoot = nullptr;
}

// Frees children before their parent without unlinking them or touching m_VisibleList, so it suits
// only a subtree that no row refers to any more. DeleteNode is the one to use on a live tree.
void C3DUITreeControl::DeleteSubtree(CUITreeNode* node)
{
    if (!node)
        return;
    for (auto it = node->m_Children.rbegin(); it != node->m_Children.rend(); ++it)
        DeleteSubtree(*it);
    delete node;
}

// Works in two stages: the text style needs only the property text, while the box, line height,
// indent and link material need a mesh node with a box attachment. Without one the template still
// exists, so nodes get labels, but the geometry keeps its earlier values.
void C3DUITreeControl::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIElement::ParseProperties(text, attachIndex);
    if (!text)
        return;
    CTextureFontManager* fonts = GetCurrentFontManager();
    std::string face;
    if (!GetProperty(text, "Type_Face", &face) || face.empty())
        face = "Times New Roman";
    const bool bold = GetProperty(text, "bold", nullptr);
    const bool italic = GetProperty(text, "italic", nullptr);
    m_pTemplate =
        std::make_unique<CTextLine>(fonts ? fonts->GetFont(face.c_str(), bold, italic) : nullptr);
    std::string value;
    m_VisibleLines = 1;
    // The lower bound of 1 also keeps the line height division further down from dividing by zero.
    if (GetProperty(text, "num_lines", &value))
        m_VisibleLines = std::clamp(TreeInt(value), 1, kMaxVisibleLines);
    CVector3 color;
    float alpha = 1.0f;
    ReadTreeColor(text, "color", color, alpha);
    m_pTemplate->SetColor(color);
    m_pTemplate->SetAlpha(alpha);
    // Read only when present, so the highlight keeps its earlier colour otherwise, red by default.
    if (GetProperty(text, "highlight_color", nullptr))
        ReadTreeColor(text, "highlight_color", m_HighlightColor, m_HighlightAlpha);
    m_pTemplate->SetShadow(GetProperty(text, "shadow", nullptr));
    CVector3 shadowColor;
    float shadowAlpha = 1.0f;
    ReadTreeColor(text, "shadow_color", shadowColor, shadowAlpha);
    m_pTemplate->SetShadowColor(shadowColor);
    m_pTemplate->SetShadowAlpha(shadowAlpha);

    m_AttachIndex = attachIndex;
    if (!m_pNode)
        return;
    m_pNode->GetAttachPointLocalMatrix(attachIndex, m_LocalXForm);
    m_pTemplate->SetParent(m_pNode->GetAttachPointNode(attachIndex), &m_LocalXForm);
    const CShadedMesh* mesh = m_pNode->m_pSourceMesh;
    const CAttachPoint* point = mesh ? mesh->GetAttachPoint(attachIndex) : nullptr;
    // An attachment of another kind yields null here and ends the setup below.
    const auto* box = point && point->m_AttachType == AttachTypes::kBox
                          ? dynamic_cast<const CBoxAttachment*>(point)
                          : nullptr;
    if (!box)
        return;
    m_Box = box->m_Box;
    m_BoxWidth = m_Box.max.y - m_Box.min.y;
    // Rows are stacked along the box's z axis and text runs along y. A box 2 units high with 10
    // lines gives a line height of 0.2 and an indent of 0.13.
    const float lineHeight = (m_Box.max.z - m_Box.min.z) / float(m_VisibleLines);
    m_pTemplate->SetLineHeight(lineHeight);
    m_Indent = kTreeIndentShare * lineHeight;
    m_pTemplate->SetClipRect({m_Box.min.y, m_Box.max.z}, {m_Box.max.y, m_Box.min.z});
    m_pTemplate->SetClipEnabled(true);
    CSourceDataSet* dataSet = GetWorldDataSet();
    CSourceAsset* asset = dataSet ? dataSet->GetObjectByName(kLinkTexture) : nullptr;
    // The material belongs to the data set, so the blend and flags set below stay on it for its
    // other users too. The derived flags are updated last because they follow from the ones just
    // changed.
    m_pLinkMaterial =
        asset && asset->GetKind() == kAssetMaterial ? dynamic_cast<CMaterial*>(asset) : nullptr;
    if (m_pLinkMaterial)
    {
        m_pLinkMaterial->SetBlendState(kTreeLinkBlend, 0, 0, true);
        m_pLinkMaterial->m_MaterialFlags |= kTreeLinkFlags;
        m_pLinkMaterial->UpdateDerivedFlags();
    }
}

// A negative position, or one past the end, appends. The new node belongs to the tree, while data
// is merely stored and is not freed with it.
CUITreeNode* C3DUITreeControl::InsertNode(CUITreeNode* parent, int32_t position, const char* text,
                                          void* data)
{
    if (!parent)
        return nullptr;
    auto* node = new CUITreeNode;
    // The parent is set before the label is positioned, since the indent comes from GetDepth,
    // which walks the parents.
    node->m_pParent = parent;
    const size_t at = position < 0 ? parent->m_Children.size()
                                   : std::min(size_t(position), parent->m_Children.size());
    parent->m_Children.insert(parent->m_Children.begin() + std::ptrdiff_t(at), node);
    if (m_pTemplate)
    {
        node->m_pLabel = std::make_unique<CTextLine>(nullptr);
        node->m_pLabel->CopyFrom(*m_pTemplate);
        PositionNodeLine(node);
    }
    // Below a collapsed parent the rows stay as they were, so no rebuild is needed.
    if (parent->m_bExpanded)
        RebuildVisibleList();
    SetNodeText(node, text);
    SetNodeUserData(node, data);
    // The first node to become a row is selected automatically; while there are no rows,
    // SelectNode(0) leaves the selection empty.
    if (m_Selected < 0)
        SelectNode(0);
    return node;
}

void C3DUITreeControl::SetNodeText(CUITreeNode* node, const char* text)
{
    if (!node || !node->m_pLabel)
        return;
    node->m_pLabel->SetText(text ? text : "");
    // A shown row's new text may change how far the tree scrolls sideways:
    // a node gets its text after it became a row, and an edited value's
    // label grows without the rows changing.
    if (node->m_Row >= 0)
        MeasureContentWidth();
}

void C3DUITreeControl::SetNodeUserData(CUITreeNode* node, void* data)
{
    if (node)
        node->m_pUserData = data;
}

// Combines the attach point node's world transform with the local matrix read in ParseProperties.
// On false, out is left untouched and callers skip whatever needs world space.
bool C3DUITreeControl::GetAttachWorldXForm(CXForm& out) const
{
    CXFormNode* node =
        m_pNode && m_AttachIndex >= 0 ? m_pNode->GetAttachPointNode(m_AttachIndex) : nullptr;
    if (!node)
        return false;
    out.SetComposed(node->GetWorldXForm(), m_LocalXForm);
    return true;
}

// Walks the expanded nodes depth first and numbers them in display order. With top-level nodes A
// and B and an expanded A holding A1, the rows are A 0, A1 1 and B 2. The selected node is read
// through on the way, so it must still be alive when this is called.
void C3DUITreeControl::RebuildVisibleList()
{
    CUITreeNode* remembered = GetSelectedNode();
    // Deselecting comes first, while m_Selected still matches the old list, so that the right
    // label gets its normal colour back.
    SelectNode(-1);
    // Nodes that drop out of the list must read -1, as other methods take m_Row >= 0 to mean that
    // a node is shown.
    for (CUITreeNode* node : m_VisibleList)
        node->m_Row = -1;
    m_VisibleList.clear();
    if (m_pRoot)
    {
        std::vector<CUITreeNode*> stack = {m_pRoot};
        while (!stack.empty())
        {
            CUITreeNode* node = stack.back();
            stack.pop_back();
            if (node != m_pRoot)
            {
                node->m_Row = int32_t(m_VisibleList.size());
                m_VisibleList.push_back(node);
            }
            // Children are pushed in reverse so that the first one is popped, and numbered, first.
            if (node->m_bExpanded)
                for (auto it = node->m_Children.rbegin(); it != node->m_Children.rend(); ++it)
                    stack.push_back(*it);
        }
    }
    MeasureContentWidth();
    // If the selected node is now hidden, the nearest shown ancestor takes over, so collapsing a
    // node above the selection selects that node. The root has no row, so a collapsed root leaves
    // nothing selected.
    for (CUITreeNode* node = remembered; node; node = node->m_pParent)
        if (node->m_Row >= 0)
        {
            SelectNode(node->m_Row);
            break;
        }
    LayoutRows();
}

void C3DUITreeControl::MeasureContentWidth()
{
    m_ContentWidth = 0.0f;
    for (const CUITreeNode* node : m_VisibleList)
    {
        float width = 0.0f;
        if (node->m_pLabel && node->m_pLabel->GetText())
        {
            const char* label = node->m_pLabel->GetText();
            width = node->m_pLabel->GetWidth(label, int(std::strlen(label)), true, true);
        }
        m_ContentWidth = std::max(m_ContentWidth, m_Indent * float(node->GetDepth()) + width);
    }
    CXForm world;
    if (GetAttachWorldXForm(world))
        m_ContentWidth *= AxisLength(world.Row(1));
}

// Places the labels inside the window only, so it has to run again after the rows, the first row
// or the sideways offset change. With an empty list the last index is -1 and the loop does not
// run.
void C3DUITreeControl::LayoutRows()
{
    const int32_t last = std::min(m_FirstRow + m_VisibleLines - 1, GetVisibleCount() - 1);
    float above = 0.0f;
    for (int32_t i = std::max(m_FirstRow, 0); i <= last; ++i)
    {
        CUITreeNode* node = m_VisibleList[size_t(i)];
        // A row without a label adds no height, so the labels after it move up.
        if (!node->m_pLabel)
            continue;
        node->m_pLabel->SetPosition(
            {m_Box.max.x, m_Box.min.y + m_Indent * float(node->GetDepth()) - m_HorizontalOffset,
             m_Box.max.z - above});
        above += node->m_pLabel->GetLineHeight();
    }
}

// Sets the label's clip origin from the same indent and offset as LayoutRows uses for its
// position; the two have to be kept in step.
void C3DUITreeControl::PositionNodeLine(CUITreeNode* node)
{
    if (!node || !node->m_pLabel)
        return;
    node->m_pLabel->SetClipOrigin(
        {m_Box.min.y + m_Indent * float(node->GetDepth()) - m_HorizontalOffset, m_Box.max.z}, true);
}

// Moves the highlight as well as the index: the old label returns to the template's colour before
// m_Selected changes, since GetSelectedNode depends on it. Choosing the same row again therefore
// ends highlighted, and -1 just clears.
void C3DUITreeControl::SelectNode(int32_t row)
{
    if (CUITreeNode* previous = GetSelectedNode(); previous && previous->m_pLabel && m_pTemplate)
    {
        previous->m_pLabel->SetColor(m_pTemplate->GetColor());
        previous->m_pLabel->SetAlpha(m_pTemplate->GetAlpha());
    }
    // A row outside the visible rows selects nothing; kept, it would name
    // whatever row a later insertion puts there.
    m_Selected = row >= 0 && row < GetVisibleCount() ? row : -1;
    if (CUITreeNode* node = GetSelectedNode(); node && node->m_pLabel)
    {
        node->m_pLabel->SetColor(m_HighlightColor);
        node->m_pLabel->SetAlpha(m_HighlightAlpha);
    }
}

CUITreeNode* C3DUITreeControl::GetSelectedNode() const
{
    if (m_Selected < 0 || m_Selected >= GetVisibleCount())
        return nullptr;
    return m_VisibleList[size_t(m_Selected)];
}

CUITreeNode* C3DUITreeControl::GetRowNode(int32_t screenRow) const
{
    const int32_t row = m_FirstRow + screenRow;
    if (screenRow < 0 || row < 0 || row >= GetVisibleCount())
        return nullptr;
    return m_VisibleList[size_t(row)];
}

int32_t C3DUITreeControl::IndexOfChild(const CUITreeNode* node, const CUITreeNode* child)
{
    if (!node)
        return -1;
    const auto found = std::find(node->m_Children.begin(), node->m_Children.end(), child);
    return found == node->m_Children.end() ? -1 : int32_t(found - node->m_Children.begin());
}

// A call that changes nothing returns early and spares the rebuild.
void C3DUITreeControl::SetNodeExpanded(CUITreeNode* node, bool expanded)
{
    if (!node || node->m_bExpanded == expanded)
        return;
    node->m_bExpanded = expanded;
    RebuildVisibleList();
}

// Deletes the children first, from the back; each call removes its node from the parent's list,
// which is what ends the loop. Pointers to any node of the subtree are invalid afterwards.
void C3DUITreeControl::DeleteNode(CUITreeNode* node)
{
    if (!node)
        return;
    while (!node->m_Children.empty())
        DeleteNode(node->m_Children.back());

    // A selected node hands the selection to its parent, else to a sibling.
    CUITreeNode* replacement = nullptr;
    // Must be noted before the rebuild below, which clears the selection.
    const bool wasSelected = node == GetSelectedNode();
    if (wasSelected)
    {
        CUITreeNode* parent = node->m_pParent;
        if (parent && parent != m_pRoot)
            replacement = parent;
        else if (m_pRoot && m_pRoot->m_Children.size() > 1)
        {
            const int32_t index = IndexOfChild(m_pRoot, node);
            const int32_t count = int32_t(m_pRoot->m_Children.size());
            // The next sibling is preferred, and the previous one serves when the last is deleted:
            // of three nodes, deleting index 0 picks 1 and deleting index 2 picks 1. The size
            // check above ensures that a previous one exists.
            if (index >= 0)
                replacement =
                    m_pRoot->m_Children[size_t(index + 1 < count ? index + 1 : index - 1)];
        }
    }
    const bool visible = node->m_Row >= 0;
    if (visible && m_pRoot)
    {
        // Collapsing the root and rebuilding empties the row list, so neither the list nor the
        // selection holds a pointer to the node when it is freed. The visible flag is saved
        // beforehand because this resets m_Row to -1.
        m_pRoot->m_bExpanded = false;
        RebuildVisibleList();
    }
    if (node->m_pParent)
    {
        auto& siblings = node->m_pParent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    }
    // A null root makes the steps after the delete skip the rebuild; ResetTree then supplies a new
    // root.
    if (node == m_pRoot)
        m_pRoot = nullptr;
    delete node;
    if (visible && m_pRoot)
    {
        m_pRoot->m_bExpanded = true;
        RebuildVisibleList();
    }
    // The replacement's row is read only now, as the second rebuild has just assigned it.
    if (wasSelected)
        SelectNode(replacement ? replacement->m_Row : -1);
    m_FirstRow = std::clamp(m_FirstRow, 0, std::max(GetVisibleCount() - 1, 0));
}

void C3DUITreeControl::ResetTree()
{
    DeleteNode(m_pRoot);
    m_pRoot = new CUITreeNode;
    m_pRoot->m_bExpanded = true;
    m_VisibleList.clear();
    m_Selected = -1;
    m_FirstRow = 0;
}

void C3DUITreeControl::SetFirstRow(int32_t row)
{
    // The lower bound is applied last so that an empty list, whose last index is -1, gives 0. With
    // 10 rows the largest first row is 9, which puts the last row at the top of the window.
    row = std::max(std::min(row, GetVisibleCount() - 1), 0);
    if (row == m_FirstRow)
        return;
    m_FirstRow = row;
    LayoutRows();
}

void C3DUITreeControl::SetHorizontalScroll(float fraction)
{
    const float spare = m_ContentWidth - m_BoxWidth;
    const float offset = spare > 0.0f ? spare * fraction : 0.0f;
    if (offset == m_HorizontalOffset)
        return;
    m_HorizontalOffset = offset;
    for (CUITreeNode* node : m_VisibleList)
        PositionNodeLine(node);
    LayoutRows();
}

void C3DUITreeControl::SetState(int32_t state)
{
    if (state != m_State)
        C3DUIElement::SetState(state);
}

// Intersects the pick ray with the box's face at its largest x and turns the hit into a row and a
// column. The row counts from the top of the window and may lie below the last node, where
// GetRowNode returns null. A miss leaves the previous hit values in place.
bool C3DUITreeControl::IsPointOverYou(int32_t x, int32_t y)
{
    CXForm world;
    if (!m_pContainer || !GetAttachWorldXForm(world))
        return false;
    RayInfo ray;
    if (!m_pContainer->MakePickRay(float(x), float(y), ray))
        return false;
    ray.Setup();
    const CVector3 topLeft = world.TransformPoint({m_Box.max.x, m_Box.min.y, m_Box.max.z});
    const CVector3 topRight = world.TransformPoint({m_Box.max.x, m_Box.max.y, m_Box.max.z});
    const CVector3 bottomLeft = world.TransformPoint({m_Box.max.x, m_Box.min.y, m_Box.min.z});
    CVector3 normal = Vec3Normalized(Vec3Cross(topRight - topLeft, bottomLeft - topLeft));
    // Tested from the side the ray comes from.
    if (Vec3Dot(normal, ray.m_Start - topLeft) < 0.0f)
        normal = -normal;
    if (!ray.IntersectPolygon(topLeft, topRight, bottomLeft, normal, kTreePickMask, nullptr))
        return false;
    m_Hit = ray.m_Hit;
    // With 10 lines, a hit at 0.37 of the height is row 3.
    m_HitRow = int32_t(std::trunc(m_Hit.m_V * float(m_VisibleLines)));
    // The scroll offset is added so that columns count from the tree's left edge. A hit at 0.5
    // across a box 3 wide, with offset 1 and indent 0.5, is column 5.
    m_HitColumn =
        m_Indent > 0.0f
            ? int32_t(std::trunc((m_Hit.m_U * m_BoxWidth + m_HorizontalOffset) / m_Indent))
            : 0;
    return true;
}

// Draws one piece centred in its cell, with row counted from the top of the window and depth from
// 0 for top-level nodes. The kind indexes kTreeLinkRects directly, so the enum and that table must
// keep the same order.
void C3DUITreeControl::DrawLink(CRenderContext& context, int32_t row, int32_t depth, int32_t kind)
{
    if (kind < 0 || kind > kLinkLast || !m_pTemplate)
        return;
    const float w = m_Indent;
    // A column that starts left of the box is dropped whole, not cut at the edge.
    if (w * float(depth) < m_HorizontalOffset)
        return;
    CXForm world;
    if (!GetAttachWorldXForm(world))
        return;
    const float h = m_pTemplate->GetLineHeight();
    const bool box = kind == kLinkExpanded || kind == kLinkCollapsed;
    // Expand and collapse boxes are moved half an indent along x, off the plane of the connector
    // drawn in the same cell. In z, row 2 at a line height of 0.2 is centred 0.5 below the top.
    const CVector3 local = {m_Box.max.x + (box ? w * 0.5f : 0.0f),
                            m_Box.min.y + (float(depth) + 0.5f) * w - m_HorizontalOffset,
                            m_Box.max.z - (float(row) + 0.5f) * h};
    const float* rect = kTreeLinkRects[kind];
    context.DrawQuadByAxes(world.TransformPoint(local), world.Row(1) * (w * 0.5f),
                           world.Row(2) * (h * 0.5f), m_pLinkMaterial, 0xFFFFFFFFu, rect[0],
                           rect[1], rect[2], rect[3]);
}

void C3DUITreeControl::RenderSelectionBox(CRenderContext& context)
{
    if (m_State == UIState::kHidden || !m_pNode || !m_pNode->IsVisible() || !m_pRoot)
        return;
    const int32_t last = std::min(m_FirstRow + m_VisibleLines - 1, GetVisibleCount() - 1);
    for (int32_t i = std::max(m_FirstRow, 0); i <= last; ++i)
    {
        CUITreeNode* node = m_VisibleList[size_t(i)];
        const int32_t r = i - m_FirstRow;
        int32_t d = node->GetDepth() - 1;
        if (node->m_pLabel)
            node->m_pLabel->Render(context, false);
        CUITreeNode* parent = node->m_pParent;
        // A lone top-level node has nothing to connect to. Excluding it also means that the first
        // top-level node tested below is never the last one as well.
        const bool onlyChild = parent == m_pRoot && m_pRoot->m_Children.size() == 1;
        if (!onlyChild)
        {
            int32_t kind = kLinkSibling;
            if (parent == m_pRoot && m_pRoot->m_Children.front() == node)
                kind = kLinkFirstRow;
            else if (parent && parent->m_Children.back() == node)
                kind = kLinkLast;
            DrawLink(context, r, d, kind);
        }
        if (!node->m_Children.empty())
            DrawLink(context, r, d, node->m_bExpanded ? kLinkExpanded : kLinkCollapsed);
        // Climbs towards the root, one column left per ancestor. An ancestor with a later sibling
        // needs a line through this row to reach it; a last child does not. For a node at depth 3,
        // its own link is in column 2 and its ancestors use columns 1 and 0.
        for (CUITreeNode* up = parent; up && up->m_pParent; up = up->m_pParent)
        {
            --d;
            if (up->m_pParent->m_Children.back() != up)
                DrawLink(context, r, d, kLinkAncestor);
        }
    }
    CXForm world;
    if (IsSelected() && GetAttachWorldXForm(world))
    {
        // Packed as opaque alpha, red, green and blue, so the default red gives 0xFFFF0000.
        // Components have to lie between 0 and 1 to stay within their own byte.
        const uint32_t color = 0xFF000000u | uint32_t(m_HighlightColor.x * 255.0f) << 16 |
                               uint32_t(m_HighlightColor.y * 255.0f) << 8 |
                               uint32_t(m_HighlightColor.z * 255.0f);
        context.DrawDebugOrientedBox(m_Box, world, color);
    }
}
