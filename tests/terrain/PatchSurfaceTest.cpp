/*
 * Pins down how a 4 by 4 net of control points becomes a surface, and how ray hits, bounds and
 * triangle budgets follow from it. The free evaluators are tried on a bare net first; the same
 * results are then expected through a square, which reads its points from a cell cached in its
 * group's grid. Ray tests compare hits on the square's triangles with the surface evaluated at the
 * hit's (u, v). Comparison is bit for bit where two paths must give the same floats, and uses a
 * tolerance where rounding may differ.
 */
#include "core/math/RayInfo.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchSquare.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

using namespace terrain_test;

namespace
{
// A net with nothing regular about it.
void UnevenNet(CVector3 net[16])
{
    // Index 4 * r + c stores the net row by row. Row 1, column 2 gives (2.23, 0.86, 0.78); the
    // modulo makes the heights jump about, so swapped rows and columns would show.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            net[4 * r + c] = {float(c) * 1.1f + 0.03f * float(r * r),
                              float(r) * 0.9f - 0.02f * float(c),
                              0.37f * float((r * 5 + c * 3) % 7) - 0.7f};
}

void ExpectNear(const CVector3& a, const CVector3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Runs straight down when top is above bottom, so the x and y of a hit are known beforehand. Setup
// comes last, once both ends are in place.
RayInfo Vertical(float x, float y, float top, float bottom)
{
    RayInfo ray;
    ray.m_Start = {x, y, top};
    ray.m_End = {x, y, bottom};
    ray.Setup();
    return ray;
}
} // namespace

TEST(PatchSurface, CornersAreTheControlPointsBitForBit)
{
    CVector3 net[16];
    UnevenNet(net);
    // u picks the column and v the row, so a corner's index is 3 * u + 12 * v: (1, 1) gives 15.
    const struct
    {
        float u, v;
        int index;
    } corners[] = {{0, 0, 0}, {1, 0, 3}, {0, 1, 12}, {1, 1, 15}};
    for (const auto& c : corners)
    {
        EXPECT_TRUE(BitEqual(EvaluatePatchPoint(net, c.u, c.v), net[c.index]));
        CVector3 point, normal;
        EvaluatePatchPointAndNormal(net, c.u, c.v, point, normal);
        EXPECT_TRUE(BitEqual(point, net[c.index]));
    }

    // Through a square and the cell cache too.
    auto group = MakeGroup(1, 1, Hills);
    const CPatchSquare* square = group->GetSquare(0);
    const CPatchCellEntry* entry = group->GetGridStructure()->GetCell(0);
    ASSERT_NE(entry, nullptr);
    for (const auto& c : corners)
        EXPECT_TRUE(BitEqual(square->EvaluateSurfacePoint(c.u, c.v), entry->m_Points[c.index]));
}

TEST(PatchSurface, EdgesFollowTheirBoundaryCurveOnly)
{
    CVector3 net[16], other[16];
    UnevenNet(net);
    UnevenNet(other);
    // Columns 1 to 3 and rows 1 to 3 moved: the u = 0 edge keeps column 0
    // and the v = 0 edge keeps row 0.
    for (int r = 0; r < 4; ++r)
        for (int c = 1; c < 4; ++c)
            other[4 * r + c].z += 5.0f + float(c);
    // The nets still agree in column 0, and at u = 0 the other columns must weigh exactly zero.
    // Their points differ by 6 to 8 units, so even a small leftover weight could break the bit
    // comparison.
    for (float v : {0.1f, 0.5f, 0.77f})
    {
        const CVector3 a = EvaluatePatchPoint(net, 0.0f, v), b = EvaluatePatchPoint(other, 0.0f, v);
        EXPECT_TRUE(BitEqual(a, b));
        float basis[4];
        BernsteinBasis(v, basis);
        // Column 0 sits at indices 0, 4, 8 and 12. At v = 0.5 the weights are 1/8, 3/8, 3/8 and
        // 1/8, and the heights -0.7, 1.15, 0.41 and -0.33 blend to about 0.456.
        const float expected =
            basis[0] * net[0].z + basis[1] * net[4].z + basis[2] * net[8].z + basis[3] * net[12].z;
        EXPECT_NEAR(a.z, expected, 1e-5f);
    }
    // The same holds for the point-and-normal evaluator's point.
    CVector3 p, n;
    EvaluatePatchPointAndNormal(other, 0.0f, 0.3f, p, n);
    EXPECT_TRUE(BitEqual(p, EvaluatePatchPoint(net, 0.0f, 0.3f)));
}

