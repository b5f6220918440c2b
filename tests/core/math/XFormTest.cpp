/*
 * Checks CXForm, a position plus an orientation whose rows are the local forward, left and up axes
 * seen from the parent space. A local point is turned by the rows and then moved by the position,
 * and the expected values for aiming, inverting, composing and scaling all follow from that. Tests
 * build their frames through the small helpers below and compare whole orientations or single
 * rows. Where a call must leave its object untouched, a copy taken beforehand is compared with
 * zero tolerance.
 */
#include "core/math/XForm.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Stores the orientation as given, without making it orthonormal, so a test can also build a
// degenerate frame.
CXForm Make(const COrientation& o, const CVector3& p)
{
    CXForm x;
    x.orientation = o;
    x.position = p;
    return x;
}

CXForm IdentityXForm()
{
    CXForm x;
    return x.SetIdentity();
}

} // namespace

TEST(XForm, RotateAboutOwnAxesTurnsByMinusTheAngle)
{
    // The angle's sign is opposite to AxisAngle's: a quarter turn about Z takes forward from +X to
    // -Y here, while AxisAngle takes it to +Y.
    struct Case
    {
        const char* name;
        void (CXForm::*rotate)(float);
        COrientation expected;
    } cases[] = {
        {"Z", &CXForm::RotateAboutZ, Rows(V(0, -1, 0), V(1, 0, 0), V(0, 0, 1))},
        {"Y", &CXForm::RotateAboutY, Rows(V(0, 0, 1), V(0, 1, 0), V(-1, 0, 0))},
        {"X", &CXForm::RotateAboutX, Rows(V(1, 0, 0), V(0, 0, -1), V(0, 1, 0))},
    };
    for (const Case& c : cases)
    {
        CXForm x = Make(Identity3(), V(1, 2, 3));
        (x.*c.rotate)(kPi / 2);
        EXPECT_ORIENTATION_NEAR(x.orientation, c.expected, 1e-6f) << c.name;
        EXPECT_VEC3_NEAR(x.position, V(1, 2, 3), 0.0f) << c.name;
    }
}

TEST(XForm, LookAtBuildsForwardLeftUp)
{
    // Expected rows follow from left = up x forward and then up = forward x left. Looking along +Y
    // with up +Z gives left = (-1, 0, 0). When up is parallel to forward that product vanishes,
    // and the expected frames use +Y as up instead. A slight tilt of up is enough to avoid this,
    // as the last case shows.
    struct Case
    {
        const char* name;
        CVector3 position, target, up;
        COrientation expected;
    } cases[] = {
        {"ahead along +Y",
         {0, 0, 0},
         {0, 5, 0},
         {0, 0, 1},
         Rows(V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1))},
        {"ahead along +X from elsewhere", {1, 1, 1}, {4, 1, 1}, {0, 0, 1}, Identity3()},
        {"straight above, up parallel",
         {0, 0, 0},
         {0, 0, 3},
         {0, 0, 1},
         Rows(V(0, 0, 1), V(1, 0, 0), V(0, 1, 0))},
        {"straight below, up parallel",
         {0, 0, 0},
         {0, 0, -3},
         {0, 0, 1},
         Rows(V(0, 0, -1), V(-1, 0, 0), V(0, 1, 0))},
        {"straight below, up tilted",
         {0, 0, 0},
         {0, 0, -3},
         {0.5f, 0, 1},
         Rows(V(0, 0, -1), V(0, 1, 0), V(1, 0, 0))},
    };
    for (const Case& c : cases)
    {
        CXForm x = Make(Identity3(), c.position);
        x.LookAt(c.target, c.up);
        EXPECT_ORIENTATION_NEAR(x.orientation, c.expected, 1e-3f) << c.name;
        // The comparison above is loose, so unit length and right angles are checked more tightly
        // here. The determinant then tells a proper rotation (+1) from a mirrored frame (-1).
        EXPECT_TRUE(x.orientation.IsOrthonormal(1e-4f)) << c.name;
        EXPECT_NEAR(x.orientation.Determinant(), 1.0f, 1e-4f) << c.name << ": right-handed";
    }

    // With the target at the position there is no direction to look in, so the orientation must
    // stay exactly as it was.
    CXForm same = Make(AxisAngle(V(0, 0, 1), 0.3f), V(1, 2, 3));
    const CXForm before = same;
    same.LookAt(V(1, 2, 3), V(0, 0, 1));
    EXPECT_ORIENTATION_NEAR(same.orientation, before.orientation, 0.0f) << "target at position";
}

