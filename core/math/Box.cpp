/*
 * Builds, scales and transforms axis-aligned boxes and tests them against spheres. Both transforms
 * finish a local result before writing the output, so a box may be its own output.
 */
#include "core/math/Box.h"

#include "core/math/XForm.h"

CBox& CBox::FromPoints(const CVector3* points, int count)
{
    // Without points the box keeps its previous value.
    if (count <= 0)
        return *this;
    FromCorners(points[0], points[0]);
    for (int i = 1; i < count; ++i)
        AddPoint(points[i]);
    return *this;
}

void CBox::ScaleAboutCentre(float s)
{
    // Each side takes half the change: extent 4 with s = 1.5 grows by 1 per side, to 6.
    const CVector3 grow = GetExtent() * ((s - 1.0f) * 0.5f);
    min -= grow;
    max += grow;
}

void CBox::TransformToWorld(const CXForm& xform, CBox& out) const
{
    const CVector3 e = GetExtent();
    const CVector3 corner = xform.TransformPoint(min);
    const CVector3 ax = xform.Row(0) * e.x, ay = xform.Row(1) * e.y, az = xform.Row(2) * e.z;
    // Per axis the bounds of corner + any sum of the three edge vectors: add
    // the negative parts to the minimum and the positive ones to the maximum.
    CBox result = {corner, corner};
    for (const CVector3& edge : {ax, ay, az})
    {
        for (int i = 0; i < 3; ++i)
        {
            // With corner x at 10 and edge x parts 3, -2 and 0, the result spans 8 to 13, without
            // transforming all eight corners.
            if (edge[i] < 0.0f)
                result.min[i] += edge[i];
            else
                result.max[i] += edge[i];
        }
    }
    out = result;
}

void CBox::BoundsInLocalSpace(const CXForm& xform, CBox& out) const
{
    CBox result;
    const CVector3 first = xform.WorldToLocal(GetCorner(0));
    result.FromCorners(first, first);
    for (int c = 1; c < 8; ++c)
        result.AddPoint(xform.WorldToLocal(GetCorner(c)));
    out = result;
}

bool SphereOverlapsBox(const CVector3& centre, float radius, const CBox& box, int axes)
{
    // Sums squared distances outside the box, 0 for a centre inside; touching counts as overlap.
    // Only the first axes components are compared, so 2 ignores z.
    float sum = 0.0f;
    for (int i = 0; i < axes; ++i)
    {
        if (centre[i] < box.min[i])
        {
            const float d = box.min[i] - centre[i];
            sum += d * d;
        }
        else if (centre[i] > box.max[i])
        {
            const float d = centre[i] - box.max[i];
            sum += d * d;
        }
    }
    return sum <= radius * radius;
}
