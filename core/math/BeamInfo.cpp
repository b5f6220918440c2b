/*
 * Sweeps a sphere along a segment by reducing each test to a segment query against a shape
 * enlarged or shifted by the radius. A triangle is split into its face, its edges and its corners,
 * and the smallest hit fraction wins. The sub-tests share m_Hit as their output, and the polygon
 * test lowers m_Radius for a while, so each result must be copied before the next test runs.
 * Start, end and radius must be in place before Setup, since the margin is computed from the
 * radius.
 */
#include "core/math/BeamInfo.h"

#include "core/math/Geometry.h"

#include <algorithm>
#include <cmath>

void BeamInfo::Setup()
{
    SetupWithMargin(m_Radius + 0.1f);
}

bool BeamInfo::IntersectBox(const CBox& box)
{
    // Square growth is conservative at corners: with radius 1, a centre 0.9 beyond the corner on
    // two axes is 1.27 away, yet still inside the grown box.
    CBox grown = box;
    grown.ExpandBy(m_Radius);
    return RayInfo::IntersectBox(grown);
}

bool BeamInfo::IntersectSphere(const CVector3& centre, float radius)
{
    if (!RayInfo::IntersectSphere(centre, radius + m_Radius))
        return false;
    if (m_Flags & kQueryDetails)
    {
        // The base test hits the grown sphere, where the beam's centre is; stepping from the
        // sphere's centre by the original radius gives the contact instead.
        m_Hit.m_Point = centre + m_Hit.m_Normal * radius;
        if (m_Hit.m_Depth > m_Radius)
            m_Hit.m_Depth -= m_Radius;
    }
    return true;
}

bool BeamInfo::IntersectTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                 const CVector3& n, uint32_t flags, const CBox* bounds)
{
    // Makes the test two-sided. A start exactly on the plane gives 0 and takes the flipped normal.
    if (Vec3Dot(n, m_Start - p0) > 0.0f)
        return IntersectPolygon(p0, p1, p2, n, flags, bounds);
    return IntersectPolygon(p0, p1, p2, -n, flags, bounds);
}

