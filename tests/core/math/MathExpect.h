/*
 * Gives the math tests tolerance checks for vectors and orientations, and short builders for the
 * values they compare. The two macros hand their arguments to predicate-format functions, which
 * report the source text of the checked expression with its actual and expected values. An
 * orientation is compared row by row through the vector check, so both follow one rule for
 * tolerance.
 */
#pragma once

#include "core/math/Orientation.h"
#include "core/math/Vector3.h"

#include <gtest/gtest.h>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const CVector3& v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline ::testing::AssertionResult Vec3Near(const char* expr, const char*, const char*,
                                           const CVector3& actual, const CVector3& expected,
                                           float tolerance)
{
    for (int i = 0; i < 3; ++i)
    {
        /* The negated <= makes a NaN component fail, since a comparison with NaN is false. The
           bound is inclusive, so a tolerance of 0.0f demands equal values. */
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << expr << " is " << actual << ", expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult OrientationNear(const char* expr, const char*, const char*,
                                                  const COrientation& actual,
                                                  const COrientation& expected, float tolerance)
{
    for (int r = 0; r < 3; ++r)
    {
        /* The inner failure text is dropped for one that also names the row. The empty strings
           fill parameters that Vec3Near does not read. */
        if (!Vec3Near(expr, "", "", actual.row[r], expected.row[r], tolerance))
            return ::testing::AssertionFailure() << expr << " row " << r << " is " << actual.row[r]
                                                 << ", expected " << expected.row[r];
    }
    return ::testing::AssertionSuccess();
}

#define EXPECT_VEC3_NEAR(actual, expected, tol) EXPECT_PRED_FORMAT3(Vec3Near, actual, expected, tol)
#define EXPECT_ORIENTATION_NEAR(actual, expected, tol)                                             \
    EXPECT_PRED_FORMAT3(OrientationNear, actual, expected, tol)

inline CVector3 V(float x, float y, float z)
{
    return {x, y, z};
}

inline COrientation Rows(const CVector3& r0, const CVector3& r1, const CVector3& r2)
{
    COrientation o;
    o.row[0] = r0;
    o.row[1] = r1;
    o.row[2] = r2;
    return o;
}

inline COrientation Identity3()
{
    COrientation o;
    return o.SetIdentity();
}

inline COrientation AxisAngle(const CVector3& axis, float angle)
{
    COrientation o;
    return o.FromAxisAngle(axis, angle);
}
