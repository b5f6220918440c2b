#include "core/math/Color.h"
#include "core/math/Polyhedron.h"
#include "core/math/RayInfo.h"
#include "level/visibility/Octree.h"
#include "level/visibility/OctreeDebugDrawing.h"
#include "level/visibility/VisQueryNode.h"
#include "render/RenderContext.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/render/RecordingRasterizer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using level_testing::Box;
using level_testing::BoxHull;
using level_testing::CTestObject;

namespace
{
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kCyan = 0xFF00FFFFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Counts the lines drawn, by the colour they were drawn with (the render
// context compresses colours on their way to the rasterizer).
class CLineCounter : public testing_support::CRecordingRasterizer
{
public:
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                  const CColor& toColor) override
    {
        CRecordingRasterizer::DrawLine(from, to, fromColor, toColor);
        ++m_Drawn[fromColor.GetWord()];
    }
    int Lines(uint32_t colour) { return m_Drawn[g_pColorCompress(colour)]; }
    std::map<uint32_t, int> m_Drawn;
};

class DebugViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Rasterizer.m_bHardwareTransform = true;
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        m_Context.BeginPass(nullptr, nullptr, true);
    }
    void TearDown() override { m_Context.DetachRasterizer(); }

    static int Edges(const CPolyhedron& polyhedron)
    {
        int lines = 0;
        polyhedron.DebugDraw([&](const CVector3&, const CVector3&, const CColor&) { ++lines; },
                             CColor{});
        return lines;
    }

    CLineCounter m_Rasterizer;
    CRenderContext m_Context;
};
} // namespace

// Inside and not-outside leaves draw blue, outside and not-inside red,
// constants nothing; operators draw both operands.
TEST_F(DebugViewTest, QueryTreeLeavesDrawTheirPolyhedraByKind)
{
    CPolyhedron hulls[4] = {BoxHull(Box(0, 0, 0, 1, 1, 1)), BoxHull(Box(2, 0, 0, 3, 1, 1)),
                            BoxHull(Box(4, 0, 0, 5, 2, 1)), BoxHull(Box(6, 0, 0, 7, 1, 3))};
    CVisQueryNode inside, notOutside, outside, notInside, constant, xorNode, orNode, andNode,
        equalNode;
    inside.Init(CVisQueryNode::kInside, nullptr, nullptr, &hulls[0], 0);
    notOutside.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &hulls[1], 1);
    outside.Init(CVisQueryNode::kOutside, nullptr, nullptr, &hulls[2], 2);
    notInside.Init(CVisQueryNode::kNotInside, nullptr, nullptr, &hulls[3], 3);
    constant.InitConstant();
    xorNode.Init(CVisQueryNode::kXor, &outside, &notInside, nullptr, 0);
    orNode.Init(CVisQueryNode::kOr, &notOutside, &xorNode, nullptr, 0);
    equalNode.Init(CVisQueryNode::kEqual, &constant, &orNode, nullptr, 0);
    andNode.Init(CVisQueryNode::kAnd, &inside, &equalNode, nullptr, 0);

    CVisQueryNode::DebugDraw(m_Context, &andNode);
    EXPECT_EQ(m_Rasterizer.Lines(kBlue), Edges(hulls[0]) + Edges(hulls[1]));
    EXPECT_EQ(m_Rasterizer.Lines(kRed), Edges(hulls[2]) + Edges(hulls[3]));
    EXPECT_EQ(m_Rasterizer.m_Drawn.size(), 2u);

    m_Rasterizer.m_Drawn.clear();
    CVisQueryNode::DebugDraw(m_Context, &constant);
    CVisQueryNode::DebugDraw(m_Context, nullptr);
    EXPECT_TRUE(m_Rasterizer.m_Drawn.empty());
}

