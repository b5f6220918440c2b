/*
 * Tests the collision data and section boxes that a CShadedMesh derives from its geometry. Helpers
 * make a small geometry and hand it to a node, which builds its face order, inverse order and
 * flags on the first GetBSPData call and keeps them afterwards; materials therefore have to be in
 * place before that call. The build tests run ProcessGeometryTree or ComputeSectionBoxes over a
 * parent with children and compare the stored boxes with unions worked out from the vertex
 * positions. Geometry passed to SetGeometryBuffer with true belongs to the node, so the tests
 * release their pointer.
 */
#include "core/Random.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/UVSet.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>

namespace
{
constexpr uint8_t kUsed = CMeshBSPData::kFaceUsed;
constexpr uint8_t kTwoSided = CMeshBSPData::kFaceTwoSided;
// Edge k runs from corner k to corner k + 1, with edge 2 closing back to corner 0. The edge bits
// add up to 0x1C and the corner bits to 0xE0.
constexpr uint8_t kEdge0 = 0x4, kEdge1 = 0x8, kEdge2 = 0x10;
constexpr uint8_t kCorner0 = 0x20, kCorner1 = 0x40, kCorner2 = 0x80;

// A node owning the geometry.
std::unique_ptr<CShadedMesh> NodeWith(std::unique_ptr<CMeshGeometry> geometry)
{
    auto node = std::make_unique<CShadedMesh>();
    node->SetName("node");
    node->SetGeometryBuffer(geometry.release(), true);
    return node;
}

// Faces (0, 1, 2) and (0, 2, 3) over the unit square, with vertex 3 moved.
std::unique_ptr<CMeshGeometry> Pair(const CVector3& fourth)
{
    // Face 1 alone uses vertex 3, so moving it turns face 1 about the shared diagonal and leaves
    // face 0 in the z = 0 plane.
    auto g = mesh_testing::MakeQuad(false);
    g->m_Positions[3] = fourth;
    return g;
}

// Face f uses material slot pages[f]; slot 1 holds a two-sided material.
void GiveMaterials(CShadedMesh& node, const std::vector<uint16_t>& pages)
{
    CMeshGeometry* g = node.GetGeometry();
    // A face's material slot is kept in UV set 0, so the set must exist before m_MapIndex is
    // written; pages may not be longer than the face list.
    g->AddUVSet(0, CUVSet::kFormatFloat, 2, 0);
    for (size_t f = 0; f < pages.size(); ++f)
        g->GetUVSet(0)->m_Faces[f].m_MapIndex = pages[f];
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        auto* material = new CMaterial;
        if (slot == 1)
            material->m_MaterialFlags |= CMaterial::kTwoSided;
        node.SetMaterial(slot, material);
        // SetMaterial has to take a reference of its own, as the one from new is given up here.
        material->Release();
    }
}

std::vector<uint8_t> FlagsOf(CShadedMesh& node)
{
    // The first call builds the data. A node without any yields an empty vector, so a comparison
    // fails instead of reading through null.
    CMeshBSPData* data = node.GetBSPData();
    return data != nullptr ? data->m_FaceFlags : std::vector<uint8_t>{};
}

// n scattered triangles of random size.
std::unique_ptr<CMeshGeometry> Scatter(int32_t faces, uint32_t seed)
{
    // Reseeding makes the geometry depend on seed and faces alone, so a failure repeats.
    EngineSrand(seed);
    const auto coordinate = [] { return float(EngineRand() % 1000) * 0.01f; };
    auto g = std::make_unique<CMeshGeometry>(nullptr, faces * 3, faces, 1, 0);
    for (int32_t f = 0; f < faces; ++f)
    {
        // Only the base point is random, a multiple of 0.01 on each axis; both legs are 0.5 long,
        // along x and y. The braces fix the draws in the order x, y, z.
        const CVector3 base = {coordinate(), coordinate(), coordinate()};
        for (int32_t k = 0; k < 3; ++k)
        {
            g->m_Positions[size_t(3 * f + k)] =
                base + CVector3{k == 1 ? 0.5f : 0.0f, k == 2 ? 0.5f : 0.0f, 0.0f};
            g->m_FaceIndices[size_t(3 * f + k)] = uint16_t(3 * f + k);
        }
    }
    return g;
}

CBox FaceBox(CMeshGeometry& g, int32_t face)
{
    CBox box;
    CVector3 p[3];
    for (int32_t k = 0; k < 3; ++k)
        g.GetPosition(g.GetFaceVertex(face, k), p[k]);
    return box.FromTriangle(p[0], p[1], p[2]);
}

