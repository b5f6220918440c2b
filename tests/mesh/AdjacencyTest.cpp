#include "mesh/FaceBoxTree.h"
#include "mesh/MeshAdjacency.h"
#include "mesh/MeshGeometry.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// A closed fan of six triangles around vertex 0 (a hexagon); with open set,
// the last triangle is left out.
std::unique_ptr<CMeshGeometry> MakeFan(bool open)
{
    const int32_t faces = open ? 5 : 6;
    auto g = std::make_unique<CMeshGeometry>(nullptr, 7, faces, 1, 0);
    g->m_Positions[0] = {0, 0, 0};
    for (int32_t i = 0; i < 6; ++i)
        g->m_Positions[size_t(i) + 1] = {std::cos(float(i)), std::sin(float(i)), 0};
    for (int32_t f = 0; f < faces; ++f)
    {
        g->m_FaceIndices[size_t(f) * 3] = 0;
        g->m_FaceIndices[size_t(f) * 3 + 1] = uint16_t(1 + f);
        g->m_FaceIndices[size_t(f) * 3 + 2] = uint16_t(1 + (f + 1) % 6);
    }
    g->BuildAdjacency();
    return g;
}
} // namespace

TEST(MeshAdjacency, TwoTrianglesShareOneEdge)
{
    auto g = mesh_testing::MakeQuad(false);
    g->BuildAdjacency();
    CMeshAdjacency& a = *g->GetAdjacency();
    ASSERT_EQ(a.GetHalfEdgeCount(), 6);
    int32_t boundaries = 0;
    for (int32_t i = 0; i < 6; ++i)
    {
        const MeshHalfEdge* e = a.GetHalfEdge(i);
        if (e->m_Twin < 0)
        {
            ++boundaries;
            EXPECT_EQ(e->m_Primary, 1) << i;
        }
    }
    EXPECT_EQ(boundaries, 4);
    // Edge 2-0 of face 0 (corner 2) was seen first; face 1's 0-2 pairs it.
    EXPECT_EQ(a.GetHalfEdge(2)->m_Twin, 3);
    EXPECT_EQ(a.GetHalfEdge(2)->m_Primary, 0);
    EXPECT_EQ(a.GetHalfEdge(3)->m_Primary, 1);
    EXPECT_EQ(g->GetNeighbourFace(0, 2), 1);
    EXPECT_EQ(g->GetNeighbourFace(1, 0), 0);
    EXPECT_EQ(g->GetNeighbourFace(0, 0), -1);
    EXPECT_EQ(a.GetHalfEdge(6), nullptr);
    EXPECT_EQ(a.GetHalfEdge(-1), nullptr);
    EXPECT_EQ(g->CornerOf(a.GetHalfEdge(4)), 1);
    EXPECT_EQ(a.GetVertexEdge(3)->m_Face, 1);
}

TEST(MeshAdjacency, FansCloseOrRunBothWays)
{
    auto closed = MakeFan(false);
    std::vector<MeshHalfEdge*> fan;
    closed->CollectFan(fan, closed->GetCornerEdge(2, 0));
    EXPECT_EQ(fan.size(), 6u);
    for (MeshHalfEdge* e : fan)
        EXPECT_EQ(e->m_From, 0);

    auto open = MakeFan(true);
    fan.clear();
    open->CollectFan(fan, open->GetCornerEdge(2, 0));
    ASSERT_EQ(fan.size(), 5u);
    std::vector<int32_t> faces;
    for (MeshHalfEdge* e : fan)
        faces.push_back(e->m_Face);
    // Backwards from face 2 reaches the open side after face 4; the walk
    // then goes forward from face 2 to the other side after face 0.
    EXPECT_EQ(faces, (std::vector<int32_t>{2, 3, 4, 1, 0}));
}