TEST(PatchSurface, FlatNetGivesItsHeightAndUpNormalEverywhere)
{
    auto group = MakeGroup(1, 1, [](uint32_t, uint32_t) { return 2.5f; });
    const CPatchSquare* square = group->GetSquare(0);
    const float params[] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (float u : params)
        for (float v : params)
        {
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            EXPECT_FLOAT_EQ(square->EvaluateSurfacePoint(u, v).z, 2.5f);
            ExpectNear(square->EvaluateSurfaceNormal(u, v), {0.0f, 0.0f, 1.0f});
            CVector3 point, normal;
            square->EvaluatePointAndNormal(u, v, point, normal);
            EXPECT_FLOAT_EQ(point.z, 2.5f);
            ExpectNear(normal, {0.0f, 0.0f, 1.0f});
            // Control points stand one unit apart, so the cell is three units wide and x and y are
            // linear in the parameters: u = 0.25 lands at x = 0.75.
            EXPECT_NEAR(point.x, 3.0f * u, 1e-5f);
            EXPECT_NEAR(point.y, 3.0f * v, 1e-5f);
        }
}

TEST(PatchSurface, CachedPointsFollowTheNetInsideTheCellAfterAnEdit)
{
    // Far from the origin too, where the point query's own form of the
    // cell could lose precision against the blend of the net.
    const CVector3 origins[] = {{0.0f, 0.0f, 0.0f}, {4096.0f, -2048.0f, 300.0f}};
    for (const CVector3& origin : origins)
    {
        SCOPED_TRACE(testing::Message() << "origin " << origin.x);
        auto group = MakeGroup(2, 1, Hills, false, origin, 1.5f);
        CBaseStructure& grid = *group->GetGridStructure();
        const CPatchSquare* square = group->GetSquare(1);
        // A few units in the last place of the net's largest coordinate.
        const float tolerance = 2e-6f * (std::fabs(origin.x) + 10.0f);
        // Fetches the cell afresh on each call, so a call after an edit compares against the net
        // as it stands then. The tolerance is 2e-5 at the origin and about 0.0082 at x = 4096,
        // where neighbouring floats are about 0.0005 apart. ASSERT_NE returns from the lambda, not
        // from the test.
        auto expectFollows = [&]
        {
            const CPatchCellEntry* entry = grid.GetCell(1);
            ASSERT_NE(entry, nullptr);
            for (float u : {1e-6f, 0.3f, 0.999f})
                for (float v : {0.01f, 0.5f, 0.8f})
                    ExpectNear(square->EvaluateSurfacePoint(u, v),
                               EvaluatePatchPoint(entry->m_Points, u, v), tolerance);
        };
        expectFollows();
        // An inner point raised in the cached cell moves its inside at once.
        const float before = square->EvaluateSurfacePoint(0.5f, 0.5f).z;
        // The old height has to be read before this edit. At the middle an inner point weighs 3/8
        // * 3/8 = 9/64, so it must rise by more than about 7.1 to lift the surface by the one unit
        // asked for below.
        grid.SetCellControlPoint(1, 1, 2, {0.0f, 0.0f, origin.z + 9.0f});
        expectFollows();
        EXPECT_GT(square->EvaluateSurfacePoint(0.5f, 0.5f).z, before + 1.0f);
    }
}

TEST(PatchSurface, NormalsOfBothEvaluatorsAgreeInsideAndNearTheEdges)
{
    auto group = MakeGroup(1, 1, Hills);
    const CPatchSquare* square = group->GetSquare(0);
    for (float u : {0.0f, 0.3f, 1.0f})
        for (float v : {0.0f, 0.6f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            CVector3 point, normal;
            square->EvaluatePointAndNormal(u, v, point, normal);
            EXPECT_GT(normal.z, 0.0f);
            EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);
            // Exactly one parameter at 0 or 1 means an edge, such as (0, 0.6). At a corner both
            // are at an end and neither branch runs, so there the normal need only have unit
            // length and point up.
            if (u != 0.0f && u != 1.0f && v != 0.0f && v != 1.0f)
                ExpectNear(normal, square->EvaluateSurfaceNormal(u, v));
            else if ((u == 0.0f || u == 1.0f) != (v == 0.0f || v == 1.0f))
                // On an edge both are exact derivatives of the surface.
                ExpectNear(normal, square->EvaluateSurfaceNormal(u, v), 1e-4f);
        }
}

