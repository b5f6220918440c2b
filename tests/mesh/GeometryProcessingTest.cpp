/*
 * Checks the reworking of mesh geometry: repairing edges, building a box tree, cutting faces into
 * islands and bone batches, and reordering faces into sections. Small geometries are built by hand
 * or from a seeded generator, one operation is run, and the resulting arrays are compared with
 * literal answers or with copies taken beforehand. Because the operations renumber faces or
 * vertices, most checks go through a map from new number to old, such as the list of copied
 * vertices or the face order. Log text is captured as well, since some outcomes are reported only
 * there.
 */
#include "mesh/GeometryProcessing.h"
#include "core/Random.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkinWeights.h"
#include "mesh/UVSet.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Passed as the split cost so that cost does not hold faces apart; under it a connected grid of
// 300 faces stays one island.
constexpr float kNoSplit = std::numeric_limits<float>::max();

// Builds a geometry without an owner, its face count taken as a third of the index count, so the
// indices must come in threes. Positions are stored frame after frame, and each one encodes its
// own vertex and frame, which lets a test tell where a moved entry came from.
std::unique_ptr<CMeshGeometry> MakeGeometry(int32_t vertices, const std::vector<uint16_t>& indices,
                                            int32_t frames = 1)
{
    auto geometry =
        std::make_unique<CMeshGeometry>(nullptr, vertices, int32_t(indices.size() / 3), frames, 0);
    for (size_t i = 0; i < geometry->m_Positions.size(); ++i)
    {
        // With 4 vertices, entry 7 is vertex 3 of frame 1 and gets the position (3, 21 mod 5 = 1,
        // 1).
        const float v = float(i % size_t(vertices)), frame = float(i / size_t(vertices));
        geometry->m_Positions[i] = {v, std::fmod(v * 7.0f, 5.0f), frame};
    }
    geometry->m_FaceIndices = indices;
    return geometry;
}

// Set s of the geometry with every corner on element 0 and the faces'
// material numbers.
void SetMaterials(CMeshGeometry& geometry, int32_t set, const std::vector<int>& materials)
{
    // The set has to exist before its faces can be written. The loop runs over the materials, so
    // the list must not be longer than the face count.
    geometry.AddUVSet(set, CUVSet::kFormatFloat, 2, 1);
    for (size_t f = 0; f < materials.size(); ++f)
        geometry.GetUVSet(set)->m_Faces[f].m_MapIndex = uint16_t(materials[f]);
}

// Vertex v is held by the joints listed for it, equally.
void SetJoints(CMeshGeometry& geometry, const std::vector<std::vector<int>>& joints,
               int32_t jointCount)
{
    auto skin = std::make_unique<CSkinWeights>();
    skin->m_JointCount = jointCount;
    skin->m_InfluenceLimit = 4;
    // Offsets are running totals with one more entry than there are vertices: the lists {0}, {1,
    // 2}, {3}, {0} give 0, 1, 3, 4, 5. Vertex v owns the influences from offset v up to offset v +
    // 1.
    skin->m_Offsets.push_back(0);
    for (const auto& list : joints)
    {
        for (int joint : list)
        {
            SkinInfluence influence;
            influence.m_Bone = uint16_t(joint);
            influence.m_Weight = 1.0f / float(list.size());
            skin->m_Influences.push_back(influence);
        }
        // Written for an empty list too. Two equal offsets in a row then mean a vertex without
        // influences, and the division by the list size is never reached.
        skin->m_Offsets.push_back(uint16_t(skin->m_Influences.size()));
    }
    skin->m_VertexCount = int32_t(joints.size());
    // The unique_ptr lets go of the record here, so nothing in this function frees it after the
    // call.
    geometry.SetSkinWeights(skin.release());
}

// A grid of n x n quads (two faces each) in z = 0.
std::unique_ptr<CMeshGeometry> MakeGrid(int n)
{
    std::vector<uint16_t> indices;
    const int row = n + 1;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const uint16_t a = uint16_t(y * row + x), b = uint16_t(a + 1),
                           c = uint16_t(a + row + 1), d = uint16_t(a + row);
            // Both faces use the diagonal a-c, the first running from c to a and the second from a
            // to c, so the edge is closed properly. In a 3 x 3 grid the quad at x = 1, y = 0 has a
            // = 1, b = 2, c = 6, d = 5.
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    auto grid = MakeGeometry(row * row, indices);
    // Replaces the pattern from MakeGeometry, whose positions do not form a flat grid.
    for (int i = 0; i < row * row; ++i)
        grid->m_Positions[size_t(i)] = {float(i % row), float(i / row), 0.0f};
    return grid;
}

