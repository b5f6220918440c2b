#pragma once

#include <cmath>

// Scalar helpers shared by the geometry code. All arithmetic is 32-bit float;
// conversions to integers elsewhere truncate toward zero.

// Tolerance of every "nearly equal" test of floats, vectors and matrices.
constexpr float kMathEpsilon = 0.00001f;
// A vector shorter than this does not normalise.
constexpr float kNormalizeMinLength = 0.000001f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

inline float FloorFloat(float v)
{
    return std::floor(v);
}

inline float CeilFloat(float v)
{
    return std::ceil(v);
}

inline bool NearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= kMathEpsilon;
}

// True when v lies between a and b, both inclusive; the bounds may come in
// either order.
inline bool IsBetween(float v, float a, float b)
{
    return (a >= v && v >= b) || (a <= v && v <= b);
}

inline float EvaluateCubicBezier(float t, float p0, float p1, float p2, float p3)
{
    const float s = 1.0f - t;
    return s * s * s * p0 + 3.0f * t * s * s * p1 + 3.0f * t * t * s * p2 + t * t * t * p3;
}

// Solves a*u + b*v = r0, c*u + d*v = r1 with matrix = {a, b, c, d}. Returns
// false and leaves out untouched when the determinant is exactly 0.
inline bool SolveLinear2x2(const float matrix[4], const float rhs[2], float out[2])
{
    const float a = matrix[0], b = matrix[1], c = matrix[2], d = matrix[3];
    const float det = a * d - b * c;
    if (det == 0.0f)
        return false;
    out[0] = (d * rhs[0] - b * rhs[1]) / det;
    out[1] = (a * rhs[1] - c * rhs[0]) / det;
    return true;
}

// Brings v into lo..hi by whole spans. A value at hi (or hi plus whole spans)
// stays at hi rather than wrapping to lo. An empty range gives lo.
inline float WrapToRange(float v, float lo, float hi)
{
    const float span = hi - lo;
    if (span == 0.0f)
        return lo;
    if (v < lo)
        return v + span * CeilFloat((lo - v) / span);
    if (v >= hi)
        return v - span * CeilFloat((v - hi) / span);
    return v;
}
