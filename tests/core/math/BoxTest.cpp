/*
 * Checks the axis-aligned box: building it, querying it, testing it against other boxes and
 * spheres, and carrying it through a transform. Plane distance is covered at the end. Many cases
 * sit exactly on a border, because the functions differ in whether touching counts.
 */
#include "core/math/Box.h"
#include "core/math/Plane.h"
#include "core/math/XForm.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

namespace
{

CBox BoxOf(const CVector3& min, const CVector3& max)
{
    return {min, max};
}

const CBox kUnit = {{0, 0, 0}, {1, 1, 1}};

} // namespace

TEST(Box, Builders)
{
    CBox b;
    // The corners may come in any order, since each axis is sorted by itself: x 3 and 1 become min
    // 1 and max 3.
    b.FromCorners(V(3, -1, 2), V(1, 4, 0));
    EXPECT_VEC3_NEAR(b.min, V(1, -1, 0), 0.0f);
    EXPECT_VEC3_NEAR(b.max, V(3, 4, 2), 0.0f);

    b.FromCentreAndRadius(V(1, 2, 3), 0.5f);
    EXPECT_VEC3_NEAR(b.min, V(0.5f, 1.5f, 2.5f), 0.0f);

    const CVector3 points[] = {{0, 5, 0}, {-1, 0, 2}, {3, 1, -4}};
    b.FromPoints(points, 3);
    EXPECT_VEC3_NEAR(b.min, V(-1, 0, -4), 0.0f);
    EXPECT_VEC3_NEAR(b.max, V(3, 5, 2), 0.0f);
    const CBox before = b;
    b.FromPoints(points, 0);
    EXPECT_VEC3_NEAR(b.min, before.min, 0.0f) << "a count of 0 leaves the box";
    EXPECT_VEC3_NEAR(b.max, before.max, 0.0f);

    b.FromTriangle(V(1, 1, 1), V(0, 2, 1), V(1, 0, 3));
    EXPECT_VEC3_NEAR(b.min, V(0, 0, 1), 0.0f);
    EXPECT_VEC3_NEAR(b.max, V(1, 2, 3), 0.0f);

    CBox u;
    u.Union(kUnit, BoxOf(V(2, -1, 0), V(3, 0, 0.5f)));
    EXPECT_VEC3_NEAR(u.min, V(0, -1, 0), 0.0f);
    EXPECT_VEC3_NEAR(u.max, V(3, 1, 1), 0.0f);

    CBox s = kUnit;
    // The half-width 0.5 grows to 1.5 around the centre 0.5, giving -1 to 2.
    s.ScaleAboutCentre(3.0f);
    EXPECT_VEC3_NEAR(s.min, V(-1, -1, -1), 0.0f);
    EXPECT_VEC3_NEAR(s.max, V(2, 2, 2), 0.0f);
}

TEST(Box, Queries)
{
    // The bits of the corner number choose max over min: bit 0 for x, bit 1 for y, bit 2 for z. So
    // 5 is max x, min y, max z.
    EXPECT_VEC3_NEAR(kUnit.GetCorner(5), V(1, 0, 1), 0.0f);
    EXPECT_VEC3_NEAR(kUnit.GetCorner(2), V(0, 1, 0), 0.0f);
    const CBox b = BoxOf(V(0, 0, 0), V(2, 4, 8));
    EXPECT_FLOAT_EQ(b.GetVolume(), 64.0f);
    EXPECT_VEC3_NEAR(BoxCenter(b), V(1, 2, 4), 0.0f);
    EXPECT_VEC3_NEAR(b.PointFromFractions(V(0.5f, 0.25f, 1)), V(1, 1, 8), 0.0f);
    // Wrapping shifts by the box size: 3 - 2 = 1 and -1 + 4 = 3. A point on the upper face, z = 8,
    // stays there.
    EXPECT_VEC3_NEAR(b.WrapPoint(V(3, -1, 8)), V(1, 3, 8), 0.0f);
    // Each axis gives the signed distance past the nearer face, or 0 inside: z is 10 - 8 = 2.
    EXPECT_VEC3_NEAR(b.OffsetFromBox(V(-1, 2, 10)), V(-1, 0, 2), 0.0f);

    CVector3 closest;
    float distance = 0.0f;
    // Clamping gives (2, 2, 8), which is (3, 0, 4) away, hence the distance 5.
    b.ClosestPoint(V(5, 2, 12), closest, &distance);
    EXPECT_VEC3_NEAR(closest, V(2, 2, 8), 0.0f);
    EXPECT_FLOAT_EQ(distance, 5.0f);
}