TEST(PatchSurface, MissingCellIsTheOriginFacingUpAndNeverHit)
{
    auto group = MakeGroup(1, 1, Flat);
    CPatchSquare* square = group->GetSquare(0);
    // A 1 by 1 group has cell 0 alone, so the lookup of cell 5 fails and the square must answer
    // with fixed defaults.
    square->m_CellIndex = 5; // beyond the grid
    for (float u : {0.0f, 0.5f})
    {
        const CVector3 p = square->EvaluateSurfacePoint(u, u);
        EXPECT_TRUE(BitEqual(p, {0.0f, 0.0f, 0.0f}));
        EXPECT_TRUE(BitEqual(square->EvaluateSurfaceNormal(u, u), {0.0f, 0.0f, 1.0f}));
        // Starting from 9 shows that both outputs are written even without a cell.
        CVector3 point = {9, 9, 9}, normal = {9, 9, 9};
        square->EvaluatePointAndNormal(u, u, point, normal);
        EXPECT_TRUE(BitEqual(point, {0.0f, 0.0f, 0.0f}));
        EXPECT_TRUE(BitEqual(normal, {0.0f, 0.0f, 1.0f}));
    }
    // The levels stand for corner triangles, a finer mesh and a refined hit. The ray passes
    // through the origin, the very point the evaluators fall back to, and must still miss and
    // leave the fraction at FLT_MAX.
    for (int level : {0, 2, -1})
    {
        RayInfo ray = Vertical(0.0f, 0.0f, 5.0f, -5.0f);
        EXPECT_FALSE(square->IntersectRay(ray, true, level));
        EXPECT_EQ(ray.m_Hit.m_Fraction, FLT_MAX);
    }
    const CBox box = square->GetBounds();
    EXPECT_TRUE(BitEqual(box.min, {0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(BitEqual(box.max, {0.0f, 0.0f, 0.0f}));
    float u, v;
    // Both parameters come back as -1, outside the 0 to 1 range, so a caller can tell this from a
    // real result.
    square->FindPatchParameters(1.0f, 1.0f, 0, u, v);
    EXPECT_EQ(u, -1.0f);
    EXPECT_EQ(v, -1.0f);
}

TEST(PatchSegments, LevelZeroHitsTheCornerTrianglesWithSquareParameters)
{
    // A tilted plane z = x / 3: both corner triangles lie on the surface.
    auto group = MakeGroup(1, 1, [](uint32_t c, uint32_t) { return float(c) / 3.0f; });
    const CPatchSquare* square = group->GetSquare(0);
    // The first two spots, at (0.2, 0.3) and (0.8, 0.7) in (u, v), lie on opposite sides of either
    // diagonal, so both triangles are hit whichever way the square is split. For x = 2.4 the hit
    // must report u = 0.8 and height 0.8.
    const struct
    {
        float x, y;
    } spots[] = {{0.6f, 0.9f}, {2.4f, 2.1f}, {1.5f, 1.2f}};
    for (const auto& s : spots)
    {
        RayInfo ray = Vertical(s.x, s.y, 10.0f, -10.0f);
        ASSERT_TRUE(square->IntersectRay(ray, true, 0));
        EXPECT_NEAR(ray.m_Hit.m_U, s.x / 3.0f, 1e-5f);
        EXPECT_NEAR(ray.m_Hit.m_V, s.y / 3.0f, 1e-5f);
        EXPECT_NEAR(ray.m_Hit.m_Point.z, s.x / 3.0f, 1e-4f);
        EXPECT_GT(ray.m_Hit.m_Normal.z, 0.0f);
    }
    RayInfo miss = Vertical(4.0f, 1.0f, 10.0f, -10.0f);
    EXPECT_FALSE(square->IntersectRay(miss, true, 0));
}

TEST(PatchSegments, RefinedLevelsWriteTheExactSurfaceAtTheHit)
{
    auto group = MakeGroup(1, 1, Hills);
    const CPatchSquare* square = group->GetSquare(0);
    for (int level : {-1, -3})
    {
        SCOPED_TRACE(level);
        RayInfo coarse = Vertical(1.3f, 1.7f, 10.0f, -10.0f);
        RayInfo refined = coarse;
        // -1 hits as level 0 does, -3 as level 2.
        ASSERT_TRUE(square->IntersectRay(coarse, true, -level - 1));
        ASSERT_TRUE(square->IntersectRay(refined, true, level));
        // Refining keeps the parameters and the fraction of the triangle hit and replaces the
        // point and normal with the surface's own at that (u, v). The fraction therefore belongs
        // to the triangle, not to the written point.
        EXPECT_EQ(refined.m_Hit.m_U, coarse.m_Hit.m_U);
        EXPECT_EQ(refined.m_Hit.m_V, coarse.m_Hit.m_V);
        EXPECT_EQ(refined.m_Hit.m_Fraction, coarse.m_Hit.m_Fraction);
        CVector3 point, normal;
        square->EvaluatePointAndNormal(refined.m_Hit.m_U, refined.m_Hit.m_V, point, normal);
        EXPECT_TRUE(BitEqual(refined.m_Hit.m_Point, point));
        EXPECT_TRUE(BitEqual(refined.m_Hit.m_Normal, normal));
    }
    // Finer levels come closer to the surface under the segment.
    RayInfo level2 = Vertical(1.3f, 1.7f, 10.0f, -10.0f), level8 = level2;
    ASSERT_TRUE(square->IntersectRay(level2, true, 2));
    ASSERT_TRUE(square->IntersectRay(level8, true, 8));
    float u, v;
    square->FindPatchParameters(1.3f, 1.7f, 8, u, v);
    EXPECT_NEAR(u, 1.3f / 3.0f, 0.02f);
    EXPECT_NEAR(v, 1.7f / 3.0f, 0.02f);
    const float truth = square->EvaluateSurfacePoint(u, v).z;
    EXPECT_LE(std::fabs(level8.m_Hit.m_Point.z - truth),
              std::fabs(level2.m_Hit.m_Point.z - truth) + 1e-5f);
}

TEST(PatchSegments, HugeLevelsAreClampedToWhatTheCountsHold)
{
    auto group = MakeGroup(1, 1, Flat);
    // At equal levels n a square has 2 * n * n faces, so 181 is the last level to fit: 65,522
    // faces, against 66,248 at 182.
    RayInfo ray = Vertical(1.0f, 2.0f, 5.0f, -5.0f);
    // 255 would need 131,072 faces; the square tessellates at the largest
    // level whose counts fit 16 bits and still hits.
    ASSERT_TRUE(group->GetSquare(0)->IntersectRay(ray, false, 255));
    EXPECT_NEAR(ray.m_Hit.m_U, 1.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(ray.m_Hit.m_V, 2.0f / 3.0f, 1e-3f);
}

TEST(PatchCounts, TessellationBudgets)
{
    CPatchSquare square;
    // The first budget is for faces, the second for vertices, and both must hold. Level 16 needs 2
    // * 16 * 16 = 512 faces and 17 * 17 = 289 vertices, so one less of either drops the level to
    // 15.
    EXPECT_EQ(square.GetMaxTessellationLevel(512, 289), 16);
    EXPECT_EQ(square.GetMaxTessellationLevel(511, 289), 15);
    EXPECT_EQ(square.GetMaxTessellationLevel(512, 288), 15);
    EXPECT_EQ(square.GetSquareCount(), 1);
    EXPECT_EQ(square.GetCornerVertexCount(), 4);
    EXPECT_EQ(square.GetBaseTriangleCount(), 2);

    // A node not built yet has no squares and no level.
    CPatchNode empty;
    EXPECT_EQ(empty.GetMaxTessellationLevel(512, 289), 0);

    // 2 x 2 squares at level n share their edges: (2n + 1)^2 vertices.
    auto group = MakeGroup(2, 2, Flat);
    const CPatchNode* root = group->GetRoot();
    EXPECT_EQ(root->GetSquareCount(), 4);
    EXPECT_EQ(root->GetCornerVertexCount(), 9);
    EXPECT_EQ(root->GetBaseTriangleCount(), 8);
    // Counting each square's vertices separately would give 4 * 81 = 324 at level 8, over the
    // budget of 289; the shared edges are what let this level pass.
    EXPECT_EQ(root->GetMaxTessellationLevel(8 * 64, 17 * 17), 8);
    EXPECT_EQ(root->GetMaxTessellationLevel(8 * 64, 17 * 17 - 1), 7);
}
