/*
 * Checks 4x4 matrices, rigid transforms and quaternions against each other and against results
 * worked out by hand. Points are row vectors: a matrix product applies its left factor first and a
 * translation sits in the fourth row. Quaternion products run the other way, right factor first,
 * so the tests turn quaternions into orientations before comparing and swap the factors where
 * needed. Comparing orientations also avoids a sign problem, because q and -q are the same
 * rotation.
 */
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/XForm.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

CMatrix4 Identity4()
{
    CMatrix4 m;
    return m.SetIdentity();
}

// Maps p as a point, so the translation row counts: with Translation((10, 0, 0)) the point (1, 0,
// 0) becomes (11, 0, 0).
CVector3 Apply(const CMatrix4& m, const CVector3& p)
{
    CVector3 out;
    return p.TransformPoint(m, out);
}

::testing::AssertionResult MatrixNear(const CMatrix4& a, const CMatrix4& b, float tol)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Written as a negated <= so that a NaN element fails; a tolerance of 0 asks for equal
            // elements.
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tol))
                return ::testing::AssertionFailure()
                       << "m[" << r << "][" << c << "] " << a.m[r][c] << " vs " << b.m[r][c];
        }
    }
    return ::testing::AssertionSuccess();
}

// The offset goes in the fourth row, not the fourth column, to suit row vectors multiplied from
// the left.
CMatrix4 Translation(const CVector3& t)
{
    CMatrix4 m = Identity4();
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    return m;
}

CQuaternion QuatOf(const COrientation& r)
{
    CQuaternion q;
    return q.FromOrientation(r);
}

COrientation OrientationOf(const CQuaternion& q)
{
    COrientation r;
    q.ToOrientation(r);
    return r;
}

} // namespace

TEST(Matrix4, ProductsApplyTheLeftFactorFirst)
{
    CMatrix4 rotate;
    rotate.FromXForm(AxisAngle(V(0, 0, 1), kPi / 2), V(0, 0, 0));
    const CMatrix4 move = Translation(V(10, 0, 0));
    CMatrix4 moveThenRotate;
    // The destination is the middle argument, between the two factors. Here (1, 0, 0) first moves
    // to (11, 0, 0) and then turns to (0, 11, 0); the other order would give (10, 1, 0).
    MultiplyMatrix4x4(move, moveThenRotate, rotate);
    const CVector3 p = {1, 0, 0};
    EXPECT_VEC3_NEAR(Apply(moveThenRotate, p), Apply(rotate, Apply(move, p)), 1e-5f);
    EXPECT_VEC3_NEAR(Apply(moveThenRotate, p), V(0, 11, 0), 1e-5f);

    // PostTranslate, PostScale and MultiplyByOrientation multiply on the right.
    CMatrix4 m = rotate;
    m.PostTranslate(V(1, 2, 3));
    CMatrix4 expected;
    MultiplyMatrix4x4(rotate, expected, Translation(V(1, 2, 3)));
    EXPECT_TRUE(MatrixNear(m, expected, 0.0f));

    m = move;
    m.PostScale(V(2, 3, 4));
    // The scale acts after the move and so stretches the offset too: (1, 1, 1) goes to (11, 1, 1),
    // then to (22, 3, 4). Scaling first would give (12, 3, 4).
    EXPECT_VEC3_NEAR(Apply(m, V(1, 1, 1)), V(22, 3, 4), 0.0f);

    m = move;
    m.MultiplyByOrientation(AxisAngle(V(0, 0, 1), kPi / 2));
    EXPECT_TRUE(MatrixNear(m, moveThenRotate, 1e-6f));

    // The destination may be an operand.
    CMatrix4 aliased = move;
    // The zero tolerance below demands the same result as with a separate destination, so the
    // product must not read elements it has already overwritten.
    MultiplyMatrix4x4(aliased, aliased, rotate);
    EXPECT_TRUE(MatrixNear(aliased, moveThenRotate, 0.0f));
}

