/*
 * Exercises the patch terrain grid and the parts it works with: sections, ground-draw objects,
 * tree queries, ground mappings, square records and the layer context. Most tests build a small
 * grid, change it through its public calls and read the result back from the tree nodes, sections
 * or records. Registering a ground-draw object puts pointers to it into tree nodes and marks the
 * sections drawing those nodes dirty, so several tests clear the dirty flags first. Object
 * lifetimes matter throughout, because nodes, receivers and the level hold plain pointers to
 * things the tests own. Squares are 3 units wide, which the expected coordinates rely on.
 */
#include "terrain/RenderablePatchGrid.h"
#include "lighting/ImposterSet.h"
#include "lighting/Light.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/TextureBitmap.h"
#include "terrain/BitmapLayers.h"
#include "terrain/ShadowReceiver.h"
#include "terrain/TerrainDecoration.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "tests/terrain/PatchGridFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <fstream>
#include <string>

using namespace terrain_test;

namespace
{
// --- The object --------------------------------------------------------------

TEST(PatchGridObject, PatchesPerSectionFollowTheTighterBudget)
{
    struct Case
    {
        // The smaller of two limits wins. 289 vertices are 17 by 17 and span 16 by 16 = 256
        // patches; 100 are 10 by 10 and span 81. At two faces a patch, 512 faces allow 256 and 100
        // faces allow 50.
        uint32_t vertices, faces, patches;
    };
    for (const Case c : {Case{289, 512, 256}, Case{100, 512, 81}, Case{289, 100, 50}})
    {
        GridShape shape;
        shape.vertices = c.vertices;
        shape.faces = c.faces;
        auto grid = MakeEmptyGrid(shape);
        EXPECT_EQ(grid->GetMaxPatchesPerSection(), c.patches) << c.vertices << " " << c.faces;
        // The tessellation records are sized by the same budget, so the two must change together.
        EXPECT_EQ(grid->GetTessellationRecords().size(), c.patches);
    }
}

TEST(PatchGridObject, HighDetailSlotsComeFirstWithTheirOwnTextureSize)
{
    GridShape shape;
    shape.sections = 5;
    shape.hdSections = 2;
    auto grid = MakeEmptyGrid(shape);
    for (int32_t i = 0; i < 5; ++i)
    {
        // Slots 0 and 1 are the high-detail ones; slots 2 to 4 take the ordinary size. The
        // bitmap's real width is checked as well as the recorded size, so the two cannot drift
        // apart.
        const uint32_t expected = i < 2 ? shape.hdTextureSize : shape.textureSize;
        EXPECT_EQ(grid->GetSection(i).m_TextureSize, expected) << i;
        CMaterial* texture = grid->GetSectionTexture(i);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->GetTextureBitmap(), nullptr);
        EXPECT_EQ(texture->GetTextureBitmap()->GetWidth(), expected) << i;
        EXPECT_TRUE(grid->GetSection(i).IsDirty());
        EXPECT_EQ(grid->GetSection(i).m_Faces.size(), shape.faces);
        // A fresh vertex carries patch -1 because 0 is a valid patch index.
        EXPECT_EQ(grid->GetSection(i).m_Vertices[0].m_Patch, -1);
    }
}

TEST(PatchGridObject, FacesAndVerticesAreAddressedBySection)
{
    auto grid = MakePatchGrid(2, 2);
    // Grid-wide indices are built as section times budget plus local index, whether or not a
    // section fills its budget. Local vertex 5 of section 3 is therefore 3 * maxVerts + 5.
    const int32_t maxFaces = int32_t(grid->GetMaxFacesPerSection());
    const int32_t maxVerts = int32_t(grid->GetMaxVertsPerSection());
    PatchSection& section = grid->GetSection(3);
    section.m_Faces[0].m_Index[0] = 5;
    section.m_Faces[0].m_Index[1] = 6;
    section.m_Faces[0].m_Index[2] = 7;
    EXPECT_EQ(grid->GetFaceVertex(3 * maxFaces, 0), 3 * maxVerts + 5);
    // Corners come back as 16-bit values, so this check needs 3 * maxVerts + 7 to stay below
    // 65536.
    uint16_t corners[3];
    grid->GetFaceVertices(3 * maxFaces, corners);
    EXPECT_EQ(corners[2], 3 * maxVerts + 7);
    EXPECT_EQ(grid->GetFaceSection(3 * maxFaces + 1), 3);
    EXPECT_EQ(grid->GetSectionFirstVertex(3), 3 * maxVerts);
    // The grid has eight sections here, and the count covers their full face budgets, not just
    // faces in use.
    EXPECT_EQ(grid->GetFaceCount(), 8 * maxFaces);

    // A vertex of section 0 (bound to the root) evaluates its patch.
    PatchSection& first = grid->GetSection(0);
    // The position lookup below goes through the section's node, so the test stops here if section
    // 0 is not bound to the root.
    ASSERT_EQ(first.m_pNode, grid->GetRoot());
    // The vertex holds only surface parameters and a patch number: the far corner (1, 1) of patch
    // 0. No position is stored, so GetPosition has to work it out.
    first.m_Vertices[4] = {1.0f, 1.0f, 0};
    CVector3 p;
    grid->GetPosition(4, p);
    // Patch 0 of a section bound to the root is the root's first square, so evaluating that square
    // directly must give the same point.
    const CVector3 corner = grid->GetRoot()->m_ppFirstSquare[0]->EvaluateSurfacePoint(1.0f, 1.0f);
    EXPECT_TRUE(BitEqual(p, corner));
}

