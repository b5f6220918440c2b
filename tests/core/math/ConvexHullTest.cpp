/*
 * Builds convex hulls from point sets and checks them by their properties rather than by a fixed
 * face list: soundness, vertex count, bounds, and whether the input points lie inside. Cube
 * corners serve as the known shape; flat, nearly degenerate and spherical sets press the growth
 * steps. A failed build must leave the polyhedron with no faces. Growth by a single point is
 * tested on a box, where a false result goes with an unchanged face count.
 */
#include "core/math/Polyhedron.h"
#include "tests/core/math/MathExpect.h"
#include "tests/core/math/PolyhedronShapes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Bits 0, 1 and 2 of the index give x, y and z: 5, binary 101, is (1, 0, 1).
std::vector<CVector3> CubeCorners()
{
    std::vector<CVector3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(V(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    return corners;
}

} // namespace

TEST(ConvexHull, CubeCornersInAnyOrder)
{
    std::vector<CVector3> corners = CubeCorners();
    // next_permutation returns false once it wraps round to sorted order, so the list must start
    // sorted for all 40320 orderings to be reached.
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7};
    // The continue below jumps to the loop condition, so a skipped ordering still advances. Counts
    // 0, 97 and so on up to 40255 are tested, 416 hulls in all.
    int tried = 0;
    do
    {
        // Every 97th ordering of the 40320 covers each corner in each
        // starting place.
        if (tried++ % 97 != 0)
            continue;
        std::vector<CVector3> points;
        for (int i : order)
            points.push_back(corners[size_t(i)]);
        CPolyhedron hull;
        ASSERT_TRUE(hull.BuildConvexHull(points.data(), unsigned(points.size())));
        ASSERT_TRUE(IsSoundPolyhedron(hull));
        EXPECT_EQ(hull.GetVertexCount(), 8);
        for (const CVector3& c : corners)
            EXPECT_TRUE(hull.ContainsPoint(c));
        EXPECT_FALSE(hull.ContainsPoint(V(0.5f, 0.5f, 1.01f)));
        EXPECT_VEC3_NEAR(hull.GetBounds().min, V(0, 0, 0), 0.0f);
        EXPECT_VEC3_NEAR(hull.GetBounds().max, V(1, 1, 1), 0.0f);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ConvexHull, InsideRepeatedAndNearlyCoplanarPointsAddNothing)
{
    std::vector<CVector3> points = CubeCorners();
    // The extra points are the centre, a repeat of corner 7, and one a single float step above z =
    // 1: eleven points, still eight vertices.
    points.push_back(V(0.5f, 0.5f, 0.5f));
    points.push_back(V(1, 1, 1));
    points.push_back(V(0.5f, 0.5f, 1.0000001f)); // within epsilon of the top face
    CPolyhedron hull;
    ASSERT_TRUE(hull.BuildConvexHull(points.data(), unsigned(points.size())));
    EXPECT_TRUE(IsSoundPolyhedron(hull));
    EXPECT_EQ(hull.GetVertexCount(), 8);
}

TEST(ConvexHull, FlatOrTooFewPointsFail)
{
    // A hull needs four points that are not in one plane. Each set fails this differently: no
    // volume, no triangle, too few points, not even an edge.
    const std::vector<CVector3> coplanar = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
    const std::vector<CVector3> collinear = {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0),
                                             V(5, 0, 0)};
    const std::vector<CVector3> three = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
    const std::vector<CVector3> oneSpot = {V(1, 1, 1), V(1, 1, 1), V(1, 1, 1), V(1, 1, 1)};
    for (const auto* points : {&coplanar, &collinear, &three, &oneSpot})
    {
        // Starting from a box shows that a failed build clears the old faces instead of keeping
        // them.
        CPolyhedron hull = MakeBoxPolyhedron(MakeBox({0, 0, 0}, {1, 1, 1}));
        EXPECT_FALSE(hull.BuildConvexHull(points->data(), unsigned(points->size())));
        EXPECT_EQ(hull.GetFaceCount(), 0);
    }
}

