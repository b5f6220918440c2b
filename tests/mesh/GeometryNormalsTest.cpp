#include "mesh/MeshGeometry.h"

#include "core/math/XForm.h"
#include "mesh/UVSet.h"
#include "tests/mesh/GeometryFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// How many normals each vertex has.
std::map<int32_t, int32_t> NormalsPerVertex(const CMeshGeometry& g)
{
    std::map<int32_t, int32_t> count;
    for (const MeshNormalRecord& record : g.m_NormalRecords)
        ++count[record.m_Vertex];
    return count;
}

// Every corner has a normal, the records cover the references once in
// order, and each reference lies in its normal's run.
void ExpectConsistentNormals(CMeshGeometry& g)
{
    ASSERT_EQ(g.m_CornerRefs.size(), size_t(g.GetFaceCount()) * 3);
    int32_t next = 0;
    for (int32_t n = 0; n < g.GetNormalCount(); ++n)
    {
        const MeshNormalRecord& record = g.m_NormalRecords[size_t(n)];
        EXPECT_EQ(record.m_First, next);
        for (int32_t r = record.m_First; r < record.m_End; ++r)
        {
            const int32_t ref = g.m_CornerRefs[size_t(r)];
            EXPECT_EQ(g.GetFaceNormal(ref / 4, ref % 4), n);
            EXPECT_EQ(g.GetFaceVertex(ref / 4, ref % 4), record.m_Vertex);
        }
        next = record.m_End;
    }
    EXPECT_EQ(next, g.GetFaceCount() * 3);
}
} // namespace

TEST(GeometryNormals, AngleThresholdSplitsFoldsOnly)
{
    auto flat = mesh_testing::MakeQuad(false);
    flat->BuildNormals(0.5f);
    EXPECT_EQ(flat->GetNormalCount(), 4);
    ExpectConsistentNormals(*flat);

    auto fold = mesh_testing::MakeQuad(true);
    fold->BuildNormals(0.5f);
    EXPECT_EQ(fold->GetNormalCount(), 6);
    ExpectConsistentNormals(*fold);
    const auto perVertex = NormalsPerVertex(*fold);
    EXPECT_EQ(perVertex.at(0), 2);
    EXPECT_EQ(perVertex.at(2), 2);
    EXPECT_EQ(perVertex.at(1), 1);
    EXPECT_EQ(perVertex.at(3), 1);
}

TEST(GeometryNormals, SmoothingGroupsDecideWithANegativeThreshold)
{
    const struct
    {
        int32_t second;
        int32_t normals;
    } cases[] = {{2, 6}, {3, 4}};
    for (const auto& c : cases)
    {
        auto g = mesh_testing::MakeQuad(false);
        g->m_SmoothingGroups = {1, c.second};
        g->BuildNormals(-1.0f);
        EXPECT_EQ(g->GetNormalCount(), c.normals) << c.second;
        ExpectConsistentNormals(*g);
    }
}

TEST(GeometryNormals, AnEdgeWoundTwiceInOneDirectionLeavesNoCornerWithAnotherVertexsNormal)
{
    // Faces 0-1-2 and 0-1-3 both run along 0 -> 1: a flipped face under
    // shared smoothing groups, or an overlapping fin under the angle. Paired
    // as they stand, the walk around vertex 0 would step into face 1 at
    // vertex 1 and give that corner vertex 0's normal.
    const struct
    {
        const char* name;
        CVector3 third;
        float threshold;
    } cases[] = {
        {"a flipped face in one smoothing group", {0.5f, -1, 0}, -1.0f},
        {"an overlapping fin under the angle", {1, 1, 0}, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto g = std::make_unique<CMeshGeometry>(nullptr, 4, 2, 1, 0);
        g->m_Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.third};
        g->m_FaceIndices = {0, 1, 2, 0, 1, 3};
        g->m_SmoothingGroups = {1, 1};
        g->BuildNormals(c.threshold);
        // Face 1 now runs along copies 4 -> 5 and shares no edge with face 0.
        EXPECT_EQ(g->m_FaceIndices, (std::vector<uint16_t>{0, 1, 2, 4, 5, 3}));
        EXPECT_EQ(g->GetVertexCount(), 6);
        EXPECT_EQ(g->GetNormalCount(), 6);
        ExpectConsistentNormals(*g);
    }
}

TEST(GeometryNormals, ConstantNormalAndVertexNormals)
{
    auto g = mesh_testing::MakeQuad(false);
    g->m_SmoothingGroups = {1, 1};
    g->SetConstantNormal({0, 2, 0});
    const uint16_t up = CMeshGeometry::FindNearestUnitDirection({0, 1, 0});
    ASSERT_EQ(g->m_NormalDirections.size(), size_t(g->GetNormalCount()));
    for (uint16_t d : g->m_NormalDirections)
        EXPECT_EQ(d, up);
    ASSERT_EQ(g->m_VertexNormals.size(), 4u);
    for (uint16_t d : g->m_VertexNormals)
        EXPECT_EQ(d, up);

    // The flat quad's faces face -z ((c - a) x (b - a)); so do its vertices.
    auto flat = mesh_testing::MakeQuad(false);
    flat->ComputeFaceNormals();
    EXPECT_EQ(flat->m_FaceNormals[0].z, -1.0f);
    flat->ComputeVertexNormals();
    const uint16_t down = CMeshGeometry::FindNearestUnitDirection({0, 0, -1});
    for (uint16_t d : flat->m_VertexNormals)
        EXPECT_EQ(d, down);
}

