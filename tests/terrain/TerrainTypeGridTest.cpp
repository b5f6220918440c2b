#include "terrain/TerrainTypeGrid.h"

#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "mesh/Material.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchTextureSet.h"
#include "tests/support/LogCapture.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace terrain_test;

namespace
{
std::vector<uint8_t> Saved(CTerrainTypeGrid& grid, bool swap = false)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    EXPECT_TRUE(grid.Serialize(out, true));
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

bool Load(CTerrainTypeGrid& grid, const std::vector<uint8_t>& bytes, bool swap = false)
{
    CMemoryIOStream in;
    in.SetMemory(bytes.data(), int(bytes.size()), false);
    in.SetByteSwap(swap);
    return grid.Serialize(in, false);
}

// A grid with distinct contents in every channel and point.
void Fill(CTerrainTypeGrid& grid, int32_t w, int32_t h)
{
    grid.Resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            grid.SetSquareType(x, y, uint8_t(x + 10 * y), false, false);
            *grid.SetSquareType(x, y, uint8_t(x + 10 * y), false, false) = uint8_t(100 + x + y);
        }
    for (int32_t j = 0; j < grid.GetLatticeRows(); ++j)
        for (int32_t i = 0; i < grid.GetLatticeColumns(); ++i)
            grid.SetLatticePoint(i, j, {uint8_t(i), uint8_t(j), uint8_t(i * j), 255});
    grid.SetBounds({{-2.0f, 1.0f, 0.0f}, {6.0f, 9.0f, 3.0f}});
    grid.SetMapping(CTerrainTypeGrid::Mapping2x2);
}

void ExpectSameGrid(const CTerrainTypeGrid& a, const CTerrainTypeGrid& b)
{
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
        {
            EXPECT_EQ(a.GetType(x, y), b.GetType(x, y));
            EXPECT_EQ(a.GetBaseType(x, y), b.GetBaseType(x, y));
        }
    for (int32_t j = 0; j < a.GetLatticeRows(); ++j)
        for (int32_t i = 0; i < a.GetLatticeColumns(); ++i)
            EXPECT_EQ(a.GetLatticePoint(i, j), b.GetLatticePoint(i, j));
    EXPECT_EQ(a.GetMapping(), b.GetMapping());
    EXPECT_EQ(std::memcmp(&a.GetUnitToWorld(), &b.GetUnitToWorld(), sizeof(CXForm)), 0);
    EXPECT_EQ(std::memcmp(&a.GetWorldToUnit(), &b.GetWorldToUnit(), sizeof(CXForm)), 0);
}

// Answers one texture region, which square 1 draws into.
class TypeRegionGroup : public CPatchGroup
{
public:
    int32_t GetTextureRegionCount() const override { return 1; }
    CPatchTextureRegion* GetTextureRegion(int32_t index) override
    {
        return index == 0 ? &m_Region : nullptr;
    }
    CPatchTextureRegion m_Region;
};

std::unique_ptr<TypeRegionGroup> MakeRegionGroup(uint32_t w, uint32_t h)
{
    auto group = std::make_unique<TypeRegionGroup>();
    const std::vector<CVector3> points = MakeLattice(w, h, Flat);
    Grid(*group).SetFromControlPoints(points.data(), w, h);
    group->RebuildTree();
    return group;
}

// The same colour everywhere.
class ConstantLight : public ITerrainLightGatherer
{
public:
    explicit ConstantLight(CVector3 c) : m_Color(c) {}
    CVector3 GatherLightColor(const CVector3&, const CVector3&) override
    {
        ++m_Calls;
        return m_Color;
    }
    CVector3 m_Color;
    int m_Calls = 0;
};
} // namespace

