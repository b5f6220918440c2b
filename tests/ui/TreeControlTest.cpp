// Tree controls of a UI mesh written by the mesh tool: rows, the link
// pieces they draw (recorded by the recording rasterizer), selection, keys
// and clicks through the scroll tree control.

#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DScrollBar.h"
#include "ui/3DUIManager.h"
#include "ui/3DUIScrollTreeControl.h"
#include "ui/3DUITreeControl.h"
#include "ui/TextLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;
using mesh_tool::UIMeshDesc;
using mesh_tool::UIPanel;

namespace
{
constexpr int kTreeScreenWidth = 320;
constexpr int kTreeScreenHeight = 240;
// With the root camera five units away over 320 pixels, a unit is 32
// pixels; the tree's box runs from y = -2 (left) to 2 and from z = 0 (top)
// down to -4, four rows of one unit.
constexpr float kTreePixelsPerUnit = 32.0f;
constexpr float kTreeBoxLeft = -2.0f;

// One drawn link piece: its kind (from its texture rectangle), its row and
// its depth column (from its centre).
struct DrawnLink
{
    int kind;
    int row;
    int column;
    auto operator<=>(const DrawnLink&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnLink& link)
{
    return out << "{" << link.kind << "," << link.row << "," << link.column << "}";
}

// Keeps every quad, with the transform on the device so that corners stay
// in the world.
class CTreeQuadRasterizer : public CRecordingRasterizer
{
public:
    CTreeQuadRasterizer() : CRecordingRasterizer(kTreeScreenWidth, kTreeScreenHeight)
    {
        m_bHardwareTransform = true;
    }
    void DrawQuad(const CQuadVertex* fourVertices, CMaterial* material, CMaterial* second) override
    {
        m_Quads.emplace_back(fourVertices, fourVertices + 4);
        CRecordingRasterizer::DrawQuad(fourVertices, material, second);
    }
    std::vector<std::vector<CQuadVertex>> m_Quads;
};

// The kind whose texture rectangle the quad samples.
int LinkKindOf(const std::vector<CQuadVertex>& quad)
{
    float u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
    for (const CQuadVertex& corner : quad)
    {
        u0 = std::min(u0, corner.u0);
        v0 = std::min(v0, corner.v0);
        u1 = std::max(u1, corner.u0);
        v1 = std::max(v1, corner.v0);
    }
    const float rects[6][4] = {{0, 0, 0.5f, 0.5f},     {0, 0.5f, 0.5f, 1},     {0.75f, 0, 1, 0.5f},
                               {0.5f, 0, 0.75f, 0.5f}, {0.5f, 0.5f, 0.75f, 1}, {0.75f, 0.5f, 1, 1}};
    for (int kind = 0; kind < 6; ++kind)
        if (std::fabs(u0 - rects[kind][0]) < 1e-4f && std::fabs(v0 - rects[kind][1]) < 1e-4f &&
            std::fabs(u1 - rects[kind][2]) < 1e-4f && std::fabs(v1 - rects[kind][3]) < 1e-4f)
            return kind;
    return -1;
}

class TreeControl : public testing::Test
{
protected:
    void SetUp() override { SetWorldDataSet(&m_DataSet); }
    void TearDown() override
    {
        m_Manager.reset();
        SetWorldDataSet(nullptr);
    }

