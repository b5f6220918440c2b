/*
 * Runs the free geometry functions on points whose answers can be worked out by hand, in 2D and
 * 3D. Parameters along a line are fractions of the given segment or multiples of the direction,
 * not distances, and can lie outside 0 to 1 unless a function clamps them. Degenerate input, such
 * as a zero-length segment, a zero vector, a singular matrix or an empty polygon, has a defined
 * result. The point-in-triangle and polygon overlap tests also reverse the vertex order.
 */
#include "core/math/Geometry.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

#include <cfloat>

TEST(Geometry, ProjectionsAndClosestPointsOnSegments)
{
    // The parameter is dot(p - a, b - a) / |b - a|^2 = 6 / 4 = 1.5. It is not clamped, so the
    // point projects beyond b.
    EXPECT_FLOAT_EQ(ProjectParam3D(V(0, 0, 0), V(2, 0, 0), V(3, 5, 0)), 1.5f);
    EXPECT_FLOAT_EQ(ProjectParam3D(V(1, 1, 1), V(1, 1, 1), V(3, 5, 0)), 0.0f) << "degenerate";
    EXPECT_VEC3_NEAR(ProjectPointOnLine3D(V(0, 0, 0), V(2, 0, 0), V(3, 5, 0)), V(3, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(ProjectParam2D({0, 0}, {0, 4}, {9, 1}), 0.25f);

    struct Case
    {
        CVector3 p, expected;
    } cases[] = {{{-1, 3, 0}, {0, 0, 0}}, {{5, 3, 0}, {2, 0, 0}}, {{1, 3, 0}, {1, 0, 0}}};
    // The unclamped parameters would be -0.5, 2.5 and 0.5; the first two are held at the end
    // points.
    for (const Case& c : cases)
        EXPECT_VEC3_NEAR(ClosestPointOnSegment(V(0, 0, 0), V(2, 0, 0), c.p), c.expected, 0.0f);
    EXPECT_VEC3_NEAR(ClosestPointOnSegment(V(1, 1, 1), V(1, 1, 1), V(4, 4, 4)), V(1, 1, 1), 0.0f);
    const CVector2 c2 = ClosestPointOnSegment2D({0, 0}, {2, 2}, {2, 0});
    EXPECT_FLOAT_EQ(c2.x, 1.0f);
    EXPECT_FLOAT_EQ(c2.y, 1.0f);
}

TEST(Geometry, SegmentIntersection2D)
{
    CVector2 p = {};
    float s = 0, t = 0;
    EXPECT_TRUE(SegmentIntersection2D({0, 0}, {2, 2}, {0, 2}, {2, 0}, p, s, t));
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);

    EXPECT_FALSE(SegmentIntersection2D({0, 0}, {1, 0}, {0, 1}, {1, 1}, p, s, t));
    // FLT_MAX in both sets parallel lines apart from a plain miss, which still reports finite
    // parameters, such as s = 2 in the last case.
    EXPECT_EQ(s, FLT_MAX) << "parallel";
    EXPECT_EQ(t, FLT_MAX);

    EXPECT_TRUE(SegmentIntersection2D({0, 0}, {1, 0}, {1, 0}, {1, 5}, p, s, t))
        << "touching at an end point";
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, 0.0f);

    EXPECT_FALSE(SegmentIntersection2D({0, 0}, {1, 0}, {2, -1}, {2, 1}, p, s, t)) << "beyond";
    EXPECT_FLOAT_EQ(s, 2.0f);
}