TEST(GeometryNormals, TransformByInverse)
{
    auto g = mesh_testing::MakeFullGeometry();
    const auto directions = g->m_NormalDirections;
    CXForm move;
    move.SetIdentity();
    move.position = {10, 0, -2};
    g->TransformByInverse(move);
    EXPECT_EQ(g->m_Positions[2].x, -9.0f);
    EXPECT_EQ(g->m_Positions[2].z, 2.0f);
    EXPECT_EQ(g->m_NormalDirections, directions);

    // A quarter turn about y: the inverse turn carries x to z.
    auto quad = mesh_testing::MakeQuad(false);
    quad->m_NormalCount = 1;
    quad->m_NormalDirections = {CMeshGeometry::FindNearestUnitDirection({1, 0, 0})};
    quad->m_VertexNormals.assign(4, CMeshGeometry::FindNearestUnitDirection({1, 0, 0}));
    CXForm turn;
    turn.SetIdentity();
    turn.orientation.row[0] = {0, 0, -1};
    turn.orientation.row[2] = {1, 0, 0};
    quad->TransformByInverse(turn);
    const CVector3& d = CMeshGeometry::GetUnitDirection(quad->m_NormalDirections[0]);
    EXPECT_NEAR(d.z, 1.0f, 0.02f);
    EXPECT_EQ(quad->m_VertexNormals[3], quad->m_NormalDirections[0]);
    EXPECT_NEAR(quad->m_Positions[1].z, 1.0f, 1e-6f);
}

TEST(GeometryNormals, UVSetsAndInterpolation)
{
    auto g = mesh_testing::MakeFullGeometry();
    float uv[2];
    g->InterpolateUV(1, 1, 0, 0, uv);
    float expected[2];
    g->GetUV(g->GetFaceUV(1, 1, 0), expected, 0);
    EXPECT_EQ(uv[0], expected[0]);
    EXPECT_EQ(uv[1], expected[1]);
    g->InterpolateUV(1, 0, 1, 0, uv);
    g->GetUV(g->GetFaceUV(1, 2, 0), expected, 0);
    EXPECT_FLOAT_EQ(uv[0], expected[0]);
    g->InterpolateUV(1, 0.5f, 0.5f, 1, uv);
    EXPECT_EQ(uv[0], 0.0f);

    // Removing a middle slot empties it; the last one shrinks the list.
    g->AddUVSet(3, CUVSet::kFormatFloat, 2, 0);
    g->RemoveUVSet(2);
    EXPECT_EQ(g->m_UVSets.size(), 4u);
    g->RemoveUVSet(3);
    EXPECT_EQ(g->m_UVSets.size(), 3u);
    EXPECT_EQ(g->GetUVCount(0), 6);

    std::vector<int32_t> faces;
    g->CollectFacesOfMaterial(1, faces);
    EXPECT_EQ(faces, std::vector<int32_t>{1});
}

TEST(GeometryNormals, CornersAndEdges)
{
    auto g = mesh_testing::MakeFullGeometry();
    g->BuildAdjacency();
    // Corner 0 of both faces is vertex 0 with one normal (smooth quad) but
    // per-corner UV elements: not identical.
    EXPECT_FALSE(g->CornersIdentical(0, 0, 1, 0));
    EXPECT_TRUE(g->CornersIdentical(1, 2, 1, 2));
    // Shared edge 0-2: smooth under the angle, not continuous (different
    // materials).
    MeshHalfEdge* shared = g->GetCornerEdge(1, 0);
    EXPECT_TRUE(g->EdgeIsSmooth(shared, 0.1f));
    EXPECT_FALSE(g->EdgeIsContinuous(shared));
    EXPECT_FALSE(g->EdgeIsSmooth(g->GetCornerEdge(0, 0), 0.1f)); // boundary

    // One material and shared elements make the edge continuous.
    CUVSet* uv = g->GetUVSet(0);
    uv->m_Faces[1].m_MapIndex = 0;
    uv->m_Faces[1].m_Elements[0] = uv->m_Faces[0].m_Elements[0];
    uv->m_Faces[1].m_Elements[1] = uv->m_Faces[0].m_Elements[2];
    g->RemoveUVSet(2);
    EXPECT_TRUE(g->EdgeIsContinuous(shared));
}

TEST(GeometryNormals, BoundsCentroidAndRadius)
{
    auto g = mesh_testing::MakeQuad(true);
    const CBox box = g->GetBounds();
    EXPECT_EQ(box.max.x, 1.0f);
    EXPECT_EQ(box.max.z, 1.0f);
    CXForm t;
    t.SetIdentity();
    t.position = {5, 5, 5};
    const CBox moved = g->GetTransformedBounds(t, false);
    EXPECT_EQ(moved.min.x, 5.0f);
    const CBox withOrigin = g->GetTransformedBounds(t, true);
    EXPECT_EQ(withOrigin.min.x, 0.0f);
    const CVector3 c = g->GetCentroid();
    EXPECT_FLOAT_EQ(c.x, 0.5f);
    EXPECT_FLOAT_EQ(g->GetBoundingRadius(0, 0, 0), std::sqrt(2.0f));

    CMeshGeometry empty;
    EXPECT_EQ(empty.GetBounds().max.x, 0.0f);
    EXPECT_EQ(empty.GetTransformedBounds(t, false).min.y, 5.0f);
    EXPECT_EQ(empty.GetCentroid().x, 0.0f);
    EXPECT_EQ(empty.GetBoundingRadius(1, 1, 1), 0.0f);
}