TEST(TerrainTypeGrid, SavedFormSizesAndRoundTrip)
{
    CTerrainTypeGrid empty;
    EXPECT_EQ(Saved(empty).size(), 106u);
    CTerrainTypeGrid one;
    one.Resize(1, 1);
    EXPECT_EQ(one.GetLatticeColumns() * one.GetLatticeRows(), 9);
    EXPECT_EQ(one.GetType(0, 0), 255);
    EXPECT_EQ(one.GetLatticePoint(2, 2).GetWord(), 0xFFFFFFFFu);
    EXPECT_EQ(Saved(one).size(), 135u);

    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        CTerrainTypeGrid source;
        Fill(source, 3, 2);
        source.SetLatticePoint(1, 1, {9, 8, 7, 0}); // alpha is not stored
        CTerrainTypeGrid read;
        ASSERT_TRUE(Load(read, Saved(source, swap), swap));
        EXPECT_EQ(read.GetLatticePoint(1, 1).GetWord(), (CColor{9, 8, 7, 255}).GetWord());
        source.SetLatticePoint(1, 1, {9, 8, 7, 255});
        ExpectSameGrid(source, read);
        EXPECT_EQ(Saved(read, swap), Saved(source, swap));
        UnsizedStream unsized(Saved(source, swap));
        unsized.SetByteSwap(swap);
        CTerrainTypeGrid again;
        ASSERT_TRUE(again.Serialize(unsized, false));
        ExpectSameGrid(source, again);
    }
}

TEST(TerrainTypeGrid, ReadingClampsTypesToTheTextureSets)
{
    CTerrainTypeGrid source;
    source.Resize(2, 1);
    *source.SetSquareType(0, 0, 9, false, false) = 9;
    CTerrainTypeGrid read;
    for (int i = 0; i < 4; ++i)
        read.AddTextureSet(std::make_unique<CPatchTextureSet>());
    ASSERT_TRUE(Load(read, Saved(source)));
    EXPECT_EQ(read.GetType(0, 0), 3);
    EXPECT_EQ(read.GetBaseType(0, 0), 3);
    EXPECT_EQ(read.GetType(1, 0), 3);
}

TEST(TerrainTypeGrid, BrokenFormsAreRefusedAndChangeNothing)
{
    CTerrainTypeGrid source;
    Fill(source, 2, 2);
    const std::vector<uint8_t> good = Saved(source);
    auto putInt = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"version 1", [](std::vector<uint8_t>& b) { b[0] = 1; }},
        {"mapping byte 3", [](std::vector<uint8_t>& b) { b.back() = 3; }},
        {"width beyond the bytes left", [&](std::vector<uint8_t>& b) { putInt(b, 1, 3); }},
        {"height of a billion", [&](std::vector<uint8_t>& b) { putInt(b, 5, 1000000000); }},
        {"largest sides",
         [&](std::vector<uint8_t>& b)
         {
             putInt(b, 1, INT32_MAX);
             putInt(b, 5, INT32_MAX);
         }},
        {"last byte missing", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"lattice cut", [](std::vector<uint8_t>& b) { b.resize(9 + 8 + 20); }},
    };
    for (const Case& c : cases)
        for (bool unsized : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.what << (unsized ? ", unknown length" : ""));
            std::vector<uint8_t> bytes = good;
            c.damage(bytes);
            CTerrainTypeGrid grid;
            Fill(grid, 2, 2);
            testing_support::LogCapture log;
            bool read;
            if (unsized)
            {
                UnsizedStream in(bytes);
                read = grid.Serialize(in, false);
            }
            else
                read = Load(grid, bytes);
            EXPECT_FALSE(read);
            EXPECT_TRUE(log.Contains("CTerrainTypeGrid::Serialize"));
            ExpectSameGrid(grid, source);
        }

    testing_support::LogCapture quiet;
    for (size_t length = 0; length < good.size(); ++length)
    {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(length));
        CTerrainTypeGrid grid;
        EXPECT_FALSE(Load(grid, cut)) << length;
        UnsizedStream in(cut);
        EXPECT_FALSE(grid.Serialize(in, false)) << length;
        EXPECT_EQ(grid.GetWidth(), 0) << length;
    }
}