TEST(PatchGridObject, TheLightmapStageAppearsOnlyWithLightmaps)
{
    auto grid = MakeEmptyGrid();
    std::vector<int32_t> sets;
    grid->ListUVSets(sets);
    EXPECT_EQ(sets, std::vector<int32_t>{0});
    EXPECT_EQ(grid->GetStageTextureCount(2), 0);
    // Before lightmaps are loaded, stage 2 has no textures and its page is -1, not 0, since 0
    // becomes a real page once they are loaded.
    EXPECT_EQ(grid->GetSectionUVPage(1, 2), -1);
    grid->SetLightmapsLoaded(true);
    EXPECT_EQ(grid->GetStageTextureCount(2), 1);
    EXPECT_EQ(grid->GetStageTextureCount(0), 8);
    EXPECT_EQ(grid->GetSectionUVPage(1, 2), 0);
    // Page numbers do not follow stage numbers: with lightmaps loaded, stage 2 uses page 0 and
    // stage 0 uses page 1.
    EXPECT_EQ(grid->GetSectionUVPage(1, 0), 1);
}

TEST(PatchGridObject, SectionVertexBudgetIsCappedAtSixteenBits)
{
    // The capture has to exist before the grid is made, because the message is logged while the
    // oversized budget is being cut.
    testing_support::LogCapture log;
    GridShape shape;
    shape.sections = 1;
    shape.vertices = 70000;
    auto grid = MakeEmptyGrid(shape);
    // The request for 70000 is cut to 65535 and the grid is still built; the vertex array is
    // allocated at the cut size, so budget and storage agree.
    EXPECT_EQ(grid->GetMaxVertsPerSection(), 65535u);
    EXPECT_EQ(grid->GetSection(0).m_Vertices.size(), 65535u);
    EXPECT_TRUE(log.Contains("16-bit"));
}

TEST(PatchGridObject, TypeGridSizing)
{
    // 8 x 4 squares of 3 units: 24 x 12 units.
    auto grid = MakePatchGrid(8, 4);
    // The spatial mapping depends on the ground's extent, not its squares: 24 by 12 units become 6
    // by 3 cells, one for every 4 units.
    grid->SizeTerrainTypeGrid(false, true, 0.0f);
    EXPECT_EQ(grid->GetTypeGrid()->GetMapping(), CTerrainTypeGrid::MappingSpatial);
    EXPECT_EQ(grid->GetTypeGrid()->GetWidth(), 6);
    EXPECT_EQ(grid->GetTypeGrid()->GetHeight(), 3);

    // With both flags off there is one cell for each square, so the size is simply 8 by 4.
    grid->SizeTerrainTypeGrid(false, false, 0.0f);
    EXPECT_EQ(grid->GetTypeGrid()->GetMapping(), CTerrainTypeGrid::MappingPerLeaf);
    EXPECT_EQ(grid->GetTypeGrid()->GetWidth(), 8);
    EXPECT_EQ(grid->GetTypeGrid()->GetHeight(), 4);

    auto odd = MakePatchGrid(5, 3);
    // Halves round up so that the odd last row and column still get a cell: 5 by 3 squares give 3
    // by 2 cells.
    odd->SizeTerrainTypeGrid(true, false, 0.0f);
    EXPECT_EQ(odd->GetTypeGrid()->GetMapping(), CTerrainTypeGrid::Mapping2x2);
    EXPECT_EQ(odd->GetTypeGrid()->GetWidth(), 3);
    EXPECT_EQ(odd->GetTypeGrid()->GetHeight(), 2);

    EXPECT_EQ(CRenderablePatchGrid::TwoByTwoCells(3, 4), 4);
    EXPECT_EQ(CRenderablePatchGrid::TwoByTwoCells(3, 3), 3);
    EXPECT_EQ(CRenderablePatchGrid::TwoByTwoCells(0, 1), 1);
}

TEST(PatchGridObject, SectionTextureMappingPicksTheTriangle)
{
    CPatchCellEntry cell;
    // Each triangle has six numbers: an origin in s and t, then the change of s and t along each
    // of the two cell axes. The second row steps backwards, hence its negative values.
    const float mapping[12] = {0.1f, 0.2f, 0.5f,  0.0f, 0.0f, 0.5f,
                               0.6f, 0.7f, -0.5f, 0.0f, 0.0f, -0.5f};
    std::copy(std::begin(mapping), std::end(mapping), cell.m_TextureMapping);
    float s = 0.0f, t = 0.0f;
    // 0.2 + 0.4 is below 1, so the first triangle applies: s = 0.1 + 0.5 * 0.2 = 0.2 and t = 0.2 +
    // 0.5 * 0.4 = 0.4.
    CRenderablePatchGrid::MapCellToSectionTexture(cell, 0.2f, 0.4f, s, t);
    EXPECT_FLOAT_EQ(s, 0.1f + 0.5f * 0.2f);
    EXPECT_FLOAT_EQ(t, 0.2f + 0.5f * 0.4f);
    // u + v of exactly 1 takes the second triangle, from the far corner.
    CRenderablePatchGrid::MapCellToSectionTexture(cell, 0.25f, 0.75f, s, t);
    // Distances are measured back from the far corner: 1 - 0.25 = 0.75 and 1 - 0.75 = 0.25, giving
    // s = 0.225 and t = 0.575. Both inputs are exact in binary, so their sum really is 1 and hits
    // the boundary case.
    EXPECT_FLOAT_EQ(s, 0.6f - 0.5f * 0.75f);
    EXPECT_FLOAT_EQ(t, 0.7f - 0.5f * 0.25f);
}