// A convex attach point's stored points, nearly degenerate: a step of the
// hull can leave indices that name nothing. Either the hull holds every
// point or it is refused whole, never read past.
TEST(ConvexHull, NearlyDegeneratePointsGiveAHullOrNone)
{
    // Three of these points are equal, and the values near 1e-39 and 1e-42 are below the smallest
    // normal float, so differences and cross products can vanish.
    const std::vector<CVector3> points = {
        V(0, -2.1900848878431134e-05f, -2.1900848878431134e-05f),
        V(-0.3588235080242157f, -0.37254878878593445f, -0.37254899740219116f),
        V(-0.37254899740219116f, -0.3711085915565491f, -0.37254899740219116f),
        V(-0.37254899740219116f, -0.37254899740219116f, -0.37254899740219116f),
        V(-0.37254899740219116f, -0.37254899740219116f, -0.37254899740219116f),
        V(-0.37254899740219116f, -0.37146562337875366f, -0.18822762370109558f),
        V(-0.37254899740219116f, -0.37254899740219116f, -1.2622451010648506e-21f),
        V(-1.0335520779654213e-21f, -1.03636966192693e-21f, -0.3711085915565491f),
        V(-0.37254899740219116f, -0.37254899740219116f, -0.3710949122905731f),
        V(-0.37254899740219116f, -0.37254899740219116f, -0.37254899740219116f),
        V(2.9153257849107084e-39f, 0, -0.37109375f),
        V(1.3424439288231748e-42f, 0, -2.1900848878431134e-05f)};
    CPolyhedron hull;
    if (hull.BuildConvexHull(points.data(), unsigned(points.size())))
        for (const CVector3& p : points)
            EXPECT_LE(hull.GetMaxPlaneDistance(p), 1e-5f);
    else
        EXPECT_EQ(hull.GetFaceCount(), 0);
}

TEST(ConvexHull, CollinearStartingPointsStillGiveTheHull)
{
    // The first three points lie on a line; the hull starts from a point off
    // it and still takes in every point.
    const std::vector<CVector3> points = {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0),
                                          V(0, 2, 0), V(0, 0, 2), V(2, 2, 2)};
    CPolyhedron hull;
    ASSERT_TRUE(hull.BuildConvexHull(points.data(), unsigned(points.size())));
    EXPECT_TRUE(IsSoundPolyhedron(hull));
    for (const CVector3& p : points)
        EXPECT_TRUE(hull.ContainsPoint(p)) << p;
    EXPECT_FALSE(hull.ContainsPoint(V(-0.1f, 0, 0)));
}

TEST(ConvexHull, ExpandingInTheBoundsOfAFaceExtendsIt)
{
    CPolyhedron cube = MakeBoxPolyhedron(MakeBox({0, 0, 0}, {1, 1, 1}));
    const int faces = cube.GetFaceCount();
    EXPECT_FALSE(cube.ExpandToPoint(V(0.5f, 0.5f, 0.5f))) << "inside";
    EXPECT_FALSE(cube.ExpandToPoint(V(1, 1, 1))) << "on a corner";
    EXPECT_EQ(cube.GetFaceCount(), faces);

    // In the plane of the top face, beyond the side x = 1: the top face
    // takes the point as a vertex; no new face lies in the top's plane.
    ASSERT_TRUE(cube.ExpandToPoint(V(1.5f, 0.5f, 1)));
    EXPECT_TRUE(IsSoundPolyhedron(cube));
    // Counts faces within about 2.6 degrees of straight up. A separate sliver beside the old top
    // would make it 2.
    int upward = 0;
    for (int f = 0; f < cube.GetFaceCount(); ++f)
        upward += Vec3Dot(cube.GetFace(f).m_Normal, V(0, 0, 1)) > 0.999f;
    EXPECT_EQ(upward, 1);
    EXPECT_EQ(cube.GetVertexCount(), 9);
    EXPECT_TRUE(cube.ContainsPoint(V(1.4f, 0.5f, 0.99f)));
    EXPECT_TRUE(cube.ContainsPoint(V(0, 0, 0)));
}

TEST(ConvexHull, ManyPointsOnASphere)
{
    // A stress of the growth steps: random points on a sphere.
    std::vector<CVector3> points;
    unsigned state = 12345;
    auto next = [&]
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result lies in [-1, 1): a state of
        // 0x80000000 gives 0.5 and then 0.
        return float(state >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    while (points.size() < 200)
    {
        CVector3 p = V(next(), next(), next());
        // Staying inside the unit ball keeps directions from crowding toward the corners of the
        // sampling cube; dropping lengths under 0.1 avoids normalizing tiny vectors.
        if (p.LengthSquared() < 0.01f || p.LengthSquared() > 1.0f)
            continue;
        points.push_back(Vec3Normalized(p) * 5.0f);
    }
    CPolyhedron hull;
    ASSERT_TRUE(hull.BuildConvexHull(points.data(), unsigned(points.size())));
    EXPECT_TRUE(IsSoundPolyhedron(hull));
    // A point may sit up to 0.001 outside a face plane. The vertex count is left open, since a
    // point that close may add no vertex.
    for (const CVector3& p : points)
        EXPECT_LE(hull.GetMaxPlaneDistance(p), 1e-3f);
}