void ExpectBoxEq(const CBox& a, const CBox& b)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(a.min[i], b.min[i]);
        EXPECT_FLOAT_EQ(a.max[i], b.max[i]);
    }
}

// The node's section boxes are the unions of its sections' face boxes.
void ExpectSectionBoxes(CShadedMesh& node)
{
    CMeshGeometry* g = node.GetGeometry();
    ASSERT_EQ(node.m_SectionBoxes.size(), size_t(g->GetSectionCount()));
    for (int32_t s = 0; s < g->GetSectionCount(); ++s)
    {
        // The union starts from the first face's box and not from an empty one, so each section
        // must hold at least one face.
        const int32_t first = g->GetSectionFirstFace(s);
        CBox expected = FaceBox(*g, first);
        for (int32_t f = first + 1; f < first + g->GetSectionFaceCount(s); ++f)
            expected.AddBox(FaceBox(*g, f));
        ExpectBoxEq(node.m_SectionBoxes[size_t(s)], expected);
    }
}

CStringAttach* TextAttach(int32_t type, const char* text)
{
    CAttachPoint* point = CreateAttachPoint(type);
    // The cast is unchecked: type must be one whose point is a CStringAttach, which the callers
    // here expect of kBox and kString.
    auto* textPoint = static_cast<CStringAttach*>(point);
    textPoint->m_Text = text;
    point->m_Matrix.SetIdentity();
    return textPoint;
}
} // namespace

TEST(ShadedMeshBSP, EdgeFlagsOfAFacePair)
{
    // Face 0's normal, (p2 - p0) x (p1 - p0), points down (-z). Its edge 2
    // (corner 2 to corner 0) is the shared diagonal; face 1's edge 0 is the
    // same edge met second. Face 0 owns vertices 0, 1, 2 and face 1 owns
    // vertex 3 at its corner 2.
    const uint8_t outer0 = kUsed | kEdge0 | kEdge1 | kCorner0 | kCorner1 | kCorner2;
    const uint8_t face1 = kUsed | kEdge1 | kEdge2 | kCorner2;
    // A two-sided material on either face gets the diagonal flagged even where the pair is flat or
    // forms a valley, and the flag lands on face 0 even when face 1 is the two-sided one, because
    // face 0 met the edge first.
    const struct
    {
        const char* name;
        CVector3 fourth;
        int32_t twoSidedFace; // -1: neither
        uint8_t expected0, expected1;
    } cases[] = {
        {"coplanar", {0, 1, 0}, -1, outer0, face1},
        // The far corner behind face 0's normal: a ridge, flagged on face 0.
        {"folded up", {0, 0, 1}, -1, uint8_t(outer0 | kEdge2), face1},
        // In front of it: a valley, left to the faces.
        {"folded down", {0, 0, -1}, -1, outer0, face1},
        {"coplanar, face 0 two-sided", {0, 1, 0}, 0, uint8_t(outer0 | kEdge2 | kTwoSided), face1},
        {"folded down, face 1 two-sided",
         {0, 0, -1},
         1,
         uint8_t(outer0 | kEdge2),
         uint8_t(face1 | kTwoSided)},
        {"folded up, face 1 two-sided",
         {0, 0, 1},
         1,
         uint8_t(outer0 | kEdge2),
         uint8_t(face1 | kTwoSided)},
    };
    for (const auto& c : cases)
    {
        auto node = NodeWith(Pair(c.fourth));
        // Slot 1 is the two-sided material, so twoSidedFace 0 gives pages {1, 0} and 1 gives {0,
        // 1}. With -1 the node gets no materials at all.
        if (c.twoSidedFace >= 0)
            GiveMaterials(*node,
                          {uint16_t(c.twoSidedFace == 0 ? 1 : 0), uint16_t(c.twoSidedFace == 1)});
        EXPECT_EQ(FlagsOf(*node), (std::vector<uint8_t>{c.expected0, c.expected1})) << c.name;
    }
}

