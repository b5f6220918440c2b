/*
 * Stores, saves and queries the ground types and baked light of a patch terrain. Resize is the one
 * place that allocates the type, base and lattice arrays, so loading and resizing go through it,
 * and a null m_Types or m_Lattice means a grid without squares. World points become squares in
 * LocateTypeSquare, by the unit transform or by the patch leaf under the point; type blending and
 * light sampling both build on its square and fraction. Light is gathered into half-square cells
 * and averaged into lattice points, which hold half intensity until sampling doubles them. Type
 * edits can flag the patch texture regions that need redrawing.
 */
#include "terrain/TerrainTypeGrid.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/math/Geometry.h"
#include "core/math/Vector2.h"
#include "mesh/Material.h"
#include "mesh/StreamCounts.h"
#include "platform/DebugPrint.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchSquare.h"
#include "terrain/PatchTextureSet.h"
#include "ui/TextLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Bytes after the arrays: two transforms of twelve floats and the mapping.
constexpr uint64_t kTailBytes = 2 * 48 + 1;
// How far a light-lattice point lifted onto its facet is moved off it along
// its normal, as the lightmap bake lifts its samples.
constexpr float kFacetLift = 0.025f;

// Runs the same field order for reading and writing, so the two directions cannot drift apart. A
// failed read can leave xf partly overwritten, which is why ReadFrom passes locals and not the
// members.
bool SerializeXForm(CXForm& xf, CIOStream& stream, bool write)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!SerializeInt32(&xf.orientation.row[r][c], stream, write))
                return false;
    return SerializeInt32(&xf.position.x, stream, write) &&
           SerializeInt32(&xf.position.y, stream, write) &&
           SerializeInt32(&xf.position.z, stream, write);
}

// Builds a pure scale plus translation. With no terms off the diagonal, SetBounds can write the
// inverse directly as reciprocals instead of inverting a matrix.
CXForm DiagonalXForm(float x, float y, float z, const CVector3& position)
{
    CXForm xf;
    xf.SetIdentity();
    xf.orientation.row[0] = {x, 0.0f, 0.0f};
    xf.orientation.row[1] = {0.0f, y, 0.0f};
    xf.orientation.row[2] = {0.0f, 0.0f, z};
    xf.position = position;
    return xf;
}

// floor(v) as an index clamped to lo..hi, safe for any float.
int32_t ClampedFloor(float v, int32_t lo, int32_t hi)
{
    // The negated test also sends NaN to lo. Both range tests come before the cast because
    // converting an out-of-range float to int32_t is undefined. With a range of 0..7, -3.2 gives
    // 0, 5.9 gives 5 and 1e20 gives 7.
    if (!(v >= float(lo)))
        return lo;
    if (v >= float(hi))
        return hi;
    return std::clamp(int32_t(std::floor(v)), lo, hi);
}
} // namespace

CTerrainTypeGrid::CTerrainTypeGrid()
{
    m_UnitToWorld.SetIdentity();
    m_WorldToUnit.SetIdentity();
}

// The unique_ptr members need CPatchTextureSet and CTextLine as complete types to destroy them.
// The header only forward-declares both, so the destructor belongs here and not inline in the
// class.
CTerrainTypeGrid::~CTerrainTypeGrid()
{
    Resize(0, 0);
}

// Drops the old contents. If just one side is 0, the other keeps its size but all three arrays
// stay null, so callers test the arrays and not a single dimension.
void CTerrainTypeGrid::Resize(int32_t width, int32_t height)
{
    m_Types.reset();
    m_BaseTypes.reset();
    m_Lattice.reset();
    m_Width = std::max(0, width);
    m_Height = std::max(0, height);
    const size_t n = size_t(m_Width) * size_t(m_Height);
    if (n == 0)
        return;
    m_Types.reset(new uint8_t[n]);
    m_BaseTypes.reset(new uint8_t[n]);
    std::memset(m_Types.get(), kFreshType, n);
    std::memset(m_BaseTypes.get(), kFreshType, n);
    // GetLatticeColumns and GetLatticeRows read m_Width and m_Height, so the new sizes must
    // already be stored. A 3 x 2 grid gets 7 x 5 = 35 points.
    const size_t points = size_t(GetLatticeColumns()) * size_t(GetLatticeRows());
    m_Lattice.reset(new CColor[points]);
    std::fill(m_Lattice.get(), m_Lattice.get() + points, CColor::FromWord(kFreshLatticeWord));
}