TEST(MeshAdjacency, EdgesReusedInOneDirectionAreRepairedBeforePairing)
{
    // Face 1 or 2 reuses edge 0-1 in the direction face 0 gave it: the
    // repair moves that face onto copies 5 and 6 of vertices 0 and 1, and
    // only an edge used once each way is paired.
    const struct
    {
        const char* name;
        std::vector<uint16_t> faces, repaired;
        int32_t twinOfEdge0; // the half-edge paired with face 0's edge 0-1
    } cases[] = {
        {"the same direction twice", {0, 1, 2, 0, 1, 3}, {0, 1, 2, 5, 6, 3}, -1},
        {"a third face on a closed edge",
         {0, 1, 2, 1, 0, 3, 0, 1, 4},
         {0, 1, 2, 1, 0, 3, 5, 6, 4},
         3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto g = std::make_unique<CMeshGeometry>(nullptr, 5, int32_t(c.faces.size() / 3), 1, 0);
        for (int32_t v = 0; v < 5; ++v)
            g->m_Positions[size_t(v)] = {float(v % 2), float(v / 2), 0};
        g->m_FaceIndices = c.faces;
        testing_support::LogCapture log;
        g->BuildAdjacency();
        EXPECT_TRUE(log.Contains("Connectivity Warning on Edge!"));
        EXPECT_FALSE(log.Contains("Malformed Mesh"));
        EXPECT_EQ(g->m_FaceIndices, c.repaired);
        ASSERT_EQ(g->GetVertexCount(), 7);
        EXPECT_EQ(g->m_Positions[5].y, g->m_Positions[0].y);
        EXPECT_EQ(g->m_Positions[6].x, g->m_Positions[1].x);

        CMeshAdjacency& a = *g->GetAdjacency();
        ASSERT_EQ(a.GetHalfEdgeCount(), int32_t(c.faces.size()));
        EXPECT_EQ(a.GetHalfEdge(0)->m_Twin, c.twinOfEdge0);
        // The moved face's edge 5-6 is a boundary, and each copy starts a
        // half-edge of its own.
        const int32_t moved = int32_t(c.faces.size()) - 3;
        EXPECT_EQ(a.GetHalfEdge(moved)->m_From, 5);
        EXPECT_EQ(a.GetHalfEdge(moved)->m_Twin, -1);
        EXPECT_EQ(a.GetVertexEdge(5)->m_Face, moved / 3);
        EXPECT_EQ(a.GetVertexEdge(6)->m_Face, moved / 3);
        // Every pair runs in opposite directions.
        for (int32_t i = 0; i < a.GetHalfEdgeCount(); ++i)
        {
            const MeshHalfEdge* e = a.GetHalfEdge(i);
            if (e->m_Twin < 0)
                continue;
            const MeshHalfEdge* twin = a.GetHalfEdge(e->m_Twin);
            EXPECT_EQ(twin->m_Twin, i);
            EXPECT_EQ(twin->m_From, e->m_To) << i;
            EXPECT_EQ(twin->m_To, e->m_From) << i;
        }
        // A repaired geometry has nothing more to repair.
        log.Clear();
        g->BuildAdjacency();
        EXPECT_EQ(g->GetVertexCount(), 7);
        EXPECT_FALSE(log.Contains("Connectivity Warning"));
    }
}

TEST(MeshAdjacency, AThirdFaceTheRepairCannotMoveIsReported)
{
    // Face indices are 16-bit: with 0xFFFF vertices there is no number left
    // for a copy, the faces keep their vertices and the pairing reports the
    // third face.
    auto g = std::make_unique<CMeshGeometry>(nullptr, 0xFFFF, 3, 1, 0);
    g->m_FaceIndices = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    testing_support::LogCapture log;
    g->BuildAdjacency();
    EXPECT_TRUE(log.Contains("no vertex numbers left"));
    EXPECT_TRUE(log.Contains("Malformed Mesh around face number 2!"));
    EXPECT_EQ(g->GetVertexCount(), 0xFFFF);
    // The last pairing wins for the two half-edges involved.
    EXPECT_EQ(g->GetHalfEdge(6)->m_Twin, 0);
    EXPECT_EQ(g->GetHalfEdge(0)->m_Twin, 6);
}

TEST(FaceBoxTree, RangesSplitAtThePowerOfTwoNotBelowHalf)
{
    // The first k items share x = 100, the rest x = 0, and y grows with
    // the item: the first split along x separates the two groups only
    // when it falls after k, and each group then orders by y, largest first.
    const struct
    {
        int32_t n, k;
    } cases[] = {{12, 8}, {6, 4}, {5, 2}, {2, 1}, {3, 1}};
    for (const auto& c : cases)
    {
        std::vector<CBox> boxes;
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < c.n; ++i)
        {
            const CVector3 p = {i < c.k ? 100.0f : 0.0f, float(i), 0.0f};
            boxes.push_back({p, p});
        }
        for (int32_t i = c.k - 1; i >= 0; --i)
            expected.push_back(i);
        for (int32_t i = c.n - 1; i >= c.k; --i)
            expected.push_back(i);
        std::vector<int32_t> order;
        BuildFaceAABBTreeOrder(boxes.data(), c.n, order);
        EXPECT_EQ(order, expected) << c.n;
    }
    // Equal extents along x and y split along x.
    const CBox square[2] = {{{0, 10, 0}, {0, 10, 0}}, {{10, 0, 0}, {10, 0, 0}}};
    std::vector<int32_t> order;
    BuildFaceAABBTreeOrder(square, 2, order);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 0}));
    BuildFaceAABBTreeOrder(square, 0, order);
    EXPECT_TRUE(order.empty());
}