TEST(ShadedMeshBSP, NearbyCornersAreWeldedWithinTwoThousandths)
{
    // Two triangles with their own vertices; face 1's first two corners lie
    // near face 0's corners 0 and 2.
    const struct
    {
        // The first two offsets move a corner by about 0.0017 (0.001 on three axes) and the others
        // by 0.003, so the table brackets the tolerance from both sides.
        CVector3 offset;
        bool welded;
    } cases[] = {
        {{0.001f, 0.001f, 0.001f}, true},
        {{-0.001f, 0.001f, -0.001f}, true},
        {{0.003f, 0, 0}, false},
        {{0, 0, 0.003f}, false},
    };
    for (const auto& c : cases)
    {
        auto g = std::make_unique<CMeshGeometry>(nullptr, 6, 2, 1, 0);
        g->m_Positions = {{0, 0, 0},
                          {1, 0, 0},
                          {1, 1, 0},
                          CVector3{0, 0, 0} + c.offset,
                          CVector3{1, 1, 0} + c.offset,
                          {0, 1, 0}};
        g->m_FaceIndices = {0, 1, 2, 3, 4, 5};
        auto node = NodeWith(std::move(g));
        const std::vector<uint8_t> flags = FlagsOf(*node);
        // Unwelded, the two triangles share nothing and keep all these bits. Welded, vertices 3
        // and 4 merge with 0 and 2, so face 1 owns only its corner 2, and its edge 0 is face 0's
        // edge 2; (0, 1, 0) lies in face 0's plane, so that diagonal is flagged on neither.
        const uint8_t all = kUsed | kEdge0 | kEdge1 | kEdge2 | kCorner0 | kCorner1 | kCorner2;
        if (c.welded)
            EXPECT_EQ(flags, (std::vector<uint8_t>{uint8_t(all & ~kEdge2),
                                                   uint8_t(kUsed | kEdge1 | kEdge2 | kCorner2)}))
                << c.offset.x;
        else
            EXPECT_EQ(flags, (std::vector<uint8_t>{all, all})) << c.offset.x;
    }
}

TEST(ShadedMeshBSP, SharedVertexHasOneOwnerAndFlatFanHidesInnerEdges)
{
    // Four faces around vertex 0 in the z = 0 plane, each face k being
    // (0, k + 1, k + 2) with the rim closing back to vertex 1.
    auto g = std::make_unique<CMeshGeometry>(nullptr, 5, 4, 1, 0);
    g->m_Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    g->m_FaceIndices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    auto node = NodeWith(std::move(g));
    const std::vector<uint8_t> flags = FlagsOf(*node);
    ASSERT_EQ(flags.size(), 4u);
    // Taking the first corner that names a vertex as its owner, face 0 owns vertices 0, 1 and 2,
    // face 1 owns 3, face 2 owns 4 and face 3 none: 3 + 1 + 1 + 0 = 5. The four spokes lie between
    // coplanar faces and are flagged on neither side.
    int owners = 0, edges = 0;
    for (uint8_t f : flags)
    {
        EXPECT_TRUE(f & kUsed);
        owners += __builtin_popcount(f & (kCorner0 | kCorner1 | kCorner2));
        edges += __builtin_popcount(f & (kEdge0 | kEdge1 | kEdge2));
    }
    EXPECT_EQ(owners, 5);             // one corner per vertex
    EXPECT_TRUE(flags[0] & kCorner0); // the first corner naming vertex 0
    EXPECT_EQ(edges, 4);              // the rim only
    for (uint8_t f : flags)
        EXPECT_EQ(f & (kEdge0 | kEdge1 | kEdge2), kEdge1); // rim edge k + 1 -> k + 2
}