void CTerrainTypeGrid::ResizeKeepingContents(int32_t width, int32_t height)
{
    // The old sizes and arrays have to be taken out first, since Resize overwrites the sizes and
    // frees whatever the members still own.
    const int32_t oldWidth = m_Width, oldHeight = m_Height;
    const int32_t oldColumns = GetLatticeColumns();
    std::unique_ptr<uint8_t[]> types = std::move(m_Types);
    std::unique_ptr<uint8_t[]> base = std::move(m_BaseTypes);
    std::unique_ptr<CColor[]> lattice = std::move(m_Lattice);
    Resize(width, height);
    // With no old squares or no new ones there is nothing to copy. The new arrays then stay as
    // Resize left them.
    if (!types || !m_Types)
        return;
    const int32_t keepW = std::min(oldWidth, m_Width), keepH = std::min(oldHeight, m_Height);
    for (int32_t y = 0; y < keepH; ++y)
        for (int32_t x = 0; x < keepW; ++x)
        {
            // Old data is addressed with the old width and new data with Index, which uses the new
            // one. Growing from 4 to 6 squares wide moves square (1, 2) from offset 9 to offset
            // 13.
            const size_t from = size_t(x) + size_t(y) * size_t(oldWidth);
            m_Types[Index(x, y)] = types[from];
            m_BaseTypes[Index(x, y)] = base[from];
        }
    // The kept squares' points, the far edge of the kept region included.
    for (int32_t j = 0; j <= 2 * keepH; ++j)
        for (int32_t i = 0; i <= 2 * keepW; ++i)
            SetLatticePoint(i, j, lattice[size_t(i) + size_t(j) * size_t(oldColumns)]);
}

// Bounds, mapping mode and texture sets are kept; the arrays, the sizes and the two transforms go
// back to their starting state.
void CTerrainTypeGrid::Reset()
{
    Resize(0, 0);
    m_UnitToWorld.SetIdentity();
    m_WorldToUnit.SetIdentity();
}

// Derives both transforms from the box, so that its minimum maps to 0 and its maximum to 1 on each
// axis. For x from 10 to 30 the extent is 20, and a world x of 25 becomes 25 / 20 - 10 / 20 =
// 0.75.
void CTerrainTypeGrid::SetBounds(const CBox& box)
{
    m_Bounds = box;
    auto extent = [](float lo, float hi)
    {
        const float e = hi - lo;
        // A flat axis would make the reciprocals below divide by nearly zero, so it counts as one
        // unit long.
        return std::fabs(e) < 0.0001f ? 1.0f : e;
    };
    const float ex = extent(box.min.x, box.max.x), ey = extent(box.min.y, box.max.y),
                ez = extent(box.min.z, box.max.z);
    m_UnitToWorld = DiagonalXForm(ex, ey, ez, box.min);
    m_WorldToUnit = DiagonalXForm(1.0f / ex, 1.0f / ey, 1.0f / ez,
                                  {-box.min.x / ex, -box.min.y / ey, -box.min.z / ez});
}

void CTerrainTypeGrid::AddTextureSet(std::unique_ptr<CPatchTextureSet> set)
{
    m_TextureSets.push_back(std::move(set));
    // m_UsedSets runs parallel to m_TextureSets by index. A new set starts as unused and the
    // earlier flags keep their values.
    m_UsedSets.resize(m_TextureSets.size(), false);
}

CPatchTextureSet* CTerrainTypeGrid::GetTextureSet(int32_t i) const
{
    return i >= 0 && size_t(i) < m_TextureSets.size() ? m_TextureSets[size_t(i)].get() : nullptr;
}

// ---------------------------------------------------------------------------
// Saved form.