TEST(Matrix4, InvertAndAdjugate)
{
    CMatrix4 scale = Identity4();
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2.0f;
    // Invert works in place and reports success. Its argument is a determinant tolerance; the
    // determinant here is 8.
    ASSERT_TRUE(scale.Invert(0.0));
    CMatrix4 half = Identity4();
    half.m[0][0] = half.m[1][1] = half.m[2][2] = 0.5f;
    EXPECT_TRUE(MatrixNear(scale, half, 0.0f));

    CMatrix4 zeroRow = Identity4();
    // A zero row makes the determinant 0, so the inversion must fail and leave the matrix as it
    // was, which the copy taken next verifies exactly.
    zeroRow.m[1][0] = zeroRow.m[1][1] = zeroRow.m[1][2] = zeroRow.m[1][3] = 0.0f;
    const CMatrix4 before = zeroRow;
    EXPECT_FALSE(zeroRow.Invert(0.0));
    EXPECT_TRUE(MatrixNear(zeroRow, before, 0.0f));

    // A general matrix: A * adj(A) = det(A) * I, and A * A^-1 = I.
    CMatrix4 a;
    const float values[16] = {2, 1, 0, 3, 0, 1, 4, 1, 1, 0, 2, 0, 3, 2, 1, 5};
    for (int i = 0; i < 16; ++i)
        a.m[i / 4][i % 4] = values[i];
    // Expanding along the third row (1, 0, 2, 0) gives 1 * (-2) + 2 * 0 = -2. A negative
    // determinant that is not 1 shows up a wrong sign or a missing division in the inverse.
    const float det = a.Determinant();
    EXPECT_NEAR(det, -2.0f, 1e-4f);
    CMatrix4 adj, product;
    // The adjugate is the inverse before division by the determinant, so the product has -2 on the
    // diagonal and 0 elsewhere.
    a.GetAdjugate(adj);
    MultiplyMatrix4x4(a, product, adj);
    CMatrix4 scaledIdentity = Identity4();
    for (int i = 0; i < 4; ++i)
        scaledIdentity.m[i][i] = det;
    EXPECT_TRUE(MatrixNear(product, scaledIdentity, 1e-4f));
    CMatrix4 inv = a;
    ASSERT_TRUE(inv.Invert(0.0));
    MultiplyMatrix4x4(a, product, inv);
    EXPECT_TRUE(MatrixNear(product, Identity4(), 1e-5f));
}

TEST(Matrix4, XFormMatrixHasTheTranslationInTheFourthRow)
{
    CXForm x;
    x.orientation = AxisAngle(V(0, 1, 0), 0.3f);
    x.position = {4, 5, 6};
    const CMatrix4 m = x.GetMatrix4();
    for (int r = 0; r < 3; ++r)
    {
        // Row r of the matrix starts with local axis r in world space and ends in 0, which keeps
        // the fourth coordinate of a transformed point at 1.
        EXPECT_FLOAT_EQ(m.m[r][0], x.Row(r).x);
        EXPECT_FLOAT_EQ(m.m[r][3], 0.0f);
    }
    EXPECT_FLOAT_EQ(m.m[3][0], 4.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], 6.0f);
    EXPECT_FLOAT_EQ(m.m[3][3], 1.0f);
    EXPECT_VEC3_NEAR(Apply(m, V(1, 2, 3)), x.TransformPoint(V(1, 2, 3)), 1e-6f);

    CXForm back;
    // The zero tolerances require the round trip to return the same numbers, not just a close
    // rotation.
    back.FromMatrix4(m);
    EXPECT_TRUE(back.IsNearlyEqual(x, 0.0f, 0.0f));

    CMatrix4 inv;
    // The inverse must undo the rotation and the translation together: a point taken to the world
    // and back returns to (1, 2, 3).
    x.GetInverseMatrix4(inv);
    EXPECT_VEC3_NEAR(Apply(inv, x.TransformPoint(V(1, 2, 3))), V(1, 2, 3), 1e-5f);
}

