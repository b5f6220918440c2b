#pragma once

#include "core/math/GenericIntersection.h"

// A segment query from m_Start to m_End. Write start and end, then Setup.
class RayInfo : public GenericIntersection
{
public:
    CVector3 m_Start = {0.0f, 0.0f, 0.0f};
    CVector3 m_End = {0.0f, 0.0f, 0.0f};

    RayInfo() { m_Kind = kQueryRay; }

    // Bounds (the segment's box grown by 0.1), unit direction and lengths. A
    // zero-length segment gets a zero direction and inverse length 1000000.
    void Setup() override;
    // Slab test. A start inside the box hits at fraction 0 with normal
    // (1, 0, 0); other hits carry the crossed face's normal pointing into the
    // box.
    bool IntersectBox(const CBox& box) override;
    // One-sided: the segment must go from the side n points to through the
    // plane. The triangle, or with kPrimitiveParallelogram the parallelogram.
    bool IntersectPolygon(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                          const CVector3& n, uint32_t flags, const CBox* bounds) override;
    // Two-sided; the hit normal faces the start.
    bool IntersectTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                           const CVector3& n, uint32_t flags, const CBox* bounds) override;
    bool IntersectSphere(const CVector3& centre, float radius) override;

    // CopyFrom plus start and end.
    void CopyConstruct(const RayInfo& other)
    {
        CopyFrom(other);
        m_Start = other.m_Start;
        m_End = other.m_End;
    }

protected:
    // Setup with the bounds grown by the given margin.
    void SetupWithMargin(float margin);
};