bool CTerrainTypeGrid::Serialize(CIOStream& stream, bool write)
{
    if (!write)
        return ReadFrom(stream);
    uint8_t version = 0;
    int32_t width = m_Width, height = m_Height;
    if (!SerializeByteBlock(&version, 1, stream, true) || !SerializeInt32(&width, stream, true) ||
        !SerializeInt32(&height, stream, true))
        return false;
    // An empty grid writes neither channels nor lattice, only version, sizes, transforms and
    // mapping. ReadFrom derives the same zero counts from the sizes, so the two stay in step.
    const size_t n = size_t(m_Width) * size_t(m_Height);
    if (n != 0)
    {
        if (!SerializeByteBlock(m_Types.get(), int(n), stream, true) ||
            !SerializeByteBlock(m_BaseTypes.get(), int(n), stream, true))
            return false;
        const size_t points = size_t(GetLatticeColumns()) * size_t(GetLatticeRows());
        // Only three bytes per point are stored. The alpha is dropped here and comes back as 255
        // on reading.
        std::vector<uint8_t> rgb(points * 3);
        for (size_t p = 0; p < points; ++p)
        {
            rgb[3 * p] = m_Lattice[p].r;
            rgb[3 * p + 1] = m_Lattice[p].g;
            rgb[3 * p + 2] = m_Lattice[p].b;
        }
        if (!SerializeByteBlock(rgb.data(), int(rgb.size()), stream, true))
            return false;
    }
    uint8_t mapping = m_Mapping;
    return SerializeXForm(m_UnitToWorld, stream, true) &&
           SerializeXForm(m_WorldToUnit, stream, true) &&
           SerializeByteBlock(&mapping, 1, stream, true);
}

// Reads and checks everything into locals, and touches the members only from the Resize call on,
// after the last check. That order is what lets a refused form leave the current grid as it was,
// so any new check belongs before that call.
bool CTerrainTypeGrid::ReadFrom(CIOStream& stream)
{
    uint8_t version = 0;
    if (!SerializeByteBlock(&version, 1, stream, false))
    {
        DebugPrintf("CTerrainTypeGrid::Serialize: the stored grid is empty\n");
        return false;
    }
    if (version > 0)
    {
        DebugPrintf("CTerrainTypeGrid::Serialize: version %u is newer than this program reads\n",
                    unsigned(version));
        return false;
    }
    int32_t width = 0, height = 0;
    if (!SerializeInt32(&width, stream, false) || !SerializeInt32(&height, stream, false))
    {
        DebugPrintf("CTerrainTypeGrid::Serialize: the stored grid is cut short\n");
        return false;
    }
    width = std::max(0, width);
    height = std::max(0, height);
    // Sizes in 64 bits (each side is below 2^31, so none of them wraps); the
    // arrays must still be in the stream before anything is allocated.
    const uint64_t n = uint64_t(width) * uint64_t(height);
    const uint64_t points = n ? (2 * uint64_t(width) + 1) * (2 * uint64_t(height) + 1) : 0;
    // Two type bytes per square, three colour bytes per lattice point, then the fixed tail. A 2 x
    // 1 grid has 2 squares and 5 x 3 = 15 points, so it needs 4 + 45 + 97 = 146 bytes.
    const uint64_t needed = 2 * n + 3 * points + kTailBytes;
    int64_t remaining = stream.RemainingBytes();
    // A negative count means the stream cannot tell its length, so a fixed ceiling stands in for
    // the real remainder.
    if (remaining < 0)
        remaining = mesh_stream::kUnknownRemainingCeiling;
    if (needed > uint64_t(remaining))
    {
        DebugPrintf("CTerrainTypeGrid::Serialize: a %d x %d grid does not fit in the %lld bytes "
                    "left\n",
                    width, height, static_cast<long long>(remaining));
        return false;
    }

    std::vector<uint8_t> types, base, rgb;
    CXForm unitToWorld, worldToUnit;
    uint8_t mapping = 0;
    if (!ReadByteRun(stream, n, types) || !ReadByteRun(stream, n, base) ||
        !ReadByteRun(stream, 3 * points, rgb) || !SerializeXForm(unitToWorld, stream, false) ||
        !SerializeXForm(worldToUnit, stream, false) ||
        !SerializeByteBlock(&mapping, 1, stream, false))
    {
        DebugPrintf("CTerrainTypeGrid::Serialize: the stored grid is cut short\n");
        return false;
    }
    // The byte is checked before it is cast to Mapping, because the rest of the class treats every
    // value other than the first two as Mapping2x2.
    if (mapping > Mapping2x2)
    {
        DebugPrintf("CTerrainTypeGrid::Serialize: mapping mode %u is not one this program knows\n",
                    unsigned(mapping));
        return false;
    }

    Resize(width, height);
    // Types index the texture sets, so stored values are cut to the last set present. With 3 sets
    // a stored 255 loads as 2; with none loaded the bytes come through unchanged. The sets should
    // therefore be in place before loading if this limit is to apply.
    const uint8_t highest =
        m_TextureSets.empty() ? 255 : uint8_t(std::min<size_t>(m_TextureSets.size() - 1, 255));
    for (size_t i = 0; i < n; ++i)
    {
        m_Types[i] = std::min(types[i], highest);
        m_BaseTypes[i] = std::min(base[i], highest);
    }
    // The stored order is red, green, blue, while CColor is brace-filled blue first, hence the
    // reversed indices.
    for (size_t p = 0; p < points; ++p)
        m_Lattice[p] = CColor{rgb[3 * p + 2], rgb[3 * p + 1], rgb[3 * p], 255};
    m_UnitToWorld = unitToWorld;
    m_WorldToUnit = worldToUnit;
    m_Mapping = Mapping(mapping);
    return true;
}

