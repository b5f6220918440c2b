/*
 * Evaluates and ray-tests the curved surface of a terrain square, and answers the patch tree's
 * questions about budgets, regions and neighbours. A square holds a cell index, not its points:
 * surface calls fetch the cell's entry through the group's grid structure and give a fixed answer
 * when there is none. Bernstein weights blend the 16 points into a surface point; derivative
 * weights in one direction give a tangent, and the two tangents' cross product is the normal. Ray
 * tests turn the patch into triangles, keep the chosen hit aside and convert its triangle weights
 * back to (u, v).
 */
#include "terrain/PatchSquare.h"

#include "core/math/RayInfo.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchTessellator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

// The four weights sum to 1, so a blend of points moves along with them. At t = 0.5 they are
// 0.125, 0.375, 0.375 and 0.125.
void BernsteinBasis(float t, float basis[4])
{
    const float s = 1.0f - t;
    basis[0] = s * s * s;
    basis[1] = 3.0f * t * s * s;
    basis[2] = 3.0f * t * t * s;
    basis[3] = t * t * t;
}

void BernsteinBasisWithDerivatives(float t, float basis[4], float derivatives[4])
{
    BernsteinBasis(t, basis);
    const float s = 1.0f - t;
    // These sum to 0, so shifting the whole net leaves its tangents alone. At t = 0.5 they are
    // -0.75, -0.75, 0.75 and 0.75.
    derivatives[0] = -3.0f * s * s;
    derivatives[1] = 3.0f * s * s - 6.0f * t * s;
    derivatives[2] = 6.0f * t * s - 3.0f * t * t;
    derivatives[3] = 3.0f * t * t;
}

namespace
{
const CVector3& At(const CVector3* net, int row, int column)
{
    return net[4 * row + column];
}

// Sum of weights[k] times the k-th point of a row (stepping 1) or a column
// (stepping 4) starting at first.
CVector3 Blend(const CVector3* first, int step, const float weights[4])
{
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k)
        sum += first[k * step] * weights[k];
    return sum;
}

// Sum over rows of rowWeights[r] times (sum over columns of
// columnWeights[c] P[r][c]).
CVector3 BlendAll(const CVector3* net, const float columnWeights[4], const float rowWeights[4])
{
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    for (int r = 0; r < 4; ++r)
        sum += Blend(net + 4 * r, 1, columnWeights) * rowWeights[r];
    return sum;
}

// Which of the three kinds a parameter is: 0 at 0, 2 at 1, 1 between.
int Kind(float t)
{
    // The comparison is exact: a parameter just short of 1 counts as between and takes the full
    // blend.
    return t == 0.0f ? 0 : (t == 1.0f ? 2 : 1);
}

CVector3 Normalized(CVector3 v)
{
    v.Normalize();
    return v;
}

CVector3 Cross(const CVector3& a, const CVector3& b)
{
    CVector3 out;
    a.Cross(b, out);
    return out;
}

// A cached cell's points padded to four floats blend a whole point per
// multiply and add, in BlendAll's order of operations lane by lane, so the
// result is BlendAll's bit for bit.
using Float4 = float __attribute__((vector_size(16)));

CVector3 BlendAllPadded(const float (*points)[4], const float columnWeights[4],
                        const float rowWeights[4])
{
    Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int r = 0; r < 4; ++r)
    {
        Float4 row = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int c = 0; c < 4; ++c)
        {
            Float4 point;
            // Copied instead of read through a cast pointer, so the points need not be aligned to
            // 16 bytes.
            std::memcpy(&point, points[4 * r + c], sizeof(point));
            row += point * columnWeights[c];
        }
        sum += row * rowWeights[r];
    }
    // The fourth lane is dropped, so the padding never reaches the result.
    return {sum[0], sum[1], sum[2]};
}

