/*
 * Scatters foliage over one terrain square from a painted map. The reader finds which foliage
 * colours the map shows under the square, each colour's entry turns its texels into weighted
 * rectangles in the square's own 0..1 coordinates, and each plant of that entry works out a count
 * and drops decorations into those rectangles. Every candidate is tested against the decorations
 * already recorded nearby, so what is placed first takes the room. One seed is threaded through
 * the draws for a plant, which makes their number and order part of the result. Earlier
 * decorations are not removed here; a second call adds to them.
 */
#include "assets/SourceDataSet.h"
#include "core/math/SeededRandom.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "terrain/PatchQuery.h"
#include "terrain/PatchSquare.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainDecoration.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kPlacementAttempts = 16;
// A square and plant never ask for more than this many decorations; a
// density read from a damaged ini could otherwise ask for billions.
constexpr float kMaxDecorationsPerSquare = 65536.0f;
// The list a decoration joins grows by this many entries at a time.
constexpr uint32_t kDecorationGrowth = 5;

// Relies on the grid keeping its squares in one array, so that the distance from the first square
// is the index.
int32_t SquareIndex(CRenderablePatchGrid& grid, const CPatchSquare& square)
{
    const CPatchSquare* first = grid.GetSquare(0);
    if (!first)
        return -1;
    const ptrdiff_t index = &square - first;
    return index >= 0 && index < grid.GetSquareCount() ? int32_t(index) : -1;
}

// floor(v) as an index clamped to lo..hi, safe for any float.
int32_t ClampedIndex(float v, int32_t lo, int32_t hi)
{
    // The negated test also sends NaN to lo. The cast at the end is then reached only by values
    // inside the bounds, where it cannot overflow.
    if (!(v >= float(lo)))
        return lo;
    if (v >= float(hi))
        return hi;
    return int32_t(v);
}

CColor TexelCentre(CMaterial& map, int32_t x, int32_t y, float w, float h)
{
    CColor colour;
    // Half a texel in from the edge, so the sample belongs to this texel and not to a border
    // between two: texel 3 of 8 is read at 0.4375.
    map.SampleColor(colour, {(float(x) + 0.5f) / w, (float(y) + 0.5f) / h}, 0);
    return colour;
}

CShadedMesh* FindPlantMesh(const std::string& name)
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    CSourceAsset* asset =
        dataSet && !name.empty() ? dataSet->GetObjectByName(name.c_str()) : nullptr;
    return asset && asset->GetKind() == kAssetMesh ? dynamic_cast<CShadedMesh*>(asset) : nullptr;
}

// The square, its side neighbours and its corner neighbours, each once.
int CollectNeighbourhood(CPatchSquare& square, CPatchSquare* out[9])
{
    int n = 0;
    auto add = [&](CPatchSquare* s)
    {
        // Skips missing neighbours at the terrain's edge, and squares already listed, which
        // corners reached from two sides would otherwise repeat.
        if (s && std::find(out, out + n, s) == out + n)
            out[n++] = s;
    };
    add(&square);
    CPatchSquare* sides[4];
    for (int side = 0; side < 4; ++side)
    {
        sides[side] = square.GetNeighbour(side);
        add(sides[side]);
    }
    // A corner is a side neighbour's neighbour one side either way from
    // where it sees the square: through the row neighbours, else the column
    // neighbours.
    auto corners = [&](CPatchSquare* via)
    {
        if (!via)
            return;
        const int back = via->GetNeighbourSide(&square);
        if (back < 0)
            return;
        add(via->GetNeighbour((back + 1) & 3));
        add(via->GetNeighbour((back + 3) & 3));
    };
    corners(sides[0]);
    corners(sides[2]);
    corners(sides[1]);
    corners(sides[3]);
    return n;
}
} // namespace

