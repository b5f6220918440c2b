/*
 * Checks the terrain grid from its lattice of shared control points up to the cell cache in front
 * of it. Small groups or grids are built from fixtures, raw samples or an analytic height source,
 * and the results are compared with values worked out by hand. A cell spans 3 x 3 lattice steps
 * and owns 4 x 4 points, so neighbouring cells read the same edge points and an edit in one cell
 * must reach the others. The cache tests fetch cells in a chosen order and then peek, since a
 * fetch changes the recency order and the miss count while a peek leaves both alone.
 */
#include "terrain/GridStructure.h"
#include "core/math/RayInfo.h"
#include "terrain/PatchGroup.h"
#include "tests/support/LogCapture.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace terrain_test;

namespace
{
// Heights and normals of an analytic terrain, with the places asked.
class PlaneSource : public ITerrainHeightSource
{
public:
    PlaneSource(float slopeX, float slopeY, float width, float depth)
        : m_SlopeX(slopeX), m_SlopeY(slopeY), m_Width(width), m_Depth(depth)
    {
    }
    void SampleHeightAndNormal(float u, float v, float stepU, float stepV, float& height,
                               CVector3& normal) override
    {
        // Each query is logged before it is answered, so a test can check how many samples the
        // build took and at which unit coordinates.
        m_Asked.push_back({u, v, stepU, stepV});
        // Unit coordinates over the source; heights are a plane over the
        // world size the terrain is laid on.
        height = m_SlopeX * u * m_Width + m_SlopeY * v * m_Depth;
        // A plane with slopes sx and sy has its normal along (-sx, -sy, 1). It is handed out at
        // twice that size, so it is not of unit length and only the ratios to z carry the slopes.
        normal = {-m_SlopeX * 2.0f, -m_SlopeY * 2.0f, 2.0f};
    }
    struct Asked
    {
        float u, v, stepU, stepV;
    };
    std::vector<Asked> m_Asked;

private:
    float m_SlopeX, m_SlopeY, m_Width, m_Depth;
};

// Answers one texture region.
class RegionGroup : public CPatchGroup
{
public:
    int32_t GetTextureRegionCount() const override { return 1; }
    CPatchTextureRegion* GetTextureRegion(int32_t index) override
    {
        // Index 0 is the one valid region; other indices give null. The region stays owned by the
        // group.
        return index == 0 ? &m_Region : nullptr;
    }
    CPatchTextureRegion m_Region;
};

// Gives the group's grid as the base type, which is all the cache tests need. The pointer is
// dereferenced unchecked, so the group must already have a grid structure.
CBaseStructure& Cache(CPatchGroup& group)
{
    return *group.GetGridStructure();
}
} // namespace

TEST(GridStructure, LatticeSharedBetweenCells)
{
    auto group = MakeGroup(2, 1, Hills);
    CGridStructureBase& grid = Grid(*group);
    // A grid of a x b cells has (3a + 1) x (3b + 1) points: 2 cells give 7 columns and 1 cell
    // gives 4 rows.
    EXPECT_EQ(grid.GetLatticeColumns(), 7u);
    EXPECT_EQ(grid.GetLatticeRows(), 4u);
    EXPECT_EQ(grid.GetCellCount(), 2);
    CVector3 left[16], right[16];
    ASSERT_TRUE(grid.GetCellControlPoints(0, left));
    ASSERT_TRUE(grid.GetCellControlPoints(1, right));
    for (int r = 0; r < 4; ++r)
    {
        // Cell points are stored row by row, so 4r + 3 is the last column of the left cell and 4r
        // the first column of the right one. Comparing bytes demands the identical value, as even
        // a rounding difference would open a crack along the edge.
        EXPECT_EQ(std::memcmp(&left[4 * r + 3], &right[4 * r], sizeof(CVector3)), 0);
        CVector3 lattice;
        grid.GetControlPoint(3, uint32_t(r), lattice);
        EXPECT_EQ(std::memcmp(&lattice, &right[4 * r], sizeof(CVector3)), 0);
    }
    // Index 2 equals the cell count and is the first one out of range.
    EXPECT_FALSE(grid.GetCellControlPoints(2, left));
    EXPECT_FALSE(grid.GetCellControlPoints(-1, left));

    // A 1 x 1 grid has 4 x 4 points.
    auto one = MakeGroup(1, 1, Flat);
    EXPECT_EQ(Grid(*one).GetLatticeColumns() * Grid(*one).GetLatticeRows(), 16u);
}

