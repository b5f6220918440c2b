/*
 * Stateless geometry helpers that work from their arguments alone. Projection onto a line is the
 * base: a parameter function guards against very short lines, the point functions scale the line
 * by that parameter, and the segment, triangle, area and polygon tests build on those. The
 * remaining functions solve small linear systems or a quadratic directly, and report a degenerate
 * case by their result or fall back to a fixed value.
 */
#include "core/math/Geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

float ProjectParam2D(const CVector2& a, const CVector2& b, const CVector2& p)
{
    const CVector2 ab = b - a;
    const float len2 = Vec2Dot(ab, ab);
    // Compares the squared length, so a line shorter than 0.0001 gives 0 instead of a huge or
    // undefined quotient, and a projection built on it lands on a.
    if (len2 < 0.00000001f)
        return 0.0f;
    // For a = (0, 0), b = (4, 0), p = (1, 3) this is 4 / 16 = 0.25, which projects p to (1, 0).
    // The value is not clamped, so points beyond the ends give results outside 0..1.
    return Vec2Dot(ab, p - a) / len2;
}

CVector2 ProjectPointOnLine2D(const CVector2& a, const CVector2& b, const CVector2& p)
{
    return a + (b - a) * ProjectParam2D(a, b, p);
}

float ProjectParam3D(const CVector3& a, const CVector3& b, const CVector3& p)
{
    const CVector3 ab = b - a;
    const float len2 = ab.LengthSquared();
    // The limit is looser than in 2D: it cuts off at a length of 0.001.
    if (len2 < 0.000001f)
        return 0.0f;
    return Vec3Dot(ab, p - a) / len2;
}

CVector3 ProjectPointOnLine3D(const CVector3& a, const CVector3& b, const CVector3& p)
{
    return a + (b - a) * ProjectParam3D(a, b, p);
}

CVector2 ClosestPointOnSegment2D(const CVector2& a, const CVector2& b, const CVector2& p)
{
    if (Vec2Dot(b - a, p - a) <= 0.0f)
        return a;
    if (Vec2Dot(a - b, p - b) <= 0.0f)
        return b;
    return ProjectPointOnLine2D(a, b, p);
}

CVector3 ClosestPointOnSegment(const CVector3& a, const CVector3& b, const CVector3& p)
{
    // The two sign tests clamp without a division and return the end points exactly. Coinciding a
    // and b give a zero product and end here.
    if (Vec3Dot(b - a, p - a) <= 0.0f)
        return a;
    if (Vec3Dot(a - b, p - b) <= 0.0f)
        return b;
    return ProjectPointOnLine3D(a, b, p);
}