// Needs no case for borders: at u = 0 the derivative weights are -3, 3, 0 and 0, three times the
// difference of the first two columns, and normalizing removes the factor.
CVector3 EvaluateCellNormal(const CPatchCellEntry& entry, float u, float v)
{
    float bu[4], du[4], bv[4], dv[4];
    BernsteinBasisWithDerivatives(u, bu, du);
    BernsteinBasisWithDerivatives(v, bv, dv);
    return Normalized(Cross(BlendAllPadded(entry.m_BlendPoints, du, bv),
                            BlendAllPadded(entry.m_BlendPoints, bu, dv)));
}

void EvaluateCellPointAndNormal(const CPatchCellEntry& entry, float u, float v, CVector3& point,
                                CVector3& normal)
{
    // On a corner or an edge the net version does less work, reading one point or blending a
    // single row or column for the position.
    if (Kind(u) != 1 || Kind(v) != 1)
    {
        EvaluatePatchPointAndNormal(entry.m_Points, u, v, point, normal);
        return;
    }
    float bu[4], du[4], bv[4], dv[4];
    BernsteinBasisWithDerivatives(u, bu, du);
    BernsteinBasisWithDerivatives(v, bv, dv);
    point = BlendAllPadded(entry.m_BlendPoints, bu, bv);
    normal = Normalized(Cross(BlendAllPadded(entry.m_BlendPoints, du, bv),
                              BlendAllPadded(entry.m_BlendPoints, bu, dv)));
}
} // namespace

CVector3 EvaluateCachedCellPoint(const CPatchCellEntry& entry, float u, float v)
{
    return entry.EvaluatePoint(u, v);
}

CVector3 CPatchCellEntry::EvaluateNetPoint(float u, float v) const
{
    return EvaluatePatchPoint(m_Points, u, v);
}

CVector3 EvaluatePatchPoint(const CVector3* net, float u, float v)
{
    const int ku = Kind(u), kv = Kind(v);
    // u picks the column and v the row: (1, 0) is row 0, column 3, which is net[3].
    if (ku != 1 && kv != 1)
        return At(net, kv == 0 ? 0 : 3, ku == 0 ? 0 : 3);
    float bu[4], bv[4];
    if (ku != 1)
    {
        BernsteinBasis(v, bv);
        // A column steps by 4: u = 1 blends points 3, 7, 11 and 15.
        return Blend(net + (ku == 0 ? 0 : 3), 4, bv);
    }
    BernsteinBasis(u, bu);
    // A row steps by 1: v = 1 blends points 12 to 15.
    if (kv != 1)
        return Blend(net + (kv == 0 ? 0 : 12), 1, bu);
    BernsteinBasis(v, bv);
    return BlendAll(net, bu, bv);
}

// The u tangent comes first in the cross product; exchanging the two would turn the normal to the
// other side.
CVector3 EvaluatePatchNormal(const CVector3* net, float u, float v)
{
    float bu[4], du[4], bv[4], dv[4];
    BernsteinBasisWithDerivatives(u, bu, du);
    BernsteinBasisWithDerivatives(v, bv, dv);
    return Normalized(Cross(BlendAll(net, du, bv), BlendAll(net, bu, dv)));
}