TEST(TerrainTypeGrid, SetSquareTypeClampsAndFlagsTheLeavesThatDrawTheSquare)
{
    CTerrainTypeGrid grid;
    EXPECT_EQ(grid.SetSquareType(0, 0, 1, true, true), nullptr);
    grid.Resize(3, 2);
    grid.SetSquareType(7, 1, 4, false, false);
    EXPECT_EQ(grid.GetType(2, 1), 4);
    grid.SetSquareType(-1, -5, 5, false, true);
    EXPECT_EQ(grid.GetType(0, 0), 5);
    EXPECT_EQ(grid.GetBaseType(0, 0), 5);
    EXPECT_EQ(grid.GetBaseType(2, 1), 255);

    // Per leaf: square (0, 0) is drawn by cell (0, 0) and its neighbours.
    auto group = MakeRegionGroup(3, 2);
    group->GetSquareAtCell(1, 0)->m_TextureRegionIndex = 0;
    grid.SetSquareType(0, 0, 5, true, true, group.get()); // already 5: nothing to redraw
    EXPECT_EQ(group->m_Region.m_bNeedsUpdate, 0);
    grid.SetSquareType(0, 1, 6, true, false, group.get()); // (1, 0) is not a neighbour
    EXPECT_EQ(group->m_Region.m_bNeedsUpdate, 0);
    grid.SetSquareType(0, 0, 6, false, false, group.get()); // not asked to flag
    EXPECT_EQ(group->m_Region.m_bNeedsUpdate, 0);
    grid.SetSquareType(0, 0, 7, true, false, group.get());
    EXPECT_EQ(group->m_Region.m_bNeedsUpdate, 1);
    EXPECT_EQ(grid.GetBaseType(0, 0), 5);

    // 2x2: square (0, 0) covers cells (0..1, 0..1); cell (2, 0) borders them.
    group->m_Region.m_bNeedsUpdate = 0;
    group->GetSquareAtCell(1, 0)->m_TextureRegionIndex = kNoTextureRegion;
    group->GetSquareAtCell(2, 0)->m_TextureRegionIndex = 0;
    grid.SetMapping(CTerrainTypeGrid::Mapping2x2);
    grid.SetSquareType(0, 0, 8, true, false, group.get());
    EXPECT_EQ(group->m_Region.m_bNeedsUpdate, 1);

    // Spatial: the squares under the grid square's neighbourhood.
    group->m_Region.m_bNeedsUpdate = 0;
    grid.SetMapping(CTerrainTypeGrid::MappingSpatial);
    grid.SetBounds({{0.0f, 0.0f, -1.0f}, {9.0f, 6.0f, 1.0f}}); // a grid square per cell
    grid.SetSquareType(0, 0, 9, true, false, group.get());     // cells 0..1 only
    EXPECT_EQ(group->m_Region.m_bNeedsUpdate, 0);
    grid.SetSquareType(2, 0, 9, true, false, group.get());
    EXPECT_EQ(group->m_Region.m_bNeedsUpdate, 1);
}

TEST(TerrainTypeGrid, TypesAroundAPoint)
{
    // Spatial grid of 4 x 2 squares over (0..8, 0..4).
    auto group = MakeGroup(1, 1, Flat);
    CTerrainTypeGrid grid;
    grid.Resize(4, 2);
    grid.SetMapping(CTerrainTypeGrid::MappingSpatial);
    grid.SetBounds({{0.0f, 0.0f, 0.0f}, {8.0f, 4.0f, 0.0f}});
    EXPECT_EQ(grid.GetWorldToUnit().TransformPoint({1.0f, 1.0f, 5.0f}).z, 5.0f); // flat: z kept
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            grid.SetSquareType(x, y, uint8_t(x + 4 * y), false, false);

    uint8_t types[4];
    float weights[4];
    ASSERT_TRUE(grid.GetBlendedTypesAt({2.5f, 1.0f, 0.0f}, *group, nullptr, types, weights));
    EXPECT_EQ(types[0], 1); // fx = fy = 0.25: one square takes all
    EXPECT_EQ(types[2], 1);
    EXPECT_FLOAT_EQ(weights[0] + weights[1], 0.25f);
    EXPECT_FLOAT_EQ(weights[2] + weights[3], 0.75f);
    ASSERT_TRUE(grid.GetBlendedTypesAt({3.5f, 1.0f, 0.0f}, *group, nullptr, types, weights));
    EXPECT_EQ(types[2], 2); // fx = 0.75: a quarter from the next column
    EXPECT_FLOAT_EQ(weights[2] + weights[3], 0.25f);
    EXPECT_FALSE(grid.GetBlendedTypesAt({-0.5f, 1.0f, 0.0f}, *group, nullptr, types, weights));

    // The far edge belongs to the last square, at fraction 1.
    int32_t x, y;
    float fx, fy;
    ASSERT_TRUE(grid.LocateTypeSquare({8.0f, 4.0f, 0.0f}, *group, nullptr, x, y, fx, fy));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(fx, 1.0f);
    EXPECT_EQ(fy, 1.0f);
    grid.SetLatticePoint(8, 4, {0, 0, 255, 255});
    EXPECT_FLOAT_EQ(grid.SampleLightLattice({8.0f, 4.0f, 0.0f}, *group).x, 2.0f);
    EXPECT_FLOAT_EQ(grid.SampleLightLattice({8.0f, 4.0f, 0.0f}, *group).y, 0.0f);
}

