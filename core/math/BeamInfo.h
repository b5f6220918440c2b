#pragma once

#include "core/math/RayInfo.h"

// A sphere of radius m_Radius swept from m_Start to m_End. Write start, end
// and radius, then Setup.
class BeamInfo : public RayInfo
{
public:
    float m_Radius = 0.0f;

    BeamInfo() { m_Kind = kQueryBeam; }

    // As RayInfo, with the bounds grown by radius + 0.1.
    void Setup() override;
    // The box grown by the radius, then the segment test.
    bool IntersectBox(const CBox& box) override;
    // The face always; edges and corners as the primitive flags ask
    // (kPrimitiveEdge0.., kPrimitiveCorner0..). The nearest of them is kept.
    bool IntersectPolygon(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                          const CVector3& n, uint32_t flags, const CBox* bounds) override;
    // The polygon test with the normal turned toward the start.
    bool IntersectTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                           const CVector3& n, uint32_t flags, const CBox* bounds) override;
    // The segment test against the sphere grown by the radius; the hit point
    // is the contact on the sphere's surface.
    bool IntersectSphere(const CVector3& centre, float radius) override;

    // The swept sphere against the triangle's plane, inside the triangle.
    bool BeamFaceTest(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                      const CVector3& n);
    // The segment against the cylinder of the current radius around a->b,
    // without end caps.
    bool BeamEdgeTest(const CVector3& a, const CVector3& b);
};
