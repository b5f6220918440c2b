/*
 * Checks scalar helpers, vector arithmetic and point transforms against results worked out by
 * hand. Each test builds its own inputs and shares no state with the others, so they can run in
 * any order. Several walk a local table of cases. Comparisons use a tolerance of zero where the
 * float arithmetic is exact, and a small one where a square root or division may round.
 */
#include "core/math/Matrix4.h"
#include "core/math/ScalarMath.h"
#include "core/math/Vector3.h"
#include "core/math/Vector4.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

TEST(ScalarMath, IsBetweenTakesBoundsInEitherOrderInclusive)
{
    struct Case
    {
        float v, a, b;
        bool expected;
    } cases[] = {
        {5, 10, 0, true}, {5, 0, 10, true},   {10, 0, 10, true},
        {0, 10, 0, true}, {-1, 0, 10, false}, {11, 10, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBetween(c.v, c.a, c.b), c.expected) << c.v << " in " << c.a << ".." << c.b;
}

// Whole spans away from the range, the side decides the bound: 3 comes down to 1, while -1 comes
// up to 0. A plain modulo would give 0 for both.
TEST(ScalarMath, WrapToRangeKeepsTheUpperBound)
{
    struct Case
    {
        float v, expected;
    } cases[] = {{1.5f, 0.5f},  {2.0f, 1.0f}, {3.0f, 1.0f}, {-0.25f, 0.75f},
                 {-1.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapToRange(c.v, 0.0f, 1.0f), c.expected) << c.v;
    // The span is 360, so one step down gives 370 - 360 = 10.
    EXPECT_FLOAT_EQ(WrapToRange(370.0f, -180.0f, 180.0f), 10.0f);
    EXPECT_FLOAT_EQ(WrapToRange(7.0f, 3.0f, 3.0f), 3.0f) << "an empty range gives its bound";
}

TEST(ScalarMath, SolveLinear2x2)
{
    // The solution (1, 3) satisfies 2*1 + 1*3 = 5 and 1*1 + 3*3 = 10. The matrix is symmetric, so
    // rows and columns can be swapped without changing the result.
    const float m[4] = {2, 1, 1, 3};
    const float rhs[2] = {5, 10};
    float out[2] = {};
    ASSERT_TRUE(SolveLinear2x2(m, rhs, out));
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 3.0f);

    // The determinant is 2*2 - 4*1 = 0. The solver must report failure and leave the caller's
    // output as it was.
    const float singular[4] = {2, 4, 1, 2};
    float untouched[2] = {7, 8};
    EXPECT_FALSE(SolveLinear2x2(singular, rhs, untouched));
    EXPECT_EQ(untouched[0], 7.0f);
    EXPECT_EQ(untouched[1], 8.0f);
}

TEST(ScalarMath, CubicBezierWeights)
{
    EXPECT_FLOAT_EQ(EvaluateCubicBezier(0.0f, 1, 2, 3, 4), 1.0f);
    EXPECT_FLOAT_EQ(EvaluateCubicBezier(1.0f, 1, 2, 3, 4), 4.0f);
    // At the middle the four weights are 1/8, 3/8, 3/8 and 1/8, so (0, 0, 1, 1) gives 3/8 + 1/8 =
    // 0.5 and (0, 1, 1, 0) gives 3/8 + 3/8 = 0.75.
    EXPECT_FLOAT_EQ(EvaluateCubicBezier(0.5f, 0, 0, 1, 1), 0.5f);
    EXPECT_FLOAT_EQ(EvaluateCubicBezier(0.5f, 0, 1, 1, 0), 0.75f);
}

TEST(Vector3, NormalizeOfTinyVectors)
{
    // A vector too short to normalise becomes +X whatever its direction, and the call returns
    // false.
    struct Case
    {
        CVector3 v;
        bool ok;
        CVector3 normalized;
    } cases[] = {
        {{0, 0, 0}, false, {1, 0, 0}},           {{0.0000009f, 0, 0}, false, {1, 0, 0}},
        {{0, 0, -0.0000009f}, false, {1, 0, 0}}, {{3, 4, 0}, true, {0.6f, 0.8f, 0}},
        {{0, 0, -2}, true, {0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        CVector3 v = c.v;
        EXPECT_EQ(v.Normalize(), c.ok) << c.v;
        EXPECT_VEC3_NEAR(v, c.normalized, 1e-6f);

        // Starts from a fresh copy because Normalize has overwritten v. This variant leaves a
        // too-short vector alone instead of replacing it with +X.
        CVector3 kept = c.v;
        kept.NormalizeOrKeep();
        EXPECT_VEC3_NEAR(kept, c.ok ? c.normalized : c.v, 1e-6f);
    }
}

TEST(Vector3, CrossIsRightHanded)
{
    EXPECT_VEC3_NEAR(Vec3Cross(V(1, 0, 0), V(0, 1, 0)), V(0, 0, 1), 0.0f);
    EXPECT_VEC3_NEAR(Vec3Cross(V(0, 1, 0), V(0, 0, 1)), V(1, 0, 0), 0.0f);
    EXPECT_VEC3_NEAR(Vec3Cross(V(0, 0, 1), V(1, 0, 0)), V(0, 1, 0), 0.0f);

    // The destination may be an operand.
    CVector3 a = {1, 0, 0};
    // The components must be computed before a is overwritten: z needs the old a.x, and with x
    // already set to 0 it would come out as 0 instead of 1*1.
    a.Cross(V(0, 1, 0), a);
    EXPECT_VEC3_NEAR(a, V(0, 0, 1), 0.0f);
}

TEST(Vector3, ArithmeticIntoDestinations)
{
    const CVector3 a = {1, 2, 3}, b = {4, 5, 6};
    CVector3 out;
    EXPECT_VEC3_NEAR(a.Add(b, out), V(5, 7, 9), 0.0f);
    EXPECT_VEC3_NEAR(a.Subtract(b, out), V(-3, -3, -3), 0.0f);
    EXPECT_VEC3_NEAR(a.Scale(2, out), V(2, 4, 6), 0.0f);
    EXPECT_VEC3_NEAR(ScaleVector3(2, a), V(2, 4, 6), 0.0f);
    EXPECT_VEC3_NEAR(b.Divide(4, out), V(1, 1.25f, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ(Vec3Dot(a, b), 32.0f);
    EXPECT_FLOAT_EQ(V(2, 3, 6).Length(), 7.0f);
    CVector3 l;
    l.Lerp(a, b, 0.5f);
    EXPECT_VEC3_NEAR(l, V(2.5f, 3.5f, 4.5f), 0.0f);
}

TEST(Vector3, ApproxLengthAndTolerantEquality)
{
    // Matches the largest magnitude plus a quarter of the other two: 12 + (3 + 4) / 4 = 13.75,
    // where the true length is 13.
    EXPECT_FLOAT_EQ(Vec3ApproxLength(V(3, -4, 12)), 13.75f);
    EXPECT_FLOAT_EQ(Vec3ApproxLength(V(-12, 3, 4)), 13.75f);
    EXPECT_TRUE(Vec3NearlyEqual(V(1, 2, 3), V(1.000009f, 2, 3)));
    EXPECT_FALSE(Vec3Differs(V(1, 2, 3), V(1.000009f, 2, 3)));
    EXPECT_TRUE(Vec3Differs(V(1, 2, 3), V(1, 2.0001f, 3)));
}

TEST(Vector3, EnforceMinimumSlope)
{
    // The height is raised to slope times horizontal length and keeps its sign: (3, 4, 0) has
    // horizontal length 5, so z becomes 5. A height of zero goes upwards, and vectors already
    // steep enough stay unchanged.
    struct Case
    {
        CVector3 v, expected;
    } cases[] = {
        {{1, 0, 0.5f}, {1, 0, 1}}, {{1, 0, -0.5f}, {1, 0, -1}}, {{1, 0, 2}, {1, 0, 2}},
        {{0, 0, 5}, {0, 0, 5}},    {{0, 3, 0}, {0, 3, 3}},      {{3, 4, 0}, {3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        CVector3 v = c.v;
        v.EnforceMinimumSlope(1.0f);
        EXPECT_VEC3_NEAR(v, c.expected, 1e-6f);
    }
}

TEST(Vector3, PointsAreRowVectorsWithTheTranslationInTheFourthRow)
{
    CMatrix4 m;
    m.SetIdentity();
    m.m[0][1] = 2.0f; // x also feeds y
    m.m[3][0] = 10.0f;
    m.m[3][1] = 20.0f;
    m.m[3][2] = 30.0f;
    CVector3 out;
    // x = 1 + 10, y = 1*2 + 1 + 20 and z = 1 + 30. With rows and columns swapped, the 2 would feed
    // x instead.
    EXPECT_VEC3_NEAR(V(1, 1, 1).TransformPoint(m, out), V(11, 23, 31), 0.0f);
    EXPECT_VEC3_NEAR(TransformPointByMatrix4(out, m, V(0, 0, 0)), V(10, 20, 30), 0.0f);

    const CVector4 p = {1, 1, 1, 0};
    CVector4 q;
    p.TransformByMatrix4(m, q);
    EXPECT_FLOAT_EQ(q.x, 1.0f) << "w = 0: a direction ignores the translation";
    EXPECT_FLOAT_EQ(q.y, 3.0f);
    EXPECT_FLOAT_EQ(q.w, 0.0f);
}