TEST(TerrainTypeGrid, LocatesThroughTheLeavesOfThePatchTree)
{
    auto group = MakeGroup(4, 2, Hills); // cells 3 units wide
    CTerrainTypeGrid grid;
    grid.Resize(4, 2);
    int32_t x, y;
    float fx, fy;
    ASSERT_TRUE(
        grid.LocateTypeSquare({3.0f * 2.5f, 3.0f * 1.25f, 0.0f}, *group, nullptr, x, y, fx, fy));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    EXPECT_NEAR(fx, 0.5f, 0.02f);
    EXPECT_NEAR(fy, 0.25f, 0.02f);
    // A hint leaf the point lies beside: the nearest spot on its edge.
    ASSERT_TRUE(grid.LocateTypeSquare({3.0f * 2.5f, 3.0f * 1.25f, 0.0f}, *group,
                                      group->GetSquareAtCell(1, 1), x, y, fx, fy));
    EXPECT_EQ(x, 1);
    EXPECT_NEAR(fx, 1.0f, 1e-4f);
    EXPECT_NEAR(fy, 0.25f, 0.02f);

    grid.SetMapping(CTerrainTypeGrid::Mapping2x2);
    grid.Resize(2, 1);
    ASSERT_TRUE(
        grid.LocateTypeSquare({3.0f * 3.5f, 3.0f * 1.25f, 0.0f}, *group, nullptr, x, y, fx, fy));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_NEAR(fx, 0.75f, 0.02f);
    EXPECT_NEAR(fy, 0.625f, 0.02f);
    // A grid smaller than the terrain does not reach every leaf.
    grid.Resize(1, 1);
    EXPECT_FALSE(
        grid.LocateTypeSquare({3.0f * 3.5f, 3.0f * 1.25f, 0.0f}, *group, nullptr, x, y, fx, fy));
}

TEST(TerrainTypeGrid, ResizeKeepingContentsKeepsTheSharedSquares)
{
    CTerrainTypeGrid source;
    Fill(source, 3, 2);
    CTerrainTypeGrid grid;
    Fill(grid, 3, 2);
    grid.ResizeKeepingContents(2, 4);
    ASSERT_EQ(grid.GetLatticeColumns(), 5);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            EXPECT_EQ(grid.GetType(x, y), y < 2 ? source.GetType(x, y) : 255);
            EXPECT_EQ(grid.GetBaseType(x, y), y < 2 ? source.GetBaseType(x, y) : 255);
        }
    for (int32_t j = 0; j <= 8; ++j)
        for (int32_t i = 0; i <= 4; ++i)
            EXPECT_EQ(grid.GetLatticePoint(i, j).GetWord(),
                      j <= 4 ? source.GetLatticePoint(i, j).GetWord() : 0xFFFFFFFFu)
                << i << ", " << j;
    grid.ResizeKeepingContents(0, 3);
    EXPECT_EQ(grid.GetLatticeColumns(), 0);
    EXPECT_EQ(grid.SetSquareType(0, 0, 1, false, false), nullptr);
}