// Expects a unit normal. The axis chosen has a component between 0.2 and 0.95, so the division
// stays moderate, and its value is solved to make the dot product with n zero: (0.6, 0, 0.8) gives
// (-1.067, 0, 0.8), which normalizes to (-0.8, 0, 0.6).
void BuildTangentFrame(const CVector3& n, CVector3& t1, CVector3& t2)
{
    const float c[3] = {n.x, n.y, n.z};
    int axis = -1;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(c[i]) > 0.2f && std::fabs(c[i]) < 0.95f)
        {
            axis = i;
            break;
        }
    if (axis >= 0)
    {
        const int j = (axis + 1) % 3, k = (axis + 2) % 3;
        float t[3];
        t[axis] = -(c[j] * c[j] + c[k] * c[k]) / c[axis];
        t[j] = c[j];
        t[k] = c[k];
        t1 = {t[0], t[1], t[2]};
    }
    else
        t1 = Vec3Cross(n, {n.y, n.z, n.x});
    t1.Normalize();
    t2 = Vec3Cross(n, t1);
    t2.Normalize();
}

// Replaces the rows by unit vectors, so any scale has to be applied afterwards. With neither flag
// set the normal is ignored.
void AlignToSurface(const CVector3& normal, CVector3 rows[3], const CTerrainDecorationInfo& info)
{
    if (!info.m_bUpIsNormal && !info.m_bSkewTillFlush)
    {
        for (int r = 0; r < 3; ++r)
            rows[r].Normalize();
        return;
    }
    CVector3 n = normal;
    n.Normalize();
    CVector3 t1, t2;
    BuildTangentFrame(n, t1, t2);
    auto project = [&](CVector3 row)
    {
        CVector3 p = t1 * Vec3Dot(t1, row) + t2 * Vec3Dot(t2, row);
        p.Normalize();
        return p;
    };
    CVector3 flat = {rows[0].x, rows[0].y, 0.0f};
    // A first row that points almost straight up or down has no usable heading, and the x axis
    // stands in for it.
    if (flat.x * flat.x + flat.y * flat.y <= 0.001f)
        flat = {1.0f, 0.0f, 0.0f};
    else
        flat.Normalize();
    rows[0] = project(flat);
    rows[1] = project(rows[1]);
    // The first two rows now lie in the surface. With m_bUpIsNormal the third follows the normal
    // and the plant leans with the slope; with m_bSkewTillFlush alone it stays vertical, so the
    // plant is sheared until its base lies flush. When both are set, the normal wins.
    rows[2] = info.m_bUpIsNormal ? n : CVector3{0.0f, 0.0f, 1.0f};
}

bool CTerrainDecorationInfo::IsPlacementFree(CRenderablePatchGrid& grid, CPatchSquare& square,
                                             const CXForm& transform, float size) const
{
    // A plant without a placement radius fits anywhere, and one standing without a radius blocks
    // nobody, as the test on q below shows.
    const float r = m_PlacementRadius * size;
    if (!(r > 0.0f))
        return true;
    CPatchSquare* squares[9];
    const int count = CollectNeighbourhood(square, squares);
    const CVector3 p = transform.TransformPoint(m_PlacementCentre);
    for (int i = 0; i < count; ++i)
    {
        PatchSquareRecord* record = grid.GetSquareRecord(SquareIndex(grid, *squares[i]));
        if (!record)
            continue;
        for (uint32_t d = 0; d < record->GetCount(); ++d)
        {
            CTerrainDecoration* other = record->GetDecoration(d);
            const CTerrainDecorationInfo* info = other ? other->GetInfo() : nullptr;
            if (!info || !other->GetInstance())
                continue;
            const float q = other->m_Scale * info->m_PlacementRadius;
            if (!(q > 0.0f))
                continue;
            const CVector3 at =
                other->GetInstance()->GetLocalMatrix().TransformPoint(info->m_PlacementCentre);
            // Compares squares to avoid a root. Radii 1 and 2 at a distance of 2.9 collide, as 9 >
            // 8.41; at exactly 3 they only touch, which is allowed.
            if ((r + q) * (r + q) > (p - at).LengthSquared())
                return false;
        }
    }
    return true;
}

