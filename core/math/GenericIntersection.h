#pragma once

#include "core/math/Box.h"
#include "core/math/HitRecord.h"
#include "core/math/Vector3.h"

#include <cstdint>

// Query flag bits (GenericIntersection::m_Flags).
enum : uint32_t
{
    // Spatial hierarchy queries: walk the hierarchy front to back instead of
    // testing the objects around the query's box one by one.
    kQueryLong = 0x1,
    // CMultiIntersection and spatial hierarchy queries: keep looking for the
    // nearest hit instead of stopping at the first.
    kQueryNearest = 0x2,
    // Physics ray queries: a body whose mesh is not its own collision
    // geometry answers with the mesh's visible faces.
    kQueryMeshFaces = 0x4,
    // A query that starts inside a sphere, an edge cylinder or within the
    // radius of a face counts as a hit at fraction 0.
    kQueryStartInside = 0x100,
    // Compute the hit details (point, normal, fraction), not only whether
    // there is a hit.
    kQueryDetails = 0x400,
    kQueryDirectionValid = 0x800,
    kQueryBoundsValid = 0x1000,
};

// Primitive flag bits (the flags argument of IntersectPolygon and
// IntersectTriangle, chosen per primitive by the caller).
enum : uint32_t
{
    // BeamInfo: test edge 0, 1, 2 (p0->p1, p1->p2, p2->p0).
    kPrimitiveEdge0 = 0x4,
    kPrimitiveEdge1 = 0x8,
    kPrimitiveEdge2 = 0x10,
    // BeamInfo: test corner 0, 1, 2.
    kPrimitiveCorner0 = 0x20,
    kPrimitiveCorner1 = 0x40,
    kPrimitiveCorner2 = 0x80,
    // Face, all edges and all corners.
    kPrimitiveAll = 0xFF,
    // The parallelogram spanned by p1 - p0 and p2 - p0 instead of the
    // triangle.
    kPrimitiveParallelogram = 0x100,
};

// Query kinds (GenericIntersection::m_Kind).
enum : int32_t
{
    kQueryRay = 1,
    kQueryBeam = 2,
    kQueryMulti = 6,
};

// A ray cast or swept test, prepared once with Setup and then offered
// primitives one at a time by whoever walks the geometry. A test that returns
// true has filled m_Hit; the walker keeps the nearest hit by its fraction.
// Tests may write parts of m_Hit before they reject, so compare fractions
// only after a true result.
class GenericIntersection
{
public:
    int32_t m_Kind = 0;
    uint32_t m_Flags = kQueryDetails;
    uint32_t m_Reserved = 0;
    CHitRecord m_Hit;
    // Unit direction from start to end, once set up.
    CVector3 m_Direction = {0.0f, 0.0f, 0.0f};
    float m_Length = 0.0f;
    // 1 / (length + 0.000001).
    float m_InvLength = 0.0f;
    // Around the whole query, for early rejection by walkers.
    CBox m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

    virtual ~GenericIntersection() = default;

    virtual void Setup() {}
    virtual bool IntersectBox(const CBox& box) = 0;
    // One-sided: the normal n faces the side the query comes from.
    virtual bool IntersectPolygon(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                  const CVector3& n, uint32_t flags, const CBox* bounds) = 0;
    // Two-sided.
    virtual bool IntersectTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                   const CVector3& n, uint32_t flags, const CBox* bounds) = 0;
    virtual bool IntersectSphere(const CVector3& centre, float radius) = 0;
    virtual bool IntersectOther(const void*, const void*) { return false; }

    // Copies kind, flags, reserved word, hit record, direction, lengths and
    // bounds.
    void CopyFrom(const GenericIntersection& other)
    {
        m_Kind = other.m_Kind;
        m_Flags = other.m_Flags;
        m_Reserved = other.m_Reserved;
        m_Hit = other.m_Hit;
        m_Direction = other.m_Direction;
        m_Length = other.m_Length;
        m_InvLength = other.m_InvLength;
        m_Bounds = other.m_Bounds;
    }

protected:
    GenericIntersection() = default;
    GenericIntersection(const GenericIntersection&) = default;
    GenericIntersection& operator=(const GenericIntersection&) = default;
};