// ---------------------------------------------------------------------------
// Types.

void CTerrainTypeGrid::CollectDependentSquares(int32_t x, int32_t y, CPatchGroup& group,
                                               std::vector<CPatchSquare*>& out) const
{
    // Here squares are not tied to leaf cells, so the affected leaves are found by a box query in
    // world space. Unit z runs from 0 to 1 to take in the full height of the bounds.
    if (m_Mapping == MappingSpatial)
    {
        CPatchNode* root = group.GetRoot();
        if (!root)
            return;
        const float w = float(m_Width), h = float(m_Height);
        CBox box;
        box.FromCorners(m_UnitToWorld.TransformPoint({float(x - 1) / w, float(y - 1) / h, 0.0f}),
                        m_UnitToWorld.TransformPoint({float(x + 1) / w, float(y + 1) / h, 1.0f}));
        root->CollectSquaresInBox(box, 1, out);
        return;
    }
    // A leaf's texture blends into its neighbours', so they are redrawn too.
    const uint32_t stamp = ++PatchWalkCounter();
    // Side -1 stands for the square itself and 0 to 3 for its neighbours. The fresh stamp marks
    // squares already collected: in the 2x2 mode four adjoining leaves offer up to 20 candidates,
    // many of them repeated, and each is added once.
    auto addWithNeighbours = [&](CPatchSquare* square)
    {
        if (!square)
            return;
        for (int side = -1; side < 4; ++side)
        {
            CPatchSquare* s = side < 0 ? square : square->GetNeighbour(side);
            if (s && s->m_VisitStamp != stamp)
            {
                s->m_VisitStamp = stamp;
                out.push_back(s);
            }
        }
    };
    if (m_Mapping == MappingPerLeaf)
        addWithNeighbours(group.GetSquareAtCell(x, y));
    else
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i)
                addWithNeighbours(group.GetSquareAtCell(2 * x + i, 2 * y + j));
}

uint8_t* CTerrainTypeGrid::SetSquareType(int32_t x, int32_t y, uint8_t type, bool flagPatches,
                                         bool alsoBase, CPatchGroup* group)
{
    // This must come before the clamps below, as an empty side would give std::clamp an upper
    // limit of -1 under a lower limit of 0, which is undefined.
    if (!m_Types)
        return nullptr;
    // An excess type becomes the last set: with 4 sets, type 9 is stored as 3. The clamped value
    // is also what is compared and what goes into the base channel.
    if (!m_TextureSets.empty())
        type = uint8_t(std::min<size_t>(type, m_TextureSets.size() - 1));
    x = std::clamp(x, 0, m_Width - 1);
    y = std::clamp(y, 0, m_Height - 1);
    const size_t at = Index(x, y);
    // Only a real change flags regions, so setting the same type again costs no redraw. Without a
    // group nothing is flagged, even when flagPatches is set.
    if (m_Types[at] != type)
    {
        m_Types[at] = type;
        if (flagPatches && group)
        {
            std::vector<CPatchSquare*> squares;
            CollectDependentSquares(x, y, *group, squares);
            for (CPatchSquare* square : squares)
            {
                const uint16_t region = square->GetTextureRegionIndex();
                // A leaf without a texture region has no record to flag.
                if (region == kNoTextureRegion)
                    continue;
                if (CPatchTextureRegion* record = group->GetTextureRegion(region))
                    record->m_bNeedsUpdate = 1;
            }
        }
    }
    if (alsoBase)
        m_BaseTypes[at] = type;
    // The pointer leads into m_BaseTypes, so it is valid only until the next resize, reset or
    // successful load.
    return &m_BaseTypes[at];
}