    // A scroll tree control holding a tree of four visible rows and two
    // scroll bars.
    C3DUIScrollTreeControl* Load(const std::string& lines = "4")
    {
        UIMeshDesc desc;
        desc.rootCamera = true;
        desc.panels.push_back({"scroller", {"type=scroll tree control\nID=scroller"}, 0, 0, 0.1f});
        UIPanel tree{"tree", {}, 0, 0, 0.1f};
        tree.parent = 0;
        tree.boxes.push_back(
            {"type=tree control\nID=Tree\nnum_lines=" + lines, {{0, kTreeBoxLeft, -4}, {0, 2, 0}}});
        desc.panels.push_back(tree);
        UIPanel vertical{"vbar", {"type=scroll bar\nID=VScroll"}, 3, 0, 0.1f};
        vertical.parent = 0;
        desc.panels.push_back(vertical);
        UIPanel horizontal{"hbar", {"type=scroll bar\nID=HScroll"}, 3, -5, 0.1f};
        horizontal.parent = 0;
        desc.panels.push_back(horizontal);
        const std::string path =
            (m_Dir.Path() / ("tree" + std::to_string(++m_Loads) + ".mesh")).string();
        EXPECT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        m_Manager = std::make_unique<C3DUIManager>();
        m_Manager->LoadUIMesh(path.c_str(), true);
        const CBox screen = {{0.0f, 0.0f, 0.0f},
                             {float(kTreeScreenWidth), float(kTreeScreenHeight), 1.0f}};
        m_Manager->SetViewport(&screen);
        auto* scroller =
            dynamic_cast<C3DUIScrollTreeControl*>(m_Manager->FindElementByNameAnyDepth("scroller"));
        m_pTree = scroller ? scroller->GetTree() : nullptr;
        return scroller;
    }

    // The links the tree draws, sorted.
    std::vector<DrawnLink> DrawnLinks()
    {
        CTreeQuadRasterizer rasterizer;
        CRenderContext context;
        context.Init(&rasterizer, nullptr);
        context.SetCameraAndViewport(MakeTestCamera(), nullptr);
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        m_pTree->RenderSelectionBox(context);
        context.EndPass();
        context.DetachRasterizer();
        std::vector<DrawnLink> links;
        const float w = m_pTree->GetIndent();
        const CBox& box = m_pTree->GetBox();
        for (const auto& quad : rasterizer.m_Quads)
        {
            const int kind = LinkKindOf(quad);
            if (kind < 0)
                continue;
            CVector3 centre = {0, 0, 0};
            for (const CQuadVertex& corner : quad)
                centre = centre + CVector3{corner.x, corner.y, corner.z} * 0.25f;
            // The panels hang at the origin, facing the camera: the box's y
            // runs along the world's -y.
            const float y = -centre.y;
            const float column = (y - box.min.y) / w - 0.5f;
            const float row = (box.max.z - centre.z) - 0.5f;
            links.push_back({kind, int(std::lround(row)), int(std::lround(column))});
        }
        // The context may hand its quads on in any order.
        std::sort(links.begin(), links.end());
        return links;
    }

    // A press of the primary button at the middle of a row and a depth
    // column of the tree's box.
    void PressAt(C3DUIScrollTreeControl& scroller, int row, float column)
    {
        const float y = kTreeBoxLeft + (column + 0.5f) * m_pTree->GetIndent();
        const float z = -(float(row) + 0.5f);
        CInputEvent press;
        press.m_Control = 1;
        press.m_X = float(kTreeScreenWidth) / 2 + y * kTreePixelsPerUnit;
        press.m_Y = float(kTreeScreenHeight) / 2 - z * kTreePixelsPerUnit;
        scroller.HandleInput(press);
    }
    void Key(C3DUIScrollTreeControl& scroller, int32_t code)
    {
        CInputEvent key;
        key.m_Control = kTypedKeyControl;
        key.m_X = float(code);
        scroller.HandleInput(key);
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const CUITreeNode* node : m_pTree->GetVisibleList())
            rows.push_back(node->m_pLabel && node->m_pLabel->GetText() ? node->m_pLabel->GetText()
                                                                       : "?");
        return rows;
    }

    TempDir m_Dir;
    LogCapture m_Log;
    CSourceDataSet m_DataSet;
    std::unique_ptr<C3DUIManager> m_Manager;
    C3DUITreeControl* m_pTree = nullptr;
    int m_Loads = 0;
};
} // namespace

