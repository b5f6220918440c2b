#pragma once

#include "core/math/Vector3.h"

// A plane: normal x, y, z and offset d. The signed distance of a point p is
// n.p + d.
class CPlane
{
public:
    CVector3 normal;
    float d;

    CPlane& FromPointNormal(const CVector3& p, const CVector3& n)
    {
        normal = n;
        d = -Vec3Dot(n, p);
        return *this;
    }
};

inline float PlaneDistance(const CVector3& p, const CPlane& plane)
{
    return Vec3Dot(plane.normal, p) + plane.d;
}