// Draws heading and size once, then tries up to kPlacementAttempts positions with them, so a big
// plant is not swapped for a small one that fits more easily. The seed stays advanced after a
// failure, and the next plant therefore starts from fresh numbers.
bool CTerrainDecorationInfo::ChoosePlacement(CRenderablePatchGrid& grid, CPatchSquare& square,
                                             const std::vector<CFoliageRect>& rects,
                                             const std::vector<float>& pickWeights, float total,
                                             uint32_t& seed, CXForm& transform, float& size,
                                             int32_t& attempts) const
{
    const float angle = SeededRandFraction(seed) * 6.283185307179586f;
    const float c = std::cos(angle), s = std::sin(angle);
    // A range of 0.25 maps fractions 0, 0.5 and 1 to factors 0.75, 1 and 1.25.
    const float f1 = 1.0f + m_ScaleRange.x * (SeededRandFraction(seed) - 0.5f) * 2.0f;
    // A negative range copies the factor before it and draws no number, so changing its sign also
    // shifts the draws that follow.
    const float f2 = m_ScaleRange.y >= 0.0f
                         ? 1.0f + m_ScaleRange.y * (SeededRandFraction(seed) - 0.5f) * 2.0f
                         : f1;
    const float f3 = m_ScaleRange.z >= 0.0f
                         ? 1.0f + m_ScaleRange.z * (SeededRandFraction(seed) - 0.5f) * 2.0f
                         : f2;
    const float s1 = f1 * m_BaseScale.x, s2 = f2 * m_BaseScale.y, s3 = f3 * m_BaseScale.z;
    // The s2 and s3 factors scale the two rows that span the base. Their mean scales the placement
    // radius, and the stretch of the third row stays out of it.
    size = (s3 + s2) * 0.5f;

    for (attempts = 1; attempts <= kPlacementAttempts; ++attempts)
    {
        float p = SeededRandFraction(seed) * total;
        // The last rectangle is the fallback in case rounding leaves p just above zero after all
        // weights are taken off. With weights 1 and 3 and a fraction of 0.5, p runs 2, 1, -2 and
        // picks the second.
        size_t pick = rects.size() - 1;
        for (size_t i = 0; i < rects.size(); ++i)
        {
            p -= pickWeights[i];
            if (!(p > 0.0f))
            {
                pick = i;
                break;
            }
        }
        const CFoliageRect& rect = rects[pick];
        // The draw for v comes before the one for u; swapping them would move the plants grown
        // from the same seed.
        const float rv = SeededRandFraction(seed);
        const float ru = SeededRandFraction(seed);
        const float u = rect.m_MinU + (rect.m_MaxU - rect.m_MinU) * ru;
        const float v = rect.m_MinV + (rect.m_MaxV - rect.m_MinV) * rv;
        CVector3 point, normal = {0.0f, 0.0f, 1.0f};
        // AlignToSurface needs the normal only when one of the flags is set, so the plain surface
        // point is enough here.
        if (!m_bUpIsNormal && !m_bSkewTillFlush)
            point = square.EvaluateSurfacePoint(u, v);
        else
            square.EvaluatePointAndNormal(u, v, point, normal);

        transform.SetIdentity();
        transform.position = point;
        transform.FaceTowards({point.x + c, point.y + s, point.z}, true);
        CVector3 rows[3] = {transform.orientation.row[0], transform.orientation.row[1],
                            transform.orientation.row[2]};
        AlignToSurface(normal, rows, *this);
        // Scaled only now, because AlignToSurface normalizes the rows and would wipe out an
        // earlier scale.
        transform.orientation.row[0] = rows[0] * s3;
        transform.orientation.row[1] = rows[1] * s2;
        transform.orientation.row[2] = rows[2] * s1;
        if (IsPlacementFree(grid, square, transform, size))
            return true;
    }
    // The loop leaves the counter one past the limit.
    attempts = kPlacementAttempts;
    return false;
}