// Reads the corners through the accessor, in stored order, so a face whose corners were rotated
// compares as different.
std::vector<uint16_t> FaceTriple(CMeshGeometry& geometry, int32_t face)
{
    return {uint16_t(geometry.GetFaceVertex(face, 0)), uint16_t(geometry.GetFaceVertex(face, 1)),
            uint16_t(geometry.GetFaceVertex(face, 2))};
}

// Counts lines that contain the text, not occurrences: a line holding it twice still adds one.
size_t CountOf(const testing_support::LogCapture& log, const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : log.Lines())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}
} // namespace

// Runs each face list through the repair. An edge may be used once in each direction; a further
// use gets its own copies of both end vertices. In the second case 0-1 appears twice in the same
// direction, so the later face changes from 0, 1, 3 to 4, 5, 3.
TEST(GeometryProcessingTest, RepairSeparatesBadEdgesAndGrowsEveryPerVertexArray)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> faces;
        int added;
        // The old vertex behind each added one, in order of the new numbers: {0, 1} means vertex 4
        // copies 0 and vertex 5 copies 1.
        std::vector<int32_t> sources;
        std::vector<uint16_t> repaired; // all faces after the repair
    } cases[] = {
        {"an edge closed by its twin", {0, 1, 2, 1, 0, 3}, 0, {}, {0, 1, 2, 1, 0, 3}},
        {"the same direction twice", {0, 1, 2, 0, 1, 3}, 2, {0, 1}, {0, 1, 2, 4, 5, 3}},
        {"a third face on a closed edge",
         {0, 1, 2, 1, 0, 3, 0, 1, 3},
         2,
         {0, 1},
         {0, 1, 2, 1, 0, 3, 4, 5, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Four vertices in two frames, with colours, vertex normals and skin.
        auto geometry = MakeGeometry(4, c.faces, 2);
        // Colours are held once per vertex and normals once per vertex and frame. The values name
        // their origin: 0xA0 plus the vertex, and 10 or 20 for the frame plus the vertex.
        geometry->m_Colours = {0xA0, 0xA1, 0xA2, 0xA3};
        geometry->m_VertexNormals = {10, 11, 12, 13, 20, 21, 22, 23};
        SetJoints(*geometry, {{0}, {1, 2}, {3}, {0}}, 4);
        // An adjacency built while the faces were sound (building one
        // repairs first), which a repair that adds vertices must release.
        const std::vector<uint16_t> sound = {0, 1, 2, 1, 0, 3, 2, 1, 3};
        // Takes as many indices as the case has, so the face count still fits: two sound faces or
        // all three.
        geometry->m_FaceIndices.assign(sound.begin(),
                                       sound.begin() + std::ptrdiff_t(c.faces.size()));
        geometry->BuildAdjacency();
        // Building the adjacency must not have added vertices of its own, or the numbers expected
        // below would be shifted.
        ASSERT_EQ(geometry->m_VertexCount, 4);
        // The bad faces go in only after the adjacency exists, so the repair meets both together.
        geometry->m_FaceIndices = c.faces;
        const std::vector<CVector3> before = geometry->m_Positions;

        testing_support::LogCapture log;
        // The 99 shows that the repair appends to the caller's list and does not clear it.
        std::vector<int32_t> sources = {99};
        EXPECT_EQ(geometry->RepairConnectivity(&sources), c.added);
        // Each separated edge logs one warning and adds two vertices, so the warnings are half the
        // added count.
        EXPECT_EQ(CountOf(log, "Connectivity Warning on Edge!"), c.added / 2u);
        std::vector<int32_t> expectedSources = {99};
        expectedSources.insert(expectedSources.end(), c.sources.begin(), c.sources.end());
        EXPECT_EQ(sources, expectedSources);
        EXPECT_EQ(geometry->m_FaceIndices, c.repaired);

        // The new vertex count is also the new distance between frames in the per-frame arrays, so
        // frame 1 has to move from index 4 to index v.
        const size_t v = size_t(4 + c.added);
        ASSERT_EQ(geometry->m_VertexCount, int32_t(v));
        ASSERT_EQ(geometry->m_Positions.size(), v * 2);
        ASSERT_EQ(geometry->m_VertexNormals.size(), v * 2);
        ASSERT_EQ(geometry->m_Colours.size(), v);
        CSkinWeights* skin = geometry->GetSkinWeightsRecord();
        ASSERT_EQ(skin->m_Offsets.size(), v + 1);
        EXPECT_EQ(skin->m_VertexCount, int32_t(v));
        for (size_t i = 0; i < c.sources.size(); ++i)
        {
            // With two added vertices v is 6, so copy 4 in frame 1 sits at index 10 and must carry
            // the normal 20 of vertex 0 in that frame.
            const size_t copy = 4 + i, source = size_t(c.sources[i]);
            for (size_t frame = 0; frame < 2; ++frame)
            {
                EXPECT_EQ(geometry->m_Positions[frame * v + copy].x, before[frame * 4 + source].x);
                EXPECT_EQ(geometry->m_Positions[frame * v + copy].z, float(frame));
                EXPECT_EQ(geometry->m_VertexNormals[frame * v + copy], 10 * (frame + 1) + source);
            }
            EXPECT_EQ(geometry->m_Colours[copy], 0xA0 + source);
            ASSERT_EQ(skin->GetInfluenceCount(int32_t(copy)),
                      skin->GetInfluenceCount(int32_t(source)));
            EXPECT_EQ(skin->GetInfluence(int32_t(copy), 0)->m_Bone,
                      skin->GetInfluence(int32_t(source), 0)->m_Bone);
        }
        // The old vertices keep their places in every frame.
        EXPECT_EQ(geometry->m_Positions[v + 3].x, before[4 + 3].x);
        // The adjacency survives a repair that changed nothing and is gone after one that added
        // vertices.
        EXPECT_EQ(geometry->GetAdjacency() != nullptr, c.added == 0);
    }
}

// Builds trees over 1 to 200 boxes and checks their shape: children link back, counts add up, and
// every box index sits in exactly one leaf.
TEST(GeometryProcessingTest, BottomUpTreeCoversEveryBoxOnce)
{
    EngineSrand(7);
    for (int count : {1, 2, 3, 17, 200})
    {
        std::vector<CBox> boxes;
        for (int i = 0; i < count; ++i)
        {
            const CVector3 p = {float(EngineRand() % 100), float(EngineRand() % 100),
                                float(EngineRand() % 3)};
            // Boxes are one unit wide, 0 to 3 high and flat in z, so some have no extent at all in
            // two directions.
            boxes.push_back({p, p + CVector3{1.0f, float(EngineRand() % 4), 0.0f}});
        }
        // Comparisons with NaN are false, so this box cannot win a search by distance or size, yet
        // the checks below still demand its leaf.
        if (count == 200)
            boxes[5].min.x = std::nanf(""); // a box no search reaches
        std::vector<FaceBoxNode> tree;
        CalculateBSPTreeBottomUp(boxes.data(), count, tree);
        // Joining n leaves in pairs takes n - 1 inner nodes: 200 boxes give 399 nodes and a single
        // box gives just its leaf. The root comes last.
        ASSERT_EQ(tree.size(), size_t(2 * count - 1));
        const FaceBoxNode& root = tree.back();
        EXPECT_EQ(root.m_Parent, -1);
        EXPECT_EQ(root.m_Count, count);
        std::multiset<int32_t> items;
        for (size_t n = 0; n < tree.size(); ++n)
        {
            const FaceBoxNode& node = tree[n];
            // A negative left child marks a leaf, and only there is the item read as a box index.
            if (node.m_Left < 0)
            {
                items.insert(node.m_Item);
                continue;
            }
            ASSERT_GE(node.m_Right, 0);
            EXPECT_EQ(tree[size_t(node.m_Left)].m_Parent, int32_t(n));
            EXPECT_EQ(node.m_Count,
                      tree[size_t(node.m_Left)].m_Count + tree[size_t(node.m_Right)].m_Count);
        }
        // A multiset keeps repeats, so a box held by two leaves fails the comparison just as a
        // lost one does.
        std::multiset<int32_t> expected;
        for (int i = 0; i < count; ++i)
            expected.insert(i);
        EXPECT_EQ(items, expected);
    }
    std::vector<FaceBoxNode> none;
    CalculateBSPTreeBottomUp(nullptr, 0, none);
    EXPECT_TRUE(none.empty());
}

// Splits a face list into islands without a limit, with a limit of 100 faces, and with a split
// cost of zero.
TEST(GeometryProcessingTest, IslandsAndTheMaxFacesLimit)
{
    // 150 quads: 300 faces in one material group.
    auto grid = MakeGrid(13);
    // The 13 x 13 grid has 169 quads, or 338 faces. The index array and the face count must be cut
    // together to stay in step.
    grid->m_FaceIndices.resize(300 * 3);
    grid->m_FaceCount = 300;
    CShadedMesh owner;
    owner.SetName("board");
    // The owner's name appears in the expected warning as "node board".
    grid->m_pOwner = &owner;
    std::vector<int32_t> faces(300);
    for (int32_t f = 0; f < 300; ++f)
        faces[size_t(f)] = f;

    std::vector<MeshIsland> whole;
    // A face limit of -1 means no limit.
    grid->SubdivideIntoIslands(faces, whole, kNoSplit, -1);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].m_Faces.size(), 300u);

    testing_support::LogCapture log;
    std::vector<MeshIsland> islands;
    grid->SubdivideIntoIslands(faces, islands, kNoSplit, 100);
    // 300 faces in islands of at most 100 need three or more.
    EXPECT_GT(islands.size(), 2u);
    std::multiset<int32_t> seen;
    for (const MeshIsland& island : islands)
    {
        EXPECT_LE(island.m_Faces.size(), 100u);
        seen.insert(island.m_Faces.begin(), island.m_Faces.end());
    }
    EXPECT_EQ(seen, std::multiset<int32_t>(faces.begin(), faces.end()));
    EXPECT_GE(CountOf(log, "CMeshGeometry: Halting Section Merging in node board for exceeding "
                           "MaxFaces (100)"),
              1u);

    // A split cost of 0 keeps two far-apart clusters apart.
    std::vector<MeshIsland> apart;
    // Two triangles that share no vertex and lie about 50 units apart.
    auto pair = MakeGeometry(6, {0, 1, 2, 3, 4, 5});
    pair->m_Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {50, 0, 0}, {51, 0, 0}, {50, 1, 0}};
    pair->SubdivideIntoIslands({0, 1}, apart, 0.0f, -1);
    EXPECT_EQ(apart.size(), 2u);
}