// --- Ground-draw objects -----------------------------------------------------

class CountingObject : public CGroundDrawInterface
{
public:
    explicit CountingObject(uint32_t order = kDefaultDrawOrder) : m_Order(order) {}
    // Adds a count and still runs the base class's own handling, so registration behaves as it
    // does for an ordinary object.
    void OnFirstRegistered() override
    {
        ++m_First;
        CGroundDrawInterface::OnFirstRegistered();
    }
    void OnRegistered() override { ++m_Registered; }
    uint32_t GetDrawOrder() override { return m_Order; }

    uint32_t m_Order;
    int m_First = 0;
    int m_Registered = 0;
};

// How often each node holds the object.
std::vector<std::pair<CRenderablePatchNode*, int>> Holders(CRenderablePatchGrid& grid,
                                                           CGroundDrawInterface* object)
{
    std::vector<std::pair<CRenderablePatchNode*, int>> out;
    for (CRenderablePatchNode* node : AllNodes(grid.GetRoot()))
    {
        // Counts instead of just searching, so an object listed twice in one node shows as 2.
        // Nodes without it are left out, which makes the size of the result the number of nodes
        // holding it.
        const int n =
            int(std::count(node->m_DrawObjects.begin(), node->m_DrawObjects.end(), object));
        if (n)
            out.push_back({node, n});
    }
    return out;
}

// Finds the direct child node around a point. Squares are leaves and are passed over, and the
// comparisons are strict, so a point on a border between children, such as x = 12 in a 24-unit
// grid, belongs to none and gives null.
CPatchNode* ChildContaining(CPatchNode* node, float x, float y)
{
    for (CPatchChild* child : node->m_pChildren)
        if (child && !child->IsLeaf())
        {
            const CBox& box = static_cast<CPatchNode*>(child)->GetBox();
            if (x > box.min.x && x < box.max.x && y > box.min.y && y < box.max.y)
                return static_cast<CPatchNode*>(child);
        }
    return nullptr;
}

TEST(GroundDrawObjects, AQuadrantFootprintIsStoredOnceAtTheQuadrantAndDirtiesItsSections)
{
    // 8 x 8 squares, 24 x 24 units: quadrants of 12 x 12.
    auto grid = MakePatchGrid(8, 8);
    CPatchNode* quadrant = ChildContaining(grid->GetRoot(), 1.0f, 1.0f);
    CPatchNode* other = ChildContaining(grid->GetRoot(), 20.0f, 20.0f);
    ASSERT_NE(quadrant, nullptr);
    ASSERT_NE(other, nullptr);
    // A quadrant of 12 by 12 units is 4 by 4 squares. Its own children are 6 units wide, so (1, 1)
    // and (10, 10) below fall into different ones.
    ASSERT_EQ(quadrant->m_SquareCount, 16);
    CPatchNode* inner1 = ChildContaining(quadrant, 1.0f, 1.0f);
    CPatchNode* inner2 = ChildContaining(quadrant, 10.0f, 10.0f);
    ASSERT_NE(inner1, nullptr);
    ASSERT_NE(inner2, nullptr);

    // Sections drawing two nodes inside the quadrant and one outside.
    const std::pair<int, CPatchNode*> bound[] = {{1, inner1}, {2, inner2}, {3, other}};
    // New sections start dirty, so the flags are cleared here; otherwise the checks after
    // registration would prove nothing.
    for (int i = 0; i < 8; ++i)
        grid->GetSection(i).SetDirty(false);
    for (const auto& [slot, node] : bound)
    {
        // The link between section and node goes both ways, and both halves are set by hand here
        // because no view has chosen the nodes.
        grid->GetSection(slot).m_pNode = node;
        node->m_TextureRegionIndex = uint16_t(slot);
    }
    // The root starts out bound to section 0. Dropping its region index leaves the three nodes
    // above as the ones that lead to a section.
    grid->GetRoot()->m_TextureRegionIndex = kNoTextureRegion;

    CountingObject object;
    // The box crosses all four 6-unit children but stays inside 0 to 12, so the quadrant is the
    // smallest node that contains it. It is kept once there rather than once in each child.
    grid->RegisterGroundDrawObject(&object, {{0.5f, 0.5f, 0.0f}, {11.5f, 11.5f, 2.0f}}, false,
                                   false);
    const auto holders = Holders(*grid, &object);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].first, quadrant);
    EXPECT_EQ(holders[0].second, 1);
    EXPECT_EQ(object.m_pRegistrationRoot, grid->GetRoot());
    // The height range of 0 to 2 is not kept: the stored box is opened to the full float range, so
    // the object applies to the ground at whatever height it lies.
    EXPECT_EQ(object.m_Box.min.z, -FLT_MAX);
    EXPECT_EQ(object.m_Box.max.z, FLT_MAX);
    // Sections 1 and 2 draw nodes below the holder and show the object, so they must be redrawn.
    // Section 3 lies in the opposite quadrant and keeps its contents.
    EXPECT_TRUE(grid->GetSection(1).IsDirty());
    EXPECT_TRUE(grid->GetSection(2).IsDirty());
    EXPECT_FALSE(grid->GetSection(3).IsDirty());

    grid->UnregisterGroundDrawObject(&object);
    EXPECT_TRUE(Holders(*grid, &object).empty());
    EXPECT_FALSE(object.IsRegistered());
}