TEST(Matrix4, ViewMatrixMapsAheadLeftUpToTheRenderersCameraSpace)
{
    // In local space x is ahead, y left and z up, so a local (x, y, z) becomes (-y, z, x) in
    // camera space.
    struct Case
    {
        CVector3 local, camera;
    } cases[] = {
        {{5, 0, 0}, {0, 0, 5}},  // ahead -> +z
        {{0, 1, 0}, {-1, 0, 0}}, // left -> -x
        {{0, 0, 1}, {0, 1, 0}},  // up -> +y
    };
    CXForm eye;
    eye.SetIdentity();
    CMatrix4 view;
    eye.GetViewMatrix4(view);
    for (const Case& c : cases)
        EXPECT_VEC3_NEAR(Apply(view, c.local), c.camera, 1e-6f);

    // A moved and turned camera: world points are taken to its local frame
    // first.
    eye.position = {10, 0, 2};
    eye.orientation = AxisAngle(V(0, 0, 1), kPi / 2); // looking along +Y
    eye.GetViewMatrix4(view);
    // Relative to the eye the point is (0, 7, 0), which is 7 straight ahead, so camera z is 7. The
    // next point is (-1, 0, 0) from the eye, one unit to the left, hence camera x = -1.
    EXPECT_VEC3_NEAR(Apply(view, V(10, 7, 2)), V(0, 0, 7), 1e-5f);
    EXPECT_VEC3_NEAR(Apply(view, V(9, 0, 2)), V(-1, 0, 0), 1e-5f) << "-X is the camera's left";
}

TEST(Quaternion, OrientationRoundTripIncludingHalfTurns)
{
    // Gives the diagonal axes below unit length, since s * s + s * s = 1.
    const float s = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        CVector3 axis;
        float angle;
    } cases[] = {
        {"identity", {1, 0, 0}, 0.0f},         {"small about Z", {0, 0, 1}, 0.3f},
        {"general", {0.6f, 0.0f, 0.8f}, 2.0f}, {"half turn X", {1, 0, 0}, kPi},
        {"half turn Y", {0, 1, 0}, kPi},       {"half turn Z", {0, 0, 1}, kPi},
        {"half turn XY", {s, s, 0}, kPi},      {"near half turn", {0, s, s}, 3.1f},
    };
    for (const Case& c : cases)
    {
        const COrientation r = AxisAngle(c.axis, c.angle);
        // At a half turn w = cos(90 degrees) = 0 and the matrix trace is -1, so a conversion that
        // divides by w alone would break down. The half turns about X, Y, Z and a diagonal make
        // different quaternion components the largest.
        EXPECT_ORIENTATION_NEAR(OrientationOf(QuatOf(r)), r, 1e-5f) << c.name;
        CQuaternion q;
        q.FromAxisAngle(c.axis, c.angle);
        EXPECT_ORIENTATION_NEAR(OrientationOf(q), r, 1e-5f) << c.name << ": same convention";
    }
}

TEST(Quaternion, ProductAppliesTheRightFactorFirst)
{
    CQuaternion a, b, ab;
    a.FromAxisAngle(V(0, 0, 1), kPi / 2);
    b.FromAxisAngle(V(1, 0, 0), kPi / 2);
    // The destination comes first here, unlike in MultiplyMatrix4x4, where it is the middle
    // argument.
    MultiplyQuaternions(ab, a, b);
    // Orientations apply the left factor first, so the match for the quaternion product a * b is
    // b's orientation multiplied by a's.
    COrientation expected = OrientationOf(b);
    expected.Multiply(OrientationOf(a));
    EXPECT_ORIENTATION_NEAR(OrientationOf(ab), expected, 1e-6f);

    CQuaternion conj, none;
    // For a unit quaternion the conjugate is the inverse, so the product is (0, 0, 0, 1). Both
    // factors turn about Z, which leaves x and y at 0.
    a.GetConjugate(conj);
    MultiplyQuaternions(none, a, conj);
    EXPECT_NEAR(none.w, 1.0f, 1e-6f);
    EXPECT_NEAR(none.z, 0.0f, 1e-6f);
}