TEST_F(TreeControl, LinksFollowTheShapeOfTheTree)
{
    ASSERT_NE(Load(), nullptr);
    ASSERT_NE(m_pTree, nullptr);
    EXPECT_STREQ(m_pTree->GetTypeName(), "Tree Control");
    EXPECT_FLOAT_EQ(m_pTree->GetIndent(), 0.65f);
    CUITreeNode* a = m_pTree->InsertNode(m_pTree->GetRoot(), -1, "A", nullptr);
    CUITreeNode* a1 = m_pTree->InsertNode(a, -1, "A1", nullptr);
    m_pTree->InsertNode(m_pTree->GetRoot(), -1, "B", nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(m_pTree->GetSelectedRow(), 0);
    EXPECT_EQ(DrawnLinks(), (std::vector<DrawnLink>{{1, 0, 0}, {2, 0, 0}, {5, 1, 0}}));

    m_pTree->SetNodeExpanded(a, true);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "A1", "B"}));
    EXPECT_EQ(a1->m_Row, 1);
    EXPECT_EQ(DrawnLinks(),
              (std::vector<DrawnLink>{{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {5, 1, 1}, {5, 2, 0}}));

    // A lone child of the root draws no connector.
    m_pTree->ResetTree();
    m_pTree->InsertNode(m_pTree->GetRoot(), -1, "only", nullptr);
    EXPECT_EQ(DrawnLinks(), std::vector<DrawnLink>{});
}

// A line count is kept to what a box can show, so no row sum overflows.
TEST_F(TreeControl, LineCountsAreKeptWithinTheirLimit)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"99999999999", C3DUITreeControl::kMaxVisibleLines},
        {"2147483647", C3DUITreeControl::kMaxVisibleLines},
        {"-7", 1},
        {"x", 1},
        {"12", 12}};
    for (const auto& [text, lines] : cases)
    {
        ASSERT_NE(Load(text), nullptr) << text;
        EXPECT_EQ(m_pTree->GetVisibleLines(), lines) << text;
        m_pTree->InsertNode(m_pTree->GetRoot(), -1, "A", nullptr);
        m_pTree->InsertNode(m_pTree->GetRoot(), -1, "B", nullptr);
        EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B"})) << text;
    }
}

TEST_F(TreeControl, DeletingTheSelectionHandsItOn)
{
    ASSERT_NE(Load(), nullptr);
    CUITreeNode* a = m_pTree->InsertNode(m_pTree->GetRoot(), -1, "A", nullptr);
    CUITreeNode* a1 = m_pTree->InsertNode(a, -1, "A1", nullptr);
    CUITreeNode* b = m_pTree->InsertNode(m_pTree->GetRoot(), -1, "B", nullptr);
    CUITreeNode* c = m_pTree->InsertNode(m_pTree->GetRoot(), 5, "C", nullptr);
    EXPECT_EQ(C3DUITreeControl::IndexOfChild(m_pTree->GetRoot(), c), 2);
    m_pTree->SetNodeExpanded(a, true);

    // A selected child hands it to its parent; a first child of the root to
    // its next sibling; the last child to the one before it.
    m_pTree->SelectNode(a1->m_Row);
    m_pTree->DeleteNode(a1);
    EXPECT_EQ(m_pTree->GetSelectedNode(), a);
    m_pTree->DeleteNode(a);
    EXPECT_EQ(m_pTree->GetSelectedNode(), b);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"B", "C"}));
    m_pTree->SelectNode(c->m_Row);
    m_pTree->DeleteNode(c);
    EXPECT_EQ(m_pTree->GetSelectedNode(), b);
    m_pTree->DeleteNode(b);
    EXPECT_EQ(m_pTree->GetSelectedNode(), nullptr);
    EXPECT_EQ(m_pTree->GetVisibleCount(), 0);
    EXPECT_NE(m_pTree->GetRoot(), nullptr);

    // A row past the rows selects nothing, so the next node is selected.
    m_pTree->SelectNode(3);
    EXPECT_EQ(m_pTree->GetSelectedRow(), -1);
    CUITreeNode* d = m_pTree->InsertNode(m_pTree->GetRoot(), -1, "D", nullptr);
    EXPECT_EQ(m_pTree->GetSelectedNode(), d);
}