// Finds the square either by the unit transform or by the leaf under the point. A leafHint saves
// the search for that leaf and is used even if the point lies outside it. On false the outputs are
// not a usable position.
bool CTerrainTypeGrid::LocateTypeSquare(const CVector3& point, CPatchGroup& group,
                                        CPatchSquare* leafHint, int32_t& x, int32_t& y, float& fx,
                                        float& fy) const
{
    x = y = 0;
    fx = fy = 0.0f;
    if (!m_Types)
        return false;
    // A direct-grid group is placed through the unit transform whatever m_Mapping says, so the
    // leaf lookup below is not reached for it.
    const Mapping mode = group.IsDirectGrid() ? MappingSpatial : m_Mapping;
    if (mode == MappingSpatial)
    {
        const CVector3 unit = m_WorldToUnit.TransformPoint(point);
        // Written as a negated range test so that NaN coordinates are refused before they reach
        // the integer cast.
        if (!(unit.x >= 0.0f && unit.x <= 1.0f && unit.y >= 0.0f && unit.y <= 1.0f))
            return false;
        // The far edge (u or v of 1) belongs to the last square.
        auto place = [](float u, int32_t count, int32_t& square, float& fraction)
        {
            // With 4 columns, u = 0.6 scales to 2.4, which is square 2 at fraction 0.4. At u = 1
            // the floor is 4 and is cut to square 3, leaving fraction 1.
            const float scaled = u * float(count);
            square = std::min(int32_t(std::floor(scaled)), count - 1);
            fraction = std::clamp(scaled - float(square), 0.0f, 1.0f);
        };
        place(unit.x, m_Width, x, fx);
        place(unit.y, m_Height, y, fy);
        return true;
    }

    CPatchSquare* leaf = leafHint ? leafHint : group.FindSquareAt(point.x, point.y);
    CBaseStructure* grid = group.GetGridStructure();
    int32_t cx = 0, cy = 0;
    if (!leaf || !grid || !grid->GetCellCoordinates(leaf->m_CellIndex, cx, cy))
        return false;
    // Both start out of range, so if the lookup leaves them unset the test below takes the outline
    // path.
    float u = -1.0f, v = -1.0f;
    leaf->FindPatchParameters(point.x, point.y, -3, u, v);
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
    {
        // Off the leaf: the nearest spot on its outline.
        static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const CVector2 p{point.x, point.y};
        float best = 0.0f;
        bool found = false;
        // Treats each side of the leaf as a straight segment between its corner points, seen from
        // above, and keeps the closest. An equal distance keeps the earlier side.
        for (int e = 0; e < 4; ++e)
        {
            const float* c0 = kCorners[e];
            const float* c1 = kCorners[(e + 1) % 4];
            const CVector3 a3 = leaf->EvaluateSurfacePoint(c0[0], c0[1]);
            const CVector3 b3 = leaf->EvaluateSurfacePoint(c1[0], c1[1]);
            const CVector2 a{a3.x, a3.y}, b{b3.x, b3.y};
            const CVector2 q = ClosestPointOnSegment2D(a, b, p);
            const CVector2 d = q - p;
            const float distance = d.x * d.x + d.y * d.y;
            if (found && !(distance < best))
                continue;
            found = true;
            best = distance;
            const CVector2 ab = b - a;
            const float length = ab.x * ab.x + ab.y * ab.y;
            // Projects the nearest spot back onto its side as a fraction from 0 to 1, which then
            // interpolates the corner parameters. A quarter of the way along the second side gives
            // u = 1, v = 0.25. A side of zero length takes its first corner instead of dividing by
            // zero.
            const float t =
                length > 0.0f
                    ? std::clamp(((q.x - a.x) * ab.x + (q.y - a.y) * ab.y) / length, 0.0f, 1.0f)
                    : 0.0f;
            u = c0[0] + (c1[0] - c0[0]) * t;
            v = c0[1] + (c1[1] - c0[1]) * t;
        }
    }
    if (mode == Mapping2x2)
    {
        // Each leaf covers half the square per axis, and an odd cell is the upper half. Cell 5
        // with u = 0.5 gives 0.25 + 0.5 = 0.75 in square 2. The parity has to be read before cx
        // and cy are halved.
        fx = u * 0.5f + ((cx & 1) ? 0.5f : 0.0f);
        fy = v * 0.5f + ((cy & 1) ? 0.5f : 0.0f);
        cx /= 2;
        cy /= 2;
    }
    else
    {
        fx = u;
        fy = v;
    }
    if (cx < 0 || cy < 0 || cx >= m_Width || cy >= m_Height)
        return false;
    x = cx;
    y = cy;
    return true;
}

