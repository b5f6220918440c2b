#include "ai/3DPath.h"
#include "core/Random.h"
#include "core/math/Color.h"
#include "render/RenderContext.h"
#include "tests/ai/LineColours.h"
#include "tests/render/RecordingRasterizer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
std::map<uint32_t, int> Draw(C3DPath& path, uint8_t flags)
{
    ai_test::CLineColours rasterizer;
    CRenderContext context;
    context.Init(&rasterizer, nullptr);
    context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
    EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
    path.m_DrawFlags = flags;
    path.Render(context);
    context.DetachRasterizer();
    return rasterizer.m_Lines;
}

uint32_t GroupColour(int32_t group)
{
    EngineSrand(uint32_t(group));
    return RandomOpaqueColor().GetWord() & 0xFFFEFEFEu;
}
} // namespace

// The camera stands at the origin. Nodes 0 and 1 are joined both ways; node
// 2 has no edges; node 3 has none either and lies 30 away.
TEST(PathDrawing, EdgesByGroupAndSearchNodesByKindAndDistance)
{
    C3DPath path;
    path.AddEdgeBetweenPoints({0, 0, 0}, {5, 0, 0}, nullptr, 0.5f);
    path.FindOrAddNode({0, 3, 0}, -1.0f);
    path.FindOrAddNode({30, 0, 0}, -1.0f);
    path.GetNode(0)->m_Group = 1;
    path.GetNode(1)->m_Group = 2;
    path.m_SelectedNode = 1;
    std::vector<CDirectedGraph::NodeEdge> route;
    ASSERT_TRUE(path.FindPath(path.GetNode(0), path.GetNode(1), &route, 1e9f, 100, false));
    ASSERT_EQ(path.GetNode(0)->m_Stamp, path.GetSearchStamp()) << "the start is closed";
    const bool goalClosed = path.GetNode(1)->m_Stamp == path.GetSearchStamp();

    constexpr int kArrow = 3, kSphere = 24;
    // Blue is the group times 127; the lowest bit of each channel is lost.
    const uint32_t fromStart = 0xFF80407Eu;                           // closed, group 1
    const uint32_t fromGoal = goalClosed ? 0xFF8040FEu : 0xFF0040FEu; // group 2
    const uint32_t edgeless = 0xFF0000FEu, selected = 0xFFFE0000u;

    EXPECT_EQ(Draw(path, C3DPath::kDrawEdges),
              (std::map<uint32_t, int>{{fromStart, kArrow}, {fromGoal, kArrow}}));
    EXPECT_TRUE(Draw(path, 0).empty());

    const uint32_t group1 = GroupColour(1);
    std::map<uint32_t, int> near{{edgeless, kSphere}, {selected, kSphere}};
    near[group1] += kSphere;
    EXPECT_EQ(Draw(path, C3DPath::kDrawNodesNear), near) << "node 3 is beyond 10 of the camera";
    near[edgeless] += kSphere;
    EXPECT_EQ(Draw(path, C3DPath::kDrawAllNodes), near);

    // A group's colour is the same every frame, whatever was drawn before.
    EngineSrand(12345u);
    EXPECT_EQ(Draw(path, C3DPath::kDrawAllNodes), near);
}
