/*
 * Tests the segment from m_Start to m_End against boxes, polygons, triangles and spheres, and
 * records the contact in m_Hit, with fractions from 0 at the start to 1 at the end.
 * IntersectSphere reads the direction and lengths that SetupWithMargin derives, so setup must run
 * before it, and again when an end point moves; the other tests need only the two end points. A
 * test that fails may already have written part of m_Hit, which therefore counts only after a true
 * return.
 */
#include "core/math/RayInfo.h"

#include "core/math/Geometry.h"

#include <cmath>

void RayInfo::SetupWithMargin(float margin)
{
    m_Bounds.FromCorners(m_Start, m_End);
    m_Bounds.ExpandBy(margin);
    m_Flags |= kQueryBoundsValid;
    const CVector3 d = m_End - m_Start;
    m_Length = d.Length();
    // The small addend keeps a zero-length segment from dividing by zero; its direction then
    // becomes the zero vector.
    m_InvLength = 1.0f / (m_Length + 0.000001f);
    m_Direction = d * m_InvLength;
    m_Flags |= kQueryDirectionValid;
}

void RayInfo::Setup()
{
    SetupWithMargin(0.1f);
}

bool RayInfo::IntersectBox(const CBox& box)
{
    const CVector3& s = m_Start;
    const CVector3& e = m_End;
    // Rejects a segment whose ends both lie beyond the same side. One that passes a corner
    // diagonally gets through and is refused by the face tests below.
    for (int a = 0; a < 3; ++a)
    {
        if ((s[a] < box.min[a] && e[a] < box.min[a]) || (s[a] > box.max[a] && e[a] > box.max[a]))
            return false;
    }
    if (box.ContainsPoint(s))
    {
        m_Hit.m_Point = s;
        m_Hit.m_Fraction = 0.0f;
        m_Hit.m_Normal = {1.0f, 0.0f, 0.0f};
        return true;
    }

    // Faces in the order max x, y, z, then min x, y, z. A convex box is
    // crossed at most twice; on equal fractions the later face wins.
    bool haveCandidate = false;
    float bestT = 0.0f;
    CVector3 bestPoint = {0.0f, 0.0f, 0.0f}, bestNormal = {0.0f, 0.0f, 0.0f};
    for (int face = 0; face < 6; ++face)
    {
        const int a = face % 3;
        const bool isMax = face < 3;
        const float span = e[a] - s[a];
        if (std::fabs(span) < 0.00001f)
            continue;
        const float plane = isMax ? box.max[a] : box.min[a];
        const float t = (plane - s[a]) / span;
        if (!(t >= 0.0f && t <= 1.0f))
            continue;
        CVector3 p;
        p[a] = plane;
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        p[b] = s[b] + t * (e[b] - s[b]);
        p[c] = s[c] + t * (e[c] - s[c]);
        // p lies on the face's plane by construction, so only the other two coordinates need
        // checking.
        if (p[b] < box.min[b] || p[b] > box.max[b] || p[c] < box.min[c] || p[c] > box.max[c])
            continue;
        CVector3 normal = {0.0f, 0.0f, 0.0f};
        normal[a] = isMax ? -1.0f : 1.0f;
        // For a box from x = 0 to 1 and a segment from x = -1 to 3, the max face comes first with
        // t = 0.5, then the min face replaces it with 0.25.
        if (haveCandidate)
        {
            if (t <= bestT)
            {
                bestT = t;
                bestPoint = p;
                bestNormal = normal;
            }
            break;
        }
        haveCandidate = true;
        bestT = t;
        bestPoint = p;
        bestNormal = normal;
    }
    if (!haveCandidate)
        return false;
    m_Hit.m_Fraction = bestT;
    m_Hit.m_Point = bestPoint;
    m_Hit.m_Normal = bestNormal;
    return true;
}

