/*
 * Converts rotation quaternions to and from axis-angle form and matrices, multiplies them and
 * blends them. InterpolateOrientations joins these parts: it takes the scale out of both matrices,
 * turns them into quaternions, slerps and converts back, then adds the blended leftovers if asked.
 * ToOrientation and Slerp expect unit quaternions and do not normalise their inputs.
 */
#include "core/math/Quaternion.h"

#include "core/math/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace
{

void NormalizeQuaternion(CQuaternion& q)
{
    const float len = std::sqrt(QuaternionDot(q, q));
    if (len < kNormalizeMinLength)
    {
        q = {1.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const float inv = 1.0f / len;
    q = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

// The orientation with every row made unit length.
COrientation RotationPart(COrientation m)
{
    for (CVector3& r : m.row)
        r.NormalizeOrKeep();
    return m;
}

} // namespace

CQuaternion& CQuaternion::FromAxisAngle(const CVector3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(angle * 0.5f);
    return *this;
}

void CQuaternion::ToAxisAngle(CVector3& axis, float& angle) const
{
    // Rounding can push w just past 1, where acos would give NaN. The angle starts in 0 to 2 pi:
    // 300 degrees becomes -60, which the last step turns into 60 about the reversed axis.
    angle = 2.0f * std::acos(std::clamp(w, -1.0f, 1.0f));
    if (angle > kPi)
        angle -= kTwoPi;
    axis = {x, y, z};
    axis.Normalize();
    if (angle < 0.0f)
    {
        angle = -angle;
        axis = -axis;
    }
}

CQuaternion& CQuaternion::FromOrientation(const COrientation& r)
{
    const float trace = r(0, 0) + r(1, 1) + r(2, 2);
    // For a pure rotation the trace is 4*w*w - 1, so s is first 2w and then 1 / (4w), the factor
    // that turns r(1, 2) - r(2, 1) = 4wx into x. A positive trace keeps w well away from zero.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        w = s * 0.5f;
        s = 0.5f / s;
        x = (r(1, 2) - r(2, 1)) * s;
        y = (r(2, 0) - r(0, 2)) * s;
        z = (r(0, 1) - r(1, 0)) * s;
        return *this;
    }
    // Here w may be zero, so the largest diagonal element picks the component to divide by. A half
    // turn about z has the diagonal -1, -1, 1: i = 2 and s = 2 give z = 1 and the rest 0.
    int i = r(1, 1) > r(0, 0) ? 1 : 0;
    if (r(2, 2) > r(i, i))
        i = 2;
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    float s = std::sqrt(r(i, i) - (r(j, j) + r(k, k)) + 1.0f);
    float q[3];
    q[i] = s * 0.5f;
    if (s != 0.0f)
        s = 0.5f / s;
    w = (r(j, k) - r(k, j)) * s;
    q[j] = (r(i, j) + r(j, i)) * s;
    q[k] = (r(i, k) + r(k, i)) * s;
    x = q[0];
    y = q[1];
    z = q[2];
    return *this;
}

void CQuaternion::ToOrientation(COrientation& r) const
{
    r.row[0] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)};
    r.row[1] = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)};
    r.row[2] = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
}

CQuaternion& CQuaternion::Slerp(const CQuaternion& a, const CQuaternion& b, float t)
{
    const float d = QuaternionDot(a, b);
    const float m = std::fabs(d);
    float wa, wb;
    // This also keeps acos in its domain, as an m rounded above 1 takes the linear branch.
    if (1.0f - m > 0.001f)
    {
        const float theta = std::acos(m);
        const float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    else
    {
        // Nearly the same rotation: linear weights avoid dividing by ~0.
        wa = 1.0f - t;
        wb = t;
    }
    if (d < 0.0f)
        wb = -wb;
    // Built apart from *this, which may be a or b.
    CQuaternion q = {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                     a.w * wa + b.w * wb};
    NormalizeQuaternion(q);
    *this = q;
    return *this;
}

// The product turns by b first and then by a.
void MultiplyQuaternions(CQuaternion& out, const CQuaternion& a, const CQuaternion& b)
{
    const CQuaternion r = {
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
    };
    out = r;
}

void InterpolateOrientations(COrientation& out, const COrientation& a, const COrientation& b,
                             float t, bool keepScale)
{
    // The rotations come from the matrices with their scale taken out, so
    // scaled inputs turn by their true angles; the quaternions are made unit
    // length (shear leaves them a little off), which keeps the slerp weights
    // right and makes the ends reproduce a and b exactly.
    CQuaternion qa, qb, q;
    NormalizeQuaternion(qa.FromOrientation(RotationPart(a)));
    NormalizeQuaternion(qb.FromOrientation(RotationPart(b)));
    q.Slerp(qa, qb, t);
    COrientation result;
    q.ToOrientation(result);
    if (keepScale)
    {
        COrientation ra, rb;
        qa.ToOrientation(ra);
        qb.ToOrientation(rb);
        for (int r = 0; r < 3; ++r)
        {
            // The part of the row that the rotation does not account for: (2, 0, 0) with no
            // rotation leaves (1, 0, 0). If b leaves nothing, t = 0.5 adds (0.5, 0, 0).
            const CVector3 da = a.row[r] - ra.row[r];
            const CVector3 db = b.row[r] - rb.row[r];
            result.row[r] += da + (db - da) * t;
        }
    }
    // Written last because the loop still reads a and b, so out may be either of them.
    out = result;
}