TEST(Quaternion, SlerpTakesTheShortWay)
{
    CQuaternion q;
    q.FromAxisAngle(Vec3Normalized(V(1, 2, 3)), 1.2f);
    const CQuaternion minusQ = {-q.x, -q.y, -q.z, -q.w};
    CQuaternion r;
    // The ends are the same rotation with opposite signs, and their dot product is -1. One end has
    // to be flipped before mixing, or the halves would cancel or take a long way round. Comparing
    // components shows that the result keeps the sign of the first end.
    r.Slerp(q, minusQ, 0.5f);
    EXPECT_NEAR(r.x, q.x, 1e-6f);
    EXPECT_NEAR(r.y, q.y, 1e-6f);
    EXPECT_NEAR(r.z, q.z, 1e-6f);
    EXPECT_NEAR(r.w, q.w, 1e-6f);

    CQuaternion a, b;
    a.SetIdentity();
    b.FromAxisAngle(V(0, 0, 1), kPi / 2);
    // The angle grows in proportion to t: a quarter of the way to 90 degrees is 22.5 degrees, kPi
    // / 8.
    struct Case
    {
        float t, angle;
    } cases[] = {{0.0f, 0.0f}, {0.25f, kPi / 8}, {0.5f, kPi / 4}, {1.0f, kPi / 2}};
    for (const Case& c : cases)
    {
        r.Slerp(a, b, c.t);
        EXPECT_ORIENTATION_NEAR(OrientationOf(r), AxisAngle(V(0, 0, 1), c.angle), 1e-5f) << c.t;
        // The negated end gives the same rotations.
        CQuaternion viaMinus;
        viaMinus.Slerp(a, {-b.x, -b.y, -b.z, -b.w}, c.t);
        EXPECT_ORIENTATION_NEAR(OrientationOf(viaMinus), AxisAngle(V(0, 0, 1), c.angle), 1e-5f);
    }
}

TEST(Quaternion, ToAxisAngle)
{
    // The quaternion holds the sine and cosine of half the angle, so sin(0.25) about Y stands for
    // 0.5 radians. No rotation has no axis of its own, and +X with angle 0 is expected. For 270
    // degrees w is negative; the axis is flipped and the angle becomes 360 - 270 = 90 degrees.
    struct Case
    {
        CQuaternion q;
        CVector3 axis;
        float angle;
    } cases[] = {
        {{0, 0, 0, 1}, {1, 0, 0}, 0.0f},
        // 270 degrees about +Z is 90 degrees about -Z.
        {{0, 0, std::sin(0.75f * kPi), std::cos(0.75f * kPi)}, {0, 0, -1}, kPi / 2},
        {{0, std::sin(0.25f), 0, std::cos(0.25f)}, {0, 1, 0}, 0.5f},
    };
    for (const Case& c : cases)
    {
        CVector3 axis;
        float angle;
        c.q.ToAxisAngle(axis, angle);
        EXPECT_NEAR(angle, c.angle, 1e-5f);
        EXPECT_VEC3_NEAR(axis, c.axis, 1e-5f);
    }
}

TEST(Quaternion, InterpolateOrientationsKeepsScaleOnlyWhenAsked)
{
    COrientation a = AxisAngle(V(0, 0, 1), 0.2f);
    COrientation b = AxisAngle(V(0, 0, 1), 0.6f);
    // Doubling the rows gives both ends a uniform scale of 2, so a result that lost the scale
    // differs clearly from one that kept it.
    for (CVector3& r : a.row)
        r *= 2.0f;
    for (CVector3& r : b.row)
        r *= 2.0f;

    COrientation out;
    InterpolateOrientations(out, a, b, 0.0f, true);
    EXPECT_ORIENTATION_NEAR(out, a, 1e-5f);
    InterpolateOrientations(out, a, b, 1.0f, true);
    EXPECT_ORIENTATION_NEAR(out, b, 1e-5f);
    InterpolateOrientations(out, a, a, 0.5f, true);
    EXPECT_ORIENTATION_NEAR(out, a, 1e-5f) << "scale 2 kept between equal rotations";
    InterpolateOrientations(out, a, b, 0.5f, true);
    // The tolerance is wide because the length may dip between the ends: averaging two rows of
    // length 2 that are 0.4 radians apart gives 2 * cos(0.2), about 1.96, which still passes.
    for (const CVector3& r : out.row)
        EXPECT_NEAR(r.Length(), 2.0f, 0.05f);

    // Without the flag the result is a pure rotation at the middle angle, (0.2 + 0.6) / 2 = 0.4,
    // although both inputs are scaled.
    InterpolateOrientations(out, a, b, 0.5f, false);
    EXPECT_ORIENTATION_NEAR(out, AxisAngle(V(0, 0, 1), 0.4f), 1e-5f);
    EXPECT_TRUE(out.IsOrthonormal(1e-5f));
}