void EvaluatePatchPointAndNormal(const CVector3* net, float u, float v, CVector3& point,
                                 CVector3& normal)
{
    point = EvaluatePatchPoint(net, u, v);
    const int ku = Kind(u), kv = Kind(v);
    CVector3 t1, t2;
    if (ku != 1 && kv != 1)
    {
        // Corners: differences along the net's row and column, oriented
        // with u and v growing.
        const int r = kv == 0 ? 0 : 3, c = ku == 0 ? 0 : 3;
        // The neighbours one step inwards. At (1, 0) the corner is row 0, column 3, so t1 is
        // P[0][3] - P[0][2] and t2 is P[1][3] - P[0][3]. The true derivatives are three times as
        // long, which normalizing hides.
        const int rn = kv == 0 ? 1 : 2, cn = ku == 0 ? 1 : 2;
        t1 = ku == 0 ? At(net, r, cn) - At(net, r, c) : At(net, r, c) - At(net, r, cn);
        t2 = kv == 0 ? At(net, rn, c) - At(net, r, c) : At(net, r, c) - At(net, rn, c);
    }
    else if (ku != 1)
    {
        // On the edge u = 0 or 1: along it the boundary curve's derivative,
        // across it the difference of the boundary column and its
        // neighbour.
        float bv[4], dv[4];
        BernsteinBasisWithDerivatives(v, bv, dv);
        const int c = ku == 0 ? 0 : 3, cn = ku == 0 ? 1 : 2;
        const CVector3 edge = Blend(net + c, 4, bv), inner = Blend(net + cn, 4, bv);
        // The order swaps at u = 1 so that t1 points towards growing u on both edges; otherwise
        // the normal would flip there.
        t1 = ku == 0 ? inner - edge : edge - inner;
        t2 = Blend(net + c, 4, dv);
    }
    else if (kv != 1)
    {
        // The same with the directions exchanged: the boundary row gives the u tangent, and its
        // difference from the row beside it the v tangent. At v = 1 those are rows 3 and 2.
        float bu[4], du[4];
        BernsteinBasisWithDerivatives(u, bu, du);
        const int r = kv == 0 ? 0 : 3, rn = kv == 0 ? 1 : 2;
        const CVector3 edge = Blend(net + 4 * r, 1, bu), inner = Blend(net + 4 * rn, 1, bu);
        t1 = Blend(net + 4 * r, 1, du);
        t2 = kv == 0 ? inner - edge : edge - inner;
    }
    else
    {
        float bu[4], du[4], bv[4], dv[4];
        BernsteinBasisWithDerivatives(u, bu, du);
        BernsteinBasisWithDerivatives(v, bv, dv);
        t1 = BlendAll(net, du, bv);
        t2 = BlendAll(net, bu, dv);
    }
    normal = Normalized(Cross(t1, t2));
}

// ---------------------------------------------------------------------------
// CPatchChild.

uint16_t CPatchChild::GetTextureRegionIndex() const
{
    for (const CPatchChild* child = this; child; child = child->m_pParent)
        if (child->m_TextureRegionIndex != kNoTextureRegion)
            return child->m_TextureRegionIndex;
    return kNoTextureRegion;
}

int32_t CPatchChild::GetSquareCount() const
{
    // The cast relies on the leaf flag matching the real type: whatever is not a leaf must be a
    // CPatchNode.
    return IsLeaf() ? 1 : static_cast<const CPatchNode*>(this)->m_SquareCount;
}

int32_t CPatchChild::GetCornerVertexCount() const
{
    if (IsLeaf())
        return 4;
    const CPatchNode* node = static_cast<const CPatchNode*>(this);
    // A corner shared by squares counts once. Four squares in a 2 by 2 block have 4 inner edges
    // and 1 inner corner: 16 - 8 + 1 = 9, the points of a 3 by 3 grid.
    return 4 * node->m_SquareCount - 2 * int32_t(node->m_InnerEdges) +
           int32_t(node->m_InnerCorners);
}

int32_t CPatchChild::GetBaseTriangleCount() const
{
    return 2 * GetSquareCount();
}

int32_t CPatchChild::GetMaxTessellationLevel(int32_t maxTriangles, int32_t maxVertices) const
{
    float e = 1.0f, d = 0.0f, c = 0.0f;
    if (!IsLeaf())
    {
        const CPatchNode* node = static_cast<const CPatchNode*>(this);
        // Also keeps the divisions by e below away from zero.
        if (node->m_SquareCount <= 0)
            return 0;
        e = float(node->m_SquareCount);
        d = float(node->m_InnerEdges);
        c = float(node->m_InnerCorners);
    }
    // Solves 2N n^2 <= maxTriangles for n. The small addition keeps a root that rounds to just
    // under a whole number from losing a level: one square with 200 triangles gives 10.
    const float byTriangles = std::floor(std::sqrt(float(maxTriangles) / (2.0f * e)) + 0.0001f);
    // The vertex limit written as a quadratic in n: N n^2 + (2N - E) n + (C + N - E - maxVertices)
    // <= 0, whose larger root is the highest level. One square with 25 vertices has b = 2 and
    // discriminant 100, so (10 - 2) / 2 = 4, and 5 * 5 vertices fit.
    const float b = 2.0f * e - d;
    const float discriminant = b * b - 4.0f * e * (c + e - d - float(maxVertices));
    float byVertices = 0.0f;
    if (discriminant >= 0.0f)
        byVertices = std::floor((std::sqrt(discriminant) - b) / (2.0f * e) + 0.0001f);
    const float level = std::min(byTriangles, byVertices);
    // The root is negative when the budget is below the corner count, and that becomes level 0.
    return level > 0.0f ? int32_t(level) : 0;
}