TEST(GroundDrawObjects, RegistrationCallbacksAndRepeatedCalls)
{
    auto grid = MakePatchGrid(4, 4);
    CountingObject object;
    const CBox box = {{1.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 1.0f}};

    // Unregistering what is not registered does nothing.
    grid->UnregisterGroundDrawObject(&object);
    EXPECT_FALSE(object.IsRegistered());

    grid->RegisterGroundDrawObject(&object, box, false, true);
    grid->RegisterGroundDrawObject(&object, box, false, true);
    // The second call registers the object again without a second first-time callback, while the
    // ordinary callback runs for both calls.
    EXPECT_EQ(object.m_First, 1);
    EXPECT_EQ(object.m_Registered, 2);
    // Registering again moves the object; it is never listed twice.
    for (const auto& holder : Holders(*grid, &object))
        EXPECT_EQ(holder.second, 1);

    grid->UnregisterGroundDrawObject(&object);
    grid->RegisterGroundDrawObject(&object, box, false, true);
    // The first-time callback belongs to the object's life, not to each registration, so leaving
    // the grid and coming back does not repeat it.
    EXPECT_EQ(object.m_First, 1);
    // The object is declared after the grid and is destroyed before it, so it is taken out while
    // both still exist.
    grid->UnregisterGroundDrawObject(&object);
}

TEST(GroundDrawObjects, UnregisteringLeavesNoNodeHoldingTheObject)
{
    // Odd sizes give nodes with squares beside child nodes.
    const uint32_t sizes[][2] = {{3, 2}, {5, 3}, {1, 1}, {7, 1}};
    for (const auto& size : sizes)
    {
        auto grid = MakePatchGrid(size[0], size[1]);
        const CBox all = grid->GetRoot()->GetBox();
        // One box covers the whole grid and the other crosses the square border at x = 3. In the 1
        // by 1 grid, only 3 units wide, the second also reaches past the edge and must still find
        // a holder.
        const CBox boxes[] = {all, {{1.0f, 1.0f, 0.0f}, {4.0f, 2.0f, 1.0f}}};
        for (const CBox& box : boxes)
        {
            CountingObject object;
            grid->RegisterGroundDrawObject(&object, box, false, false);
            EXPECT_FALSE(Holders(*grid, &object).empty()) << size[0] << "x" << size[1];
            grid->UnregisterGroundDrawObject(&object);
            EXPECT_TRUE(Holders(*grid, &object).empty()) << size[0] << "x" << size[1];
        }
    }
}

TEST(GroundDrawObjects, NodeListsKeepDrawOrder)
{
    CountingObject a(5), b(1), c(5), d(3), e(0xFFFFFFFFu), f(0);
    // The node is declared after the objects and so goes first, while the pointers in its list are
    // still good.
    CRenderablePatchNode node;
    for (CountingObject* o : {&a, &b, &c, &d})
        node.AddDrawObject(o, true);
    // Orders 5, 1, 5, 3 become 1, 3, 5, 5. The two objects of order 5 stay in the order they were
    // added, a before c.
    EXPECT_EQ(node.m_DrawObjects, (std::vector<CGroundDrawInterface*>{&b, &d, &a, &c}));
    EXPECT_TRUE(node.m_bSorted);

    // Unsorted additions, then a sorted one sorts the whole list.
    node.AddDrawObject(&e, false);
    EXPECT_FALSE(node.m_bSorted);
    node.AddDrawObject(&f, true);
    EXPECT_EQ(node.m_DrawObjects.front(), &f);
    EXPECT_EQ(node.m_DrawObjects.back(), &e); // compared unsigned
    // This puts a into the list a second time, since adding to a node directly does not look for
    // duplicates. The single removal below must take out both entries.
    node.AddDrawObject(&a, false);
    EXPECT_TRUE(node.RemoveDrawObject(&a));
    EXPECT_EQ(std::count(node.m_DrawObjects.begin(), node.m_DrawObjects.end(), &a), 0);
    EXPECT_FALSE(node.RemoveDrawObject(&a));
}

TEST(GroundDrawObjects, ATreeThatGoesReleasesItsObjects)
{
    CountingObject object;
    {
        auto grid = MakePatchGrid(4, 4);
        grid->RegisterGroundDrawObject(&object, {{1.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 1.0f}}, false,
                                       false);
        ASSERT_TRUE(object.IsRegistered());
        // Rebuilding destroys the old nodes, so the object must be told it is no longer
        // registered; otherwise it would keep pointing at a root that is gone.
        grid->RebuildTree();
        EXPECT_FALSE(object.IsRegistered());
        grid->RegisterGroundDrawObject(&object, {{1.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 1.0f}}, false,
                                       false);
        // Registered once more so that the end of this scope tests the other way a tree goes, with
        // the grid itself.
        ASSERT_TRUE(object.IsRegistered());
    }
    EXPECT_FALSE(object.IsRegistered());
    // Unregistering afterwards touches nothing freed.
    UnregisterFromPatchTree(object);
}

