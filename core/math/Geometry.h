#pragma once

#include "core/math/Orientation.h"
#include "core/math/Vector2.h"
#include "core/math/Vector3.h"

// Free geometric tests and constructions used by the collision, lightmap,
// terrain and AI code. Conventions of the math types apply (row vectors,
// right-handed, Z up).

// Parameter of p's projection on the line a-b (0 at a, 1 at b); 0 when a and
// b (nearly) coincide.
float ProjectParam2D(const CVector2& a, const CVector2& b, const CVector2& p);
CVector2 ProjectPointOnLine2D(const CVector2& a, const CVector2& b, const CVector2& p);
float ProjectParam3D(const CVector3& a, const CVector3& b, const CVector3& p);
CVector3 ProjectPointOnLine3D(const CVector3& a, const CVector3& b, const CVector3& p);

CVector2 ClosestPointOnSegment2D(const CVector2& a, const CVector2& b, const CVector2& p);
CVector3 ClosestPointOnSegment(const CVector3& a, const CVector3& b, const CVector3& p);

// p lies strictly right of the directed line a->b.
inline bool IsRightOfLine2D(const CVector2& a, const CVector2& b, const CVector2& p)
{
    return Vec2Cross(b - a, p - a) < 0.0f;
}

// Crossing of the segments a1-a2 and b1-b2 at a1 + s*(a2 - a1) = b1 + t*(b2 - b1).
// Parallel segments set s and t to the largest float and give false;
// otherwise point is written and the result is whether both s and t lie in
// 0..1.
bool SegmentIntersection2D(const CVector2& a1, const CVector2& a2, const CVector2& b1,
                           const CVector2& b2, CVector2& point, float& s, float& t);

// Solves m * out = rhs, m row-major (one equation per row), by Cramer's rule.
// False when the determinant is exactly 0.
bool SolveLinear3x3(const float m[3][3], CVector3& out, const CVector3& rhs);

// p seen along direction lies inside the triangle or on its boundary, for
// either winding.
bool IsPointInTriangle(const CVector3& p, const CVector3& a, const CVector3& b, const CVector3& c,
                       const CVector3& direction);
CVector3 ClosestPointOnTriangle(const CVector3& p, const CVector3& a, const CVector3& b,
                                const CVector3& c, const CVector3& normal);
// origin + u*(a - origin) + v*(b - origin).
CVector3 PointOnTriangleFromParams(const CVector2& uv, const CVector3& origin, const CVector3& a,
                                   const CVector3& b);
float TriangleArea(const CVector3& a, const CVector3& b, const CVector3& c);
float AngleBetweenVectors(const CVector3& a, const CVector3& b);
float AngleBetweenUnitVectors(const CVector3& a, const CVector3& b);

// The matrix that maps (u, v, 1) to the position of texture point (u, v) on
// the triangle. A singular texture mapping leaves its matrix uninverted.
COrientation BuildTriangleUVToPosition(const CVector2& t0, const CVector2& t1, const CVector2& t2,
                                       const CVector3& p0, const CVector3& p1, const CVector3& p2);
// The matrix that maps p - a to p's coordinates along the edges a->b, a->c
// and the normal.
COrientation BuildTriangleEdgeBasis(const CVector3& a, const CVector3& b, const CVector3& c);

// Entry of the ray origin + t*direction into the sphere; false when the
// entry is not ahead of the origin (also when the origin is inside).
bool IntersectRaySphere(const CVector3& origin, const CVector3& direction, const CVector3& centre,
                        float radius, float& t);

// p lies on the given side of a-b, or within sqrt(toleranceSquared) of the
// line.
bool PointNearOrOnSide2D(const CVector2& a, const CVector2& b, const CVector2& p, bool side,
                         float toleranceSquared);

// Separating-edge test of two convex polygons; touching within the tolerance
// counts as overlap.
bool ConvexPolygonsOverlap2D(const CVector2* P, int n, const CVector2* Q, int m, float tolerance);
bool TrianglesOverlap2D(const CVector2 first[3], const CVector2 second[3], float tolerance);