TEST(ShadedMeshBSP, BuildsOnceWithOrderAndInverseAsPermutations)
{
    for (int32_t faces : {1, 2, 7, 64, 301})
    {
        auto node = NodeWith(Scatter(faces, uint32_t(faces)));
        testing_support::LogCapture log;
        CMeshBSPData* data = node->GetBSPData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(log.Contains("Calculating BSP data for mesh , node node\n"));
        EXPECT_EQ(node->m_nFlags & CShadedMesh::kNodeHasBSPData, CShadedMesh::kNodeHasBSPData);
        EXPECT_EQ(data->m_nVersion, 3u);
        ASSERT_EQ(data->m_nFaceCount, uint32_t(faces));
        // Sorting must give 0 to faces - 1 with no gaps or repeats, which makes the order a
        // permutation. The inverse then undoes it: an order of {2, 0, 1} needs the inverse {1, 2,
        // 0}.
        std::vector<int32_t> sorted = data->m_FaceOrder;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> identity(static_cast<size_t>(faces));
        std::iota(identity.begin(), identity.end(), 0);
        EXPECT_EQ(sorted, identity) << faces;
        ASSERT_EQ(data->m_InverseOrder.size(), size_t(faces));
        for (int32_t i = 0; i < faces; ++i)
            EXPECT_EQ(data->m_InverseOrder[size_t(data->m_FaceOrder[size_t(i)])], i);
        // This holds while no two triangles have corners in the same place. Corners lie on a 0.01
        // grid, so another seed or face count could make two of them meet, weld and lose bits.
        ASSERT_EQ(data->m_FaceFlags.size(), size_t(faces));
        // Separate triangles: every edge and corner is its own.
        for (uint8_t f : data->m_FaceFlags)
            EXPECT_EQ(f, 0xFD) << faces;

        log.Clear();
        // The same pointer and a silent log show that no second build ran. The node owns data, so
        // it is not to be used once FreeBSPData has run.
        EXPECT_EQ(node->GetBSPData(), data);
        EXPECT_TRUE(log.Lines().empty());
        node->FreeBSPData();
        EXPECT_EQ(node->m_pBSPData, nullptr);
        EXPECT_EQ(node->m_nFlags & CShadedMesh::kNodeHasBSPData, 0u);
    }
}

TEST(ShadedMeshBSP, NodeWithoutFacesHasNone)
{
    CShadedMesh bare;
    EXPECT_EQ(bare.GetBSPData(), nullptr);
    auto empty = NodeWith(std::make_unique<CMeshGeometry>(nullptr, 3, 0, 1, 0));
    EXPECT_EQ(empty->GetBSPData(), nullptr);
    EXPECT_EQ(empty->m_nFlags & CShadedMesh::kNodeHasBSPData, 0u);
}

TEST(ShadedMeshBSP, StoredDataThatDoesNotFitTheFacesIsBuiltAgain)
{
    // What a mesh file may hand over: counts and orders are not checked
    // against the node's faces by the block reader.
    const auto fitting = []
    {
        auto data = std::make_unique<CMeshBSPData>();
        data->m_nFaceCount = 2;
        data->m_FaceOrder = {1, 0};
        data->m_InverseOrder = {1, 0};
        // 0x77 lacks kCorner2, which a build sets on both faces of this quad, so finding it later
        // shows that the stored data was kept.
        data->m_FaceFlags = {0x77, 0x77};
        return data;
    };
    const struct
    {
        const char* name;
        void (*spoil)(CMeshBSPData&);
    } cases[] = {
        {"count above the faces",
         [](CMeshBSPData& d)
         {
             // The arrays grow with the count and agree among themselves, so only a comparison
             // with the node's two faces can reject them.
             d.m_nFaceCount = 3;
             d.m_FaceOrder.push_back(2);
             d.m_InverseOrder.push_back(2);
             d.m_FaceFlags.push_back(0);
         }},
        {"count below the faces", [](CMeshBSPData& d) { d.m_nFaceCount = 1; }},
        {"order past the faces", [](CMeshBSPData& d) { d.m_FaceOrder[0] = 2; }},
        {"negative order", [](CMeshBSPData& d) { d.m_FaceOrder[1] = -1; }},
        {"inverse past the faces", [](CMeshBSPData& d) { d.m_InverseOrder[0] = 1000; }},
        {"short flags", [](CMeshBSPData& d) { d.m_FaceFlags.pop_back(); }},
    };
    for (const auto& c : cases)
    {
        auto node = NodeWith(mesh_testing::MakeQuad(false));
        node->m_pBSPData = fitting();
        c.spoil(*node->m_pBSPData);
        testing_support::LogCapture log;
        CMeshBSPData* data = node->GetBSPData();
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_TRUE(log.Text().rfind("CShadedMesh: ", 0) == 0) << c.name;
        EXPECT_EQ(data->m_nFaceCount, 2u) << c.name;
        EXPECT_EQ(data->m_FaceFlags[0] & kUsed, kUsed) << c.name;
    }
    // Fitting data is kept as stored.
    auto node = NodeWith(mesh_testing::MakeQuad(false));
    node->m_pBSPData = fitting();
    EXPECT_EQ(node->GetBSPData()->m_FaceFlags, (std::vector<uint8_t>{0x77, 0x77}));
    // A node that lost its faces drops what it had.
    CShadedMesh bare;
    bare.m_pBSPData = fitting();
    EXPECT_EQ(bare.GetBSPData(), nullptr);
    EXPECT_EQ(bare.m_pBSPData, nullptr);
}

