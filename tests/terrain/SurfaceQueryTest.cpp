#include "core/math/RayInfo.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchQuery.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace terrain_test;

namespace
{
// Corners (3, 0) and (0, 3) raised: a square folded along its diagonal.
float Fold(uint32_t column, uint32_t row)
{
    return (column == 3 && row == 0) || (column == 0 && row == 3) ? 2.0f : 0.0f;
}

RayInfo Segment(CVector3 start, CVector3 end)
{
    RayInfo ray;
    ray.m_Start = start;
    ray.m_End = end;
    ray.Setup();
    return ray;
}
} // namespace

TEST(SurfaceQueries, DirectGridMapsPositionsByArithmetic)
{
    auto group = MakeGroup(3, 2, Hills, true, {5.0f, -4.0f, 1.0f}, 2.0f);
    float u = -1.0f, v = -1.0f;
    EXPECT_EQ(group->LocateSquare(5.0f, -4.0f, u, v), group->GetSquareAtCell(0, 0));
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(group->FindSquareAt(5.0f + 6.0f * 2.5f, -4.0f + 6.0f * 1.25f), group->GetSquare(5));
    CPatchSquare* square = group->LocateSquare(5.0f + 6.0f * 1.5f, -4.0f + 6.0f * 0.25f, u, v);
    EXPECT_EQ(square, group->GetSquare(1));
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_TRUE(BitEqual(group->GetSurfacePoint(14.0f, -2.5f), square->EvaluateSurfacePoint(u, v)));
    EXPECT_TRUE(
        BitEqual(group->GetSurfaceNormal(14.0f, -2.5f), square->EvaluateSurfaceNormal(u, v)));
    CVector3 point, normal;
    EXPECT_TRUE(group->GetSurfacePointAndNormal({14.0f, -2.5f, 99.0f}, point, normal));
    EXPECT_NEAR(point.x, 14.0f, 1e-4f);

    // Left of and below the origin, and beyond the far side: no terrain.
    const CVector3 outside[] = {{4.9f, 0.0f, 0.0f}, {6.0f, -4.5f, 0.0f}, {23.5f, 0.0f, 0.0f}};
    for (const CVector3& p : outside)
    {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_EQ(group->FindSquareAt(p.x, p.y), nullptr);
        EXPECT_TRUE(BitEqual(group->GetSurfacePoint(p.x, p.y), {p.x, p.y, 0.0f}));
        EXPECT_TRUE(BitEqual(group->GetSurfaceNormal(p.x, p.y), {0.0f, 0.0f, 1.0f}));
        EXPECT_FALSE(group->GetSurfacePointAndNormal(p, point, normal));
    }
    EXPECT_EQ(group->GetSquareAtCell(-1, 0), nullptr);
    EXPECT_EQ(group->GetSquareAtCell(3, 0), nullptr);
}