TEST(Box, OverlapContainmentAndIntersection)
{
    struct Case
    {
        const char* name;
        CBox other;
        // Touching faces count for Overlaps but not for Intersect, while ContainsBox accepts
        // shared faces.
        bool overlaps, intersects, contains;
    } cases[] = {
        {"touching face", {{1, 0, 0}, {2, 1, 1}}, true, false, false},
        {"apart", {{1.01f, 0, 0}, {2, 1, 1}}, false, false, false},
        {"crossing", {{0.5f, 0.5f, 0.5f}, {2, 2, 2}}, true, true, false},
        {"inside", {{0.2f, 0.2f, 0.2f}, {0.8f, 1, 0.8f}}, true, true, true},
        {"same", kUnit, true, true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(kUnit.Overlaps(c.other), c.overlaps) << c.name;
        CBox out;
        EXPECT_EQ(kUnit.Intersect(c.other, out), c.intersects) << c.name;
        EXPECT_EQ(kUnit.ContainsBox(c.other), c.contains) << c.name;
    }
    CBox out;
    // The output is written although the call returns false, so callers must go by the result and
    // not by the box.
    kUnit.Intersect(BoxOf(V(1, 0, 0), V(2, 1, 1)), out);
    EXPECT_FLOAT_EQ(out.min.x, 1.0f) << "a touching pair writes a zero-width box";
    EXPECT_FLOAT_EQ(out.max.x, 1.0f);
}

TEST(Box, ContainsPointIsInclusiveEvenForSwappedBounds)
{
    const CBox swapped = BoxOf(V(1, 1, 1), V(0, 0, 0));
    EXPECT_TRUE(swapped.ContainsPoint(V(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(kUnit.ContainsPoint(V(1, 0, 1)));
    EXPECT_FALSE(kUnit.ContainsPoint(V(1.001f, 0.5f, 0.5f)));
}

TEST(Box, TransformToWorldAndBack)
{
    CXForm x;
    // The quarter turn takes (x, y) to (-y, x), so the 2 by 1 base becomes 1 by 2, from x -1 to 0
    // before the shift by 10.
    x.orientation = AxisAngle(V(0, 0, 1), kPi / 2);
    x.position = {10, 0, 0};
    CBox world;
    BoxOf(V(0, 0, 0), V(2, 1, 1)).TransformToWorld(x, world);
    EXPECT_VEC3_NEAR(world.min, V(9, 0, 0), 1e-6f);
    EXPECT_VEC3_NEAR(world.max, V(10, 2, 1), 1e-6f);

    CBox local;
    world.BoundsInLocalSpace(x, local);
    EXPECT_VEC3_NEAR(local.min, V(0, 0, 0), 1e-5f);
    EXPECT_VEC3_NEAR(local.max, V(2, 1, 1), 1e-5f);

    // A turn of 45 degrees grows the bounds.
    x.orientation = AxisAngle(V(0, 0, 1), kPi / 4);
    x.position = {0, 0, 0};
    kUnit.TransformToWorld(x, world);
    // The bounds now span the diagonal of the unit square.
    EXPECT_NEAR(world.max.x - world.min.x, std::sqrt(2.0f), 1e-5f);
}

TEST(Box, SphereOverlapsBoxOverTheGivenAxes)
{
    // The nearest box point is (1, 0.5, 0.5), exactly one radius away, so touching counts.
    EXPECT_TRUE(SphereOverlapsBox(V(2, 0.5f, 0.5f), 1.0f, kUnit));
    EXPECT_FALSE(SphereOverlapsBox(V(2, 2, 0.5f), 1.0f, kUnit)) << "corner distance sqrt 2";
    // The last argument limits the test to the first two axes, which hides the gap of 8 along z.
    EXPECT_TRUE(SphereOverlapsBox(V(0.5f, 0.5f, 9), 0.1f, kUnit, 2)) << "z not counted";
}

TEST(Plane, SignedDistance)
{
    CPlane p;
    p.FromPointNormal(V(0, 0, 2), V(0, 0, 1));
    // d is minus the dot product of normal and point, so distances are positive on the side the
    // normal faces: 5 - 2 = 3.
    EXPECT_FLOAT_EQ(p.d, -2.0f);
    EXPECT_FLOAT_EQ(PlaneDistance(V(5, 5, 5), p), 3.0f);
    EXPECT_FLOAT_EQ(PlaneDistance(V(0, 0, 0), p), -2.0f);
}
