/*
 * Checks the 3x3 orientation, whose rows are the local forward, left and up axes expressed in the
 * parent frame. Vectors multiply from the left, so a product applies its left factor first. The
 * expected rows are mostly worked out by hand from quarter turns, where each axis lands on another
 * axis. The tests also fix what happens to input that is no rotation: failed inversions leave the
 * matrix alone, while a degenerate frame is reset to identity and logged.
 */
#include "core/math/Orientation.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Orientation, RowsAreTheRotatedLocalAxes)
{
    // A quarter turn about up is counter-clockwise seen from above
    // (right-handed): forward turns to the old left, left to the old back.
    const COrientation r = AxisAngle(V(0, 0, 1), kPi / 2);
    EXPECT_ORIENTATION_NEAR(r, Rows(V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1)), 1e-6f);
    // A local vector becomes x*row0 + y*row1 + z*row2.
    EXPECT_VEC3_NEAR(r.RotateVector(V(1, 0, 0)), r.row[0], 0.0f);
    // 2 * (0, 1, 0) + 3 * (-1, 0, 0) = (-3, 2, 0).
    EXPECT_VEC3_NEAR(r.RotateVector(V(2, 3, 0)), V(-3, 2, 0), 1e-6f);
    EXPECT_NEAR(r.Determinant(), 1.0f, 1e-6f);
}

TEST(Orientation, FromAxisAngleMatchesAcrossItsTwoBranches)
{
    // About X the rows come from the special branch; an axis with a tiny y
    // takes the general one and must agree.
    const float angle = 0.7f;
    const COrientation special = AxisAngle(V(1, 0, 0), angle);
    EXPECT_ORIENTATION_NEAR(special,
                            Rows(V(1, 0, 0), V(0, std::cos(angle), std::sin(angle)),
                                 V(0, -std::sin(angle), std::cos(angle))),
                            1e-6f);
    // The axis is normalized again because the added y makes it slightly longer than 1. It leans
    // by about 0.0001 radians, so the two results differ a little and the check needs the wider
    // tolerance of 1e-3.
    CVector3 nearX = {1, 1e-4f, 0};
    nearX.Normalize();
    EXPECT_ORIENTATION_NEAR(AxisAngle(nearX, angle), special, 1e-3f);
    // A negative X axis turns the other way.
    EXPECT_ORIENTATION_NEAR(AxisAngle(V(-1, 0, 0), angle), AxisAngle(V(1, 0, 0), -angle), 1e-6f);
}

TEST(Orientation, ProductAppliesTheLeftFactorFirst)
{
    const COrientation a = AxisAngle(V(0, 0, 1), kPi / 2); // about up
    const COrientation b = AxisAngle(V(1, 0, 0), kPi / 2); // about forward
    COrientation ab = a;
    ab.Multiply(b);
    const CVector3 v = {1, 0, 0};
    // v*(A*B) = (v*A)*B: forward -> left (A), then left -> up (B).
    EXPECT_VEC3_NEAR(ab.RotateVector(v), b.RotateVector(a.RotateVector(v)), 1e-6f);
    EXPECT_VEC3_NEAR(ab.RotateVector(v), V(0, 0, 1), 1e-6f);

    COrientation ba = b;
    ba.Multiply(a);
    // The turn about X leaves (1, 0, 0) where it is, and the turn about Z then takes it to (0, 1,
    // 0), not up.
    EXPECT_VEC3_NEAR(ba.RotateVector(v), V(0, 1, 0), 1e-6f) << "the other order differs";

    COrientation squared = a;
    // Here the argument is the object being written, so the product must not read rows it has
    // already replaced. Two quarter turns make a half turn.
    squared.Multiply(squared);
    EXPECT_ORIENTATION_NEAR(squared, AxisAngle(V(0, 0, 1), kPi), 1e-6f) << "other may be this";
}

TEST(Orientation, RotateAboutAxisTurnsEveryRowAboutAParentAxis)
{
    COrientation o = AxisAngle(V(0, 0, 1), kPi / 2); // forward now along +Y
    // The rows themselves are turned: forward goes from (0, 1, 0) to (-1, 0, 0), and left from
    // (-1, 0, 0) to (0, -1, 0).
    o.RotateAboutAxis(V(0, 0, 1), kPi / 2);          // and a further quarter turn
    EXPECT_ORIENTATION_NEAR(o, Rows(V(-1, 0, 0), V(0, -1, 0), V(0, 0, 1)), 1e-6f);
}