// A captured ray draws the nodes it visited cyan, the objects it tested
// yellow and the object hit white, with a sphere and an arrow at the hit
// point; nothing before a capture is asked for.
TEST_F(DebugViewTest, ACapturedRayDrawsItsNodesAndTestedObjects)
{
    COctree tree;
    tree.CreateRoot(Box(0, 0, 0, 64, 64, 64));
    CTestObject first(Box(10, 10, 10, 11, 11, 11));
    CTestObject second(Box(20, 10, 10, 21, 11, 11));
    CTestObject aside(Box(40, 40, 40, 41, 41, 41));
    for (CTestObject* object : {&first, &second, &aside})
        tree.Insert(object, false);

    RayInfo ray;
    ray.m_Start = {0, 10.5f, 10.5f};
    ray.m_End = {30, 10.5f, 10.5f};
    ray.m_Flags |= kQueryLong | kQueryNearest;
    ASSERT_TRUE(tree.IntersectsObject(ray, nullptr, 0, true));
    tree.DebugDraw(m_Context);
    EXPECT_TRUE(m_Rasterizer.m_Drawn.empty()) << "nothing captured";

    tree.RequestRayCapture();
    ASSERT_TRUE(tree.IntersectsObject(ray, nullptr, 0, true));
    ASSERT_TRUE(tree.HasRayCapture());
    const size_t nodes = tree.GetCapturedNodes().size();
    const size_t objects = tree.GetCapturedObjects().size();
    EXPECT_GE(nodes, 6u) << "the root and a path down to the first object";
    EXPECT_EQ(objects, 1u) << "the second lies behind the hit";
    tree.DebugDraw(m_Context);
    EXPECT_EQ(m_Rasterizer.Lines(kCyan), int(12 * nodes));
    EXPECT_EQ(m_Rasterizer.Lines(kYellow), int(12 * objects));
    EXPECT_EQ(m_Rasterizer.Lines(kWhite), 12);
    EXPECT_EQ(m_Rasterizer.Lines(0xFFFF8080u), 24) << "a wire sphere at the hit point";
    EXPECT_EQ(m_Rasterizer.Lines(kBlue), 3) << "the hit normal, an arrow";

    // The capture stays as it was until another is asked for.
    m_Rasterizer.m_Drawn.clear();
    ray.m_End = {30, 50, 50};
    tree.IntersectsObject(ray, nullptr, 0, true);
    tree.DebugDraw(m_Context);
    EXPECT_EQ(m_Rasterizer.Lines(kCyan), int(12 * nodes));
}

// The cells drawn are those whose node word holds the mask, a failing node
// hiding its subtree; a subtree of renderable objects is red, others blue.
TEST_F(DebugViewTest, OctreeCellsDrawByMaskAndContents)
{
    // The objects outlive the tree, which lets them go as it ends.
    CTestObject drawn(Box(10, 10, 10, 11, 11, 11), 0x200);
    CTestObject plain(Box(40, 40, 40, 41, 41, 41));
    COctree tree;
    tree.CreateRoot(Box(0, 0, 0, 64, 64, 64));
    for (CTestObject* object : {&drawn, &plain})
        tree.Insert(object, false);
    const size_t nodes = tree.CountNodes();
    ASSERT_GT(nodes, 2u);
    ASSERT_FALSE(tree.GetRootNode()->IsLeaf());

    DrawDebugOctree(m_Context, tree, 0);
    EXPECT_EQ(m_Rasterizer.Lines(kRed) + m_Rasterizer.Lines(kBlue), int(12 * nodes));
    EXPECT_GE(m_Rasterizer.Lines(kRed), 24) << "the root and the path to the renderable object";
    EXPECT_GE(m_Rasterizer.Lines(kBlue), 12) << "the path to the other object";

    m_Rasterizer.m_Drawn.clear();
    DrawDebugOctree(m_Context, tree, COctreeNode::kLeaf);
    EXPECT_TRUE(m_Rasterizer.m_Drawn.empty()) << "the root is no leaf";

    // A deeper box sits inside its parent's, shrunk by its depth.
    m_Rasterizer.m_LineEnds.clear();
    COctree single;
    single.CreateRoot(Box(0, 0, 0, 8, 8, 8));
    single.GetRootNode()->m_NodeWord = COctreeNode::kLeaf | 3;
    DrawDebugOctree(m_Context, single, COctreeNode::kLeaf);
    ASSERT_EQ(m_Rasterizer.m_LineEnds.size(), 24u);
    for (const CVector3& end : m_Rasterizer.m_LineEnds)
        EXPECT_TRUE(end.x == 0.03f || end.x == 7.97f) << end.x;
}