// Needs one weight per rectangle and does nothing when the counts differ. The number of plants
// follows from the square's world area, the share of it that is painted, the density and the mean
// weight.
void CTerrainDecorationInfo::PlaceOnSquare(CRenderablePatchGrid& grid, CPatchSquare& square,
                                           const std::vector<CFoliageRect>& rects,
                                           const std::vector<float>& weights)
{
    if (rects.empty() || rects.size() != weights.size())
        return;
    const int32_t index = SquareIndex(grid, square);
    PatchSquareRecord* record = grid.GetSquareRecord(index);
    if (!record)
        return;
    std::vector<CFoliageRect> clamped = rects;
    std::vector<float> pickWeights(rects.size());
    const float f = m_EdgeDensityFactor;
    float total = 0.0f, area = 0.0f, heights = 0.0f;
    for (size_t i = 0; i < clamped.size(); ++i)
    {
        CFoliageRect& r = clamped[i];
        // Texels on the square's border reach past it; cutting them to 0..1 keeps plants on this
        // square and the area honest.
        r.m_MinU = std::max(r.m_MinU, 0.0f);
        r.m_MinV = std::max(r.m_MinV, 0.0f);
        r.m_MaxU = std::min(r.m_MaxU, 1.0f);
        r.m_MaxV = std::min(r.m_MaxV, 1.0f);
        const float a = (r.m_MaxU - r.m_MinU) * (r.m_MaxV - r.m_MinV);
        // The edge density factor lifts weak paint: with f at 0.25, a weight of 0 counts as 0.25,
        // 0.5 as 0.625 and 1 as 1. Multiplied by the area, it also makes a cut-off texel less
        // likely to be picked.
        const float h = f + weights[i] * (1.0f - f);
        pickWeights[i] = h * a;
        total += pickWeights[i];
        area += a;
        heights += h;
    }
    if (!(area > 0.0f))
        return;
    const CBox box = GetPatchChildBox(square);
    // A 32 by 32 square, half painted at full weight, with density 0.0625 and f at 0, expects 1024
    // * 0.5 * 0.0625 = 32 plants.
    const float expected = std::min(kMaxDecorationsPerSquare,
                                    (box.max.x - box.min.x) * (box.max.y - box.min.y) * area *
                                        m_Density * (heights / float(clamped.size()) + f));
    if (!(expected > 0.0f))
        return;
    const int32_t whole = int32_t(expected);
    uint32_t seed = PlacementSeed(uint32_t(index));
    CPlacementStatistics& statistics = GetPlacementStatistics();
    auto placeOne = [&]
    {
        CXForm transform;
        float size = 1.0f;
        int32_t attempts = 0;
        if (!ChoosePlacement(grid, square, clamped, pickWeights, total, seed, transform, size,
                             attempts))
        {
            ++statistics.m_Discarded;
            return;
        }
        ++statistics.m_Placed;
        statistics.m_Attempts += attempts;
        CShadedMesh* mesh = FindPlantMesh(m_MeshName);
        if (!mesh)
            return;
        auto* instance = new CMeshInstance;
        instance->Init(mesh, &transform, nullptr);
        CColor tint = m_ColorRange1;
        tint.Lerp(m_ColorRange2, SeededRandFraction(seed));
        CTerrainDecoration* decoration = record->AddDecoration(instance, this, kDecorationGrowth);
        if (!decoration)
        {
            // The record did not take the instance, so it is still ours to free.
            delete instance;
            return;
        }
        decoration->SetTint(tint);
        // IsPlacementFree reads this scale when later plants are tested against this one, so it
        // must be set before the next placement.
        decoration->m_Scale = size;
        grid.RegisterGroundDrawObject(&decoration->GetGDI(), decoration->GetWorldBounds(),
                                      m_bCastsShadow != 0, false);
    };
    for (int32_t i = 0; i < whole; ++i)
        placeOne();
    // The fraction left over becomes a chance: 2.3 gives two plants, and a third in about three
    // squares out of ten.
    if (SeededRandFraction(seed) <= expected - float(whole))
        placeOne();
}