// ---------------------------------------------------------------------------
// CPatchSquare.

CPatchCellEntry* CPatchSquare::GetCachedCell() const
{
    // Looked up on every call and not remembered in the square. The result can be null, so callers
    // test it before use.
    if (!m_pGroup || !m_pGroup->GetGridStructure())
        return nullptr;
    return m_pGroup->GetGridStructure()->GetCell(m_CellIndex);
}

CVector3 CPatchSquare::EvaluateSurfacePoint(float u, float v) const
{
    const CPatchCellEntry* entry = GetCachedCell();
    return entry ? entry->EvaluatePoint(u, v) : CVector3{0.0f, 0.0f, 0.0f};
}

CVector3 CPatchSquare::EvaluateSurfaceNormal(float u, float v) const
{
    const CPatchCellEntry* entry = GetCachedCell();
    return entry ? EvaluateCellNormal(*entry, u, v) : CVector3{0.0f, 0.0f, 1.0f};
}

void CPatchSquare::EvaluatePointAndNormal(float u, float v, CVector3& point, CVector3& normal) const
{
    const CPatchCellEntry* entry = GetCachedCell();
    if (!entry)
    {
        point = {0.0f, 0.0f, 0.0f};
        normal = {0.0f, 0.0f, 1.0f};
        return;
    }
    EvaluateCellPointAndNormal(*entry, u, v, point, normal);
}

CVector3 CPatchSquare::EvaluateFacetedPoint(float u, float v) const
{
    const CPatchCellEntry* entry = GetCachedCell();
    if (!entry)
        return {0.0f, 0.0f, 0.0f};
    constexpr int32_t n = kCollisionFacets;
    // Corner parameters as the collision shape computes them.
    constexpr float step = 1.0f / float(n);
    const auto corner = [entry](int32_t i, int32_t j)
    { return entry->EvaluatePoint(float(i) * step, float(j) * step); };
    const float fu = std::clamp(u, 0.0f, 1.0f) * float(n);
    const float fv = std::clamp(v, 0.0f, 1.0f) * float(n);
    // At u = 1, fu is 4, which would name a fifth cell; the limit puts it in the last one with s =
    // 1.
    const int32_t c = std::min(int32_t(fu), n - 1), r = std::min(int32_t(fv), n - 1);
    const float s = fu - float(c), t = fv - float(r);
    const CVector3 b = corner(c + 1, r), cc = corner(c, r + 1);
    // The cell's diagonal runs from b to cc, where s + t = 1. For u = 0.3 and v = 0.1, fu = 1.2
    // and fv = 0.4 give cell (1, 0) with s = 0.2 and t = 0.4, in the triangle at a.
    if (s + t <= 1.0f)
    {
        const CVector3 a = corner(c, r);
        return a + (b - a) * s + (cc - a) * t;
    }
    const CVector3 d = corner(c + 1, r + 1);
    // Measured back from d. On the diagonal both forms reduce to b * s + cc * t, so the surface
    // has no step there.
    return d + (cc - d) * (1.0f - s) + (b - d) * (1.0f - t);
}

