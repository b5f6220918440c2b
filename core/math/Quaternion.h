#pragma once

#include "core/math/Orientation.h"
#include "core/math/Vector3.h"

// A rotation quaternion (x, y, z, w); identity (0, 0, 0, 1). Conversions
// follow the orientation convention: rows are the rotated local axes.
class CQuaternion
{
public:
    float x, y, z, w;

    CQuaternion& SetIdentity()
    {
        x = y = z = 0.0f;
        w = 1.0f;
        return *this;
    }

    // (axis * sin(angle/2), cos(angle/2)); the axis is used as given.
    CQuaternion& FromAxisAngle(const CVector3& axis, float angle);
    // Angle in -pi..pi folded to be non-negative; the identity gives angle 0
    // about (1, 0, 0).
    void ToAxisAngle(CVector3& axis, float& angle) const;
    CQuaternion& FromOrientation(const COrientation& r);
    void ToOrientation(COrientation& r) const;
    void GetConjugate(CQuaternion& out) const { out = {-x, -y, -z, w}; }

    // this = the spherical interpolation from a to b, taking the shorter way
    // round (b and -b give the same result).
    CQuaternion& Slerp(const CQuaternion& a, const CQuaternion& b, float t);
};

inline float QuaternionDot(const CQuaternion& a, const CQuaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// out = a * b (Hamilton product); out may be a or b.
void MultiplyQuaternions(CQuaternion& out, const CQuaternion& a, const CQuaternion& b);

// out = the rotation part of a and b slerped at t. With keepScale, whatever
// a and b carry beyond their rotations (scale, shear) is interpolated
// linearly and added back.
void InterpolateOrientations(COrientation& out, const COrientation& a, const COrientation& b,
                             float t, bool keepScale);