void CTerrainColorEntry::PlaceOnSquare(CMaterial* map, CRenderablePatchGrid& grid,
                                       CPatchSquare& square, float minU, float minV, float maxU,
                                       float maxV)
{
    CTextureBitmap* bitmap = map ? map->GetTextureBitmap() : nullptr;
    if (!bitmap || !(maxU > minU) || !(maxV > minV))
        return;
    const float w = float(bitmap->GetWidth()), h = float(bitmap->GetHeight());
    const int32_t iw = int32_t(bitmap->GetWidth()), ih = int32_t(bitmap->GetHeight());
    // Takes in texels that are only partly under the square: from 0.25 to 0.5 on a map 10 wide,
    // the range 2.5 to 5 covers texels 2, 3 and 4.
    const int32_t x0 = ClampedIndex(std::floor(minU * w), 0, iw);
    const int32_t x1 = ClampedIndex(std::ceil(maxU * w), 0, iw);
    const int32_t y0 = ClampedIndex(std::floor(minV * h), 0, ih);
    const int32_t y1 = ClampedIndex(std::ceil(maxV * h), 0, ih);
    std::vector<CFoliageRect> rects;
    std::vector<float> weights;
    // The size of one texel measured in the square's coordinates. In the same example it is 0.1 /
    // 0.25 = 0.4, and texel 2 runs from -0.2 to 0.2 before the plant clamps it.
    const float du = (1.0f / w) / (maxU - minU), dv = (1.0f / h) / (maxV - minV);
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
        {
            const CColor colour = TexelCentre(*map, x, y, w, h);
            if (FoliageColourValue(colour) != FoliageColourValue(m_MapColor))
                continue;
            // Alpha is the painted density, brought from 0..255 to 0..1: 128 gives about 0.5.
            weights.push_back(float(colour.a) * 0.00392157f);
            const float u = (float(x) / w - minU) / (maxU - minU);
            const float v = (float(y) / h - minV) / (maxV - minV);
            rects.push_back({u + du, v + dv, u, v});
        }
    if (rects.empty())
        return;
    // List order matters: earlier plants are recorded first, and later ones have to fit around
    // them.
    for (CTerrainDecorationInfo* info : m_Infos)
        if (info)
            info->PlaceOnSquare(grid, square, rects, weights);
}

// The map is stretched over the root's box, so the square's place in that box gives its part of
// the map. Without a bitmap, a root or a box of positive width and depth nothing is placed.
void CTerrainDecorationReader::PlaceOnSquare(CMaterial* map, CRenderablePatchGrid& grid,
                                             CPatchSquare& square)
{
    CTextureBitmap* bitmap = map ? map->GetTextureBitmap() : nullptr;
    CPatchNode* root = grid.GetRoot();
    if (!bitmap || !root || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        return;
    const CBox box = GetPatchChildBox(square);
    const CBox& world = root->GetBox();
    const float gx = world.max.x - world.min.x, gy = world.max.y - world.min.y;
    if (!(gx > 0.0f) || !(gy > 0.0f))
        return;
    const float w = float(bitmap->GetWidth()), h = float(bitmap->GetHeight());
    const int32_t iw = int32_t(bitmap->GetWidth()), ih = int32_t(bitmap->GetHeight());
    const float minU = (box.min.x - world.min.x) / gx, minV = (box.min.y - world.min.y) / gy;
    const float maxU = (box.max.x - world.min.x) / gx, maxV = (box.max.y - world.min.y) / gy;
    const int32_t x0 = ClampedIndex(std::floor(minU * w), 0, iw);
    const int32_t x1 = ClampedIndex(std::ceil(minU * w + (box.max.x - box.min.x) * w / gx), 0, iw);
    const int32_t y0 = ClampedIndex(std::floor(minV * h), 0, ih);
    const int32_t y1 = ClampedIndex(std::ceil(minV * h + (box.max.y - box.min.y) * h / gy), 0, ih);
    std::vector<CTerrainColorEntry*> found;
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
        {
            CTerrainColorEntry* entry = FindColorEntry(TexelCentre(*map, x, y, w, h));
            // Each entry is kept once, in the order its colour is first met, since it scans the
            // whole area itself. Texels whose colour has no entry are passed over.
            if (entry && std::find(found.begin(), found.end(), entry) == found.end())
                found.push_back(entry);
        }
    for (CTerrainColorEntry* entry : found)
        entry->PlaceOnSquare(map, grid, square, minU, minV, maxU, maxV);
}
