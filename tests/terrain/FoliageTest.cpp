/*
 * Tests foliage from its ini text to decorations standing on terrain. A reader turns the ini into
 * colour entries with their plants, taking collision cylinders from meshes found in the world data
 * set. PlaceOnSquare then matches map texels to entries and has each plant choose seeded positions
 * on a patch square, testing them against decorations already kept there and next door. Later
 * tests cover alignment to a slope and settling after the ground moves. The data set pointer, the
 * foliage scalars and the placement statistics are global, so the fixture sets them up before each
 * test and the tests reset the statistics between counts.
 */
#include "terrain/TerrainDecoration.h"

#include "assets/SourceDataSet.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "terrain/GridStructure.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/support/TempDir.h"
#include "tests/terrain/LayerFixtures.h"
#include "tools/datagen/Foliage.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

using namespace layer_test;

namespace
{
// Ground at height 2 facing straight up, whatever point is asked for, so a placed decoration must
// have z = 2.
class FlatSource : public ITerrainHeightSource
{
public:
    void SampleHeightAndNormal(float, float, float, float, float& height, CVector3& normal) override
    {
        height = 2.0f;
        normal = {0.0f, 0.0f, 1.0f};
    }
};

// A plant mesh: a walk cylinder, a placement cylinder and a ground joint.
CShadedMesh* MakePlant()
{
    mesh_tool::PhysicsMeshDesc desc;
    desc.groundJoint = true;
    using Kind = mesh_tool::PhysicsAttachPoint::EKind;
    desc.attachPoints.push_back({Kind::kCylinder, "bounds_Walk", {0.0f, 0.0f, 0.5f}, 0.3f, 1.0f});
    desc.attachPoints.push_back({Kind::kCylinder, "bounds", {0.0f, 0.0f, 1.0f}, 0.6f, 2.0f});
    // Contains "walk" but not "bounds". Its values of 9 are far from the others, so a wrong match
    // would show at once in the radii and centres.
    desc.attachPoints.push_back({Kind::kCylinder, "walkway", {9.0f, 9.0f, 9.0f}, 9.0f, 9.0f});
    return mesh_tool::BuildPhysicsMesh(desc).release();
}

// The generator's foliage ini in a temporary folder, its plant meshes in
// the world's data set, and a 4 x 4 patch grid over 16 x 16 units.
class Foliage : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"plant.mesh", "rock.mesh"})
        {
            CShadedMesh* mesh = MakePlant();
            m_DataSet.AddObject(mesh, false);
            m_DataSet.RegisterReferenceName(mesh, name);
        }
        // Must be set before an ini is read, because the plants look up their meshes by name in
        // the world's data set while being parsed.
        SetWorldDataSet(&m_DataSet);
        WriteIni("foliage.ini", datagen::MakeFoliageIni("plant.mesh", "rock.mesh"));
        m_Grid = std::make_unique<CRenderablePatchGrid>(1, 0, 64, 25, 16, 16, false, 1);
        FlatSource flat;
        // 16 units over 4 cells makes each square 4 units wide: square (1, 1) covers 4 to 8 on
        // both axes. The position checks below rely on this.
        ASSERT_TRUE(m_Grid->BuildFromHeightSource(flat, 16.0f, 16.0f, 4, 4, {0.0f, 0.0f, 0.0f}));
        ASSERT_EQ(m_Grid->GetSquareRecordCount(), 16);
        // Both are global and would otherwise carry values over from an earlier test.
        GetFoliageScalars() = {};
        GetPlacementStatistics() = {};
    }
    void TearDown() override
    {
        // The data set is a member of the fixture and dies with it, so the global pointer is
        // cleared first.
        SetWorldDataSet(nullptr);
        GetFoliageScalars() = {};
    }
    void WriteIni(const char* name, const std::string& text)
    {
        std::ofstream((m_Dir.Path() / name).string()) << text;
    }
    std::string Path(const char* name) { return (m_Dir.Path() / name).string(); }
    // Parses one plant from a section holding just the given keys. The file is overwritten on each
    // call, no default plant is passed, and the foliage scalars in force at the time of the call
    // are applied.
    CTerrainDecorationInfo ReadPlant(const std::string& keys, const char* prefix = "Plant01")
    {
        WriteIni("plant.ini", "[Type]\n" + keys);
        CTerrainDecorationInfo info;
        info.ReadFromIni(Path("plant.ini").c_str(), "Type", prefix, nullptr);
        return info;
    }
    // The result is dereferenced unchecked: x and y must be cells of the 4 x 4 grid, 0 to 3.
    CPatchSquare& Square(int x, int y) { return *m_Grid->GetSquareAtCell(x, y); }

    testing_support::TempDir m_Dir;
    CSourceDataSet m_DataSet;
    std::unique_ptr<CRenderablePatchGrid> m_Grid;
};
} // namespace