bool CTerrainTypeGrid::GetBlendedTypesAt(const CVector3& point, CPatchGroup& group,
                                         CPatchSquare* leafHint, uint8_t types[4],
                                         float weights[4]) const
{
    int32_t x, y;
    float fx, fy;
    if (!LocateTypeSquare(point, group, leafHint, x, y, fx, fy))
        return false;
    // At or below one half the square's own column (row) takes the weight.
    int32_t x2 = x, y2 = y;
    float t, s;
    if (fx > 0.5f)
    {
        // In the last column the neighbour is the square itself, so the blend stays inside the
        // grid.
        x2 = std::min(x + 1, m_Width - 1);
        t = fx - 0.5f;
    }
    else
        t = fx + 0.5f;
    if (fy > 0.5f)
    {
        y2 = std::min(y + 1, m_Height - 1);
        s = fy - 0.5f;
    }
    else
        s = fy + 0.5f;
    // The slots can repeat a type, since x2 or y2 may equal x or y. Callers that want one weight
    // per type have to add up equal entries.
    types[0] = GetType(x, y);
    types[1] = GetType(x, y2);
    types[2] = GetType(x2, y);
    types[3] = GetType(x2, y2);
    // The weights sum to 1. For fx = 0.8 and fy = 0.3, t is 0.3, s is 0.8 and y2 equals y, giving
    // 0.14, 0.56, 0.06 and 0.24: the square itself gets 0.7 and the one at x + 1 gets 0.3.
    weights[0] = (1.0f - s) * (1.0f - t);
    weights[1] = s * (1.0f - t);
    weights[2] = t * (1.0f - s);
    weights[3] = t * s;
    return true;
}

// ---------------------------------------------------------------------------
// Light lattice.