TEST(ShadedMeshBuild, SectionLimitAndSectionBoxes)
{
    const float kNoSectionLimit = std::numeric_limits<float>::max();
    const struct
    {
        const char* name;
        // A negative limit asks the build to choose: 5000 if a box point's text has worldbounds as
        // a word of its own, whatever its case, otherwise no limit. The other values are taken as
        // given and outrank the attach point; 0 counts as a limit. Boxes are made unless the limit
        // is the largest float.
        float limit;
        const char* boxText; // a box attach point, or null
        float expectedLimit;
        bool boxes;
    } cases[] = {
        {"world bounds", -1.0f, "worldbounds", 5000.0f, true},
        {"world bounds any case", -1.0f, "name WorldBounds", 5000.0f, true},
        {"no attach point", -1.0f, nullptr, kNoSectionLimit, false},
        {"keyword only inside a word", -1.0f, "myworldbounds", kNoSectionLimit, false},
        {"given limit", 250.0f, "worldbounds", 250.0f, true},
        {"zero limit", 0.0f, nullptr, 0.0f, true},
        {"no limit given", kNoSectionLimit, nullptr, kNoSectionLimit, false},
    };
    for (const auto& c : cases)
    {
        auto node = NodeWith(Scatter(6, 3));
        mesh_testing::SetSectionPerFace(*node->GetGeometry());
        auto* child = new CShadedMesh;
        child->SetGeometryBuffer(Scatter(4, 9).release(), true);
        mesh_testing::SetSectionPerFace(*child->GetGeometry());
        child->m_SectionBoxes.resize(9); // stale boxes of an earlier build
        node->AddChild(child, 0);
        if (c.boxText != nullptr)
            node->AddAttachPoint(TextAttach(AttachTypes::kBox, c.boxText), false, -1);
        // A plain text attach point does not mark world geometry.
        node->AddAttachPoint(TextAttach(AttachTypes::kString, "worldbounds"), false, -1);

        node->ProcessGeometryTree(false, c.limit, 20, -1);
        EXPECT_EQ(node->m_fSectionLimit, c.expectedLimit) << c.name;
        if (c.boxes)
        {
            ExpectSectionBoxes(*node);
            ExpectSectionBoxes(*child);
        }
        else
        {
            EXPECT_TRUE(node->m_SectionBoxes.empty()) << c.name;
            EXPECT_TRUE(child->m_SectionBoxes.empty()) << c.name;
        }
    }
}

TEST(ShadedMeshBuild, RebuildsOnlyExistingCollisionData)
{
    auto node = NodeWith(Scatter(5, 1));
    auto* child = new CShadedMesh;
    child->SetGeometryBuffer(Scatter(3, 2).release(), true);
    node->AddChild(child, 0);
    // Stale data of the wrong size: the build replaces it.
    node->m_pBSPData = std::make_unique<CMeshBSPData>();
    node->m_nFlags |= CShadedMesh::kNodeHasBSPData;
    node->ProcessGeometryTree(true, -1.0f, 20, -1);
    // Read through the member, since GetBSPData would build missing data and hide that the child
    // had none.
    ASSERT_NE(node->m_pBSPData, nullptr);
    EXPECT_EQ(node->m_pBSPData->m_nFaceCount, 5u);
    EXPECT_EQ(child->m_pBSPData, nullptr);
}

TEST(ShadedMeshBuild, ComputeSectionBoxesCoversTheTree)
{
    auto node = NodeWith(Scatter(3, 5));
    mesh_testing::SetSectionPerFace(*node->GetGeometry());
    // The walk has to pass through a node without geometry to reach the leaf, and must not give
    // that node boxes.
    auto* middle = new CShadedMesh; // no geometry
    auto* leaf = new CShadedMesh;
    leaf->SetGeometryBuffer(Scatter(2, 6).release(), true);
    mesh_testing::SetSectionPerFace(*leaf->GetGeometry());
    middle->AddChild(leaf, 0);
    node->AddChild(middle, 0);
    node->ComputeSectionBoxes(true);
    ExpectSectionBoxes(*node);
    ExpectSectionBoxes(*leaf);
    EXPECT_TRUE(middle->m_SectionBoxes.empty());
    node->ComputeSectionBoxes(false);
    EXPECT_TRUE(node->m_SectionBoxes.empty());
    EXPECT_TRUE(leaf->m_SectionBoxes.empty());
}