bool CPatchSquare::IntersectRay(RayInfo& ray, bool findNearest, int32_t level) const
{
    // Set before the early returns, so that they too leave a record that reads as a miss.
    ray.m_Hit.m_Fraction = FLT_MAX;
    const CPatchCellEntry* entry = GetCachedCell();
    if (!entry)
        return false;
    CVector3 net[16];
    std::copy(entry->m_Points, entry->m_Points + 16, net);
    bool refine = false;
    int32_t n = level;
    if (n < 0)
    {
        // Level -1 becomes 0 and -5 becomes 4, both with the hit refined at the end.
        n = -level - 1;
        refine = true;
    }
    // At 181 a patch has 4 * 181 + 2 * 180 * 180 - 2 = 65522 faces, which 16 bits hold; at 182 it
    // would have 66248.
    n = std::min(n, kMaxIntersectLevel);

    CHitRecord best;
    bool hit = false;
    if (n == 0)
    {
        const CVector3 &p00 = net[0], &p03 = net[3], &p30 = net[12], &p33 = net[15];
        const CVector3 n1 = Normalized(Cross(p03 - p00, p30 - p00));
        const CVector3 n2 = Normalized(Cross(p30 - p33, p03 - p33));
        if (ray.IntersectTriangle(p00, p30, p03, n1, kPrimitiveAll, nullptr))
        {
            best = ray.m_Hit;
            // The hit's m_U weighs the second vertex, p30, which lies along v, and m_V the third,
            // p03, along u, hence the exchange. Weights 0.2 and 0.3 mean u = 0.3 and v = 0.2.
            best.m_U = ray.m_Hit.m_V;
            best.m_V = ray.m_Hit.m_U;
            hit = true;
        }
        // The second triangle is needed only if the first was missed or the nearer hit is wanted.
        if ((findNearest || !hit) &&
            ray.IntersectTriangle(p33, p03, p30, n2, kPrimitiveAll, nullptr))
        {
            if (!hit || ray.m_Hit.m_Fraction < best.m_Fraction)
            {
                best = ray.m_Hit;
                // This triangle starts at p33, where u and v are both 1, and its weights lead back
                // from there: 0.2 and 0.3 mean u = 0.7 and v = 0.8.
                best.m_U = 1.0f - ray.m_Hit.m_V;
                best.m_V = 1.0f - ray.m_Hit.m_U;
                hit = true;
            }
        }
    }
    else
    {
        PatchTessellationRecord record;
        // Equal levels on the four sides; the limit above also makes n fit the byte.
        for (uint8_t& l : record.m_Levels)
            l = uint8_t(n);
        // The first call has no buffers and only fills in the counts, which size the arrays for
        // the second. Strides are 6 bytes for three 16-bit indices and 8 for two floats.
        TessellatePatch(record, nullptr, 0, nullptr, 0, true, nullptr);
        std::vector<float> uv(size_t(record.m_VertexCount) * 2);
        std::vector<uint16_t> faces(size_t(record.m_FaceCount) * 3);
        if (!TessellatePatch(record, faces.data(), 6, uv.data(), 8, true, nullptr))
            return false;
        std::vector<CVector3> points(record.m_VertexCount);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = EvaluatePatchPoint(net, uv[2 * i], uv[2 * i + 1]);
        for (size_t f = 0; f < record.m_FaceCount; ++f)
        {
            const uint16_t i0 = faces[3 * f], i1 = faces[3 * f + 1], i2 = faces[3 * f + 2];
            const CVector3 &a = points[i0], &b = points[i1], &c = points[i2];
            // The faces are written flipped, so c - a comes first to put the normal on the same
            // side as the u by v cross product. A face with parameters (1, 1), (1, 0), (0, 1) has
            // edges (-1, 0) and (0, -1), whose cross product is positive.
            const CVector3 normal = Normalized(Cross(c - a, b - a));
            if (!ray.IntersectTriangle(a, b, c, normal, kPrimitiveAll, nullptr))
                continue;
            // On a tie the earlier face stays, as when the ray meets an edge two faces share.
            if (hit && !(ray.m_Hit.m_Fraction < best.m_Fraction))
                continue;
            best = ray.m_Hit;
            const float wb = ray.m_Hit.m_U, wc = ray.m_Hit.m_V;
            // Starts from a's parameters and moves towards b and c by their weights, the same
            // blend that gives the point on the flat triangle.
            best.m_U = uv[2 * i0] + wb * (uv[2 * i1] - uv[2 * i0]) + wc * (uv[2 * i2] - uv[2 * i0]);
            best.m_V = uv[2 * i0 + 1] + wb * (uv[2 * i1 + 1] - uv[2 * i0 + 1]) +
                       wc * (uv[2 * i2 + 1] - uv[2 * i0 + 1]);
            hit = true;
            if (!findNearest)
                break;
        }
    }
    if (!hit)
    {
        // Whatever the triangle tests left in the record, it must read as a miss again.
        ray.m_Hit.m_Fraction = FLT_MAX;
        return false;
    }
    // Only point and normal move to the curved surface. The fraction stays that of the flat
    // triangle, so the refined point need not lie exactly on the segment.
    if (refine)
        EvaluatePatchPointAndNormal(net, best.m_U, best.m_V, best.m_Point, best.m_Normal);
    ray.m_Hit = best;
    return true;
}