void CTerrainTypeGrid::UpdateLightLattice(CPatchGroup& group, ITerrainLightGatherer& lights,
                                          const std::vector<CPatchSquare*>* leaves)
{
    if (!m_Lattice)
        return; // an empty grid lights nothing
    const int32_t W = 2 * m_Width, H = 2 * m_Height;
    // One cell per half square. Alpha doubles as the lit mark: 0 means no light gathered yet and
    // 255 means done, so overlapping or repeated leaves do not gather the same cell twice.
    std::vector<CColor> scratch(size_t(W) * size_t(H), CColor{0, 0, 0, 0});
    auto cell = [&](int32_t i, int32_t j) -> CColor& { return scratch[size_t(i) + size_t(j) * W]; };
    // The lights' shadow rays meet the ground's collision surface, the
    // patch faceted (CPatchSquare::EvaluateFacetedPoint). Where the curved
    // surface dips under a facet, a ray starting on it would start inside
    // the ground and shade a slope that faces the light; such a point is
    // lit from the facet above it, lifted off it as a bake sample is.
    auto light = [&](CColor& target, const CPatchSquare* leaf, float u, float v, CVector3 point,
                     const CVector3& normal)
    {
        if (leaf)
            if (const CVector3 facet = leaf->EvaluateFacetedPoint(u, v); facet.z > point.z)
                point = CVector3{point.x, point.y, facet.z} + normal * kFacetLift;
        const CVector3 c = lights.GatherLightColor(point, normal);
        // Stores half intensity with the input capped at 1.0, matching the doubling in
        // SampleLightLattice. An input of 0.8 is stored as 0.4.
        target = ColorFromVector3(
            {std::min(c.x, 1.0f) * 0.5f, std::min(c.y, 1.0f) * 0.5f, std::min(c.z, 1.0f) * 0.5f});
        target.a = 255;
    };

    std::vector<CPatchSquare*> all;
    if (leaves)
    {
        for (CPatchSquare* leaf : *leaves)
        {
            if (!leaf)
                continue;
            all.push_back(leaf);
            // Lattice points on a leaf's border average cells from both sides, so the neighbours
            // must be lit as well or those points would be skipped in the last pass. Duplicates in
            // the list are harmless because of the lit mark.
            for (int side = 0; side < 4; ++side)
                if (CPatchSquare* n = leaf->GetNeighbour(side))
                    all.push_back(n);
        }
    }
    else
        for (int32_t i = 0; i < group.GetSquareCount(); ++i)
            all.push_back(group.GetSquare(i));

    CBaseStructure* grid = group.GetGridStructure();
    for (CPatchSquare* leaf : all)
    {
        if (m_Mapping == MappingSpatial)
        {
            const CBox box = leaf->GetBounds();
            float umin = 0, umax = 0, vmin = 0, vmax = 0;
            // Takes all eight corners of the leaf's box through the transform to get its range in
            // unit x and y. The first corner starts the range and the others widen it.
            for (int k = 0; k < 8; ++k)
            {
                const CVector3 corner{(k & 1) ? box.max.x : box.min.x,
                                      (k & 2) ? box.max.y : box.min.y,
                                      (k & 4) ? box.max.z : box.min.z};
                const CVector3 unit = m_WorldToUnit.TransformPoint(corner);
                umin = k ? std::min(umin, unit.x) : unit.x;
                umax = k ? std::max(umax, unit.x) : unit.x;
                vmin = k ? std::min(vmin, unit.y) : unit.y;
                vmax = k ? std::max(vmax, unit.y) : unit.y;
            }
            // Widens the range by a cell on each side, then clamps it to the scratch grid, so
            // rounding does not lose cells at the leaf's edge.
            const int32_t i0 = ClampedFloor(std::floor(float(W) * umin) - 1.0f, 0, W - 1);
            const int32_t i1 = ClampedFloor(std::ceil(float(W) * umax) + 1.0f, 0, W - 1);
            const int32_t j0 = ClampedFloor(std::floor(float(H) * vmin) - 1.0f, 0, H - 1);
            const int32_t j1 = ClampedFloor(std::ceil(float(H) * vmax) + 1.0f, 0, H - 1);
            const float au = 1.0f / (2.0f * float(W + 1)), av = 1.0f / (2.0f * float(H + 1));
            for (int32_t j = j0; j <= j1; ++j)
                for (int32_t i = i0; i <= i1; ++i)
                {
                    if (cell(i, j).a != 0)
                        continue;
                    // Spreads the samples evenly but keeps them inside the border. With W = 4 the
                    // inset is 0.1 and the cells fall at 0.1, 0.367, 0.633 and 0.9. W is at least
                    // 2 here, so W - 1 is never zero.
                    const float u = float(i) / float(W - 1) * (1.0f - 2.0f * au) + au;
                    const float v = float(j) / float(H - 1) * (1.0f - 2.0f * av) + av;
                    const CVector3 world = m_UnitToWorld.TransformPoint({u, v, 0.0f});
                    CVector3 point, normal{0.0f, 0.0f, 1.0f};
                    float su = 0.0f, sv = 0.0f;
                    const CPatchSquare* square =
                        group.FindSurfacePointAndNormal(world, point, normal, su, sv);
                    light(cell(i, j), square, su, sv, point, normal);
                }
            continue;
        }
        int32_t cx = 0, cy = 0;
        if (!grid || !grid->GetCellCoordinates(leaf->m_CellIndex, cx, cy))
            continue;
        if (m_Mapping == MappingPerLeaf)
        {
            // One leaf is one square and so owns 2 x 2 cells; cell column 3 starts at 6. The limit
            // of W - 2 leaves room for the second cell, and the samples sit at 1/4 and 3/4 of the
            // leaf.
            const int32_t si = std::clamp(2 * cx, 0, W - 2), sj = std::clamp(2 * cy, 0, H - 2);
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t i = 0; i < 2; ++i)
                {
                    CColor& target = cell(si + i, sj + j);
                    if (target.a != 0)
                        continue;
                    const float u = float(2 * i + 1) / 4.0f, v = float(2 * j + 1) / 4.0f;
                    CVector3 point, normal;
                    leaf->EvaluatePointAndNormal(u, v, point, normal);
                    light(target, leaf, u, v, point, normal);
                }
        }
        else
        {
            // Two leaves span a square per axis, so a leaf matches exactly one half-square cell
            // and is sampled at its middle.
            CColor& target = cell(std::clamp(cx, 0, W - 1), std::clamp(cy, 0, H - 1));
            if (target.a != 0)
                continue;
            CVector3 point, normal;
            leaf->EvaluatePointAndNormal(0.5f, 0.5f, point, normal);
            light(target, leaf, 0.5f, 0.5f, point, normal);
        }
    }

    // Each point is the average of the cells around it, once all of them
    // are lit; a point beside an unlit cell keeps what it had.
    for (int32_t j = 0; j <= H; ++j)
        for (int32_t i = 0; i <= W; ++i)
        {
            uint32_t r = 0, g = 0, b = 0, count = 0;
            bool unlit = false;
            // Point (i, j) is the shared corner of cells i - 1 and i by j - 1 and j. Inner points
            // average four cells, border points two and corner points one. The integer division
            // rounds down, so 100, 101, 101 and 101 give 100.
            for (int32_t cj = j - 1; cj <= j; ++cj)
                for (int32_t ci = i - 1; ci <= i; ++ci)
                {
                    if (ci < 0 || cj < 0 || ci >= W || cj >= H)
                        continue;
                    const CColor c = cell(ci, cj);
                    unlit = unlit || c.a == 0;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++count;
                }
            if (unlit || count == 0)
                continue;
            SetLatticePoint(i, j,
                            {uint8_t(b / count), uint8_t(g / count), uint8_t(r / count), 255});
        }
}

