#pragma once

// A 2D point or direction: two 32-bit floats, a plain value without a
// constructor. Used by the 2D segment and polygon helpers.
class CVector2
{
public:
    float x, y;

    CVector2 operator+(const CVector2& o) const { return {x + o.x, y + o.y}; }
    CVector2 operator-(const CVector2& o) const { return {x - o.x, y - o.y}; }
    CVector2 operator*(float s) const { return {x * s, y * s}; }
};

inline float Vec2Dot(const CVector2& a, const CVector2& b)
{
    return a.x * b.x + a.y * b.y;
}

// The z component of the 3D cross product of (a, 0) and (b, 0).
inline float Vec2Cross(const CVector2& a, const CVector2& b)
{
    return a.x * b.y - a.y * b.x;
}
