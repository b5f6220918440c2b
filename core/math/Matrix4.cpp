#include "core/math/Matrix4.h"

#include <cmath>

namespace
{

// Determinant of the 3x3 minor left when row r and column c are removed.
double Minor(const CMatrix4& a, int r, int c)
{
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
    {
        if (i != r)
            rows[k++] = i;
    }
    for (int i = 0, k = 0; i < 4; ++i)
    {
        if (i != c)
            cols[k++] = i;
    }
    auto e = [&](int i, int j) { return double(a.m[rows[i]][cols[j]]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

double Cofactor(const CMatrix4& a, int r, int c)
{
    return ((r + c) & 1) ? -Minor(a, r, c) : Minor(a, r, c);
}

double DeterminantDouble(const CMatrix4& a)
{
    double det = 0.0;
    for (int r = 0; r < 4; ++r)
        det += double(a.m[r][0]) * Cofactor(a, r, 0);
    return det;
}

} // namespace

float CMatrix4::Determinant() const
{
    return float(DeterminantDouble(*this));
}

void CMatrix4::GetAdjugate(CMatrix4& out) const
{
    CMatrix4 adj;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            adj.m[c][r] = float(Cofactor(*this, r, c));
    }
    out = adj;
}

bool CMatrix4::Invert(double epsilon)
{
    CMatrix4 adj;
    GetAdjugate(adj);
    const float det = Determinant();
    if (std::fabs(double(det)) <= epsilon)
        return false;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            m[r][c] = adj.m[r][c] / det;
    }
    return true;
}

void MultiplyMatrix4x4(const CMatrix4& a, CMatrix4& out, const CMatrix4& b)
{
    CMatrix4 result;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            result.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                             a.m[i][3] * b.m[3][j];
        }
    }
    out = result;
}
