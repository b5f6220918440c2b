#pragma once

#include "core/math/Vector3.h"

// A 3x3 orientation whose rows are the frame's local X (forward), Y (left)
// and Z (up) axes in the parent frame. Vectors are row vectors: a local
// vector (x, y, z) becomes x*row[0] + y*row[1] + z*row[2], and a product A*B
// applies A first, then B.
class COrientation
{
public:
    CVector3 row[3];

    float& operator()(int r, int c) { return row[r][c]; }
    float operator()(int r, int c) const { return row[r][c]; }

    COrientation& SetIdentity()
    {
        row[0] = {1.0f, 0.0f, 0.0f};
        row[1] = {0.0f, 1.0f, 0.0f};
        row[2] = {0.0f, 0.0f, 1.0f};
        return *this;
    }

    // v as a row vector times this matrix: a local vector in parent axes.
    CVector3 RotateVector(const CVector3& v) const
    {
        return row[0] * v.x + row[1] * v.y + row[2] * v.z;
    }

    // this = this * other: every row is carried by other.
    COrientation& Multiply(const COrientation& other)
    {
        const COrientation b = other; // other may be this
        for (CVector3& r : row)
            r = b.RotateVector(r);
        return *this;
    }

    float Determinant() const { return Vec3Dot(Vec3Cross(row[0], row[1]), row[2]); }

    // General inverse (adjugate over determinant). False and unchanged when
    // |det| <= tolerance.
    bool Invert(double tolerance);

    // The right-handed rotation by angle about a unit axis: the rows are the
    // images of the local axes.
    COrientation& FromAxisAngle(const CVector3& axis, float angle);

    // this = this * FromAxisAngle(axis, angle): every row turns about the
    // axis, given in the parent frame.
    COrientation& RotateAboutAxis(const CVector3& axis, float angle);

    // Unit rows and columns, and each row the cross product of the other two
    // (mirrored frames pass).
    bool IsOrthonormal(float tolerance) const;

    // Rebuilds an orthonormal frame keeping the direction of row 0 and the
    // plane of rows 0 and 2. A degenerate frame is reset to identity with a
    // log line.
    void Orthonormalize();
};

bool Matrix3NearlyEqual(const COrientation& a, const COrientation& b);