CVector3 CTerrainTypeGrid::SampleLightLattice(const CVector3& point, CPatchGroup& group) const
{
    int32_t x, y;
    float fx, fy;
    if (!LocateTypeSquare(point, group, nullptr, x, y, fx, fy))
        return {0.0f, 0.0f, 0.0f};
    // Two lattice steps make one square: square 3 at fraction 0.75 lies at 7.5, halfway between
    // points 7 and 8. On the far edge both indices become the last point and the fraction is 0.
    const float lx = 2.0f * float(x) + 2.0f * fx, ly = 2.0f * float(y) + 2.0f * fy;
    const int32_t lastI = GetLatticeColumns() - 1, lastJ = GetLatticeRows() - 1;
    const int32_t i0 = std::clamp(int32_t(std::floor(lx)), 0, lastI);
    const int32_t j0 = std::clamp(int32_t(std::floor(ly)), 0, lastJ);
    const int32_t i1 = std::min(i0 + 1, lastI), j1 = std::min(j0 + 1, lastJ);
    const float tx = std::clamp(lx - float(i0), 0.0f, 1.0f);
    const float ty = std::clamp(ly - float(j0), 0.0f, 1.0f);
    const CColor c00 = GetLatticePoint(i0, j0), c10 = GetLatticePoint(i1, j0),
                 c01 = GetLatticePoint(i0, j1), c11 = GetLatticePoint(i1, j1);
    auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d)
    {
        const float top = float(a) + (float(b) - float(a)) * tx;
        const float bottom = float(c) + (float(d) - float(c)) * tx;
        // Scales the byte to 0..1 and undoes the halving of the bake, so 102 gives 0.8.
        return (top + (bottom - top) * ty) * (1.0f / 255.0f) * 2.0f;
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
            mix(c00.b, c10.b, c01.b, c11.b)};
}

void CTerrainTypeGrid::AssignTypesFromGroundMap(CMaterial* texture)
{
    if (!m_Types)
        return;
    if (texture)
    {
        texture->m_MaterialFlags |= 0x30000u;
        // The flags are changed and their derived state refreshed before the first sample is taken
        // below.
        texture->UpdateDerivedFlags();
    }
    for (int32_t y = 0; y < m_Height; ++y)
        for (int32_t x = 0; x < m_Width; ++x)
        {
            uint8_t type = 0;
            if (texture)
            {
                CColor c;
                texture->SampleColor(
                    c, {(float(x) + 0.5f) / float(m_Width), (float(y) + 0.5f) / float(m_Height)},
                    0);
                bool found = false;
                // The index has to fit the type byte, so sets from 256 on are not considered.
                // Alpha takes no part in the match, and the lowest matching index wins.
                for (size_t s = 0; s < m_TextureSets.size() && s < 256; ++s)
                {
                    const CColor m = m_TextureSets[s]->m_MapColor;
                    if (m.r == c.r && m.g == c.g && m.b == c.b)
                    {
                        type = uint8_t(s);
                        found = true;
                        break;
                    }
                }
                if (!found)
                    DebugPrintf("Error: No ground type found: %x.\n",
                                unsigned(c.GetWord() & 0xFFFFFFu));
            }
            // Leaves the base channel alone and flags no texture region, so a caller that already
            // has composed textures must arrange their redraw itself.
            SetSquareType(x, y, type, false, false);
        }
}