TEST(Geometry, IsRightOfLine)
{
    EXPECT_TRUE(IsRightOfLine2D({0, 0}, {1, 0}, {0.5f, -1}));
    EXPECT_FALSE(IsRightOfLine2D({0, 0}, {1, 0}, {0.5f, 1}));
    EXPECT_FALSE(IsRightOfLine2D({0, 0}, {1, 0}, {0.5f, 0})) << "on the line is not right";
    // The flag asks for the right side and this point is on the left, so only nearness lets it
    // pass. The results fit a squared tolerance: 0.05^2 = 0.0025 is within 0.01, 0.2^2 = 0.04 is
    // not.
    EXPECT_TRUE(PointNearOrOnSide2D({0, 0}, {1, 0}, {0.5f, 0.05f}, true, 0.01f));
    EXPECT_FALSE(PointNearOrOnSide2D({0, 0}, {1, 0}, {0.5f, 0.2f}, true, 0.01f));
}

TEST(Geometry, SolveLinear3x3)
{
    const float m[3][3] = {{2, 0, 1}, {0, 3, 0}, {1, 0, 1}};
    CVector3 out;
    // The rows times (1, 2, 3) give 2 + 3 = 5, 3 * 2 = 6 and 1 + 3 = 4.
    ASSERT_TRUE(SolveLinear3x3(m, out, V(5, 6, 4)));
    EXPECT_VEC3_NEAR(out, V(1, 2, 3), 1e-6f);
    // The second row is twice the first, so the determinant is 0 and there is no unique solution.
    const float singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
    EXPECT_FALSE(SolveLinear3x3(singular, out, V(1, 1, 1)));
}

TEST(Geometry, PointInTriangleIncludesEdgesForBothWindings)
{
    const CVector3 a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0}, up = {0, 0, 1};
    struct Case
    {
        CVector3 p;
        bool inside;
    } cases[] = {{{0.25f, 0.25f, 5}, true}, {{0.5f, 0.5f, 0}, true},  {{0.5f, 0, 0}, true},
                 {{0, 0, 0}, true},         {{0.6f, 0.6f, 0}, false}, {{-0.1f, 0.5f, 0}, false}};
    // Height is ignored: z = 5 still counts as inside because the test looks along the normal.
    // Swapping b and c leaves the normal up, so the edge signs flip between the two calls.
    for (const Case& k : cases)
    {
        EXPECT_EQ(IsPointInTriangle(k.p, a, b, c, up), k.inside) << k.p;
        EXPECT_EQ(IsPointInTriangle(k.p, a, c, b, up), k.inside) << k.p << " reversed";
    }
}

TEST(Geometry, ClosestPointOnTriangle)
{
    const CVector3 a = {0, 0, 0}, b = {2, 0, 0}, c = {0, 2, 0}, up = {0, 0, 1};
    EXPECT_VEC3_NEAR(ClosestPointOnTriangle(V(0.5f, 0.5f, 3), a, b, c, up), V(0.5f, 0.5f, 0), 0);
    EXPECT_VEC3_NEAR(ClosestPointOnTriangle(V(1, -2, 1), a, b, c, up), V(1, 0, 0), 0.0f);
    EXPECT_VEC3_NEAR(ClosestPointOnTriangle(V(3, 3, 0), a, b, c, up), V(1, 1, 0), 1e-6f);
    EXPECT_VEC3_NEAR(ClosestPointOnTriangle(V(-1, -1, 0), a, b, c, up), V(0, 0, 0), 0.0f);
}