TEST(GroundDrawObjects, ShadowsGrowTheSearchBox)
{
    auto grid = MakePatchGrid(2, 2);
    const CBox box = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 2.0f}};
    auto directional = [](const CVector3& axis, uint32_t flags)
    {
        CXForm xform;
        xform.SetIdentity();
        // The first row of the orientation is the direction the light shines in; the cases vary
        // only this and the flags.
        xform.orientation.row[0] = axis;
        auto light = std::make_unique<CDirectionalLight>(CVector3{1.0f, 1.0f, 1.0f}, xform, flags,
                                                         100.0f, 100.0f, 100.0f, 100.0f);
        light->SetTransform(xform);
        return light;
    };
    struct Case
    {
        const char* name;
        CVector3 axis;
        uint32_t flags;
        // Only x and y are compared below, so the heights given here are not checked.
        CBox expected;
    };
    // An upward light throws no shadow on the ground and leaves the box alone. The grazing slope
    // of 1 / 0.01 = 100 is held to 2, so a height of 2 adds 4 and x ends at 5. A tracked light may
    // turn any way, so that reach of 4 is added on all sides: 0 - 4 = -4 and 1 + 4 = 5, even
    // though it points straight down now.
    const Case cases[] = {
        {"straight down", {0.0f, 0.0f, -1.0f}, 0, box},
        {"upwards", {0.0f, 0.0f, 1.0f}, 0, box},
        // 45 degrees along +x: the top moves 2 units (the height) along x.
        {"slanted", {0.70710678f, 0.0f, -0.70710678f}, 0, {{0.0f, 0.0f, 0.0f}, {3.0f, 1.0f, 2.0f}}},
        // Flatter than the slope limit: at most twice the height.
        {"grazing", {1.0f, 0.0f, -0.01f}, 0, {{0.0f, 0.0f, 0.0f}, {5.0f, 1.0f, 2.0f}}},
        {"tracked",
         {0.0f, 0.0f, -1.0f},
         CLight::kFlagTrackKeys,
         {{-4.0f, -4.0f, 0.0f}, {5.0f, 5.0f, 2.0f}}},
    };
    for (const Case& c : cases)
    {
        auto light = directional(c.axis, c.flags);
        const CBox grown = grid->ComputeShadowSearchBox(box, {light.get()});
        EXPECT_NEAR(grown.min.x, c.expected.min.x, 1e-4f) << c.name;
        EXPECT_NEAR(grown.min.y, c.expected.min.y, 1e-4f) << c.name;
        EXPECT_NEAR(grown.max.x, c.expected.max.x, 1e-4f) << c.name;
        EXPECT_NEAR(grown.max.y, c.expected.max.y, 1e-4f) << c.name;
    }
}
} // namespace

// --- Patch queries -------------------------------------------------------------

namespace
{
// Runs a query from the root down and returns how many squares it lets through, the common measure
// for the query tests.
size_t Selected(CRenderablePatchGrid& grid, CBasePatchQuery& query)
{
    std::vector<CPatchSquare*> out;
    grid.GetRoot()->CollectSquares(query, out);
    return out.size();
}

std::unique_ptr<CDirectionalLight> DownLight(uint32_t flags)
{
    CXForm xform;
    xform.SetIdentity();
    xform.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    // The third row is turned along with the first so that the three axes stay perpendicular and
    // right-handed, as a rotation needs.
    xform.orientation.row[2] = {1.0f, 0.0f, 0.0f};
    auto light = std::make_unique<CDirectionalLight>(CVector3{1.0f, 1.0f, 1.0f}, xform, flags,
                                                     1000.0f, 1000.0f, 1000.0f, 1000.0f);
    light->SetTransform(xform);
    return light;
}
} // namespace

