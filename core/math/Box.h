#pragma once

#include "core/math/ScalarMath.h"
#include "core/math/Vector3.h"

#include <algorithm>

class CXForm;

// An axis-aligned box: minimum x, y, z then maximum x, y, z. The builders
// keep min <= max on every axis; the tests do not check it.
class CBox
{
public:
    CVector3 min, max;

    // Construction and update; each returns the box.
    CBox& FromCorners(const CVector3& a, const CVector3& b)
    {
        min = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
        max = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
        return *this;
    }
    CBox& FromCentreAndRadius(const CVector3& c, float radius)
    {
        min = {c.x - radius, c.y - radius, c.z - radius};
        max = {c.x + radius, c.y + radius, c.z + radius};
        return *this;
    }
    CBox& FromTriangle(const CVector3& a, const CVector3& b, const CVector3& c)
    {
        FromCorners(a, b);
        AddPoint(c);
        return *this;
    }
    // A count of 0 leaves the box as it was.
    CBox& FromPoints(const CVector3* points, int count);
    CBox& AddPoint(const CVector3& p)
    {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
        return *this;
    }
    CBox& AddBox(const CBox& o)
    {
        AddPoint(o.min);
        AddPoint(o.max);
        return *this;
    }
    CBox& Union(const CBox& a, const CBox& b)
    {
        const CBox u = {
            {std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
        *this = u;
        return *this;
    }
    void Translate(const CVector3& v)
    {
        min += v;
        max += v;
    }
    void ExpandBy(const CVector3& v)
    {
        min -= v;
        max += v;
    }
    void ExpandBy(float d) { ExpandBy(CVector3{d, d, d}); }
    // Every side moves outward by (s - 1) * 0.5 * extent.
    void ScaleAboutCentre(float s);
    // The axis-aligned bounds of this box carried by the transform. out may
    // be this box.
    void TransformToWorld(const CXForm& xform, CBox& out) const;
    // The bounds, in the transform's local coordinates, of this world box.
    void BoundsInLocalSpace(const CXForm& xform, CBox& out) const;

    // Queries.
    CVector3 GetExtent() const { return max - min; }
    float GetVolume() const
    {
        const CVector3 e = GetExtent();
        return e.x * e.y * e.z;
    }
    // Bit 0 max x, bit 1 max y, bit 2 max z; else the minimum.
    CVector3 GetCorner(int bits) const
    {
        return {(bits & 1) ? max.x : min.x, (bits & 2) ? max.y : min.y, (bits & 4) ? max.z : min.z};
    }
    CVector3 PointFromFractions(const CVector3& f) const
    {
        return {min.x + f.x * (max.x - min.x), min.y + f.y * (max.y - min.y),
                min.z + f.z * (max.z - min.z)};
    }
    CVector3 WrapPoint(const CVector3& p) const
    {
        return {WrapToRange(p.x, min.x, max.x), WrapToRange(p.y, min.y, max.y),
                WrapToRange(p.z, min.z, max.z)};
    }
    // Touching boxes overlap.
    bool Overlaps(const CBox& o) const
    {
        return !(o.min.x > max.x || o.max.x < min.x || o.min.y > max.y || o.max.y < min.y ||
                 o.min.z > max.z || o.max.z < min.z);
    }
    bool ContainsBox(const CBox& o) const
    {
        return min.x <= o.min.x && min.y <= o.min.y && min.z <= o.min.z && max.x >= o.max.x &&
               max.y >= o.max.y && max.z >= o.max.z;
    }
    // Inclusive, and right even for a box whose bounds are swapped.
    bool ContainsPoint(const CVector3& p) const
    {
        return IsBetween(p.x, min.x, max.x) && IsBetween(p.y, min.y, max.y) &&
               IsBetween(p.z, min.z, max.z);
    }
    // out is always written; true only when it has a positive extent on every
    // axis (touching boxes give false).
    bool Intersect(const CBox& o, CBox& out) const
    {
        const CBox i = {
            {std::max(min.x, o.min.x), std::max(min.y, o.min.y), std::max(min.z, o.min.z)},
            {std::min(max.x, o.max.x), std::min(max.y, o.max.y), std::min(max.z, o.max.z)}};
        out = i;
        return i.max.x > i.min.x && i.max.y > i.min.y && i.max.z > i.min.z;
    }
    // Per axis: p - min below the box, p - max above it, else 0.
    CVector3 OffsetFromBox(const CVector3& p) const
    {
        CVector3 o;
        for (int i = 0; i < 3; ++i)
            o[i] = p[i] < min[i] ? p[i] - min[i] : (p[i] > max[i] ? p[i] - max[i] : 0.0f);
        return o;
    }
    // The nearest point of the box; distance (when given) receives its
    // distance from p.
    void ClosestPoint(const CVector3& p, CVector3& out, float* distance = nullptr) const
    {
        const CVector3 offset = OffsetFromBox(p);
        out = p - offset;
        if (distance)
            *distance = offset.Length();
    }
};

inline CVector3 BoxCenter(const CBox& box)
{
    return (box.min + box.max) * 0.5f;
}

// Over the first axes axes: the squared distance of the centre from the box
// is at most radius squared.
bool SphereOverlapsBox(const CVector3& centre, float radius, const CBox& box, int axes = 3);