TEST_F(TreeControl, KeysMoveTheSelectionAndScrollItIntoView)
{
    C3DUIScrollTreeControl* scroller = Load();
    ASSERT_NE(scroller, nullptr);
    ASSERT_NE(scroller->GetVerticalBar(), nullptr);
    for (int i = 0; i < 10; ++i)
        m_pTree->InsertNode(m_pTree->GetRoot(), -1, ("n" + std::to_string(i)).c_str(), nullptr);
    scroller->Tick(0.02f);
    EXPECT_EQ(scroller->GetVerticalBar()->GetStopCount(), 7);
    m_pTree->SetState(UIState::kSelected);

    const struct
    {
        int32_t key;
        int32_t selected;
        int32_t firstRow;
    } steps[] = {
        {C3DUIScrollTreeControl::kKeyPageDown, 4, 1}, {C3DUIScrollTreeControl::kKeyPageDown, 8, 5},
        {C3DUIScrollTreeControl::kKeyPageDown, 9, 6}, {C3DUIScrollTreeControl::kKeyUp, 8, 6},
        {C3DUIScrollTreeControl::kKeyPageUp, 4, 4},   {C3DUIScrollTreeControl::kKeyHome, 0, 0},
        {C3DUIScrollTreeControl::kKeyUp, 0, 0},       {C3DUIScrollTreeControl::kKeyEnd, 9, 6},
        {C3DUIScrollTreeControl::kKeyDown, 9, 6},
    };
    for (const auto& step : steps)
    {
        Key(*scroller, step.key);
        scroller->Tick(0.02f);
        EXPECT_EQ(m_pTree->GetSelectedRow(), step.selected) << step.key;
        EXPECT_EQ(m_pTree->GetFirstRow(), step.firstRow) << step.key;
    }

    // Page keys on an empty tree do nothing.
    m_pTree->ResetTree();
    scroller->Tick(0.02f);
    Key(*scroller, C3DUIScrollTreeControl::kKeyPageDown);
    Key(*scroller, C3DUIScrollTreeControl::kKeyEnd);
    EXPECT_EQ(m_pTree->GetSelectedRow(), -1);
}

TEST_F(TreeControl, ClicksSelectLabelsAndToggleBoxes)
{
    C3DUIScrollTreeControl* scroller = Load();
    ASSERT_NE(scroller, nullptr);
    CUITreeNode* a = m_pTree->InsertNode(m_pTree->GetRoot(), -1, "A", nullptr);
    m_pTree->InsertNode(a, -1, "A1", nullptr);
    CUITreeNode* b = m_pTree->InsertNode(m_pTree->GetRoot(), -1, "B", nullptr);

    // A's box sits in column 0, its label from column 1.
    PressAt(*scroller, 0, 0.0f);
    EXPECT_EQ(m_pTree->GetState(), UIState::kSelected);
    EXPECT_EQ(m_pTree->GetHitRow(), 0);
    EXPECT_EQ(m_pTree->GetHitColumn(), 0);
    EXPECT_TRUE(a->m_bExpanded);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "A1", "B"}));
    PressAt(*scroller, 2, 1.5f);
    EXPECT_EQ(m_pTree->GetSelectedNode(), b);
    PressAt(*scroller, 0, 0.0f);
    EXPECT_FALSE(a->m_bExpanded);
    EXPECT_EQ(m_pTree->GetSelectedNode(), b) << "the selection stays on its node";

    // Keys Left and Right collapse and expand the selected node.
    m_pTree->SelectNode(a->m_Row);
    Key(*scroller, C3DUIScrollTreeControl::kKeyRight);
    EXPECT_TRUE(a->m_bExpanded);
    Key(*scroller, C3DUIScrollTreeControl::kKeyLeft);
    EXPECT_FALSE(a->m_bExpanded);

    // A press away from the tree leaves it unselected.
    CInputEvent away;
    away.m_Control = 1;
    away.m_X = 5.0f;
    away.m_Y = 5.0f;
    scroller->HandleInput(away);
    EXPECT_EQ(m_pTree->GetState(), UIState::kNormal);

    // Content narrower than the box never scrolls sideways.
    m_pTree->SetHorizontalScroll(1.0f);
    EXPECT_EQ(m_pTree->GetHorizontalOffset(), 0.0f);
}
