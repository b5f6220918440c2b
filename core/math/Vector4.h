#pragma once

#include "core/math/Matrix4.h"

// Four 32-bit floats, used as a homogeneous row vector with CMatrix4.
class CVector4
{
public:
    float x, y, z, w;

    // out[j] = x*m[0][j] + y*m[1][j] + z*m[2][j] + w*m[3][j]. out may be this.
    CVector4& TransformByMatrix4(const CMatrix4& m, CVector4& out) const
    {
        const float vx = x, vy = y, vz = z, vw = w;
        out.x = vx * m.m[0][0] + vy * m.m[1][0] + vz * m.m[2][0] + vw * m.m[3][0];
        out.y = vx * m.m[0][1] + vy * m.m[1][1] + vz * m.m[2][1] + vw * m.m[3][1];
        out.z = vx * m.m[0][2] + vy * m.m[1][2] + vz * m.m[2][2] + vw * m.m[3][2];
        out.w = vx * m.m[0][3] + vy * m.m[1][3] + vz * m.m[2][3] + vw * m.m[3][3];
        return out;
    }
};