// One-sided: only a segment running against n, with f > g, can hit. The length of n cancels in t;
// f = 3 and g = -1 give 0.75.
bool RayInfo::IntersectPolygon(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                               const CVector3& n, uint32_t flags, const CBox*)
{
    const float f = Vec3Dot(n, m_Start - p0);
    const float g = Vec3Dot(n, m_End - p0);
    if (f - g == 0.0f || f < g)
        return false;
    const float t = f / (f - g);
    m_Hit.m_Fraction = t;
    m_Hit.m_Point = m_Start + (m_End - m_Start) * t;
    m_Hit.m_Normal = n;
    if (t < 0.0f || t > 1.0f)
        return false;

    // Solve q = u*e1 + v*e2 in the two coordinates left when the normal's
    // dominant axis is dropped.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int i, j;
    if (az >= ax && az >= ay)
    {
        i = 0;
        j = 1;
    }
    else if (ax >= ay)
    {
        i = 1;
        j = 2;
    }
    else
    {
        i = 2;
        j = 0;
    }
    const CVector3 e1 = p1 - p0, e2 = p2 - p0, q = m_Hit.m_Point - p0;
    // Dropping the dominant axis leaves the largest projected area, so det is zero only when the
    // three points span no area or n does not fit them.
    const float det = e1[i] * e2[j] - e1[j] * e2[i];
    if (det == 0.0f)
        return false;
    const float u = (q[i] * e2[j] - q[j] * e2[i]) / det;
    const float v = (e1[i] * q[j] - e1[j] * q[i]) / det;
    m_Hit.m_U = u;
    m_Hit.m_V = v;
    // The far half of the parallelogram has u + v above 1: u = 0.7, v = 0.6 hits only with the
    // flag. The triangle's slack admits points that round just past the diagonal.
    const bool parallelogram =
        (flags & kPrimitiveParallelogram) && u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
    const bool triangle = u >= 0.0f && v >= 0.0f && u + v <= 1.000001f;
    if (!parallelogram && !triangle)
        return false;
    m_Hit.m_Kind = kHitFace;
    return true;
}

// Unlike IntersectPolygon this hits from both sides, and it stores the normal turned against the
// segment.
bool RayInfo::IntersectTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                const CVector3& n, uint32_t flags, const CBox*)
{
    // start + t*(end - start) = p0 + u*e1 + v*e2, one equation per axis.
    const CVector3 d = m_End - m_Start, e1 = p1 - p0, e2 = p2 - p0;
    const float m[3][3] = {{-d.x, e1.x, e2.x}, {-d.y, e1.y, e2.y}, {-d.z, e1.z, e2.z}};
    CVector3 tuv;
    if (!SolveLinear3x3(m, tuv, m_Start - p0))
        return false;
    const float t = tuv.x, u = tuv.y, v = tuv.z;
    m_Hit.m_Fraction = t;
    m_Hit.m_U = u;
    m_Hit.m_V = v;
    auto unit = [](float x) { return x >= 0.0f && x <= 1.0f; };
    if (!unit(t) || !unit(u) || !unit(v))
        return false;
    if (!(flags & kPrimitiveParallelogram) && !unit(u + v))
        return false;
    m_Hit.m_Point = m_Start + d * t;
    m_Hit.m_Normal = Vec3Dot(n, d) < 0.0f ? n : -n;
    m_Hit.m_Kind = kHitFace;
    return true;
}

bool RayInfo::IntersectSphere(const CVector3& centre, float radius)
{
    const CVector3 w = m_Start - centre;
    const float w2 = w.LengthSquared();
    // Without kQueryStartInside a start inside the sphere is a miss, because nearT below comes out
    // negative.
    if ((m_Flags & kQueryStartInside) && radius * radius > w2)
    {
        const float dist = std::sqrt(w2);
        m_Hit.m_Point = m_Start;
        m_Hit.m_Fraction = 0.0f;
        m_Hit.m_Normal = w * (1.0f / (dist + 0.000001f));
        m_Hit.m_Depth = std::fmax(0.0f, radius - dist);
        m_Hit.m_Kind = kHitSphere;
        return true;
    }
    // Solves t*t + b*t + (w2 - radius*radius) = 0, which relies on a unit direction. Starting 5
    // from the centre and heading straight at it with radius 2: b = -10, disc = 16, root = 2,
    // nearT = 3.
    const float b = 2.0f * Vec3Dot(w, m_Direction);
    const float disc = b * b - 4.0f * (w2 - radius * radius);
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc) * 0.5f;
    const float nearT = -b * 0.5f - root;
    if (-b * 0.5f + root < 0.0f || nearT < 0.0f || nearT > m_Length)
        return false;
    // Without kQueryDetails the caller learns only that there is a hit; the fraction of 0 does not
    // locate it.
    if (!(m_Flags & kQueryDetails))
    {
        m_Hit.m_Fraction = 0.0f;
        return true;
    }
    m_Hit.m_Fraction = nearT * m_InvLength;
    m_Hit.m_Point = m_Start + m_Direction * nearT;
    m_Hit.m_Normal = (m_Hit.m_Point - centre) * (1.0f / radius);
    m_Hit.m_Kind = kHitSphere;
    return true;
}
