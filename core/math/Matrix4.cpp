#include "core/math/Matrix4.h"

#include <cmath>

namespace
{

// The three indices other than i, in order.
constexpr int kOthers[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// Determinant of the 3x3 minor left when row r and column c are removed.
double Minor(const CMatrix4& a, int r, int c)
{
    const int* rows = kOthers[r];
    const int* cols = kOthers[c];
    auto e = [&](int i, int j) { return double(a.m[rows[i]][cols[j]]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

double Cofactor(const CMatrix4& a, int r, int c)
{
    return ((r + c) & 1) ? -Minor(a, r, c) : Minor(a, r, c);
}

// The determinant expanded along the first column, from those cofactors.
double DeterminantFromCofactors(const CMatrix4& a, const double cofactors[4][4])
{
    double det = 0.0;
    for (int r = 0; r < 4; ++r)
        det += double(a.m[r][0]) * cofactors[r][0];
    return det;
}

double DeterminantDouble(const CMatrix4& a)
{
    double cofactors[4][4];
    for (int r = 0; r < 4; ++r)
        cofactors[r][0] = Cofactor(a, r, 0);
    return DeterminantFromCofactors(a, cofactors);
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
    // Each cofactor once: the determinant takes the first column's, the
    // adjugate all of them (the same values Determinant and GetAdjugate
    // give).
    double cofactors[4][4];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            cofactors[r][c] = Cofactor(*this, r, c);
    }
    const float det = float(DeterminantFromCofactors(*this, cofactors));
    if (std::fabs(double(det)) <= epsilon)
        return false;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            m[r][c] = float(cofactors[c][r]) / det;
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
