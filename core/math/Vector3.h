#pragma once

#include "core/math/ScalarMath.h"

#include <algorithm>
#include <cmath>

class CMatrix4;

// Three 32-bit floats: a point or a direction. A plain value without a
// constructor, so arrays of it cost nothing to create.
//
// The named operations write into a destination given by the caller and
// return it; the destination may be one of the operands. The operators are
// the same arithmetic for expressions.
class CVector3
{
public:
    float x, y, z;

    // Component 0, 1 or 2.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    CVector3 operator+(const CVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    CVector3 operator-(const CVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    CVector3 operator-() const { return {-x, -y, -z}; }
    CVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    CVector3& operator+=(const CVector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    CVector3& operator-=(const CVector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    CVector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    CVector3& Add(const CVector3& o, CVector3& out) const
    {
        out = {x + o.x, y + o.y, z + o.z};
        return out;
    }
    CVector3& Subtract(const CVector3& o, CVector3& out) const
    {
        out = {x - o.x, y - o.y, z - o.z};
        return out;
    }
    CVector3& Scale(float s, CVector3& out) const
    {
        out = {x * s, y * s, z * s};
        return out;
    }
    // Multiplies by the reciprocal, formed once as a float. s = 0 is not
    // guarded.
    CVector3& Divide(float s, CVector3& out) const
    {
        const float inv = 1.0f / s;
        out = {x * inv, y * inv, z * inv};
        return out;
    }
    CVector3& Cross(const CVector3& o, CVector3& out) const
    {
        out = {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
        return out;
    }

    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }

    // Makes the vector unit length. A vector shorter than 0.000001 becomes
    // (1, 0, 0) and the result is false.
    bool Normalize()
    {
        const float len = Length();
        if (len < kNormalizeMinLength)
        {
            *this = {1.0f, 0.0f, 0.0f};
            return false;
        }
        *this *= 1.0f / len;
        return true;
    }

    // Makes the vector unit length; a vector shorter than 0.000001 stays as
    // it is.
    void NormalizeOrKeep()
    {
        const float len = Length();
        if (len >= kNormalizeMinLength)
            *this *= 1.0f / len;
    }

    // this = a + (b - a) * t per component.
    void Lerp(CVector3 a, CVector3 b, float t)
    {
        x = a.x + (b.x - a.x) * t;
        y = a.y + (b.y - a.y) * t;
        z = a.z + (b.z - a.z) * t;
    }

    // Steepens the vector so that its slope (z over the horizontal length) is
    // at least the given tangent, keeping its horizontal part and the sign of
    // z. Steeper and vertical vectors stay as they are.
    void EnforceMinimumSlope(float tangent)
    {
        const float h2 = x * x + y * y;
        if (h2 == 0.0f)
            return;
        const float tan2 = tangent * tangent;
        if (z * z / h2 < tan2)
        {
            const float steep = std::sqrt(h2 * tan2);
            z = z >= 0.0f ? steep : -steep;
        }
    }

    // (x, y, z, 1) times the matrix, first three results, no division by w.
    // Defined in core/math/Matrix4.h.
    inline CVector3& TransformPoint(const CMatrix4& m, CVector3& out) const;
};

inline CVector3 operator*(float s, const CVector3& v)
{
    return {v.x * s, v.y * s, v.z * s};
}

inline CVector3 ScaleVector3(float s, const CVector3& v)
{
    return {v.x * s, v.y * s, v.z * s};
}

inline float Vec3Dot(const CVector3& a, const CVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline CVector3 Vec3Cross(const CVector3& a, const CVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A length estimate without a square root (max + (mid + min) / 4 of the
// absolute components), for distance checks.
inline float Vec3ApproxLength(const CVector3& v)
{
    float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
    if (a < b)
        std::swap(a, b);
    if (a < c)
        std::swap(a, c);
    return a + (b + c) * 0.25f;
}

inline bool Vec3NearlyEqual(const CVector3& a, const CVector3& b)
{
    return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y) && NearlyEqual(a.z, b.z);
}

inline bool Vec3Differs(const CVector3& a, const CVector3& b)
{
    return !Vec3NearlyEqual(a, b);
}

// A unit-length copy; a vector shorter than 0.000001 gives (1, 0, 0).
inline CVector3 Vec3Normalized(CVector3 v)
{
    v.Normalize();
    return v;
}