// Splits five faces under a limit of two joints. Faces 4, 0 and 2 use only joints 0 and 1 and
// share a batch, face 1 needs 2 and 3, and face 3 alone exceeds the limit and is still kept.
TEST(GeometryProcessingTest, BoneSplitsKeepTheLimitAndGiveAnOversizedFaceItsOwnBatch)
{
    // Faces on joints {0, 1}, {2, 3}, {0, 1}, {0, 1, 2, 3, 4} and {1}.
    auto geometry = MakeGeometry(8, {0, 0, 1, 2, 2, 3, 1, 0, 0, 4, 5, 6, 1, 1, 1});
    // Vertices 4 and 5 hold two joints each, so face 3 on vertices 4, 5 and 6 reaches all five.
    // Vertex 7 has none and no face uses it.
    SetJoints(*geometry, {{0}, {1}, {2}, {3}, {0, 1}, {2, 3}, {4}, {}}, 5);
    std::vector<int32_t> faces = {0, 1, 2, 3, 4};
    std::vector<std::vector<int32_t>> batches = {{42}};
    testing_support::LogCapture log;
    geometry->GetSkinWeightsRecord()->SplitFacesByBones(*geometry, faces, 2, batches);
    // The call empties the input list as it hands out the faces, and adds its batches behind the
    // {42} already there.
    EXPECT_TRUE(faces.empty());
    const std::vector<std::vector<int32_t>> expected = {{42}, {4, 0, 2}, {1}, {3}};
    EXPECT_EQ(batches, expected);
    EXPECT_TRUE(log.Contains("CSkinWeights: face 3 uses 5 joints, more than the limit of 2"));
    EXPECT_TRUE(log.Contains("Num Bone Splits: 4, Num Bones: 5"));
}

