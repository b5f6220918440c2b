/*
 * Inverts 3x3 orientation frames, builds them from an axis and angle, turns, tests and repairs
 * them. A turn builds a separate rotation and multiplies it on the right. Inversion accepts
 * general matrices and reports near-singular ones, while the repair rebuilds the frame from rows 0
 * and 2 alone.
 */
#include "core/math/Orientation.h"

#include "platform/DebugPrint.h"

#include <cmath>

bool COrientation::Invert(double tolerance)
{
    // m aliases this object, so the result is gathered in out and assigned last. The products are
    // taken in double to limit cancellation in the differences.
    const COrientation& m = *this;
    const double c00 = double(m(1, 1)) * m(2, 2) - double(m(1, 2)) * m(2, 1);
    const double c01 = double(m(1, 2)) * m(2, 0) - double(m(1, 0)) * m(2, 2);
    const double c02 = double(m(1, 0)) * m(2, 1) - double(m(1, 1)) * m(2, 0);
    const double det = m(0, 0) * c00 + m(0, 1) * c01 + m(0, 2) * c02;
    if (std::fabs(det) <= tolerance)
        return false;
    const double inv = 1.0 / det;
    COrientation out;
    // Cofactors of row 0 fill column 0, because the adjugate is the transposed cofactor matrix.
    // For diag(2, 4, 5), c00 = 20 and det = 40 give out(0, 0) = 0.5.
    out(0, 0) = float(c00 * inv);
    out(1, 0) = float(c01 * inv);
    out(2, 0) = float(c02 * inv);
    out(0, 1) = float((double(m(0, 2)) * m(2, 1) - double(m(0, 1)) * m(2, 2)) * inv);
    out(1, 1) = float((double(m(0, 0)) * m(2, 2) - double(m(0, 2)) * m(2, 0)) * inv);
    out(2, 1) = float((double(m(0, 1)) * m(2, 0) - double(m(0, 0)) * m(2, 1)) * inv);
    out(0, 2) = float((double(m(0, 1)) * m(1, 2) - double(m(0, 2)) * m(1, 1)) * inv);
    out(1, 2) = float((double(m(0, 2)) * m(1, 0) - double(m(0, 0)) * m(1, 2)) * inv);
    out(2, 2) = float((double(m(0, 0)) * m(1, 1) - double(m(0, 1)) * m(1, 0)) * inv);
    *this = out;
    return true;
}

// The axis is used as given, without normalising. A quarter turn about (0, 0, 1) makes row 0 (0,
// 1, 0) and row 1 (-1, 0, 0), up to rounding.
COrientation& COrientation::FromAxisAngle(const CVector3& axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const float x = axis.x, y = axis.y, z = axis.z;
    if (y * y + z * z > 0.0f)
    {
        const float t = 1.0f - c;
        row[0] = {x * x + c * (1.0f - x * x), x * y * t + z * s, x * z * t - y * s};
        row[1] = {x * y * t - z * s, y * y + c * (1.0f - y * y), y * z * t + x * s};
        row[2] = {x * z * t + y * s, y * z * t - x * s, z * z + c * (1.0f - z * z)};
    }
    else
    {
        // For a unit axis along X, x is 1 or -1 and sets the sense of the turn; row 0 is written
        // exactly, free of rounding.
        row[0] = {1.0f, 0.0f, 0.0f};
        row[1] = {0.0f, c, x * s};
        row[2] = {0.0f, -x * s, c};
    }
    return *this;
}

COrientation& COrientation::RotateAboutAxis(const CVector3& axis, float angle)
{
    COrientation r;
    r.FromAxisAngle(axis, angle);
    return Multiply(r);
}

bool COrientation::IsOrthonormal(float tolerance) const
{
    for (int i = 0; i < 3; ++i)
    {
        const CVector3 column = {row[0][i], row[1][i], row[2][i]};
        if (std::fabs(column.Length() - 1.0f) > tolerance)
            return false;
        if (std::fabs(row[i].Length() - 1.0f) > tolerance)
            return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        // The indices wrap, so i = 2 compares row 2 x row 0 with row 1.
        const CVector3 cross = Vec3Cross(row[i], row[(i + 1) % 3]);
        const float e = (cross - row[(i + 2) % 3]).Length();
        // A mirrored frame gives the negated row: e is then 2.
        if (e > tolerance && std::fabs(e - 2.0f) > tolerance)
            return false;
    }
    return true;
}

// The old row 1 is discarded, so a mirrored frame comes out right-handed.
void COrientation::Orthonormalize()
{
    row[0].Normalize();
    // A row 2 parallel to row 0 leaves a zero cross product; it must stay zero
    // so that the degenerate frame is caught below.
    row[1] = Vec3Cross(row[2], row[0]);
    row[1].NormalizeOrKeep();
    // Rows 0 and 1 are now unit and perpendicular, so this product needs no normalising. Rows 0
    // and 2 of (1, 0, 0) and (0.1, 0, 1) end as (1, 0, 0) and (0, 0, 1).
    row[2] = Vec3Cross(row[0], row[1]);
    for (const CVector3& r : row)
    {
        if (r.x == 0.0f && r.y == 0.0f && r.z == 0.0f)
        {
            DebugPrintf("COrientation: Error in Orthonormalization! - resetting to identity!\n");
            SetIdentity();
            return;
        }
    }
}

bool Matrix3NearlyEqual(const COrientation& a, const COrientation& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!Vec3NearlyEqual(a.row[i], b.row[i]))
            return false;
    }
    return true;
}