TEST(XForm, FaceTowardsTurningWholeKeepsLeftHorizontal)
{
    CXForm x = Make(Identity3(), V(1, 1, 0));
    // The offset (0, 2, 2) normalises to (0, s, s). Left stays in the horizontal plane at (-1, 0,
    // 0), and up = forward x left = (0, -s, s).
    x.FaceTowards(V(1, 3, 2), true);
    const float s = std::sqrt(0.5f);
    EXPECT_ORIENTATION_NEAR(x.orientation, Rows(V(0, s, s), V(-1, 0, 0), V(0, -s, s)), 1e-6f);

    // Straight up, forward has no horizontal part to derive left from. Normalising the zero vector
    // yields +X, which is still at right angles to forward.
    x.FaceTowards(V(1, 1, 5), true);
    EXPECT_VEC3_NEAR(x.Row(0), V(0, 0, 1), 1e-6f);
    EXPECT_VEC3_NEAR(x.Row(1), V(1, 0, 0), 0.0f) << "vertical: the normalise fall-back";
}

TEST(XForm, FaceTowardsTurnsOnlyAsFarAsNeeded)
{
    // Tilted frame: the smallest turn brings forward onto the point.
    CXForm x = Make(AxisAngle(V(1, 0, 0), 0.4f), V(0, 0, 0));
    // The tilt about X leaves forward on +X, so a quarter turn is needed to reach +Y. Left and up
    // are checked only through orthonormality.
    x.FaceTowards(V(0, 10, 0), false);
    EXPECT_VEC3_NEAR(x.Row(0), V(0, 1, 0), 1e-5f);
    EXPECT_TRUE(x.orientation.IsOrthonormal(1e-4f));

    // A point straight behind only flips forward.
    CXForm behind = Make(Identity3(), V(0, 0, 0));
    // Opposite directions have a zero cross product and so give no turn axis. Left and up must
    // come through exactly unchanged.
    behind.FaceTowards(V(-4, 0, 0), false);
    EXPECT_ORIENTATION_NEAR(behind.orientation, Rows(V(-1, 0, 0), V(0, 1, 0), V(0, 0, 1)), 0.0f);

    // Already facing it: nothing changes.
    CXForm ahead = Make(Identity3(), V(0, 0, 0));
    ahead.FaceTowards(V(3, 0, 0), false);
    EXPECT_ORIENTATION_NEAR(ahead.orientation, Identity3(), 0.0f);
}

TEST(XForm, PointsVectorsAndTheRigidInverse)
{
    // The quarter turn takes local +X to +Y, so the point (1, 0, 0) lands on (0, 1, 0) + (10, 0,
    // 0). The vector calls leave the position out.
    const CXForm x = Make(AxisAngle(V(0, 0, 1), kPi / 2), V(10, 0, 0));
    EXPECT_VEC3_NEAR(x.TransformPoint(V(1, 0, 0)), V(10, 1, 0), 1e-6f);
    EXPECT_VEC3_NEAR(x.RotateVector(V(1, 0, 0)), V(0, 1, 0), 1e-6f);
    EXPECT_VEC3_NEAR(x.WorldToLocal(V(10, 1, 0)), V(1, 0, 0), 1e-6f);
    EXPECT_VEC3_NEAR(x.WorldToLocalVector(V(0, 1, 0)), V(1, 0, 0), 1e-6f);
    // Uses only the horizontal parts: 1*(0, 1) + 2*(-1, 0) + (10, 0) = (8, 1).
    const CVector2 p2 = x.LocalToWorld2D({1, 2});
    EXPECT_NEAR(p2.x, 8.0f, 1e-6f);
    EXPECT_NEAR(p2.y, 1.0f, 1e-6f);

    CXForm inv;
    x.GetInverse(inv);
    CXForm both;
    ComposeXForms(x, inv, both);
    EXPECT_TRUE(both.IsIdentity(1e-5f));
}

TEST(XForm, CompositionAppliesTheParentAfterTheChild)
{
    // The two turns use different axes so that a swapped order shows: applying the child last
    // would put the position at (11, 0, 0) instead of (10, 1, 0).
    const CXForm parent = Make(AxisAngle(V(0, 0, 1), kPi / 2), V(10, 0, 0));
    const CXForm child = Make(AxisAngle(V(1, 0, 0), kPi / 2), V(1, 0, 0));
    CXForm world;
    world.SetComposed(parent, child);
    EXPECT_VEC3_NEAR(world.position, V(10, 1, 0), 1e-6f);
    const CVector3 local = {0, 1, 0};
    // The child takes (0, 1, 0) to (1, 0, 1), and the parent takes that to (10, 1, 1).
    EXPECT_VEC3_NEAR(world.TransformPoint(local),
                     parent.TransformPoint(child.TransformPoint(local)), 1e-5f);

    CXForm out;
    // Compose returns its destination, so calls can be chained. Its result must equal that of
    // SetComposed exactly, hence the zero tolerances below.
    EXPECT_EQ(&parent.Compose(child, out), &out);
    EXPECT_TRUE(out.IsNearlyEqual(world, 0.0f, 0.0f));

    // The destination may be the child.
    CXForm aliased = child;
    ComposeXForms(parent, aliased, aliased);
    EXPECT_TRUE(aliased.IsNearlyEqual(world, 1e-6f, 1e-6f));

    CXForm relative;
    // Undoes the composition: seen from the parent, world must be the child again.
    parent.GetRelativeXForm(world, relative);
    EXPECT_TRUE(relative.IsNearlyEqual(child, 1e-5f, 1e-5f));
}