bool SegmentIntersection2D(const CVector2& a1, const CVector2& a2, const CVector2& b1,
                           const CVector2& b2, CVector2& point, float& s, float& t)
{
    const CVector2 r = a2 - a1, q = b2 - b1, w = b1 - a1;
    const float det = Vec2Cross(r, q);
    if (det == 0.0f)
    {
        // Parallel and collinear segments both end here, even overlapping ones, and point keeps
        // its old value.
        s = t = FLT_MAX;
        return false;
    }
    // Crossing both sides of a1 + s*r = b1 + t*q with q removes t, and crossing with r removes s.
    // For (0,0)-(4,0) and (1,-1)-(1,1), det is 8, s = 2/8 and t = 4/8, so the point is (1, 0).
    s = Vec2Cross(w, q) / det;
    t = Vec2Cross(w, r) / det;
    point = a1 + r * s;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

bool SolveLinear3x3(const float m[3][3], CVector3& out, const CVector3& rhs)
{
    auto det3 = [](const CVector3& c0, const CVector3& c1, const CVector3& c2)
    { return Vec3Dot(c0, Vec3Cross(c1, c2)); };
    // The columns are gathered because Cramer's rule replaces one column at a time with rhs. When
    // the determinant is 0, out stays untouched.
    const CVector3 c0 = {m[0][0], m[1][0], m[2][0]};
    const CVector3 c1 = {m[0][1], m[1][1], m[2][1]};
    const CVector3 c2 = {m[0][2], m[1][2], m[2][2]};
    const float det = det3(c0, c1, c2);
    if (det == 0.0f)
        return false;
    const float inv = 1.0f / det;
    out = {det3(rhs, c1, c2) * inv, det3(c0, rhs, c2) * inv, det3(c0, c1, rhs) * inv};
    return true;
}

bool IsPointInTriangle(const CVector3& p, const CVector3& a, const CVector3& b, const CVector3& c,
                       const CVector3& direction)
{
    // Each product tells on which side of an edge p lies, measured across direction. Equal signs
    // on all three mean inside; which sign it is depends on the winding, and 0 means on the edge.
    const float s1 = Vec3Dot(Vec3Cross(b - a, direction), p - a);
    const float s2 = Vec3Dot(Vec3Cross(c - b, direction), p - b);
    const float s3 = Vec3Dot(Vec3Cross(a - c, direction), p - c);
    return (s1 >= 0.0f && s2 >= 0.0f && s3 >= 0.0f) || (s1 <= 0.0f && s2 <= 0.0f && s3 <= 0.0f);
}

CVector3 ClosestPointOnTriangle(const CVector3& p, const CVector3& a, const CVector3& b,
                                const CVector3& c, const CVector3& normal)
{
    if (IsPointInTriangle(p, a, b, c, normal))
        return p - normal * Vec3Dot(p - a, normal);
    // Outside the prism over the face the nearest point lies on the boundary, so the three edges
    // compete by squared distance; a tie keeps the earlier edge.
    CVector3 best = ClosestPointOnSegment(a, b, p);
    float bestDist = (best - p).LengthSquared();
    for (const auto& [s, e] : {std::pair{&b, &c}, std::pair{&c, &a}})
    {
        const CVector3 q = ClosestPointOnSegment(*s, *e, p);
        const float d = (q - p).LengthSquared();
        if (d < bestDist)
        {
            best = q;
            bestDist = d;
        }
    }
    return best;
}

CVector3 PointOnTriangleFromParams(const CVector2& uv, const CVector3& origin, const CVector3& a,
                                   const CVector3& b)
{
    return origin + (a - origin) * uv.x + (b - origin) * uv.y;
}

float TriangleArea(const CVector3& a, const CVector3& b, const CVector3& c)
{
    const float base = (a - b).Length();
    // The foot is taken on the unbounded line through a and b, so the height is also right for
    // obtuse triangles where c projects beyond an end.
    const float height = (c - ProjectPointOnLine3D(a, b, c)).Length();
    return 0.5f * base * height;
}

float AngleBetweenVectors(const CVector3& a, const CVector3& b)
{
    const float lengths = a.Length() * b.Length();
    if (lengths == 0.0f)
        return 0.0f;
    // Rounding can push the cosine slightly past 1 or -1, where acos gives NaN, hence the clamp.
    return std::acos(std::clamp(Vec3Dot(a, b) / lengths, -1.0f, 1.0f));
}

float AngleBetweenUnitVectors(const CVector3& a, const CVector3& b)
{
    return std::acos(std::clamp(Vec3Dot(a, b), -1.0f, 1.0f));
}

COrientation BuildTriangleUVToPosition(const CVector2& t0, const CVector2& t1, const CVector2& t2,
                                       const CVector3& p0, const CVector3& p1, const CVector3& p2)
{
    COrientation m;
    m.row[0] = {t0.x, t0.y, 1.0f};
    m.row[1] = {t1.x, t1.y, 1.0f};
    m.row[2] = {t2.x, t2.y, 1.0f};
    m.Invert(0.0);
    COrientation positions;
    positions.row[0] = p0;
    positions.row[1] = p1;
    positions.row[2] = p2;
    // Row i of the uv matrix times its inverse is the i-th unit row, which picks position i; other
    // uv points blend the three positions linearly.
    return m.Multiply(positions);
}

COrientation BuildTriangleEdgeBasis(const CVector3& a, const CVector3& b, const CVector3& c)
{
    COrientation m;
    m.row[0] = b - a;
    m.row[1] = c - a;
    // The third row is not normalised, so the third coordinate counts in multiples of the cross
    // product's length, not in distance.
    m.row[2] = Vec3Cross(c - a, b - a);
    m.Invert(0.0);
    return m;
}

bool IntersectRaySphere(const CVector3& origin, const CVector3& direction, const CVector3& centre,
                        float radius, float& t)
{
    const CVector3 oc = origin - centre;
    const float A = direction.LengthSquared();
    const float B = 2.0f * Vec3Dot(direction, oc);
    const float C = oc.LengthSquared() - radius * radius;
    const float disc = B * B - 4.0f * A * C;
    if (disc < 0.0f)
        return false;
    // The smaller root is the entry. From (-5,0,0) along (1,0,0) to a sphere of radius 2 at the
    // origin, A = 1, B = -10, C = 21, the root of disc is 4 and entry is 3.
    const float entry = (-B - std::sqrt(disc)) / (2.0f * A);
    // Written as a negation so that the NaN from a zero direction is rejected too.
    if (!(entry > 0.0f))
        return false;
    t = entry;
    return true;
}

bool PointNearOrOnSide2D(const CVector2& a, const CVector2& b, const CVector2& p, bool side,
                         float toleranceSquared)
{
    if (IsRightOfLine2D(a, b, p) == side)
        return true;
    const CVector2 d = p - ProjectPointOnLine2D(a, b, p);
    return Vec2Dot(d, d) < toleranceSquared;
}

namespace
{

// An edge of P separates when every vertex of Q lies on its outer side and
// none is within the tolerance of its line.
bool HasSeparatingEdge(const CVector2* P, int n, const CVector2* Q, int m, float tol2)
{
    for (int i = 0; i < n; ++i)
    {
        const CVector2& a = P[i];
        const CVector2& b = P[(i + 1) % n];
        // The previous vertex of a convex polygon lies on the inner side of the edge, so either
        // winding works.
        const bool inner = IsRightOfLine2D(a, b, P[(i + n - 1) % n]);
        bool separates = true;
        for (int j = 0; j < m && separates; ++j)
        {
            if (IsRightOfLine2D(a, b, Q[j]) == inner)
                separates = false;
            else
            {
                const CVector2 d = Q[j] - ProjectPointOnLine2D(a, b, Q[j]);
                if (Vec2Dot(d, d) < tol2)
                    separates = false;
            }
        }
        if (separates)
            return true;
    }
    return false;
}

} // namespace

bool ConvexPolygonsOverlap2D(const CVector2* P, int n, const CVector2* Q, int m, float tolerance)
{
    if (m == 0)
        return false;
    const float tol2 = tolerance * tolerance;
    // For convex polygons in the plane, a separating line can be found along an edge of one of
    // them, so the edges of both have to be tried.
    return !HasSeparatingEdge(P, n, Q, m, tol2) && !HasSeparatingEdge(Q, m, P, n, tol2);
}

bool TrianglesOverlap2D(const CVector2 first[3], const CVector2 second[3], float tolerance)
{
    return ConvexPolygonsOverlap2D(first, 3, second, 3, tolerance);
}