TEST(Geometry, AreasAnglesAndTriangleBases)
{
    EXPECT_FLOAT_EQ(TriangleArea(V(0, 0, 0), V(4, 0, 0), V(1, 3, 0)), 6.0f);
    EXPECT_FLOAT_EQ(AngleBetweenVectors(V(2, 0, 0), V(0, 0, 3)), kPi / 2);
    EXPECT_FLOAT_EQ(AngleBetweenVectors(V(0, 0, 0), V(0, 0, 3)), 0.0f);
    // The dot product is slightly above 1, where acos would give NaN without the clamp.
    EXPECT_FLOAT_EQ(AngleBetweenUnitVectors(V(1, 0, 0), V(1.0000001f, 0, 0)), 0.0f) << "clamped";
    EXPECT_VEC3_NEAR(PointOnTriangleFromParams({0.5f, 0.25f}, V(1, 1, 1), V(3, 1, 1), V(1, 5, 1)),
                     V(2, 2, 1), 0.0f);

    // (u, v, 1) times the matrix gives the position of texture point (u, v).
    const CVector3 p0 = {0, 0, 0}, p1 = {4, 0, 0}, p2 = {0, 0, 2};
    const COrientation uvToPos = BuildTriangleUVToPosition({0, 0}, {1, 0}, {0, 1}, p0, p1, p2);
    // The 1 adds the offset, zero here since texture point (0, 0) sits at the origin: 0.5 * (4, 0,
    // 0) + 0.5 * (0, 0, 2) = (2, 0, 1).
    EXPECT_VEC3_NEAR(uvToPos.RotateVector(V(0.5f, 0.5f, 1)), V(2, 0, 1), 1e-6f);
    EXPECT_VEC3_NEAR(uvToPos.RotateVector(V(1, 0, 1)), p1, 1e-6f);

    // (p - a) times the basis gives p's coordinates along the edges.
    const COrientation basis = BuildTriangleEdgeBasis(V(1, 1, 0), V(3, 1, 0), V(1, 5, 0));
    EXPECT_VEC3_NEAR(basis.RotateVector(V(2, 2, 0) - V(1, 1, 0)), V(0.5f, 0.25f, 0), 1e-6f);
}

TEST(Geometry, IntersectRaySphere)
{
    struct Case
    {
        CVector3 origin, direction;
        bool hit;
        float t;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true, 4.0f}, {{-5, 0, 0}, {2, 0, 0}, true, 2.0f},
        {{0.5f, 0, 0}, {1, 0, 0}, false, 0}, {{-5, 0, 0}, {0, 1, 0}, false, 0},
        {{5, 0, 0}, {1, 0, 0}, false, 0},
    };
    // t counts direction vectors: the surface is 4 away, so direction (2, 0, 0) gives 2. A start
    // inside the sphere is a miss, and so is a sphere behind the start.
    for (const Case& c : cases)
    {
        float t = -1.0f;
        EXPECT_EQ(IntersectRaySphere(c.origin, c.direction, V(0, 0, 0), 1.0f, t), c.hit)
            << c.origin;
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
}

TEST(Geometry, ConvexPolygonsOverlapWithinTheTolerance)
{
    const CVector2 square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const CVector2 sharing[3] = {{1, 0}, {2, 0.5f}, {1, 1}};
    const CVector2 apart[3] = {{1.1f, 0}, {2, 0.5f}, {1.1f, 1}};
    const CVector2 inside[3] = {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.5f, 0.8f}};
    EXPECT_TRUE(ConvexPolygonsOverlap2D(square, 4, sharing, 3, 0.05f));
    EXPECT_FALSE(ConvexPolygonsOverlap2D(square, 4, apart, 3, 0.05f));
    EXPECT_TRUE(ConvexPolygonsOverlap2D(square, 4, apart, 3, 0.2f));
    // No edges cross here, so containment alone must count as overlap, even with tolerance 0.
    EXPECT_TRUE(ConvexPolygonsOverlap2D(square, 4, inside, 3, 0.0f));
    EXPECT_FALSE(ConvexPolygonsOverlap2D(square, 4, inside, 0, 0.05f));

    // Either winding of either polygon.
    const CVector2 reversed[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_FALSE(ConvexPolygonsOverlap2D(reversed, 4, apart, 3, 0.05f));
    EXPECT_TRUE(TrianglesOverlap2D(inside, sharing, 0.5f));
    // The gap along x is 1.1 - 0.8 = 0.3, over the tolerance; the pair above is 0.2 apart, within
    // 0.5.
    EXPECT_FALSE(TrianglesOverlap2D(inside, apart, 0.05f));
}