TEST(XForm, IdentityValidityScaleAndMirror)
{
    CXForm x = IdentityXForm();
    EXPECT_TRUE(x.IsIdentity(0.0f));
    x.position.y = 1e-6f;
    EXPECT_FALSE(x.IsIdentity(0.0f)) << "tolerance 0 compares exactly";
    EXPECT_TRUE(x.IsIdentity(1e-5f));

    EXPECT_TRUE(x.IsValid());
    // A single NaN among the orientation's elements must be enough to make the transform invalid.
    x.orientation.row[1].z = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(x.IsValid());

    // The expected class is 0 for unscaled axes, 1 for one common scale and 2 for unequal scales.
    // A deviation of 0.00001 is within the tolerance of 0.001 and counts as unscaled.
    struct Case
    {
        float sx, sy, sz;
        int expected;
    } scales[] = {{1, 1, 1, 0}, {2, 2, 2, 1}, {1, 2, 1, 2}, {1.00001f, 1, 1, 0}};
    for (const Case& c : scales)
    {
        // The frame is turned so that the scale has to come from axis lengths: even unscaled, two
        // diagonal elements are cos 0.5, about 0.88.
        CXForm s = Make(AxisAngle(V(0, 1, 0), 0.5f), V(1, 2, 3));
        s.ScaleAxes(c.sx, c.sy, c.sz, false);
        EXPECT_EQ(s.ClassifyScale(0.001f), c.expected) << c.sx << " " << c.sy << " " << c.sz;
        EXPECT_VEC3_NEAR(s.position, V(1, 2, 3), 0.0f);
    }
    CXForm scaled = Make(Identity3(), V(1, 2, 3));
    // The last argument makes the position scale too, component by component: (1*2, 2*3, 3*4).
    scaled.ScaleAxes(2, 3, 4, true);
    EXPECT_VEC3_NEAR(scaled.position, V(2, 6, 12), 0.0f);

    CXForm m = IdentityXForm();
    EXPECT_FALSE(m.IsMirrored());
    // Negating one axis flips the sign of the determinant, which turns the frame into its mirror
    // image.
    m.ScaleAxes(1, -1, 1, false);
    EXPECT_TRUE(m.IsMirrored());
}

TEST(XForm, GeneralInverseHandlesScaledAxes)
{
    CXForm x = Make(AxisAngle(V(0, 0, 1), 0.6f), V(3, -2, 5));
    // With unequal axis lengths the transpose is no longer the inverse, so Invert has to handle
    // the scale as well.
    x.ScaleAxes(2, 0.5f, 3, false);
    const CXForm original = x;
    ASSERT_TRUE(x.Invert());
    const CVector3 p = {1, 2, 3};
    EXPECT_VEC3_NEAR(x.TransformPoint(original.TransformPoint(p)), p, 1e-5f);

    // The zero third row makes the determinant 0, so no inverse exists. Invert must return false
    // and leave the transform as it was.
    CXForm flat = Make(Rows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 0)), V(1, 1, 1));
    const CXForm before = flat;
    EXPECT_FALSE(flat.Invert());
    EXPECT_TRUE(flat.IsNearlyEqual(before, 0.0f, 0.0f));
}

TEST(XForm, InterpolatePositionsLinearlyAndOrientationsBySlerp)
{
    const CXForm a = Make(Identity3(), V(0, 0, 0));
    const CXForm b = Make(AxisAngle(V(0, 0, 1), kPi / 2), V(10, 20, 30));
    CXForm mid;
    mid.Interpolate(a, b, 0.5f, false);
    EXPECT_VEC3_NEAR(mid.position, V(5, 10, 15), 1e-5f);
    // Half of the quarter turn is 45 degrees with rows of full length. Averaging the matrices
    // would shorten forward to (0.5, 0.5, 0), a length of about 0.71.
    EXPECT_ORIENTATION_NEAR(mid.orientation, AxisAngle(V(0, 0, 1), kPi / 4), 1e-5f);
}