// Orders a grid with mixed materials and follows each new face back to its old one, so both the
// sections and the face contents are checked.
TEST(GeometryProcessingTest, OneSectionPerMaterialInMaterialOrder)
{
    auto grid = MakeGrid(3); // 18 faces
    std::vector<int> materials;
    // The materials run 0, 2, 1 over and over, six faces of each, so no section's faces are
    // neighbours in the list beforehand.
    for (int f = 0; f < 18; ++f)
        materials.push_back((f * 5) % 3);
    SetMaterials(*grid, 0, materials);
    const std::vector<uint16_t> before = grid->m_FaceIndices;
    // Face normals and adjacency both depend on face numbers; they are filled here so the end of
    // the test can see them dropped.
    grid->m_FaceNormals.assign(18, CVector3{0, 0, 1});
    grid->BuildAdjacency();

    std::vector<int32_t> order = {7};
    grid->CalculateIdealElementOrdering(kNoSplit, 4, false, &order, -1);
    ASSERT_EQ(order.size(), 19u);
    // Without the leading 7, which shows that results are appended, order[k] is the old number of
    // the face now at k.
    order.erase(order.begin());
    ASSERT_EQ(grid->GetSectionCount(), 3);
    for (int32_t s = 0; s < 3; ++s)
    {
        EXPECT_EQ(grid->GetSectionFaceCount(s), 6);
        for (int32_t k = 0; k < 6; ++k)
        {
            const int32_t face = grid->GetSectionFirstFace(s) + k;
            EXPECT_EQ(grid->GetFaceUVPage(face, 0), s);
            EXPECT_EQ(materials[size_t(order[size_t(face)])], s);
            const std::vector<uint16_t> old(before.begin() + order[size_t(face)] * 3,
                                            before.begin() + order[size_t(face)] * 3 + 3);
            EXPECT_EQ(FaceTriple(*grid, face), old);
        }
    }
    EXPECT_EQ(grid->GetAdjacency(), nullptr);
    EXPECT_TRUE(grid->m_FaceNormals.empty());

    // A second set splits the groups further, set 0 deciding first.
    auto two = MakeGrid(1);
    SetMaterials(*two, 0, {1, 1});
    SetMaterials(*two, 2, {5, 4});
    two->CalculateIdealElementOrdering(kNoSplit, 4, true, nullptr, -1);
    EXPECT_EQ(two->GetSectionCount(), 2);
    // Set 0 gives both faces material 1, so set 2 decides and the old second face, with 4, comes
    // first.
    EXPECT_EQ(two->GetFaceUVPage(0, 2), 4);
    EXPECT_EQ(two->GetFaceUVPage(1, 2), 5);
}