bool BeamInfo::IntersectPolygon(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                const CVector3& n, uint32_t flags, const CBox*)
{
    // Every sub-test writes m_Hit, even some that then fail, so the nearest hit so far lives in
    // this copy.
    CHitRecord best;
    if (BeamFaceTest(p0, p1, p2, n))
        best = m_Hit;

    // Edges and corners use a slightly smaller radius, so that a hit the face
    // test found is not taken again by its rim.
    const float radius = m_Radius;
    m_Radius = radius * 0.95f;
    const CVector3* corners[3] = {&p0, &p1, &p2};
    for (int i = 0; i < 3; ++i)
    {
        if (!(flags & (kPrimitiveEdge0 << i)))
            continue;
        // The strict comparison keeps the earlier hit on a tie, so the face wins over an edge at
        // the same fraction.
        if (BeamEdgeTest(*corners[i], *corners[(i + 1) % 3]) && m_Hit.m_Fraction < best.m_Fraction)
        {
            const float s = m_Hit.m_U;
            best = m_Hit;
            // Turns the position s along the edge into weights of p1 and p2. On edge 1, from p1 to
            // p2, s = 0.25 gives (0.75, 0.25); on edge 2, from p2 to p0, it gives (0, 0.75).
            const float uv[3][2] = {{s, 0.0f}, {1.0f - s, s}, {0.0f, 1.0f - s}};
            best.m_U = uv[i][0];
            best.m_V = uv[i][1];
        }
    }
    for (int j = 0; j < 3; ++j)
    {
        if (!(flags & (kPrimitiveCorner0 << j)))
            continue;
        // The base version is named because the override would add m_Radius a second time.
        if (RayInfo::IntersectSphere(*corners[j], m_Radius))
        {
            m_Hit.m_Point = *corners[j];
            if (m_Hit.m_Fraction < best.m_Fraction)
            {
                best = m_Hit;
                const float uv[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
                best.m_U = uv[j][0];
                best.m_V = uv[j][1];
            }
        }
    }
    // The full radius must be back before returning, as the next primitive is tested with the same
    // beam.
    m_Radius = radius;
    m_Hit = best;
    return best.m_Fraction < FLT_MAX;
}

bool BeamInfo::BeamFaceTest(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                            const CVector3& n)
{
    const float R = m_Radius;
    if (m_Flags & kQueryStartInside)
    {
        // Signed distance of the start from the plane. Within R on either side, and over the
        // triangle, the sweep already touches at fraction 0.
        const float a = Vec3Dot(n, m_Start - p0);
        if (std::fabs(a) <= R && IsPointInTriangle(m_Start, p0, p1, p2, n))
        {
            m_Hit.m_Fraction = 0.0f;
            m_Hit.m_Point = m_Start - n * R;
            m_Hit.m_Normal = n;
            m_Hit.m_Depth = R - a;
            m_Hit.m_Kind = kHitFace;
            return true;
        }
    }
    if (R > m_Length)
    {
        // A sphere larger than its own sweep: the end position decides.
        const float c = Vec3Dot(n, m_End - p0);
        if (std::fabs(c) > R || !IsPointInTriangle(m_End, p0, p1, p2, n))
            return false;
        const float e = Vec3Dot(n, m_Start - p0);
        float t = 0.0f;
        // Finds where the distance falls to R. With R = 2, e = 2.5 and c = 1.5, t = 0.5 / 1 = 0.5,
        // and halfway the centre is 2 from the plane. The next branch mirrors this for a start
        // behind the plane; otherwise t stays 0 because the start already overlaps.
        if (e > R)
            t = std::clamp((e - R) / (e - c), 0.0f, 1.0f);
        else if (e < -R)
            t = std::clamp((R + e) / (e - c), 0.0f, 1.0f);
        else
            m_Hit.m_Depth = R - e;
        m_Hit.m_Fraction = t;
        m_Hit.m_Normal = n;
        m_Hit.m_Kind = kHitFace;
        m_Hit.m_Point = m_Start + (m_End - m_Start) * t - n * R;
        return true;
    }
    // The sphere touches the plane where its lowest point crosses it: move
    // the segment by -R*n and run the segment test.
    const CVector3 shift = n * R;
    m_Start -= shift;
    m_End -= shift;
    const bool hit = RayInfo::IntersectPolygon(p0, p1, p2, n, kPrimitiveAll, nullptr);
    // The edge and corner tests that follow read the unshifted segment. Direction and length need
    // no repair, since a shift changes neither.
    m_Start += shift;
    m_End += shift;
    return hit;
}

bool BeamInfo::BeamEdgeTest(const CVector3& a, const CVector3& b)
{
    const float R = m_Radius;
    bool hit = false;
    if (m_Flags & kQueryStartInside)
    {
        // The start touches the edge when its projection falls between a and b and its distance
        // from that point is at most R. Beyond the ends the corner tests take over.
        const float s = ProjectParam3D(a, b, m_Start);
        if (s >= 0.0f && s <= 1.0f)
        {
            const CVector3 offset = m_Start - (a + (b - a) * s);
            const float dist = offset.Length();
            if (dist <= R)
            {
                if (m_Flags & kQueryDetails)
                {
                    m_Hit.m_Point = m_Start;
                    // The small addend avoids a division by zero when the start lies on the edge
                    // itself; the normal is then zero.
                    m_Hit.m_Normal = offset * (1.0f / (dist + 0.000001f));
                    m_Hit.m_Fraction = 0.0f;
                    m_Hit.m_U = s;
                    m_Hit.m_Depth = std::fmax(0.0f, R - dist);
                    m_Hit.m_Kind = kHitEdge;
                }
                else
                    m_Hit.m_Fraction = 0.0f;
                hit = true;
            }
        }
    }
    if (!hit)
    {
        const CVector3 e = Vec3Normalized(b - a);
        const CVector3 m = Vec3Cross(m_Direction, e);
        const float mLen = m.Length();
        // A beam parallel to the edge has no single crossing of the cylinder's side, and the
        // division below would break down.
        if (mLen < 0.000001f)
            return false;
        const CVector3 k = m * (1.0f / mLen);
        const CVector3 sa = m_Start - a;
        // Shortest distance between the two infinite lines, measured along their common
        // perpendicular k.
        const float d = std::fabs(Vec3Dot(k, sa));
        if (d > R)
            return false;
        // Closest approach of the two lines, stepped back to where the
        // segment enters the cylinder.
        const float t0 = -Vec3Dot(k, Vec3Cross(sa, e)) / mLen;
        const CVector3 g = Vec3Normalized(Vec3Cross(k, e));
        // Half the chord through the cylinder, lengthened for a slanted beam. With R = 5 and d = 3
        // the half chord is 4; a perpendicular beam enters at t0 - 4, while a dot product of 0.5
        // makes it t0 - 8.
        const float t = t0 - std::fabs(std::sqrt(R * R - d * d) / Vec3Dot(m_Direction, g));
        if (t < 0.0f || t > m_Length)
            return false;
        const CVector3 c = m_Start + m_Direction * t;
        const float s = ProjectParam3D(a, b, c);
        m_Hit.m_U = s;
        // The cylinder is endless up to here; this cuts it at a and b.
        if (s < 0.0f || s > 1.0f)
            return false;
        if (!(m_Flags & kQueryDetails))
        {
            // As the sphere test does: a bare hit reads as fraction 0, so the
            // polygon test does not lose it against its best record.
            m_Hit.m_Fraction = 0.0f;
            return true;
        }
        m_Hit.m_Fraction = t * m_InvLength;
        m_Hit.m_Point = c;
        m_Hit.m_Normal = Vec3Normalized(c - (a + (b - a) * s));
        m_Hit.m_Kind = kHitEdge;
    }
    // Replaces the centre position stored above with the contact point, one current radius back
    // along the normal.
    if (m_Flags & kQueryDetails)
        m_Hit.m_Point = m_Start + (m_End - m_Start) * m_Hit.m_Fraction - m_Hit.m_Normal * R;
    return true;
}
