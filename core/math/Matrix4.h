#pragma once

#include "core/math/Orientation.h"
#include "core/math/Vector3.h"

// A 4x4 matrix, sixteen floats, row-major m[row][column]. Points are row
// vectors (x, y, z, 1) multiplied from the left, so the translation sits in
// the fourth row and an affine matrix has the fourth column (0, 0, 0, 1).
// This is the layout the renderer hands to the device unchanged.
class CMatrix4
{
public:
    float m[4][4];

    CMatrix4& SetIdentity()
    {
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
                m[r][c] = r == c ? 1.0f : 0.0f;
        }
        return *this;
    }

    // Rows (row0, 0), (row1, 0), (row2, 0), (position, 1).
    CMatrix4& FromXForm(const COrientation& orientation, const CVector3& position)
    {
        for (int r = 0; r < 3; ++r)
        {
            m[r][0] = orientation.row[r].x;
            m[r][1] = orientation.row[r].y;
            m[r][2] = orientation.row[r].z;
            m[r][3] = 0.0f;
        }
        m[3][0] = position.x;
        m[3][1] = position.y;
        m[3][2] = position.z;
        m[3][3] = 1.0f;
        return *this;
    }

    // Cofactor expansion along the first column.
    float Determinant() const;
    // The transposed cofactor matrix.
    void GetAdjugate(CMatrix4& out) const;
    // General inverse. False and unchanged when |det| <= epsilon.
    bool Invert(double epsilon);

    // this = this * T(t).
    void PostTranslate(const CVector3& t)
    {
        for (auto& r : m)
        {
            r[0] += r[3] * t.x;
            r[1] += r[3] * t.y;
            r[2] += r[3] * t.z;
        }
    }

    // this = this * S(s).
    void PostScale(const CVector3& s)
    {
        for (auto& r : m)
        {
            r[0] *= s.x;
            r[1] *= s.y;
            r[2] *= s.z;
        }
    }

    // this = this * R4, R4 being the orientation's rows extended with 0 and a
    // fourth row (0, 0, 0, 1).
    void MultiplyByOrientation(const COrientation& o)
    {
        for (auto& r : m)
        {
            const CVector3 v = o.RotateVector({r[0], r[1], r[2]});
            r[0] = v.x;
            r[1] = v.y;
            r[2] = v.z;
        }
    }
};

inline void CopyMatrix4x4(CMatrix4& dst, const CMatrix4& src)
{
    dst = src;
}

// out = a * b (out may be a or b): a is applied first.
void MultiplyMatrix4x4(const CMatrix4& a, CMatrix4& out, const CMatrix4& b);

inline CVector3& CVector3::TransformPoint(const CMatrix4& mat, CVector3& out) const
{
    const float px = x, py = y, pz = z;
    out.x = px * mat.m[0][0] + py * mat.m[1][0] + pz * mat.m[2][0] + mat.m[3][0];
    out.y = px * mat.m[0][1] + py * mat.m[1][1] + pz * mat.m[2][1] + mat.m[3][1];
    out.z = px * mat.m[0][2] + py * mat.m[1][2] + pz * mat.m[2][2] + mat.m[3][2];
    return out;
}

inline CVector3& TransformPointByMatrix4(CVector3& out, const CMatrix4& mat, const CVector3& p)
{
    return p.TransformPoint(mat, out);
}