TEST(GridStructure, CellsUnderPositionsAndNeighbours)
{
    auto group = MakeGroup(3, 2, Flat, false, {10.0f, 20.0f, 0.0f});
    CBaseStructure& grid = *group->GetGridStructure();
    // Cells are 3 units wide, so 3 x 2 cells from (10, 20) end at (19, 26). That far corner still
    // belongs to the last cell, 5, although a plain division would give column 3 and row 2.
    const CVector3 far = {10.0f + 9.0f, 20.0f + 6.0f, 0.0f};
    EXPECT_EQ(grid.GetCellAt(far.x, far.y), 5);
    EXPECT_EQ(grid.GetCellAt(10.0f, 20.0f), 0);
    // nextafter gives the closest float beyond the edge, so the grid has no tolerance outside its
    // bounds.
    EXPECT_EQ(grid.GetCellAt(std::nextafter(far.x, 100.0f), far.y), -1);
    EXPECT_EQ(grid.GetCellAt(std::nextafter(10.0f, 0.0f), 21.0f), -1);
    // The offset (4, 4) divided by 3 falls in column 1 and row 1, which is cell 1 * 3 + 1 = 4.
    EXPECT_EQ(grid.GetCellAt(14.0f, 24.0f), 4);

    // Sides 0, 1, 2 and 3 lead to lower y, higher x, higher y and lower x: from cell 4, side 0
    // gives 1 and side 3 gives 3. Leaving the grid or starting from a bad cell gives -1, while a
    // side outside 0 to 3 gives the cell itself, as in the last row.
    const struct
    {
        int32_t cell, side, expected;
    } neighbours[] = {{0, 0, -1}, {0, 3, -1}, {0, 1, 1}, {0, 2, 3},  {5, 1, -1},
                      {5, 2, -1}, {4, 0, 1},  {4, 3, 3}, {6, 0, -1}, {1, 7, 1}};
    for (const auto& n : neighbours)
        EXPECT_EQ(grid.GetNeighbourCell(n.cell, n.side), n.expected)
            << n.cell << " side " << n.side;
    int32_t x, y;
    EXPECT_TRUE(grid.GetCellCoordinates(4, x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_FALSE(grid.GetCellCoordinates(6, x, y));
    // A failed lookup overwrites the output with -1, so the coordinates left from cell 4 do not
    // survive it.
    EXPECT_EQ(x, -1);
    EXPECT_EQ(grid.GetCellIndex(-1, 0), -1);
    EXPECT_EQ(grid.GetCellIndex(2, 1), 5);
}

TEST(GridStructure, LockCounters)
{
    auto group = MakeGroup(2, 2, Flat);
    CGridStructureBase& grid = Grid(*group);
    // 300 locks exceed what the counter holds. It stops at 254 because 255 is kept for cells
    // locked for good; counting on would turn an ordinary lock into a permanent one.
    for (int i = 0; i < 300; ++i)
        grid.LockCell(0);
    EXPECT_EQ(grid.GetLockCounter(0), 254);
    EXPECT_TRUE(grid.IsCellLocked(0));
    EXPECT_FALSE(grid.IsCellLockedForGood(0));
    grid.LockCellForGood(1);
    // Unlocking does not lower a counter of 255, so a permanent lock outlasts unpaired unlocks.
    grid.UnlockCell(1);
    EXPECT_EQ(grid.GetLockCounter(1), 255);
    // A counter at 0 stays there; wrapping below zero would read as 255, locked for good.
    grid.UnlockCell(2);
    EXPECT_EQ(grid.GetLockCounter(2), 0);
    // Cell 99 is outside the 4 cells, and the call has to be harmless.
    grid.LockCell(99);
    grid.ClearCellLock(0);
    EXPECT_FALSE(grid.IsCellLocked(0));

    // A lattice point is locked when a cell it touches is.
    grid.LockCell(3);
    // Cell 3 covers lattice columns and rows 3 to 6, so both its corners (3, 3) and (6, 6) are
    // locked. Point (0, 0) touches only cell 0, whose lock was just cleared, and column 7 is past
    // the 7 columns.
    EXPECT_TRUE(grid.IsControlPointLocked(3, 3));
    EXPECT_TRUE(grid.IsControlPointLocked(6, 6));
    EXPECT_FALSE(grid.IsControlPointLocked(0, 0));
    EXPECT_FALSE(grid.IsControlPointLocked(7, 0));

    // Switching locks off drops the counters altogether, so the next LockCell has nothing to count
    // in.
    grid.SetLocksEnabled(false);
    grid.LockCell(0);
    EXPECT_FALSE(grid.IsCellLocked(0));
    EXPECT_FALSE(grid.HasLockCounters());
}

TEST(GridStructure, HeightsOnlySamplesUseCatmullRomTangents)
{
    CRegularGridStructure grid;
    // Two equal rows of 4 samples, since 3 x 1 cells have 4 x 2 corners.
    const float heights[] = {0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(
        grid.BuildFromSamples(heights, nullptr, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 3, 1));
    // An inner control point lies a third of the tangent away from its sample, and the tangent is
    // half the difference of the samples on either side. At sample 1 that is (2 - 0) / 2 = 1,
    // giving 1 - 1/3 = 2/3 and 1 + 1/3 = 4/3. At the ends the missing neighbour is replaced by the
    // end sample itself: (1 - 0) / 2 = 1/2, so the second point is 1/6 and the last but one is 3 -
    // 1/6 = 17/6.
    const float expected[] = {0.0f,        1.0f / 6.0f, 2.0f / 3.0f, 1.0f,         4.0f / 3.0f,
                              5.0f / 3.0f, 2.0f,        7.0f / 3.0f, 17.0f / 6.0f, 3.0f};
    for (uint32_t i = 0; i < 10; ++i)
    {
        CVector3 p;
        grid.GetControlPoint(i, 0, p);
        EXPECT_NEAR(p.z, expected[i], 1e-6f) << i;
        EXPECT_NEAR(p.x, float(i) / 3.0f, 1e-6f);
    }
}

TEST(GridStructure, SampleNormalsSetTheSlopes)
{
    // Samples of the plane z = 0.5 x + 0.25 y with its normal: every control
    // point lies on the plane.
    const int32_t a = 3, b = 2;
    std::vector<float> heights;
    std::vector<CVector3> normals;
    for (int32_t j = 0; j <= b; ++j)
        for (int32_t i = 0; i <= a; ++i)
        {
            // The factor 2 is the cell size, so i and j become distances from the origin. The
            // origin's height of 3 is left out here and has to be added by the build.
            heights.push_back(0.5f * float(i) * 2.0f + 0.25f * float(j) * 2.0f);
            // The slopes are -x/z = 0.5 and -y/z = 0.25, matching the heights.
            normals.push_back({-1.0f, -0.5f, 2.0f});
        }
    CRegularGridStructure grid;
    ASSERT_TRUE(grid.BuildFromSamples(heights.data(), normals.data(), {2.0f, 2.0f, 0.0f},
                                      {1.0f, 1.0f, 3.0f}, a, b));
    for (uint32_t j = 0; j < grid.GetLatticeRows(); ++j)
        for (uint32_t i = 0; i < grid.GetLatticeColumns(); ++i)
        {
            CVector3 p;
            grid.GetControlPoint(i, j, p);
            // The plane is measured from the origin (1, 1, 3), hence the subtractions before the
            // slopes are applied.
            EXPECT_NEAR(p.z, 3.0f + 0.5f * (p.x - 1.0f) + 0.25f * (p.y - 1.0f), 1e-5f)
                << i << ", " << j;
        }

    // Bad sizes build nothing.
    testing_support::LogCapture log;
    // First a cell size of zero in x, then a cell count of zero.
    EXPECT_FALSE(grid.BuildFromSamples(heights.data(), nullptr, {0.0f, 1.0f, 0.0f},
                                       {0.0f, 0.0f, 0.0f}, a, b));
    EXPECT_FALSE(grid.BuildFromSamples(heights.data(), nullptr, {1.0f, 1.0f, 0.0f},
                                       {0.0f, 0.0f, 0.0f}, 0, b));
    // A refused build leaves the earlier 3 x 2 grid as it was.
    EXPECT_EQ(grid.GetWidth(), uint32_t(a));
    EXPECT_TRUE(log.Contains("BuildFromSamples"));
}

TEST(GridStructure, BuildFromAFlatHeightSource)
{
    // With zero slopes the width and depth cancel out, so 1 x 1 does although the terrain is laid
    // over 40 x 20.
    PlaneSource source(0.0f, 0.0f, 1.0f, 1.0f);
    CPatchGroup group;
    ASSERT_TRUE(group.BuildFromHeightSource(source, 40.0f, 20.0f, 4, 2, {-10.0f, 5.0f, 7.0f}));
    EXPECT_EQ(group.GetSquareCount(), 8);
    EXPECT_TRUE(group.IsDirectGrid());
    // The mapping scales world units to cells: 4 cells over 40 units is 0.1 cell per unit. The two
    // middle entries would mix the axes and are zero for an unrotated grid.
    EXPECT_FLOAT_EQ(group.GetMapping()[0], 4.0f / 40.0f);
    EXPECT_EQ(group.GetMapping()[1], 0.0f);
    EXPECT_EQ(group.GetMapping()[2], 0.0f);
    EXPECT_FLOAT_EQ(group.GetMapping()[3], 2.0f / 20.0f);
    EXPECT_EQ(group.GetOriginX(), -10.0f);
    EXPECT_EQ(group.GetOriginY(), 5.0f);
    const std::vector<float>& heights =
        static_cast<CRegularGridStructure*>(group.GetGridStructure())->GetHeights();
    // 4 x 2 cells have 13 x 7 lattice points, of which only the 5 x 3 cell corners were sampled.
    ASSERT_EQ(heights.size(), size_t(13 * 7));
    for (float z : heights)
        EXPECT_EQ(z, 7.0f);
    // Samples sit a third of a cell in from each end of the source.
    ASSERT_EQ(source.m_Asked.size(), size_t(15));
    // Counted in thirds of a cell, the source is 3 * 4 + 2 = 14 wide and 3 * 2 + 2 = 8 deep.
    // Sample i sits at (3i + 1) / 14, so the first is at 1/14 and the fifth at 13/14, with a step
    // of 3/14 between them.
    EXPECT_FLOAT_EQ(source.m_Asked[0].u, 1.0f / 14.0f);
    EXPECT_FLOAT_EQ(source.m_Asked[0].v, 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(source.m_Asked[14].u, 13.0f / 14.0f);
    EXPECT_FLOAT_EQ(source.m_Asked[14].stepU, 3.0f / 14.0f);
    EXPECT_FLOAT_EQ(source.m_Asked[14].stepV, 3.0f / 8.0f);
    const CVector3 p = group.GetSurfacePoint(15.0f, 12.0f);
    EXPECT_FLOAT_EQ(p.z, 7.0f);
    EXPECT_NEAR(p.x, 15.0f, 1e-4f);
}

TEST(GridStructure, BadBuildSizesBuildNothing)
{
    PlaneSource source(0.5f, 0.0f, 10.0f, 10.0f);
    CPatchGroup group;
    ASSERT_TRUE(group.BuildFromHeightSource(source, 10.0f, 10.0f, 2, 2, {0.0f, 0.0f, 0.0f}));
    testing_support::LogCapture log;
    // In order: no cells across, a negative count, zero width and negative depth.
    const struct
    {
        float sx, sy;
        int32_t a, b;
    } cases[] = {{10, 10, 0, 2}, {10, 10, 2, -1}, {0, 10, 2, 2}, {10, -1, 2, 2}};
    for (const auto& c : cases)
        EXPECT_FALSE(group.BuildFromHeightSource(source, c.sx, c.sy, c.a, c.b, {0, 0, 0}));
    EXPECT_TRUE(log.Contains("CPatchGroup::BuildFromHeightSource:"));
    // The terrain built before stays.
    EXPECT_EQ(group.GetSquareCount(), 4);
    EXPECT_NE(group.GetRoot(), nullptr);
}

TEST(GridStructure, SettingACellPointUpdatesItsCachedBoundsAndDropsItsNeighbours)
{
    auto group = MakeGroup(2, 2, Flat);
    CGridStructureBase& grid = Grid(*group);
    CPatchCellEntry* entry = grid.GetCell(0);
    ASSERT_NE(entry, nullptr);
    // Cells 1 and 3 must be in the cache before the edit, or finding them absent afterwards would
    // prove nothing.
    grid.GetCell(1);
    grid.GetCell(3);
    EXPECT_EQ(entry->GetBox().max.z, 0.0f);
    // The shared corner (3, 3) of cells 0, 1, 2 and 3 rises to 4.
    grid.SetCellControlPoint(0, 3, 3, {3.0f, 3.0f, 4.0f});
    // The edited cell keeps its entry, with point and bounds updated in place, so the pointer
    // taken earlier stays good. Cells 1 and 3 share the corner and are dropped instead, to be
    // gathered again at the next fetch.
    EXPECT_EQ(grid.PeekCachedCell(0), entry);
    EXPECT_EQ(entry->m_Points[15].z, 4.0f);
    EXPECT_EQ(entry->GetBox().max.z, 4.0f);
    // The radius is half the diagonal of the box, which is now 3 x 3 x 4: sqrt(34) / 2, about
    // 2.92.
    EXPECT_NEAR(entry->m_Radius, std::sqrt(9.0f + 9.0f + 16.0f) * 0.5f, 1e-5f);
    EXPECT_EQ(grid.PeekCachedCell(1), nullptr);
    EXPECT_EQ(grid.PeekCachedCell(3), nullptr);
    EXPECT_EQ(grid.GetCell(3)->m_Points[0].z, 4.0f);
    // A segment now finds the raised corner at once.
    RayInfo ray;
    // A vertical segment just inside cell 0, close to the raised corner. Stale flat points would
    // put the hit at height 0.
    ray.m_Start = {2.9f, 2.9f, 10.0f};
    ray.m_End = {2.9f, 2.9f, -10.0f};
    ray.Setup();
    ASSERT_TRUE(group->GetSquare(0)->IntersectRay(ray, true, 0));
    EXPECT_GT(ray.m_Hit.m_Point.z, 2.0f);
}

TEST(CellCache, LeastRecentlyUsedReplacement)
{
    auto group = MakeGroup(10, 10, Hills);
    CBaseStructure& cache = Cache(*group);
    EXPECT_EQ(cache.GetCacheSize(), 80);
    // The counting below starts from an emptied map, so cells 0 to 79 fill the 80 entries exactly.
    cache.ResetCellMap();

    // The 81st distinct cell takes the first cell's entry.
    CPatchCellEntry* first = cache.GetCell(0);
    for (int32_t c = 1; c < 80; ++c)
        cache.GetCell(c);
    EXPECT_EQ(cache.PeekCachedCell(0), first);
    // The entry is reused in place, so a pointer from GetCell may describe another cell after
    // later fetches.
    EXPECT_EQ(cache.GetCell(80), first);
    EXPECT_EQ(first->m_CellIndex, 80);
    EXPECT_EQ(cache.PeekCachedCell(0), nullptr);

    // The first cell fetched again after 79 others is a hit.
    CPatchCellEntry* again = cache.GetCell(10);
    // Cells 20 to 80 are hits. Cells 81 to 98 are 18 misses and push out the 18 older cells 1 to 9
    // and 11 to 19. Cell 10 is then the oldest one left, and one more miss would have taken its
    // entry.
    for (int32_t c = 20; c < 99; ++c)
        cache.GetCell(c);
    const uint64_t misses = cache.GetCacheMissCount();
    EXPECT_EQ(cache.GetCell(10), again);
    EXPECT_EQ(cache.GetCacheMissCount(), misses);

    // A cell equal to the cell count: null, order untouched.
    const std::vector<int32_t> order = cache.GetRecencyOrder();
    EXPECT_EQ(cache.GetCell(100), nullptr);
    EXPECT_EQ(cache.GetCell(-1), nullptr);
    EXPECT_EQ(cache.GetRecencyOrder(), order);
    EXPECT_EQ(cache.GetCacheMissCount(), misses);
}

TEST(CellCache, InvalidationAndResize)
{
    auto group = MakeGroup(10, 10, Hills);
    CGridStructureBase& grid = Grid(*group);
    for (int32_t c = 0; c < 80; ++c)
        grid.GetCell(c);
    CPatchCellEntry* held = grid.PeekCachedCell(5);
    ASSERT_NE(held, nullptr);
    // Invalidating clears the entry's cell index and moves the entry to the end of the recency
    // order, where the next miss looks for its victim.
    grid.InvalidateCell(5);
    EXPECT_EQ(grid.PeekCachedCell(5), nullptr);
    EXPECT_EQ(held->m_CellIndex, -1);
    // Its entry is the next one reused, although cell 0 is older.
    EXPECT_EQ(grid.GetCell(90), held);
    EXPECT_NE(grid.PeekCachedCell(0), nullptr);
    const uint64_t misses = grid.GetCacheMissCount();
    grid.GetCell(5);
    EXPECT_EQ(grid.GetCacheMissCount(), misses + 1);

    group->GetSquare(7)->InvalidateCachedCell();
    EXPECT_EQ(grid.PeekCachedCell(7), nullptr);

    // After a resize every fetch misses, even of cells the entries held.
    grid.SetGridSize(4, 4);
    // The count is read after the resize, so that the 16 misses belong to the 16 fetches alone.
    const uint64_t before = grid.GetCacheMissCount();
    for (int32_t c = 0; c < 16; ++c)
        EXPECT_NE(grid.GetCell(c), nullptr);
    EXPECT_EQ(grid.GetCacheMissCount(), before + 16);
}

TEST(CellCache, PeekingAtPointsLeavesTheCacheAlone)
{
    auto group = MakeGroup(4, 4, Hills);
    CGridStructureBase& grid = Grid(*group);
    grid.GetCell(3);
    // An edited point shows in the cached entry and in the stored lattice
    // alike.
    grid.SetCellControlPoint(3, 1, 2, {0.0f, 0.0f, 7.5f});
    grid.InvalidateCell(9);
    const std::vector<int32_t> order = grid.GetRecencyOrder();
    const uint64_t misses = grid.GetCacheMissCount();
    CVector3 scratch[16];
    // Cached: the entry's own points; not cached: gathered into scratch.
    EXPECT_EQ(grid.PeekCellPoints(3, scratch), grid.PeekCachedCell(3)->m_Points);
    EXPECT_EQ(grid.PeekCellPoints(9, scratch), scratch);
    EXPECT_EQ(grid.PeekCellPoints(16, scratch), nullptr);
    EXPECT_EQ(grid.PeekCellPoints(-1, scratch), nullptr);
    EXPECT_EQ(grid.PeekCachedCell(9), nullptr);
    EXPECT_EQ(grid.GetRecencyOrder(), order);
    EXPECT_EQ(grid.GetCacheMissCount(), misses);
    for (int32_t cell : {3, 9})
    {
        // The peek has to come first: fetching cell 9 fills an entry, and a later peek would
        // return that entry's points rather than a fresh gathering from the lattice.
        const CVector3* peeked = grid.PeekCellPoints(cell, scratch);
        const CPatchCellEntry* fetched = grid.GetCell(cell);
        ASSERT_NE(peeked, nullptr);
        ASSERT_NE(fetched, nullptr);
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(BitEqual(peeked[i], fetched->m_Points[i])) << cell << ": " << i;
    }
    EXPECT_EQ(grid.GetCell(3)->m_Points[6].z, 7.5f);
}

TEST(CellCache, SizeLimits)
{
    CRegularGridStructure grid;
    testing_support::LogCapture log;
    // 254 is the largest size taken. A larger one is refused with a log message and leaves the
    // size of 80 in force.
    EXPECT_FALSE(grid.SetCacheSize(255));
    EXPECT_FALSE(grid.SetCacheSize(1000));
    EXPECT_EQ(grid.GetCacheSize(), 80);
    EXPECT_TRUE(log.Contains("SetCacheSize"));
    EXPECT_TRUE(grid.SetCacheSize(254));
    EXPECT_EQ(grid.GetCacheSize(), 254);
    EXPECT_EQ(grid.GetRecencyOrder().size(), 254u);
    // Zero entries are allowed, but then even a valid cell cannot be fetched and callers get null.
    EXPECT_TRUE(grid.SetCacheSize(0));
    grid.SetGridSize(1, 1);
    EXPECT_EQ(grid.GetCell(0), nullptr);
}

TEST(CellCache, TextureRegionMapping)
{
    RegionGroup group;
    // Two cells of 3 units starting at x = 6, so cell 1 begins one axis length from the region's
    // origin.
    const std::vector<CVector3> points = MakeLattice(2, 1, Flat, {6.0f, 0.0f, 0.0f});
    Grid(group).SetFromControlPoints(points.data(), 2, 1);
    group.RebuildTree();
    CBaseStructure& cache = Cache(group);
    group.m_Region.m_bActive = 1;
    group.m_Region.m_Origin[0] = 6.0f;
    group.m_Region.m_AxisA[0] = 3.0f;
    group.m_Region.m_AxisA[1] = 0.0f;
    group.m_Region.m_AxisB[0] = 0.0f;
    group.m_Region.m_AxisB[1] = 3.0f;

    // Without a region index the mapping is zero.
    const CPatchCellEntry* entry = cache.GetCell(1);
    for (float value : entry->m_TextureMapping)
        EXPECT_EQ(value, 0.0f);

    group.GetSquare(1)->m_TextureRegionIndex = 0;
    // The cached entry still holds the zero mapping; dropping it makes the next fetch work the
    // mapping out with the new region index.
    cache.InvalidateCell(1);
    entry = cache.GetCell(1);
    // Cell 1 spans x 9..12: uv0 = (1, 0), uv3 = (2, 0), uv12 = (1, 1),
    // uv15 = (2, 1).
    const float expected[12] = {1, 0, 1, 0, 0, 1, 2, 1, -1, 0, 0, -1};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(entry->m_TextureMapping[i], expected[i]) << i;

    // Parallel axes: the zero mapping.
    group.m_Region.m_AxisB[0] = 6.0f;
    group.m_Region.m_AxisB[1] = 0.0f;
    cache.InvalidateCell(1);
    entry = cache.GetCell(1);
    for (float value : entry->m_TextureMapping)
        EXPECT_EQ(value, 0.0f);

    // The root's index is inherited by squares without one.
    group.GetRoot()->m_TextureRegionIndex = 0;
    EXPECT_EQ(group.GetSquare(0)->GetTextureRegionIndex(), 0);
    // Taking the index off the root changes the square's answer at once, so it is looked up
    // through the parents and not copied into the square.
    group.GetRoot()->m_TextureRegionIndex = kNoTextureRegion;
    EXPECT_EQ(group.GetSquare(0)->GetTextureRegionIndex(), kNoTextureRegion);
}