// Nine corners with the same texture element and no other differences reduce to one render vertex
// per mesh vertex, four in all.
TEST(GeometryProcessingTest, RenderVerticesAreSharedOnlyBetweenIdenticalCorners)
{
    // Two faces sharing an edge, and a third whose corners repeat the first
    // face's exactly.
    auto geometry = MakeGeometry(4, {0, 1, 2, 0, 2, 3, 0, 1, 2});
    SetMaterials(*geometry, 0, {0, 0, 0});
    geometry->CalculateIdealElementOrdering(kNoSplit, 4, false, nullptr, -1);
    const CGeometrySections* sections = geometry->m_pSections.get();
    ASSERT_EQ(geometry->GetSectionCount(), 1);
    EXPECT_EQ(sections->m_RenderVertices.size(), 4u);
    ASSERT_EQ(sections->m_CornerIndices.size(), 9u);
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t c = 0; c < 3; ++c)
        {
            // A render vertex is stored as face * 3 + corner of one corner that uses it: 7 stands
            // for face 2, corner 1.
            const int32_t code =
                sections->m_RenderVertices[sections->m_CornerIndices[size_t(f * 3 + c)]];
            EXPECT_EQ(geometry->GetFaceVertex(code / 3, code % 3), geometry->GetFaceVertex(f, c));
        }
}

