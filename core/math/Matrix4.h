#pragma once

#include "core/math/Orientation.h"
#include "core/math/Vector3.h"

#include <cstring>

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

    // Rows (row0, 0), (row1, 0), (row2, 0), (position, 1). Each row is made
    // in a vector register and stored whole: the matrix is mostly read back
    // at once as whole rows (a product, a comparison, a copy to the device),
    // loads the processor cannot forward from stores of single floats.
    CMatrix4& FromXForm(const COrientation& orientation, const CVector3& position)
    {
        using Row = float __attribute__((vector_size(16)));
        const COrientation& o = orientation;
        const Row rows[4] = {Row{o.row[0].x, o.row[0].y, o.row[0].z, 0.0f},
                             Row{o.row[1].x, o.row[1].y, o.row[1].z, 0.0f},
                             Row{o.row[2].x, o.row[2].y, o.row[2].z, 0.0f},
                             Row{position.x, position.y, position.z, 1.0f}};
        static_assert(sizeof(rows) == sizeof(m), "a row per vector");
        std::memcpy(m, rows, sizeof(rows));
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