void CPatchSquare::FindPatchParameters(float x, float y, int32_t level, float& u, float& v) const
{
    u = v = -1.0f;
    const CPatchCellEntry* entry = GetCachedCell();
    if (!entry)
        return;
    RayInfo ray;
    // The margin of 10 at each end gives the segment length even over a flat patch and starts it
    // clear of the surface.
    ray.m_Start = {x, y, entry->GetBox().max.z + 10.0f};
    ray.m_End = {x, y, entry->GetBox().min.z - 10.0f};
    ray.Setup();
    // Takes the first face hit in face order, so where the surface folds over itself the result
    // need not be the topmost point.
    if (IntersectRay(ray, false, level))
    {
        u = ray.m_Hit.m_U;
        v = ray.m_Hit.m_V;
    }
}

// For u and v in 0..1 the weights are never negative and sum to 1, so the curved surface cannot
// leave the box of its points.
CBox CPatchSquare::GetBounds() const
{
    const CPatchCellEntry* entry = GetCachedCell();
    if (!entry)
        return {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // The entry's box is the box of its 16 points, kept with them.
    return entry->GetBox();
}

void CPatchSquare::InvalidateCachedCell() const
{
    if (m_pGroup && m_pGroup->GetGridStructure())
        m_pGroup->GetGridStructure()->InvalidateCell(m_CellIndex);
}

void CPatchSquare::RemapCachedCell() const
{
    if (m_pGroup && m_pGroup->GetGridStructure())
        m_pGroup->GetGridStructure()->RemapCachedCell(m_CellIndex);
}

CPatchSquare* CPatchSquare::GetNeighbour(int side) const
{
    if (!m_pGroup || !m_pGroup->GetGridStructure())
        return nullptr;
    const int32_t cell = m_pGroup->GetGridStructure()->GetNeighbourCell(m_CellIndex, side);
    // A negative cell means there is no neighbour on that side.
    return cell < 0 ? nullptr : m_pGroup->GetSquare(cell);
}

int CPatchSquare::GetNeighbourSide(const CPatchSquare* other) const
{
    // Without this test a null square would match the first side that has no neighbour, since
    // GetNeighbour returns null there.
    if (!other)
        return -1;
    for (int side = 0; side < 4; ++side)
        if (GetNeighbour(side) == other)
            return side;
    return -1;
}

int CPatchSquare::GetNextNeighbourSide(const CPatchSquare* other) const
{
    const int side = GetNeighbourSide(other);
    // Wraps round, so the side after 3 is 0.
    return side < 0 ? -1 : (side + 1) % 4;
}

int CPatchSquare::GetPreviousNeighbourSide(const CPatchSquare* other) const
{
    const int side = GetNeighbourSide(other);
    // Adding 3 steps back by one without a negative remainder: side 0 gives 3.
    return side < 0 ? -1 : (side + 3) % 4;
}