// Entry k of the order names the old face that moves to place k. With {2, 0, 1} the old face 2
// becomes face 0, and all per-face data must follow.
TEST(GeometryProcessingTest, ReorderFacesCarriesEveryPerFaceArray)
{
    auto geometry = MakeGeometry(4, {0, 1, 2, 0, 2, 3, 1, 3, 2});
    SetMaterials(*geometry, 0, {5, 6, 7});
    geometry->m_SmoothingGroups = {1, 2, 4};
    geometry->m_NormalCount = 1;
    geometry->m_CornerNormals = {0, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0};
    geometry->m_NormalDirections = {3};
    // Corner references pack face * 4 + corner, so 10 is corner 2 of face 2. Only the face part
    // changes in a reorder: that entry becomes 0 * 4 + 2.
    geometry->m_CornerRefs = {0 * 4 + 0, 1 * 4 + 0, 2 * 4 + 2};
    geometry->m_NormalRecords = {{0, 0, 3}};
    geometry->BuildAdjacency();

    testing_support::LogCapture log;
    // The first order repeats face 0 and leaves out face 2; the second is too short for three
    // faces. Both are refused, and the adjacency is still there afterwards.
    EXPECT_FALSE(geometry->ReorderFaces({0, 0, 1}));
    EXPECT_FALSE(geometry->ReorderFaces({0, 1}));
    EXPECT_TRUE(log.Contains("CMeshGeometry: a face order"));
    EXPECT_NE(geometry->GetAdjacency(), nullptr);

    ASSERT_TRUE(geometry->ReorderFaces({2, 0, 1}));
    EXPECT_EQ(geometry->m_FaceIndices, (std::vector<uint16_t>{1, 3, 2, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(geometry->m_SmoothingGroups, (std::vector<int32_t>{4, 1, 2}));
    EXPECT_EQ(geometry->GetFaceUVPage(0, 0), 7);
    EXPECT_EQ(geometry->GetFaceNormal(0, 2), 0);
    EXPECT_EQ(geometry->GetFaceNormal(1, 0), 0);
    EXPECT_EQ(geometry->m_CornerRefs, (std::vector<int32_t>{1 * 4 + 0, 2 * 4 + 0, 0 * 4 + 2}));
    EXPECT_EQ(geometry->GetAdjacency(), nullptr);

    // The identity order still releases what hangs on the face order.
    geometry->BuildAdjacency();
    geometry->m_FaceNormals.assign(3, CVector3{0, 0, 1});
    ASSERT_TRUE(geometry->ReorderFaces({0, 1, 2}));
    EXPECT_EQ(geometry->m_FaceIndices, (std::vector<uint16_t>{1, 3, 2, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(geometry->GetAdjacency(), nullptr);
    EXPECT_TRUE(geometry->m_FaceNormals.empty());
}

// Random meshes of every kind (degenerate and repeated faces, several
// materials, skins over many joints, tight limits): the ordering keeps every
// face exactly once, and the section table describes the faces it holds.
TEST(GeometryProcessingTest, VertexCacheOrderNeverLosesAFace)
{
    // The fixed seed makes every run draw the same meshes, so a failing round reported by the
    // trace can be repeated.
    EngineSrand(2026);
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE(round);
        const int32_t vertices = 3 + EngineRand() % 60;
        const int32_t faces = 1 + EngineRand() % 200;
        std::vector<uint16_t> indices;
        for (int32_t i = 0; i < faces * 3; ++i)
            indices.push_back(uint16_t(EngineRand() % vertices));
        // Repeat some faces exactly.
        for (int32_t f = 1; f < faces; f += 7)
            std::copy_n(indices.begin() + (f - 1) * 3, 3, indices.begin() + f * 3);
        auto geometry = MakeGeometry(vertices, indices);
        for (CVector3& p : geometry->m_Positions)
            p = {float(EngineRand() % 100), float(EngineRand() % 100), float(EngineRand() % 100)};
        std::vector<int> materials;
        const int materialCount = 1 + EngineRand() % 4;
        for (int32_t f = 0; f < faces; ++f)
            materials.push_back(EngineRand() % materialCount);
        SetMaterials(*geometry, 0, materials);
        // Limits run from 1 to 6. A vertex below has at most two joints, so a face can need up to
        // six and some faces will not fit their limit.
        const int32_t maxBones = 1 + EngineRand() % 6;
        const int32_t jointCount = 1 + EngineRand() % 12;
        if (EngineRand() % 2)
        {
            std::vector<std::vector<int>> joints(static_cast<size_t>(vertices));
            // A list may be empty or name the same joint twice, which covers unbound vertices and
            // repeated influences.
            for (auto& list : joints)
                for (int n = EngineRand() % 3; n > 0; --n)
                    list.push_back(EngineRand() % jointCount);
            SetJoints(*geometry, joints, jointCount);
        }
        const float splitCost = EngineRand() % 2 ? kNoSplit : float(EngineRand() % 50);
        const int32_t maxFaces = EngineRand() % 2 ? -1 : 1 + EngineRand() % 40;
        const bool smallCache = EngineRand() % 2 != 0;

        testing_support::LogCapture log;
        std::vector<int32_t> order;
        geometry->CalculateIdealElementOrdering(splitCost, maxBones, smallCache, &order, maxFaces);

        // Sorted, the order must read 0, 1, 2 and so on, which rules out lost and repeated faces
        // at once.
        std::vector<int32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted.size(), size_t(faces));
        for (int32_t f = 0; f < faces; ++f)
            ASSERT_EQ(sorted[size_t(f)], f);
        // The ordering has to place every face itself, without appending leftovers at the end.
        EXPECT_FALSE(log.Contains("left out were appended"));

        const CGeometrySections* sections = geometry->m_pSections.get();
        ASSERT_NE(sections, nullptr);
        ASSERT_EQ(sections->m_FaceOffsets.front(), 0);
        ASSERT_EQ(sections->m_FaceOffsets.back(), faces);
        ASSERT_EQ(sections->m_CornerIndices.size(), size_t(faces) * 3);
        for (int32_t s = 0; s < geometry->GetSectionCount(); ++s)
        {
            const int32_t first = sections->m_FaceOffsets[size_t(s)];
            const int32_t end = sections->m_FaceOffsets[size_t(s) + 1];
            const int32_t vertexStart = sections->m_VertexOffsets[size_t(s)];
            const int32_t vertexEnd = sections->m_VertexOffsets[size_t(s) + 1];
            // No section may be empty; the material check below also reads its first face.
            ASSERT_LT(first, end);
            std::set<int32_t> joints;
            for (int32_t f = first; f < end; ++f)
            {
                const size_t k = size_t(f);
                EXPECT_EQ(FaceTriple(*geometry, f),
                          std::vector<uint16_t>(indices.begin() + order[k] * 3,
                                                indices.begin() + order[k] * 3 + 3));
                EXPECT_EQ(geometry->GetFaceUVPage(f, 0), materials[size_t(order[k])]);
                EXPECT_EQ(geometry->GetFaceUVPage(f, 0), geometry->GetFaceUVPage(first, 0));
                for (int32_t c = 0; c < 3; ++c)
                {
                    // Each section has its own range of render vertices, and a corner must point
                    // into the range of the section that holds it.
                    const int32_t rv = sections->m_CornerIndices[k * 3 + size_t(c)];
                    ASSERT_GE(rv, vertexStart);
                    ASSERT_LT(rv, vertexEnd);
                    // The corner a render vertex was taken from must lie in the same section and
                    // match this one, so nothing is shared across sections.
                    const int32_t code = sections->m_RenderVertices[size_t(rv)];
                    EXPECT_GE(code / 3, first);
                    EXPECT_LT(code / 3, end);
                    EXPECT_TRUE(geometry->CornersIdentical(code / 3, code % 3, f, c));
                }
                if (CSkinWeights* skin = geometry->GetSkinWeightsRecord())
                {
                    std::set<int32_t> own;
                    skin->CollectFaceBones(*geometry, f, own);
                    if (int32_t(own.size()) > maxBones)
                    {
                        EXPECT_EQ(end - first, 1); // alone in its batch
                    }
                    joints.insert(own.begin(), own.end());
                }
            }
            // The joints of all faces in a section together must fit the limit. A section of one
            // face is exempt, as it may hold a face that is too large by itself.
            if (geometry->GetSkinWeightsRecord() && end - first > 1)
            {
                EXPECT_LE(int32_t(joints.size()), maxBones);
            }
        }
    }
}
