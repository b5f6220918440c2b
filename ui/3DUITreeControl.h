#pragma once

#include "core/math/Box.h"
#include "core/math/HitRecord.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "ui/3DUIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMaterial;
class CTextLine;

// One node of a tree control, owned by its parent (the root by the
// control). The root is never a row.
struct CUITreeNode
{
    CUITreeNode* m_pParent = nullptr;
    std::vector<CUITreeNode*> m_Children; // owned, in display order
    int32_t m_Row = -1;                   // -1 when not visible
    bool m_bExpanded = false;
    void* m_pUserData = nullptr;
    std::unique_ptr<CTextLine> m_pLabel;

    CUITreeNode();
    ~CUITreeNode();
    int32_t GetDepth() const;
};

// A tree of text labels in the box of a UI mesh node: each visible node is
// one row, indented by its depth, with connector lines and expand/collapse
// boxes drawn from the tree-link texture. The editors build their parameter
// trees with it.
class C3DUITreeControl : public C3DUIElement
{
public:
    // The pieces of the tree-link texture.
    enum LinkKind
    {
        kLinkExpanded = 0,
        kLinkCollapsed = 1,
        kLinkFirstRow = 2,
        kLinkAncestor = 3,
        kLinkSibling = 4,
        kLinkLast = 5,
    };
    static constexpr const char* kLinkTexture = "data/ombcore/textures/treelinks.tga";
    // "num_lines" is kept to at most this many rows: no box shows more, and
    // row sums stay well inside an int.
    static constexpr int32_t kMaxVisibleLines = 65536;

    C3DUITreeControl();
    ~C3DUITreeControl() override;

    const char* GetTypeName() const override { return "Tree Control"; }
    void ParseProperties(const char* text, int32_t attachIndex) override;
    // Picks the row and depth column under the point.
    bool IsPointOverYou(int32_t x, int32_t y) override;
    void SetState(int32_t state) override;
    // Draws the rows and their links.
    void RenderSelectionBox(CRenderContext& context) override;
    void Tick(float /*dt*/) override {}

    CUITreeNode* InsertNode(CUITreeNode* parent, int32_t position, const char* text, void* data);
    void DeleteNode(CUITreeNode* node);
    void ResetTree();
    void SetNodeExpanded(CUITreeNode* node, bool expanded);
    void SetNodeText(CUITreeNode* node, const char* text);
    void SetNodeUserData(CUITreeNode* node, void* data);
    void SelectNode(int32_t row);
    CUITreeNode* GetSelectedNode() const;
    int32_t GetSelectedRow() const { return m_Selected; }
    // The node of a row counted from the first visible row; null outside.
    CUITreeNode* GetRowNode(int32_t screenRow) const;
    int32_t GetVisibleCount() const { return int32_t(m_VisibleList.size()); }
    static int32_t IndexOfChild(const CUITreeNode* node, const CUITreeNode* child);

    void RebuildVisibleList();
    void LayoutRows();
    void PositionNodeLine(CUITreeNode* node);
    void SetFirstRow(int32_t row);
    void SetHorizontalScroll(float fraction);
    void DrawLink(CRenderContext& context, int32_t row, int32_t depth, int32_t kind);

    CUITreeNode* GetRoot() const { return m_pRoot; }
    const std::vector<CUITreeNode*>& GetVisibleList() const { return m_VisibleList; }
    int32_t GetVisibleLines() const { return m_VisibleLines; }
    int32_t GetFirstRow() const { return m_FirstRow; }
    int32_t GetHitRow() const { return m_HitRow; }
    int32_t GetHitColumn() const { return m_HitColumn; }
    float GetHorizontalOffset() const { return m_HorizontalOffset; }
    float GetContentWidth() const { return m_ContentWidth; }
    float GetIndent() const { return m_Indent; }
    CTextLine* GetTemplate() const { return m_pTemplate.get(); }
    CMaterial* GetLinkMaterial() const { return m_pLinkMaterial; }
    const CBox& GetBox() const { return m_Box; }
    // The colour of the selected line's label and box.
    void SetHighlightColor(const CVector3& colour, float alpha)
    {
        m_HighlightColor = colour;
        m_HighlightAlpha = alpha;
    }
    const CVector3& GetHighlightColor() const { return m_HighlightColor; }
    float GetHighlightAlpha() const { return m_HighlightAlpha; }

private:
    bool GetAttachWorldXForm(CXForm& out) const;
    void DeleteSubtree(CUITreeNode* node);
    // The widest shown row's extent, indent and label.
    void MeasureContentWidth();

    CMaterial* m_pLinkMaterial = nullptr; // the data set's
    CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    CXForm m_LocalXForm;
    int32_t m_AttachIndex = -1;
    CHitRecord m_Hit;
    int32_t m_HitRow = 0;
    int32_t m_HitColumn = 0;
    CVector3 m_HighlightColor = {1.0f, 0.0f, 0.0f};
    float m_HighlightAlpha = 1.0f;
    int32_t m_Selected = -1;
    CUITreeNode* m_pRoot = nullptr; // owned
    std::vector<CUITreeNode*> m_VisibleList;
    std::unique_ptr<CTextLine> m_pTemplate;
    float m_Indent = 0.0f;
    int32_t m_VisibleLines = 0;
    int32_t m_FirstRow = 0;
    float m_HorizontalOffset = 0.0f;
    float m_ContentWidth = 0.0f;
    float m_BoxWidth = 1.0f;
};