TEST(SurfaceQueries, TreeModeFindsTheSurfaceUnderAPosition)
{
    auto group = MakeGroup(4, 3, Hills, false, {0.0f, 0.0f, 2.0f});
    ASSERT_FALSE(group->IsDirectGrid());
    for (float x : {0.5f, 4.2f, 11.7f})
        for (float y : {0.3f, 5.5f, 8.9f})
        {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            CPatchSquare* square = group->FindSquareAt(x, y);
            ASSERT_NE(square, nullptr);
            EXPECT_EQ(square->m_CellIndex, int32_t(x / 3.0f) + 4 * int32_t(y / 3.0f));
            float u, v;
            square->FindPatchParameters(x, y, -1, u, v);
            const CVector3 p = group->GetSurfacePoint(x, y);
            EXPECT_EQ(p.x, x);
            EXPECT_EQ(p.y, y);
            // Level -1 places the hit on the surface at the hit's (u, v).
            EXPECT_NEAR(p.z, square->EvaluateSurfacePoint(u, v).z, 1e-4f);
            CVector3 point, normal;
            ASSERT_TRUE(group->GetSurfacePointAndNormal({x, y, 50.0f}, point, normal));
            EXPECT_EQ(point.z, p.z);
            EXPECT_TRUE(BitEqual(normal, group->GetSurfaceNormal(x, y)));
            EXPECT_GT(normal.z, 0.0f);
        }
    EXPECT_EQ(group->FindSquareAt(-1.0f, 1.0f), nullptr);
    EXPECT_TRUE(BitEqual(group->GetSurfaceNormal(13.0f, 1.0f), {0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(BitEqual(group->GetSurfacePoint(13.0f, 1.0f), {13.0f, 1.0f, 0.0f}));
    CVector3 point, normal;
    EXPECT_FALSE(group->GetSurfacePointAndNormal({13.0f, 1.0f, 0.0f}, point, normal));
    EXPECT_TRUE(BitEqual(point, {13.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(BitEqual(normal, {0.0f, 0.0f, 1.0f}));

    // A group without a tree or squares answers nothing.
    CPatchGroup empty;
    EXPECT_EQ(empty.FindSquareAt(0.0f, 0.0f), nullptr);
    EXPECT_TRUE(BitEqual(empty.GetSurfaceNormal(1.0f, 1.0f), {0.0f, 0.0f, 1.0f}));
}

TEST(SurfaceQueries, TheFirstCollectedSquareThatTheSegmentHitsWins)
{
    auto group = MakeGroup(2, 1, Flat, false, {0.0f, 0.0f, 3.0f});
    CPatchSquare* left = group->GetSquare(0);
    CPatchSquare* right = group->GetSquare(1);
    // On the shared edge both boxes hold the position; child 1 is collected
    // first and is hit.
    std::vector<CPatchSquare*> collected;
    CPatchXYQuery query(3.0f, 1.0f);
    group->GetRoot()->CollectSquares(query, collected);
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0], right);
    EXPECT_EQ(group->GetRoot()->FindSquareAt(3.0f, 1.0f, true, 0), right);

    // The right square loses its cell: its box is the empty one at the
    // origin, which holds (0, 0), and it is never hit.
    right->m_CellIndex = 99;
    group->GetRoot()->CollectSquares(*std::make_unique<CPatchXYQuery>(0.0f, 0.0f), collected);
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0], right);
    EXPECT_EQ(group->GetRoot()->FindSquareAt(0.0f, 0.0f, false, 0), right);
    EXPECT_EQ(group->GetRoot()->FindSquareAt(0.0f, 0.0f, true, 0), left);
    EXPECT_EQ(group->FindSquareAt(0.0f, 0.0f), right);
    EXPECT_EQ(group->GetSurfacePoint(0.0f, 0.0f).z, 3.0f);
}

TEST(SurfaceQueries, BoxQueriesGrowAndFlatten)
{
    auto group = MakeGroup(4, 4, Flat);
    std::vector<CPatchSquare*> squares;
    const CBox box = {{3.5f, 3.5f, -1.0f}, {5.5f, 5.5f, 1.0f}};
    group->GetRoot()->CollectSquaresInBox(box, 0, squares);
    EXPECT_EQ(squares.size(), 1u);
    // Grown by 2: the eight cells around too.
    group->GetRoot()->CollectSquaresInBox(box, 1, squares);
    EXPECT_EQ(squares.size(), 9u);
    // Above the ground: nothing, unless only x and y count.
    const CBox above = {{3.5f, 3.5f, 5.0f}, {5.5f, 5.5f, 6.0f}};
    group->GetRoot()->CollectSquaresInBox(above, 0, squares);
    EXPECT_TRUE(squares.empty());
    CPatchBoxQuery flat(above, 0);
    flat.SetFlag(true);
    group->GetRoot()->CollectSquares(flat, squares);
    EXPECT_EQ(squares.size(), 1u);
}

TEST(SurfaceQueries, RayThroughTheTreeNearestBoxFirst)
{
    // One folded square: a level segment crosses its second corner
    // triangle first and its first triangle later.
    auto group = MakeGroup(1, 1, Fold);
    const CVector3 start = {2.9f, 2.9f, 1.0f}, end = {0.1f, 0.1f, 1.0f};
    CPatchSquare* square = nullptr;
    RayInfo first = Segment(start, end);
    ASSERT_TRUE(group->GetRoot()->IntersectRay(first, square, false, 0));
    EXPECT_EQ(square, group->GetSquare(0));
    RayInfo nearest = Segment(start, end);
    ASSERT_TRUE(group->GetRoot()->IntersectRay(nearest, square, true, 0));
    // Without find-nearest the first triangle hit ends the search: the
    // farther crossing at (0.75, 0.75).
    EXPECT_NEAR(first.m_Hit.m_Point.x, 0.75f, 1e-4f);
    EXPECT_NEAR(nearest.m_Hit.m_Point.x, 2.25f, 1e-4f);
    EXPECT_LT(nearest.m_Hit.m_Fraction, first.m_Hit.m_Fraction);

    // Across squares the walk takes boxes nearest first: a level segment
    // through the bumps of a 4 x 1 terrain (flat at the cell corners,
    // raised inside) from the far end meets the far square first.
    auto row = MakeGroup(4, 1, [](uint32_t c, uint32_t) { return c % 3 == 0 ? 0.0f : 1.0f; });
    RayInfo across = Segment({11.5f, 1.5f, 0.5f}, {0.5f, 1.5f, 0.5f});
    ASSERT_TRUE(row->GetRoot()->IntersectRay(across, square, false, -3));
    EXPECT_EQ(square, row->GetSquare(3));
    RayInfo down = Segment({4.5f, 1.5f, 5.0f}, {4.5f, 1.5f, -5.0f});
    ASSERT_TRUE(row->GetRoot()->IntersectRay(down, square, true, 2));
    EXPECT_EQ(square, row->GetSquare(1));
    RayInfo miss = Segment({4.5f, 5.5f, 5.0f}, {4.5f, 5.5f, -5.0f});
    EXPECT_FALSE(row->GetRoot()->IntersectRay(miss, square, true, 0));
    EXPECT_EQ(square, nullptr);
}

TEST(SurfaceQueries, TheGroupIsTheLightingTerrainSurface)
{
    auto group = MakeGroup(
        2, 2, [](uint32_t, uint32_t) { return 1.5f; }, true);
    ITerrainSurface& surface = *group;
    CVector3 point, normal;
    ASSERT_TRUE(surface.GetSurfacePointBelow({2.0f, 4.0f, 30.0f}, point, &normal));
    EXPECT_FLOAT_EQ(point.z, 1.5f);
    EXPECT_NEAR(normal.z, 1.0f, 1e-6f);
    EXPECT_TRUE(surface.GetSurfacePointBelow({2.0f, 4.0f, 30.0f}, point, nullptr));
    EXPECT_FALSE(surface.GetSurfacePointBelow({-2.0f, 4.0f, 30.0f}, point, &normal));
}