TEST(TerrainTypeGrid, LightLatticeBakesHalfTheGatheredLight)
{
    auto group = MakeGroup(4, 1, Flat);
    CTerrainTypeGrid grid;
    ConstantLight light({0.5f, 3.0f, -1.0f});
    grid.UpdateLightLattice(*group, light, nullptr); // no squares: nothing lit
    EXPECT_EQ(light.m_Calls, 0);

    grid.Resize(4, 1);
    std::vector<CPatchSquare*> first = {group->GetSquareAtCell(0, 0)};
    grid.UpdateLightLattice(*group, light, &first); // cells of leaves 0 and 1
    EXPECT_EQ(light.m_Calls, 8);
    const CColor lit = grid.GetLatticePoint(3, 1);
    EXPECT_EQ(lit.r, 63);  // 0.5, halved
    EXPECT_EQ(lit.g, 127); // clamped to 1, halved
    EXPECT_EQ(lit.b, 0);
    EXPECT_EQ(grid.GetLatticePoint(0, 0).GetWord(), lit.GetWord());
    // Beside a cell no leaf lit: kept.
    EXPECT_EQ(grid.GetLatticePoint(4, 1).GetWord(), 0xFFFFFFFFu);
    EXPECT_EQ(grid.GetLatticePoint(8, 2).GetWord(), 0xFFFFFFFFu);

    for (CTerrainTypeGrid::Mapping mapping :
         {CTerrainTypeGrid::MappingPerLeaf, CTerrainTypeGrid::MappingSpatial})
    {
        grid.Resize(4, 1);
        grid.SetMapping(mapping);
        grid.SetBounds(group->GetRoot()->GetBox());
        grid.UpdateLightLattice(*group, light, nullptr);
        for (int32_t j = 0; j < grid.GetLatticeRows(); ++j)
            for (int32_t i = 0; i < grid.GetLatticeColumns(); ++i)
                EXPECT_EQ(grid.GetLatticePoint(i, j).GetWord(), lit.GetWord()) << i << ", " << j;
    }
    grid.SetMapping(CTerrainTypeGrid::Mapping2x2);
    grid.Resize(2, 1);
    grid.UpdateLightLattice(*group, light, nullptr); // one cell per leaf
    EXPECT_EQ(grid.GetLatticePoint(2, 0).GetWord(), lit.GetWord());

    // 128 grey everywhere samples as about full intensity.
    grid.SetMapping(CTerrainTypeGrid::MappingSpatial);
    for (int32_t j = 0; j < grid.GetLatticeRows(); ++j)
        for (int32_t i = 0; i < grid.GetLatticeColumns(); ++i)
            grid.SetLatticePoint(i, j, {128, 128, 128, 255});
    const CVector3 grey = grid.SampleLightLattice(BoxCenter(group->GetRoot()->GetBox()), *group);
    EXPECT_NEAR(grey.x, 1.0f, 0.01f);
    EXPECT_NEAR(grey.z, 1.0f, 0.01f);
}

TEST(TerrainTypeGrid, GroundMapWithoutImageGivesTypeZero)
{
    CTerrainTypeGrid grid;
    grid.Resize(2, 2);
    grid.AssignTypesFromGroundMap(nullptr);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            EXPECT_EQ(grid.GetType(x, y), 0);
            EXPECT_EQ(grid.GetBaseType(x, y), 255);
        }
}

TEST(TerrainTypeGrid, GroundMapColoursPickTheTextureSets)
{
    CTerrainTypeGrid grid;
    for (uint32_t colour : {0x00FF00u, 0x0000FFu})
    {
        auto set = std::make_unique<CPatchTextureSet>();
        set->m_MapColor = CColor::FromWord(0xFF000000u | colour);
        grid.AddTextureSet(std::move(set));
    }
    grid.Resize(2, 2);
    // Left column blue (set 1), right column a colour no set has; alpha is
    // not compared.
    const uint32_t pixels[4] = {0x800000FFu, 0xFF123456u, 0x800000FFu, 0xFF123456u};
    CMaterial map;
    map.InitFromPixels(pixels, 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "groundmap");
    testing_support::LogCapture log;
    grid.AssignTypesFromGroundMap(&map);
    EXPECT_EQ(grid.GetType(0, 0), 1);
    EXPECT_EQ(grid.GetType(0, 1), 1);
    EXPECT_EQ(grid.GetType(1, 0), 0);
    EXPECT_EQ(grid.GetBaseType(0, 0), 255);
    EXPECT_TRUE(log.Contains("Error: No ground type found: 123456.\n"));
    EXPECT_EQ(map.m_MaterialFlags & 0x30000u, 0x30000u);
}