TEST(FaceBoxTree, BoundsAndOverlapQueries)
{
    // Root 0 with leaves 1 (item 7) and 2 (item 9).
    std::vector<FaceBoxNode> nodes(3);
    nodes[0].m_Left = 1;
    nodes[0].m_Right = 2;
    nodes[1].m_Parent = nodes[2].m_Parent = 0;
    nodes[1].m_Item = 7;
    nodes[2].m_Item = 9;
    nodes[1].m_Count = nodes[2].m_Count = 1;
    nodes[1].m_Box = {{0, 0, 0}, {1, 1, 1}};
    nodes[2].m_Box = {{2, 0, 0}, {3, 2, 1}};
    UpdateBounds(nodes, 0);
    EXPECT_EQ(nodes[0].m_Count, 2);
    EXPECT_EQ(nodes[0].m_Box.max.x, 3.0f);
    EXPECT_EQ(nodes[0].m_Metric, 3.0f + 2.0f + 1.0f);

    std::vector<int32_t> hits;
    QueryOverlaps(nodes, 0, {{1, 0, 0}, {1.5f, 1, 1}}, hits); // touches leaf 1 only
    EXPECT_EQ(hits, std::vector<int32_t>{7});
    hits.clear();
    QueryOverlaps(nodes, 0, {{0.5f, 0, 0}, {2.5f, 1, 1}}, hits);
    EXPECT_EQ(hits, (std::vector<int32_t>{7, 9}));
    hits.clear();
    QueryOverlaps(nodes, 0, {{5, 5, 5}, {6, 6, 6}}, hits);
    EXPECT_TRUE(hits.empty());

    // A leaf passed to it is emptied, and its ancestors follow.
    UpdateBounds(nodes, 2);
    EXPECT_EQ(nodes[2].m_Count, 0);
    EXPECT_EQ(nodes[2].m_Metric, 0.0f);
    EXPECT_EQ(nodes[0].m_Count, 1);
    EXPECT_EQ(nodes[0].m_Box.max.x, 1.0f);
}

TEST(FaceBoxTree, TreeInOrderPairsNeighboursLevelByLevel)
{
    for (int32_t count : {0, 1, 2, 5, 8, 13})
    {
        // Unit boxes along x; the order reverses them.
        std::vector<CBox> boxes;
        std::vector<int32_t> order;
        for (int32_t i = 0; i < count; ++i)
        {
            boxes.push_back({{float(i), 0, 0}, {float(i) + 1, 1, 1}});
            order.push_back(count - 1 - i);
        }
        std::vector<FaceBoxNode> nodes = {FaceBoxNode()};
        const int32_t root = BuildFaceBoxTreeInOrder(boxes.data(), count, order.data(), nodes);
        if (count == 0)
        {
            EXPECT_EQ(root, -1);
            EXPECT_TRUE(nodes.empty());
            continue;
        }
        ASSERT_EQ(nodes.size(), size_t(2 * count - 1)) << count;
        EXPECT_EQ(root, int32_t(nodes.size()) - 1);
        EXPECT_EQ(nodes[size_t(root)].m_Parent, -1);
        EXPECT_EQ(nodes[size_t(root)].m_Count, count);
        EXPECT_EQ(nodes[size_t(root)].m_Box.max.x, float(count));
        EXPECT_EQ(nodes[size_t(root)].m_Metric, float(count) + 2.0f);
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(nodes[size_t(i)].m_Item, order[size_t(i)]);
            EXPECT_EQ(nodes[size_t(i)].m_Count, 1);
        }
        // Neighbours pair first: leaves 0 and 1 share a parent.
        if (count >= 2)
        {
            EXPECT_EQ(nodes[0].m_Parent, count);
            EXPECT_EQ(nodes[1].m_Parent, count);
        }
        // Every child links back, and each inner box is its children's union.
        for (size_t n = size_t(count); n < nodes.size(); ++n)
        {
            const FaceBoxNode& inner = nodes[n];
            ASSERT_GE(inner.m_Left, 0);
            ASSERT_GE(inner.m_Right, 0);
            EXPECT_EQ(nodes[size_t(inner.m_Left)].m_Parent, int32_t(n));
            EXPECT_EQ(nodes[size_t(inner.m_Right)].m_Parent, int32_t(n));
            EXPECT_EQ(inner.m_Item, -1);
            EXPECT_EQ(inner.m_Count,
                      nodes[size_t(inner.m_Left)].m_Count + nodes[size_t(inner.m_Right)].m_Count);
        }
        // The tree answers overlap queries as a scan of the boxes would.
        for (int32_t i = 0; i < count; ++i)
        {
            const CBox query = {{float(i) + 0.25f, 0, 0}, {float(i) + 0.75f, 1, 1}};
            std::vector<int32_t> hits;
            QueryOverlaps(nodes, root, query, hits);
            EXPECT_EQ(hits, std::vector<int32_t>{i}) << count;
        }
    }
}

TEST(MeshAdjacency, WalksEndOnFacesThatPairWithThemselves)
{
    // A face with one vertex three times pairs its own half-edges; fans and
    // the normal build must still end.
    auto g = std::make_unique<CMeshGeometry>(nullptr, 4, 2, 1, 0);
    g->m_FaceIndices = {0, 0, 0, 0, 2, 3};
    testing_support::LogCapture log;
    g->BuildNormals(0.5f);
    EXPECT_LE(g->GetNormalCount(), 6);
    for (int32_t corner = 0; corner < 6; ++corner)
        EXPECT_NE(g->GetFaceNormal(corner / 3, corner % 3), CMeshGeometry::kNoNormal);
    std::vector<MeshHalfEdge*> fan;
    g->CollectFan(fan, g->GetCornerEdge(0, 0));
    EXPECT_LE(fan.size(), 6u);
}