TEST_F(Foliage, IniTypesAndPlantsWithTheirDefaultsAndMeshSpheres)
{
    CTerrainDecorationReader reader;
    EXPECT_TRUE(reader.ReadFoliageIni(Path("foliage.ini").c_str(), "missing.tga"));
    // The name is kept even though no asset is registered under it.
    EXPECT_EQ(reader.GetMapName(), "missing.tga");
    ASSERT_EQ(reader.ColorEntryCount(), 2);
    const CTerrainColorEntry* rocks = reader.GetColorEntry(0);
    const CTerrainColorEntry* meadow = reader.GetColorEntry(1);
    EXPECT_EQ(rocks->m_Name, "Rocks");
    // The members of CColor run blue, green, red, alpha, so this is pure red.
    EXPECT_EQ(meadow->m_MapColor, (CColor{0, 0, 255, 255}));
    EXPECT_EQ(meadow->m_FuelType, 2);
    EXPECT_FLOAT_EQ(meadow->m_EdgeSize, 0.5f);
    ASSERT_EQ(meadow->GetInfoCount(), 2);
    const CTerrainDecorationInfo* first = meadow->GetInfo(0);
    const CTerrainDecorationInfo* second = meadow->GetInfo(1);
    EXPECT_EQ(first->m_MeshName, "plant.mesh") << "from the Default plant";
    EXPECT_EQ(second->m_Index, 1);
    EXPECT_EQ(second->m_ColorKey, meadow->m_MapColor);
    // Density is one over the square of the average distance: 1.5 gives 1 / 2.25 and 3 gives 1 /
    // 9.
    EXPECT_FLOAT_EQ(first->m_Density, 1.0f / 2.25f);
    EXPECT_FLOAT_EQ(second->m_Density, 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(first->m_ScaleRange.x, 0.2f);
    // A negative range means that the axis has none of its own, which differs from 0, a range
    // without variation.
    EXPECT_FLOAT_EQ(first->m_ScaleRange.y, -1.0f);
    EXPECT_EQ(first->m_ColorRange1, (CColor{200, 220, 200, 255}));
    EXPECT_EQ(second->m_bUpIsNormal, 1);
    EXPECT_FLOAT_EQ(second->m_EdgeDensityFactor, 0.25f);
    // The mesh's cylinders: "walk" in its name for walking, the other for
    // placing; a point whose text does not match "bounds" counts for none.
    EXPECT_FLOAT_EQ(first->m_WalkRadius, 0.3f);
    EXPECT_FLOAT_EQ(first->m_WalkCentre.z, 0.5f);
    EXPECT_FLOAT_EQ(first->m_PlacementRadius, 0.6f);
    EXPECT_FLOAT_EQ(first->m_PlacementCentre.z, 1.0f);
    const CTerrainDecorationInfo* rock = rocks->GetInfo(0);
    EXPECT_FLOAT_EQ(rock->m_BaseScale.y, 2.0f);
    EXPECT_FLOAT_EQ(rock->m_BaseScale.z, 2.0f);
    EXPECT_EQ(rock->m_bCastsShadow, 0);

    CTerrainDecorationReader none;
    WriteIni("none.ini", "[General]\nNumTypes = 0\n");
    // An ini without types counts as a failed read and adds no entries.
    EXPECT_FALSE(none.ReadFoliageIni(Path("none.ini").c_str(), ""));
    EXPECT_EQ(none.ColorEntryCount(), 0);
}

TEST_F(Foliage, PlantKeysParse)
{
    // One number for the base scale fills all three axes, and a distance of 4 gives 1 / (4 x 4).
    CTerrainDecorationInfo a = ReadPlant("Plant01_avgDistance = 4\nPlant01_baseScale = 2\n");
    EXPECT_FLOAT_EQ(a.m_Density, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(a.m_BaseScale.x, 2.0f);
    EXPECT_FLOAT_EQ(a.m_BaseScale.z, 2.0f);
    EXPECT_FLOAT_EQ(a.m_EdgeScale, 0.0f);
    EXPECT_EQ(a.m_bCastsShadow, 1);
    EXPECT_FLOAT_EQ(a.m_WalkRadius, 0.0f) << "no mesh, no defaults";

    CTerrainDecorationInfo b = ReadPlant("Plant01_scaleRange = 0.2, 0, 0.5\n"
                                         "Plant01_baseScale = 1, 3\n"
                                         "Plant01_avgDistance = -2\n"
                                         "Plant01_ColorRange1 = 300, -5, 7.9\n"
                                         "Plant01_mesh = plant.mesh\n"
                                         "Plant01_WalkCollision = 2.5\n");
    EXPECT_FLOAT_EQ(b.m_ScaleRange.y, 0.0f);
    EXPECT_FLOAT_EQ(b.m_ScaleRange.z, 0.5f);
    EXPECT_FLOAT_EQ(b.m_BaseScale.y, 3.0f);
    EXPECT_FLOAT_EQ(b.m_BaseScale.z, 3.0f) << "the last number repeats";
    // A negative distance is not squared, which would give 1 / 4. The density becomes 1 instead.
    EXPECT_FLOAT_EQ(b.m_Density, 1.0f);
    // The ini lists red, green, blue. 300 is clamped to 255, -5 to 0, and 7.9 is cut to 7, which
    // then stands first as the blue member.
    EXPECT_EQ(b.m_ColorRange1, (CColor{7, 0, 255, 255}));
    EXPECT_FLOAT_EQ(b.m_WalkRadius, 2.5f);
    EXPECT_FLOAT_EQ(b.m_WalkCentre.z, 0.5f) << "the key overrides the radius only";

    // A negative first number is raised to 0, unlike the other two axes, where a negative value
    // has a meaning.
    CTerrainDecorationInfo c = ReadPlant("Plant01_scaleRange = -3\n");
    EXPECT_FLOAT_EQ(c.m_ScaleRange.x, 0.0f);

    // The first scalar multiplies the size and the second the density: the scale goes from 1 to 2
    // and the density from 1 / 16 to 1 / 32.
    GetFoliageScalars() = {2.0f, 0.5f};
    CTerrainDecorationInfo d = ReadPlant("Plant01_avgDistance = 4\n");
    EXPECT_FLOAT_EQ(d.m_Density, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(d.m_BaseScale.y, 2.0f);
}

TEST_F(Foliage, PlacementRepeatsPerSquareAndPlantAndScalesAsAsked)
{
    // A single rectangle over the whole square with full weight, so a chosen point may fall
    // anywhere in the square.
    const std::vector<CFoliageRect> rects = {{1.0f, 1.0f, 0.0f, 0.0f}};
    const std::vector<float> pick = {1.0f};
    // Only the success and the transform matter here. The size and the number of attempts are
    // outputs that the test drops.
    auto choose = [&](const CTerrainDecorationInfo& info, uint32_t seed, CXForm& at)
    {
        float size;
        int32_t attempts;
        return info.ChoosePlacement(*m_Grid, Square(1, 1), rects, pick, 1.0f, seed, at, size,
                                    attempts);
    };
    CTerrainDecorationInfo first, second;
    // The index goes into PlacementSeed, so two plants given the same number 5 still land in
    // different places.
    first.m_Index = 0;
    second.m_Index = 1;
    first.m_ScaleRange = second.m_ScaleRange = {0.2f, -1.0f, -1.0f};
    CXForm a, b, c;
    ASSERT_TRUE(choose(first, first.PlacementSeed(5), a));
    ASSERT_TRUE(choose(first, first.PlacementSeed(5), b));
    ASSERT_TRUE(choose(second, second.PlacementSeed(5), c));
    // Zero tolerance: equal seeds must give the very same transform, not just a close one.
    EXPECT_TRUE(a.IsNearlyEqual(b, 0.0f, 0.0f));
    EXPECT_FALSE(a.IsNearlyEqual(c, 1e-3f, 1e-3f));
    EXPECT_FLOAT_EQ(a.position.z, 2.0f) << "on the surface";
    EXPECT_GE(a.position.x, 4.0f);
    EXPECT_LE(a.position.x, 8.0f);

    CTerrainDecorationInfo mixed;
    mixed.m_ScaleRange = {0.2f, 0.0f, 0.5f};
    CTerrainDecorationInfo doubled;
    doubled.m_BaseScale = {2.0f, 2.0f, 2.0f};
    // Tries 29 seeds, from 1 to 197. The length of each orientation row is the scale along that
    // axis.
    for (uint32_t seed = 1; seed < 200; seed += 7)
    {
        CXForm shared, split, big;
        ASSERT_TRUE(choose(first, seed, shared));
        // With y and z negative, one random factor within 1 - 0.2 and 1 + 0.2 is shared by all
        // three rows.
        const float f = shared.orientation.row[0].Length();
        EXPECT_GE(f, 0.8f - 1e-5f);
        EXPECT_LE(f, 1.2f + 1e-5f);
        EXPECT_NEAR(shared.orientation.row[1].Length(), f, 1e-5f);
        EXPECT_NEAR(shared.orientation.row[2].Length(), f, 1e-5f);
        ASSERT_TRUE(choose(mixed, seed, split));
        // A range of 0 gives the axis the factor 1, so row 1 keeps its length for every seed.
        EXPECT_NEAR(split.orientation.row[1].Length(), 1.0f, 1e-5f);
        EXPECT_GE(split.orientation.row[0].Length(), 0.5f - 1e-5f);
        EXPECT_LE(split.orientation.row[0].Length(), 1.5f + 1e-5f);
        ASSERT_TRUE(choose(doubled, seed, big));
        for (const CVector3& row : big.orientation.row)
            EXPECT_NEAR(row.Length(), 2.0f, 1e-5f);
        EXPECT_NEAR(big.orientation.row[2].z, 2.0f, 1e-5f) << "upright";
    }
}

TEST_F(Foliage, CollisionsAreTestedAcrossTheNeighbouringSquares)
{
    CTerrainDecorationInfo wide;
    wide.m_PlacementRadius = 1.0f;
    CTerrainDecorationInfo none;
    // A decoration of the wide plant near the corner of square (1, 1), kept
    // by the diagonal neighbour (2, 2).
    auto* other = new CTerrainDecoration;
    other->SetInfo(&wide);
    auto* instance = new CMeshInstance;
    CXForm at;
    at.SetIdentity();
    at.position = {8.5f, 8.5f, 2.0f};
    instance->Init(static_cast<CShadedMesh*>(m_DataSet.GetObjectByName("plant.mesh")), &at,
                   nullptr);
    other->SetInstance(instance, true);
    // A square's index is its distance from the first square in the grid's array. The record at
    // that index holds the decorations standing on the square.
    PatchSquareRecord* record =
        m_Grid->GetSquareRecord(int32_t(&Square(2, 2) - m_Grid->GetSquare(0)));
    record->m_Decorations.push_back(other);

    CXForm near, far;
    near.SetIdentity();
    near.position = {7.5f, 7.5f, 2.0f};
    far.SetIdentity();
    far.position = {5.0f, 5.0f, 2.0f};
    // The two centres are about 1.41 apart, less than the two radii of 1 added together. The far
    // point is about 4.95 away and passes.
    EXPECT_FALSE(wide.IsPlacementFree(*m_Grid, Square(1, 1), near, 1.0f));
    EXPECT_TRUE(wide.IsPlacementFree(*m_Grid, Square(1, 1), far, 1.0f));
    // The position is the same as before. Only the square it is asked from differs, and the search
    // covers that square and its direct neighbours.
    EXPECT_TRUE(wide.IsPlacementFree(*m_Grid, Square(0, 0), near, 1.0f))
        << "two squares away is not looked at";
    EXPECT_TRUE(none.IsPlacementFree(*m_Grid, Square(1, 1), near, 1.0f)) << "radius 0";
    other->SetInfo(&none);
    EXPECT_TRUE(wide.IsPlacementFree(*m_Grid, Square(1, 1), near, 1.0f))
        << "nor is a radius-0 decoration in the way";

    // The grid outlives this test body, so its record must let go of the pointer before the
    // decoration is deleted.
    record->m_Decorations.clear();
    delete other;
}

TEST_F(Foliage, MapTexelsOfAnExactColourArePlanted)
{
    CTerrainDecorationReader reader;
    ASSERT_TRUE(reader.ReadFoliageIni(Path("foliage.ini").c_str(), ""));
    auto map = MakeImage(datagen::kFoliageMapSide, datagen::kFoliageMapSide, 0u);
    const std::vector<uint32_t> texels = datagen::MakeFoliageMap();
    std::copy(texels.begin(), texels.end(), Pixels(map.get()));

    // The lower right quarter is rocks at full density: square (3, 3)
    // expects 16 x 2 x 2 / 4 (avgDistance 2) decorations.
    reader.PlaceOnSquare(map.get(), *m_Grid, Square(3, 3));
    const CPlacementStatistics first = GetPlacementStatistics();
    // Only the sum is fixed. How many of the 4 find a place is left open, apart from at least one.
    EXPECT_EQ(first.m_Placed + first.m_Discarded, 4);
    EXPECT_GT(first.m_Placed, 0);

    // The same square again draws the same numbers.
    GetPlacementStatistics() = {};
    reader.PlaceOnSquare(map.get(), *m_Grid, Square(3, 3));
    // Placing again has to start from an emptied square. Were the first decorations still
    // standing, the same seeds would run into them and need more attempts.
    EXPECT_EQ(GetPlacementStatistics().m_Attempts, first.m_Attempts);

    // Nothing grows where the map is empty; a colour 5 off finds the type
    // but no texel is exactly its colour.
    GetPlacementStatistics() = {};
    reader.PlaceOnSquare(map.get(), *m_Grid, Square(3, 0));
    // Turns the rock texels from blue 255 to 250, with alpha masked out of the comparison.
    // FindColorEntry still accepts the colour, but planting asks for an exact match.
    for (int i = 0; i < datagen::kFoliageMapSide * datagen::kFoliageMapSide; ++i)
        if ((Pixels(map.get())[i] & 0xFFFFFFu) == datagen::kRockColour)
            Pixels(map.get())[i] = 0xFF0000FAu;
    reader.PlaceOnSquare(map.get(), *m_Grid, Square(3, 3));
    EXPECT_EQ(GetPlacementStatistics().m_Placed + GetPlacementStatistics().m_Discarded, 0);
    EXPECT_EQ(reader.FindColorEntry(CColor::FromWord(0xFF0000FAu)), reader.GetColorEntry(0));

    // Rectangles of weight 0 with no edge density place nothing; an edge
    // density places there anyway.
    CTerrainDecorationInfo thin;
    thin.m_Density = 1.0f;
    const std::vector<CFoliageRect> rects = {{1.0f, 1.0f, 0.0f, 0.0f}};
    thin.PlaceOnSquare(*m_Grid, Square(0, 0), rects, {0.0f});
    EXPECT_EQ(GetPlacementStatistics().m_Placed, 0);
    thin.m_EdgeDensityFactor = 0.5f;
    thin.PlaceOnSquare(*m_Grid, Square(0, 0), rects, {0.0f});
    // The count was still 0, so this is the second call alone. The plant keeps the default
    // placement radius of 0, so no collision can discard any of the 16.
    EXPECT_EQ(GetPlacementStatistics().m_Placed, 16) << "16 x 1 x (0.5 + 0.5)";
}

TEST(FoliageAlignment, TangentsAndRowsFollowTheSurface)
{
    // Includes normals lying along an axis, where a cross product with that same axis would vanish
    // and leave no tangent.
    const CVector3 normals[] = {{0.0f, 0.0f, 1.0f},
                                {0.6f, 0.0f, 0.8f},
                                {1.0f, 0.0f, 0.0f},
                                {0.0f, -0.6f, 0.8f},
                                {0.3f, 0.4f, 0.866f}};
    for (CVector3 n : normals)
    {
        n.Normalize();
        CVector3 t1, t2;
        BuildTangentFrame(n, t1, t2);
        EXPECT_NEAR(t1.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(t2.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(Vec3Dot(t1, n), 0.0f, 1e-5f);
        EXPECT_NEAR(Vec3Dot(t2, n), 0.0f, 1e-5f);
        EXPECT_NEAR(Vec3Dot(t1, t2), 0.0f, 1e-5f);
    }

    const CVector3 slope = Vec3Normalized({0.6f, 0.0f, 0.8f});
    // With skew alone the third row stays vertical while the other two lie in the slope, so the
    // rows are no longer at right angles. Whenever up is the normal, the third row is the slope's
    // normal.
    const struct
    {
        uint8_t upIsNormal, skew;
        CVector3 row2;
    } cases[] = {{1, 0, slope}, {0, 1, {0.0f, 0.0f, 1.0f}}, {1, 1, slope}};
    for (const auto& c : cases)
    {
        CTerrainDecorationInfo info;
        info.m_bUpIsNormal = c.upIsNormal;
        info.m_bSkewTillFlush = c.skew;
        // The rows come in with length 2 and leave with length 1, so a caller has to put the scale
        // back itself.
        CVector3 rows[3] = {{0.0f, 2.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}};
        AlignToSurface(slope, rows, info);
        EXPECT_NEAR((rows[2] - c.row2).Length(), 0.0f, 1e-5f);
        for (int r = 0; r < 2; ++r)
        {
            EXPECT_NEAR(rows[r].Length(), 1.0f, 1e-5f);
            EXPECT_NEAR(Vec3Dot(rows[r], slope), 0.0f, 1e-5f) << "in the surface";
        }
        // The slope has no y part, so a row along y already lies in the surface and should hardly
        // turn.
        EXPECT_GT(rows[0].y, 0.9f) << "keeps its heading";
    }
    CTerrainDecorationInfo plain;
    CVector3 rows[3] = {{0.0f, 2.0f, 0.0f}, {-3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}};
    // With neither flag set the slope is ignored and the rows are only brought to length 1, from
    // 2, 3 and 4.
    AlignToSurface(slope, rows, plain);
    EXPECT_FLOAT_EQ(rows[1].x, -1.0f);
    EXPECT_FLOAT_EQ(rows[2].z, 1.0f);
}

TEST_F(Foliage, DecorationsSettleOnChangedTerrain)
{
    CTerrainDecorationInfo info;
    info.m_bCastsShadow = 1;
    CTerrainDecoration decoration;
    decoration.SetInfo(&info);
    CBox box;
    bool shadow = false;
    EXPECT_FALSE(decoration.GetGDI().ReportPatchChange(&Square(1, 1), box, shadow))
        << "no instance";

    auto* instance = new CMeshInstance;
    CXForm at;
    at.SetIdentity();
    // Stretched to twice its length, so that the check after settling can tell whether the scale
    // was kept.
    at.orientation.row[0] = {2.0f, 0.0f, 0.0f};
    at.position = {5.0f, 5.0f, 2.0f};
    instance->Init(static_cast<CShadedMesh*>(m_DataSet.GetObjectByName("plant.mesh")), &at,
                   nullptr);
    decoration.SetInstance(instance, true);

    // The terrain rises by 3.
    auto& grid = *static_cast<CGridStructureBase*>(m_Grid->GetGridStructure());
    for (uint32_t j = 0; j < grid.GetLatticeRows(); ++j)
        for (uint32_t i = 0; i < grid.GetLatticeColumns(); ++i)
        {
            CVector3 p;
            grid.GetControlPoint(i, j, p);
            p.z += 3.0f;
            grid.SetControlPoint(i, j, p);
        }
    // The points were changed directly in the lattice, so the cell map is reset before the surface
    // is sampled again.
    grid.ResetCellMap();
    // Square (3, 3) covers 12 to 16, while the decoration stands at (5, 5), in square (1, 1).
    EXPECT_FALSE(decoration.GetGDI().ReportPatchChange(&Square(3, 3), box, shadow))
        << "not under the decoration";
    ASSERT_TRUE(decoration.GetGDI().ReportPatchChange(&Square(1, 1), box, shadow));
    // The old height of 2 plus the rise of 3.
    EXPECT_NEAR(instance->GetLocalMatrix().position.z, 5.0f, 1e-4f);
    EXPECT_NEAR(instance->GetLocalMatrix().orientation.row[0].Length(), 2.0f, 1e-5f)
        << "its scale kept";
    // Started as false and set because the plant casts a shadow. The reported box must also reach
    // up to the new height.
    EXPECT_TRUE(shadow);
    EXPECT_GE(box.max.z, 5.0f);
}