TEST(PatchQueries, PointAndBoxQueries)
{
    // 2 x 1 squares: x 0..3 and 3..6, y 0..3, flat at 0.
    auto grid = MakePatchGrid(2, 1);
    CPatchXYQuery border(3.0f, 1.0f);
    // The point lies on the edge shared by both squares. Borders count as inside, so both are
    // found.
    EXPECT_EQ(Selected(*grid, border), 2u);

    struct Case
    {
        const char* name;
        CBox box;
        int32_t mode;
        // With the flag set, height is left out of the test, so boxes well above or below still
        // find the flat ground at 0.
        bool flag;
        size_t selected;
    };
    // The ground ends at x = 6, so boxes starting at 7.5 and 8.5 are 1.5 and 2.5 away. Mode 1
    // widens the search enough for the first but not the second; mode 0 does not widen it.
    const Case cases[] = {
        {"above, all axes", {{1.0f, 1.0f, 5.0f}, {2.0f, 2.0f, 6.0f}}, 0, false, 0},
        {"above, ground plane", {{1.0f, 1.0f, 5.0f}, {2.0f, 2.0f, 6.0f}}, 0, true, 1},
        {"below, ground plane", {{4.0f, 1.0f, -9.0f}, {5.0f, 2.0f, -8.0f}}, 0, true, 1},
        {"1.5 outside", {{7.5f, 1.0f, -1.0f}, {8.0f, 2.0f, 1.0f}}, 0, false, 0},
        {"1.5 outside, mode 1", {{7.5f, 1.0f, -1.0f}, {8.0f, 2.0f, 1.0f}}, 1, false, 1},
        {"2.5 outside, mode 1", {{8.5f, 1.0f, -1.0f}, {9.0f, 2.0f, 1.0f}}, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        CPatchBoxQuery query(c.box, c.mode);
        query.SetFlag(c.flag);
        EXPECT_EQ(Selected(*grid, query), c.selected) << c.name;
    }
}

TEST(PatchQueries, LightingUpdateQuery)
{
    auto grid = MakePatchGrid(2, 2);
    const CBox box = {{0.0f, 0.0f, -1.0f}, {6.0f, 6.0f, 1.0f}};
    const float half = (box.max - box.min).Length() * 0.5f;

    auto shadows = DownLight(CLight::kFlagEnabled | CLight::kFlagCastsShadows);
    CLightingUpdateQuery query;
    query.SetLight(shadows.get(), box);
    ASSERT_NE(query.GetPolyhedron(), nullptr);
    // Twice the half diagonal behind the centre, along the light.
    EXPECT_NEAR(query.GetViewPosition().x, 3.0f, 1e-4f);
    // The box is 6 by 6 by 2, so its diagonal is the root of 76, about 8.72, and half of it 4.36.
    // The light shines down, so the viewpoint sits about 8.72 above the centre at height 0.
    EXPECT_NEAR(query.GetViewPosition().z, 2.0f * half, 1e-3f);
    EXPECT_EQ(Selected(*grid, query), 4u);

    // A smaller box of interest sees fewer squares.
    query.SetLight(shadows.get(), {{0.5f, 0.5f, -0.2f}, {2.0f, 2.0f, 0.2f}});
    // The smaller box spans 0.5 to 2 and fits inside the first 3-unit square.
    EXPECT_EQ(Selected(*grid, query), 1u);

    auto noShadows = DownLight(CLight::kFlagEnabled);
    query.SetLight(noShadows.get(), box);
    // The query object is reused, so setting a light that casts no shadows must also clear the
    // volume left by the previous call, or the old squares would still be selected.
    EXPECT_EQ(query.GetPolyhedron(), nullptr);
    EXPECT_EQ(Selected(*grid, query), 0u);

    // The box lies inside a square but is only 0.001 wide and flat. That is too small to build a
    // useful view from, so nothing is selected.
    query.SetLight(shadows.get(), {{1.0f, 1.0f, 0.0f}, {1.001f, 1.001f, 0.0f}});
    EXPECT_EQ(Selected(*grid, query), 0u);
    query.SetLight(nullptr, box);
    EXPECT_EQ(Selected(*grid, query), 0u);
}

// --- Ground mappings and ground projection ----------------------------------------

TEST(GroundMappings, SetsFollowTheDefaultOne)
{
    testing_support::TempDir dir;
    const std::string file = (dir.Path() / "GroundMappings.ini").string();
    {
        // The stream closes at the end of this scope, which writes the text out before the grid
        // reads the file.
        std::ofstream out(file);
        out << "[General]\nNumSets=2\n"
               "[TextureSet01]\nNumStages=3\nStage01=4\nStage02=5\nStage03=6\n"
               "[TextureSet02]\nNumStages=3\nStage01=7\nStage03=9\n";
    }
    auto grid = MakeEmptyGrid();
    grid->ReadGroundMappings(file.c_str());
    const auto& sets = grid->GetTextureSets();
    // The built-in set stays at index 0 and the file's sets follow, so NumSets=2 gives three sets
    // and TextureSet01 lands at index 1.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].m_Stages, std::vector<int32_t>{1});
    EXPECT_EQ(sets[1].m_Stages, (std::vector<int32_t>{4, 5, 6}));
    // The length comes from NumStages, not from the keys present: Stage02 is absent from the file
    // and reads as 0, keeping 9 in third place.
    EXPECT_EQ(sets[2].m_Stages, (std::vector<int32_t>{7, 0, 9}));
    EXPECT_EQ(sets[2].m_Word, 0u);

    auto missing = MakeEmptyGrid();
    missing->ReadGroundMappings((dir.Path() / "None.ini").string().c_str());
    ASSERT_EQ(missing->GetTextureSets().size(), 1u);
}

TEST(GroundMappings, GroundProjection)
{
    CVector3 step;
    EXPECT_TRUE(MakeGroundProjection(step, {0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(step.x, 0.0f);
    EXPECT_EQ(step.y, 0.0f);
    EXPECT_EQ(step.z, 1.0f);
    // The step divides by the downward part of the direction, so one that is almost level or
    // points upwards is refused.
    EXPECT_FALSE(MakeGroundProjection(step, {0.0f, 0.0f, -0.005f}));
    EXPECT_FALSE(MakeGroundProjection(step, {0.3f, 0.0f, 1.0f}));
    // The direction need not have unit length: dividing by the 2 units of descent gives 1 / 2 =
    // 0.5 and -2 / 2 = -1 for each unit of height.
    EXPECT_TRUE(MakeGroundProjection(step, {1.0f, -2.0f, -2.0f}));
    EXPECT_FLOAT_EQ(step.x, 0.5f);
    EXPECT_FLOAT_EQ(step.y, -1.0f);

    CXForm projection;
    EXPECT_TRUE(InitGroundProjection(projection, {1.0f, 0.0f, -1.0f}));
    EXPECT_FLOAT_EQ(projection.orientation.row[2].x, 1.0f);
    EXPECT_EQ(projection.orientation.row[0].x, 1.0f);
    EXPECT_FALSE(InitGroundProjection(projection, {0.0f, 0.0f, 1.0f}));
    // On failure the third row goes back to plain z, so the slant from the successful call above
    // does not stay behind in the reused transform.
    EXPECT_EQ(projection.orientation.row[2].z, 1.0f);
    EXPECT_EQ(projection.orientation.row[2].x, 0.0f);

    // A local z of one lands one step over on the ground.
    COrientation m;
    m.SetIdentity();
    COrientation sheared;
    ShearToGround(m, {0.5f, 0.25f, 1.0f}, sheared);
    EXPECT_FLOAT_EQ(sheared.row[2].x, 0.5f);
    EXPECT_FLOAT_EQ(sheared.row[2].y, 0.25f);
    EXPECT_FLOAT_EQ(sheared.row[0].x, 1.0f);

    // The first number keeps the largest x and the second the smallest y. From (1, 1), the point
    // (3, 2) gives (3, 1) and (0, -1) then gives (3, -1).
    float record[2] = {1.0f, 1.0f};
    UpdateMaxXMinY(record, {3.0f, 2.0f, 0.0f});
    UpdateMaxXMinY(record, {0.0f, -1.0f, 0.0f});
    EXPECT_EQ(record[0], 3.0f);
    EXPECT_EQ(record[1], -1.0f);
}

// --- Square records ------------------------------------------------------------------

TEST(SquareRecords, EntriesAreReusedGrownAndCompacted)
{
    PatchSquareRecord record;
    EXPECT_EQ(record.AddDecoration(nullptr, nullptr, 4), nullptr);
    CTerrainDecorationInfo info;
    info.m_bCastsShadow = 1;
    CTerrainDecoration* first = record.AddDecoration(new CMeshInstance, &info, 1);
    ASSERT_NE(first, nullptr);
    // Still one entry: the earlier call without an instance returned null and added no room,
    // although it allowed growth by four.
    EXPECT_EQ(record.GetCount(), 1u);
    EXPECT_TRUE(first->GetGDI().m_bCastsShadow);

    // Full: grows by four and fills the first new entry.
    CTerrainDecoration* second = record.AddDecoration(new CMeshInstance, nullptr, 4);
    // The count is of entries, used or free: 1 + 4 = 5. Growing must not move existing entries,
    // since callers hold pointers to them, so the first is still at its old address.
    EXPECT_EQ(record.GetCount(), 5u);
    EXPECT_EQ(record.GetDecoration(0), first);
    EXPECT_EQ(record.GetDecoration(1), second);
    EXPECT_FALSE(second->GetGDI().m_bCastsShadow);
    EXPECT_EQ(record.GetDecoration(2)->GetInstance(), nullptr);

    // A free entry is taken before growing.
    first->SetInstance(nullptr, true);
    // Emptying an entry leaves it in the record, so the next decoration gets the same address and
    // the count stays at 5.
    EXPECT_EQ(record.AddDecoration(new CMeshInstance, nullptr, 4), first);
    EXPECT_EQ(record.GetCount(), 5u);

    // Drops the three empty entries and keeps the two used ones in order, at their old addresses.
    record.Compact();
    EXPECT_EQ(record.GetCount(), 2u);
    EXPECT_EQ(record.GetDecoration(0), first);
    EXPECT_EQ(record.GetDecoration(1), second);
    record.Resize(1);
    EXPECT_EQ(record.GetCount(), 1u);
    EXPECT_NE(record.GetDecoration(0)->GetInstance(), nullptr);

    for (uint32_t i = 0; i < record.GetCount(); ++i)
        record.GetDecoration(i)->SetInstance(nullptr, true);
    record.Resize(3);
    // Every entry is empty by now, the new ones included, so compacting leaves none at all.
    record.Compact();
    EXPECT_EQ(record.GetCount(), 0u);
}

TEST(SquareRecords, ClearingUnregistersFromTheGridThatHoldsTheObject)
{
    // A grid that is not the current level's, as an editor's or a test's.
    auto grid = MakePatchGrid(4, 4);
    PatchSquareRecord* record = grid->GetSquareRecord(5);
    ASSERT_NE(record, nullptr);
    CTerrainDecoration* decoration = record->AddDecoration(new CMeshInstance, nullptr, 1);
    ASSERT_NE(decoration, nullptr);
    CGroundDrawInterface* object = &decoration->GetGDI();
    grid->RegisterGroundDrawObject(object, {{4.0f, 4.0f, 0.0f}, {5.0f, 5.0f, 1.0f}}, false, false);
    ASSERT_FALSE(Holders(*grid, object).empty());

    // The clear has to reach the grid the object was registered with, not the current level's;
    // otherwise this grid's nodes would go on holding a pointer to a destroyed object.
    record->Clear();
    // Compared as addresses only: the object is gone.
    EXPECT_TRUE(Holders(*grid, object).empty());

    // Removing a decoration unregisters it and frees its entry.
    decoration = record->AddDecoration(new CMeshInstance, nullptr, 1);
    object = &decoration->GetGDI();
    grid->RegisterGroundDrawObject(object, {{4.0f, 4.0f, 0.0f}, {5.0f, 5.0f, 1.0f}}, false, false);
    grid->RemoveDecoration(decoration);
    EXPECT_TRUE(Holders(*grid, object).empty());
    // Unlike the clear above, removal keeps the entry, so the decoration pointer may still be
    // read; only its instance is gone.
    EXPECT_EQ(decoration->GetInstance(), nullptr);
}

namespace
{
// A decoration whose shadow two slots of a receiver hold, beside another
// caster's: removing it frees both its slots, redraws only theirs, and
// leaves the other caster alone.
TEST(SquareRecords, RemovingADecorationFreesItsShadowSlots)
{
    auto grid = MakePatchGrid(4, 4);
    PatchSquareRecord* record = grid->GetSquareRecord(5);
    ASSERT_NE(record, nullptr);
    CTerrainDecoration* first = record->AddDecoration(new CMeshInstance, nullptr, 2);
    CTerrainDecoration* second = record->AddDecoration(new CMeshInstance, nullptr, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetGDI().GetShadowCasterInstance(), first->GetInstance());
    // Ownership is shared between the test and the grid, so the slots can still be read here after
    // the removal.
    auto receiver = std::make_shared<CShadowReceiver>();
    receiver->m_Slots = {&first->GetGDI(), &second->GetGDI(), &first->GetGDI()};
    grid->AddShadowReceiver(receiver);
    // A receiver slot left empty by the level does not trouble the grid.
    grid->AddShadowReceiver(nullptr);

    grid->RemoveDecoration(first);
    // Slots are emptied in place, not erased, so the other caster keeps its index 1 and the
    // changed list can name slots 0 and 2 by number.
    EXPECT_EQ(receiver->m_Slots,
              (std::vector<IDecorationShadowCaster*>{nullptr, &second->GetGDI(), nullptr}));
    EXPECT_EQ(receiver->m_ChangedSlots, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(first->GetInstance(), nullptr);
    EXPECT_NE(second->GetInstance(), nullptr);
}

// The level's imposter set is offered every decoration that belongs to no
// set; without a set nothing happens.
TEST(SquareRecords, DecorationsGoToTheLevelsImposterSetOnce)
{
    test_support::StandInLevelHost host;
    // Placed while a stroke keeps decorations out of the set.
    GetDecorationCreationTable().m_bDecorationsUseImposters = false;
    auto grid = MakePatchGrid(4, 4);
    PatchSquareRecord* record = grid->GetSquareRecord(2);
    ASSERT_NE(record, nullptr);
    CTerrainDecoration* free = record->AddDecoration(new CMeshInstance, nullptr, 3);
    CTerrainDecoration* elsewhere = record->AddDecoration(new CMeshInstance, nullptr, 3);
    // The table is shared by the whole program, so the flag is put back at once for the tests that
    // follow.
    GetDecorationCreationTable().m_bDecorationsUseImposters = true;
    ASSERT_NE(free, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    // Already in another set.
    elsewhere->GetInstance()->m_ImposterIndex = 7;

    grid->AddDecorationsToImposters();
    EXPECT_EQ(free->GetInstance()->m_ImposterIndex, -1);

    CImposterSet imposters(4, 4, 8, 70.0f, 0.1f, "");
    host.m_Level.m_pImposters = &imposters;
    grid->AddDecorationsToImposters();
    // The second call must add nothing: the first gave the free decoration index 0, which marks it
    // as belonging to a set.
    grid->AddDecorationsToImposters();
    ASSERT_EQ(imposters.GetObjects().size(), 1u);
    EXPECT_EQ(imposters.GetObjects()[0].m_pInstance, free->GetInstance());
    EXPECT_EQ(free->GetInstance()->m_ImposterIndex, 0);
    EXPECT_EQ(elsewhere->GetInstance()->m_ImposterIndex, 7);
    // The 7 was made up for the test, and the set holds a single object. It is reset before the
    // clear so that the decoration does not claim an entry that does not exist.
    elsewhere->GetInstance()->m_ImposterIndex = -1;
    // The decorations leave the set before the set goes.
    record->Clear();
    // The set is a local that goes before the host and the grid, so the level must not keep its
    // address.
    host.m_Level.m_pImposters = nullptr;
}
} // namespace

namespace
{
// The grid's layer context without a level: no ini values, no cache.
class CGridOnlyContext : public CPatchGridLayerContext
{
public:
    using CPatchGridLayerContext::CPatchGridLayerContext;
    bool GetLevelValue(const char*, std::string&) override { return false; }
    bool SavePatchTerrainCache(const char*) override { return false; }
};

// A region update the grid keeps pending reaches every section at the
// layers' next call, once.
TEST(PatchGridLayerContext, APendingRegionUpdateDirtiesEverySectionOnce)
{
    auto grid = MakePatchGrid(4, 4);
    CGridOnlyContext context(grid.get());
    const int32_t sections = grid->GetSectionCount();
    // With a single section, reaching every one would look the same as reaching the first.
    ASSERT_GT(sections, 1);
    auto clean = [&]
    {
        for (int32_t i = 0; i < sections; ++i)
            grid->GetSection(i).SetDirty(false);
    };
    clean();
    context.FlagRegionsIfPending();
    for (int32_t i = 0; i < sections; ++i)
        EXPECT_FALSE(grid->GetSection(i).IsDirty()) << i;

    grid->m_bRegionUpdatePending = true;
    context.FlagRegionsIfPending();
    // The call itself takes the request back; left set, it would dirty all sections again at each
    // later call.
    EXPECT_FALSE(grid->m_bRegionUpdatePending);
    for (int32_t i = 0; i < sections; ++i)
        EXPECT_TRUE(grid->GetSection(i).IsDirty()) << i;
    clean();
    context.FlagRegionsIfPending();
    EXPECT_FALSE(grid->GetSection(0).IsDirty());
    // Without a grid the context does nothing.
    CGridOnlyContext none(nullptr);
    none.FlagRegionsIfPending();
}
} // namespace