TEST(Orientation, InvertIsAGeneralInverse)
{
    // The rows have different lengths and are not perpendicular, so transposing, which inverts a
    // pure rotation, would not give the inverse. The determinant is 2 * 1 * 4 = 8.
    COrientation m = Rows(V(2, 0, 0), V(1, 1, 0), V(0, 0, 4));
    const COrientation original = m;
    ASSERT_TRUE(m.Invert(0.0));
    COrientation product = original;
    product.Multiply(m);
    EXPECT_ORIENTATION_NEAR(product, Identity3(), 1e-6f);

    // The second row is twice the first, so the determinant is 0 and even a tolerance of 0.0
    // rejects it. The matrix must come back unchanged.
    COrientation singular = Rows(V(1, 2, 3), V(2, 4, 6), V(0, 0, 1));
    const COrientation before = singular;
    EXPECT_FALSE(singular.Invert(0.0));
    EXPECT_ORIENTATION_NEAR(singular, before, 0.0f);

    COrientation small = Rows(V(0.1f, 0, 0), V(0, 0.1f, 0), V(0, 0, 0.1f)); // det 0.001
    EXPECT_FALSE(small.Invert(0.01)) << "|det| at or below the tolerance fails";
    // The same matrix is used again, which relies on the failed call having left it intact; 0.001
    // is above this smaller tolerance.
    EXPECT_TRUE(small.Invert(0.0001));
}

TEST(Orientation, IsOrthonormal)
{
    // The mirrored frame has determinant -1 and still passes, so handedness is not part of the
    // test. The sheared one has unit rows but fails, because its first two have a dot product of
    // about 0.707.
    struct Case
    {
        const char* name;
        COrientation m;
        bool expected;
    } cases[] = {
        {"identity", Identity3(), true},
        {"rotation", AxisAngle(Vec3Normalized(V(1, 2, 3)), 1.1f), true},
        {"mirrored", Rows(V(1, 0, 0), V(0, 1, 0), V(0, 0, -1)), true},
        {"scaled", Rows(V(2, 0, 0), V(0, 2, 0), V(0, 0, 2)), false},
        {"sheared", Rows(V(1, 0, 0), Vec3Normalized(V(1, 1, 0)), V(0, 0, 1)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.m.IsOrthonormal(0.0001f), c.expected) << c.name;
}

TEST(Orientation, OrthonormalizeKeepsForwardAndThePlaneOfForwardAndUp)
{
    // Forward (2, 0, 0) is shortened to unit length, and up (0.5, 0, 1) loses its part along
    // forward to become (0, 0, 1). Left ends perpendicular to both, despite its tilts of 0.3 and
    // 0.2.
    COrientation m = Rows(V(2, 0, 0), V(0.3f, 0.9f, 0.2f), V(0.5f, 0, 1));
    m.Orthonormalize();
    EXPECT_ORIENTATION_NEAR(m, Identity3(), 1e-6f);
    EXPECT_TRUE(m.IsOrthonormal(1e-5f));
}

TEST(Orientation, OrthonormalizeOfADegenerateFrameResetsToIdentityWithALogLine)
{
    // In each frame forward and up are parallel or opposite, so they span no plane and their cross
    // product is zero. The left row is sound in each, which does not save the frame.
    const COrientation cases[] = {
        Rows(V(1, 0, 0), V(0, 1, 0), V(2, 0, 0)),
        Rows(V(0, 0, 1), V(0, 1, 0), V(0, 0, 2)),
        Rows(V(1, 1, 0), V(0, 0, 1), V(-1, -1, 0)),
    };
    // Taken by value because Orthonormalize changes the frame and the array is const.
    for (COrientation m : cases)
    {
        // Capturing has to start before the call and end in the same pass, since the framework
        // allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        m.Orthonormalize();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_ORIENTATION_NEAR(m, Identity3(), 0.0f);
        EXPECT_NE(log.find("COrientation: Error in Orthonormalization! - resetting to identity!"),
                  std::string::npos)
            << log;
    }
}

TEST(Orientation, Matrix3NearlyEqualUsesTheCommonTolerance)
{
    // The two offsets bracket the built-in tolerance: 0.000009 still counts as equal and 0.00002
    // does not.
    COrientation a = Identity3(), b = Identity3();
    b.row[2].y = 0.000009f;
    EXPECT_TRUE(Matrix3NearlyEqual(a, b));
    b.row[2].y = 0.00002f;
    EXPECT_FALSE(Matrix3NearlyEqual(a, b));
}
