/*
 * Serves bicubic terrain cells of sixteen control points from a small least-recently-used cache,
 * and builds, edits, locks and stores the grids behind it. A grid of w by h cells is a lattice of
 * 3w + 1 by 3h + 1 points, so neighbouring cells share their edge points. FetchCell finds a cell
 * through a byte map; a miss gathers its points with the virtual-style GetCellControlPoints, then
 * derives bounds, coefficients and texture mapping. The map, the entries' cell indices and the
 * recency lists must agree at the end of each change. Changes to size or geometry also advance an
 * epoch, by which readers can tell that what they kept is old.
 */
#include "terrain/GridStructure.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/math/ScalarMath.h"
#include "mesh/StreamCounts.h"
#include "platform/DebugPrint.h"
#include "terrain/PatchGroup.h"

#include <algorithm>
#include <climits>
#include <cstring>

// ---------------------------------------------------------------------------
// CBaseStructure: the cell cache.

namespace
{
using Float4 = float __attribute__((vector_size(16)));

// The power-basis coefficients c0..c3 (c0 + c1 t + c2 t^2 + c3 t^3) of the
// cubic Bezier curve through p0..p3, from forward differences: a straight,
// evenly spaced curve gets c2 and c3 of (nearly) 0, a constant one exactly
// 0.
void PowerFromBezier(const Float4 p[4], Float4 c[4])
{
    // For the values 0, 1, 4, 9 the first differences are 1, 3, 5 and the second 2, 2, giving c =
    // 0, 3, 6, 0; at t = 1 these sum to 9, the last point.
    const Float4 d1 = p[1] - p[0], d2 = p[2] - p[1], d3 = p[3] - p[2];
    const Float4 e1 = d2 - d1, e2 = d3 - d2;
    c[0] = p[0];
    c[1] = d1 * 3.0f;
    c[2] = e1 * 3.0f;
    c[3] = e2 - e1;
}
} // namespace

// Derives the padded points, the power coefficients, the box and the radius from m_Points. It has
// to run after each change to m_Points, as FillEntry and SetCellControlPoint do, or the derived
// values describe the old surface.
void CPatchCellEntry::RefreshFromPoints()
{
    // The box grows point by point as CBox::AddPoint grows it (a smaller
    // coordinate replaces the bound, lane by lane), four floats at a time.
    // Each packed point is one whole load (its own three floats and the next
    // point's x, still inside the array) with the fourth float cleared; the
    // last one is loaded from one float earlier and moved into place.
    static_assert(sizeof(CVector3) == 3 * sizeof(float), "points are packed");
    using Int4 = int32_t __attribute__((vector_size(16)));
    const Int4 keepXYZ = {-1, -1, -1, 0};
    auto padded = [&](Float4 p) { return Float4(Int4(p) & keepXYZ); };
    Float4 points[16];
    const char* packed = reinterpret_cast<const char*>(m_Points);
    for (int i = 0; i < 15; ++i)
    {
        Float4 p;
        std::memcpy(&p, packed + 12 * i, sizeof(p));
        points[i] = padded(p);
    }
    Float4 last;
    // The load starts at byte 176 and ends at 192, the end of the array; started at 180, where the
    // point begins, it would run four bytes past. Its lanes are the z of point 14 and then x, y,
    // z, so the shuffle brings x to the front and padded clears the stray z.
    std::memcpy(&last, packed + 12 * 15 - 4, sizeof(last));
    points[15] = padded(__builtin_shufflevector(last, last, 1, 2, 3, 0));
    Float4 low = points[0], high = points[0];
    for (int i = 0; i < 16; ++i)
    {
        std::memcpy(m_BlendPoints[i], &points[i], sizeof(Float4));
        // A comparison with NaN is false, so a NaN in a later point leaves the bound as it was,
        // while one in point 0 stays in the bound.
        low = points[i] < low ? points[i] : low;
        high = high < points[i] ? points[i] : high;
    }
    // Each row to a polynomial in u, then each of its coefficients down the
    // rows to a polynomial in v.
    Float4 rows[16];
    for (int r = 0; r < 4; ++r)
        PowerFromBezier(points + 4 * r, rows + 4 * r);
    for (int i = 0; i < 4; ++i)
    {
        // rows[4 * r + i] is the u^i coefficient of row r. Running the four of them through the
        // same conversion gives the v^j coefficients, so m_PowerCoefficients[4 * j + i] belongs to
        // u^i v^j.
        const Float4 column[4] = {rows[i], rows[4 + i], rows[8 + i], rows[12 + i]};
        Float4 power[4];
        PowerFromBezier(column, power);
        for (int j = 0; j < 4; ++j)
            std::memcpy(m_PowerCoefficients[4 * j + i], &power[j], sizeof(Float4));
    }
    CBox& box = m_Bounds.m_Box;
    box.min = {low[0], low[1], low[2]};
    box.max = {high[0], high[1], high[2]};
    // Half the box diagonal: a flat box of 6 by 8 has a diagonal of 10 and a radius of 5.
    m_Radius = (box.max - box.min).Length() * 0.5f;
}

CBaseStructure::CBaseStructure()
{
    // A structure made where another was freed is new ground to whatever
    // read the old one there.
    AdvanceGeometryEpoch();
    SetCacheSize(kDefaultCacheSize);
}

CBaseStructure::~CBaseStructure() = default;

bool CBaseStructure::Serialize(CIOStream& stream, bool write)
{
    return CSaveableElement::Serialize(stream, write);
}

void CBaseStructure::SetCellCount(int32_t n)
{
    // A negative count is taken as 0. The map and m_CellCount have to match before ResetCellMap
    // runs, because it writes the map at the entries' old cell indices wherever they lie below
    // m_CellCount.
    m_CellMap.assign(size_t(std::max(n, 0)), kNotCached);
    m_CellCount = std::max(n, 0);
    ResetCellMap();
    AdvanceGeometryEpoch();
}

void CBaseStructure::ClearCells()
{
    m_CellMap.clear();
    m_CellMap.shrink_to_fit();
    // With the count at 0, ResetCellMap skips the emptied map and just clears the entries'
    // indices. The entries themselves stay allocated and linked for the next SetCellCount.
    m_CellCount = 0;
    ResetCellMap();
    AdvanceGeometryEpoch();
}

// Changing the size drops the cached cells and frees the old entries, so pointers got from
// FetchCell end here; asking for the present size keeps them. A size of 0 or less succeeds and
// leaves no cache, after which FetchCell returns null.
bool CBaseStructure::SetCacheSize(int32_t n)
{
    if (n == m_EntryCount)
        return true;
    // Entry numbers are stored in the map's bytes beside the kNotCached marker, so the highest
    // number, n - 1, and the count itself must stay below the marker.
    if (n >= kNotCached)
    {
        DebugPrintf("CBaseStructure::SetCacheSize: %d entries do not fit the byte cell map; "
                    "the cache keeps its %d\n",
                    n, m_EntryCount);
        return false;
    }
    ClearCache();
    if (n <= 0)
        return true;
    m_Entries = std::make_unique<CPatchCellEntry[]>(size_t(n));
    m_Previous.assign(size_t(n), -1);
    m_Next.assign(size_t(n), -1);
    m_EntryCount = n;
    // Entry 0 ends up in front and n - 1 at the back. With three entries, the first three misses
    // therefore fill 2, then 1, then 0.
    for (int32_t i = 0; i < n; ++i)
        LinkAtBack(i);
    return true;
}

void CBaseStructure::ClearCache()
{
    // The list ends and the count are reset before ResetCellMap, so that it does not walk the
    // freed entries and its UpdateFrontCell drops the pointer to the old front entry.
    m_Front = m_Back = -1;
    m_Previous.clear();
    m_Next.clear();
    m_Entries.reset();
    m_EntryCount = 0;
    ResetCellMap();
}

// Makes the entries forget their cells but leaves the recency order and their points alone; the
// points are gathered again when a cell is next fetched.
void CBaseStructure::ResetCellMap()
{
    for (int32_t i = 0; i < m_EntryCount; ++i)
    {
        CPatchCellEntry& entry = m_Entries[size_t(i)];
        if (entry.m_CellIndex >= 0 && entry.m_CellIndex < m_CellCount)
            m_CellMap[size_t(entry.m_CellIndex)] = kNotCached;
        entry.m_CellIndex = -1;
    }
    std::fill(m_CellMap.begin(), m_CellMap.end(), kNotCached);
    UpdateFrontCell();
}

// The entry must be in the list. A neighbour of -1 means that the entry is itself the front or the
// back, so that end moves instead. Taking 1 out of the order 0, 1, 2 sets next of 0 to 2 and
// previous of 2 to 0. Until it is linked again, the entry cannot be reached for reuse.
void CBaseStructure::UnlinkEntry(int32_t entry)
{
    const int32_t previous = m_Previous[size_t(entry)], next = m_Next[size_t(entry)];
    if (previous >= 0)
        m_Next[size_t(previous)] = next;
    else
        m_Front = next;
    if (next >= 0)
        m_Previous[size_t(next)] = previous;
    else
        m_Back = previous;
    m_Previous[size_t(entry)] = m_Next[size_t(entry)] = -1;
    UpdateFrontCell();
}

// The entry must not be linked already, since its old neighbours are not mended here. In an empty
// list it becomes the back as well as the front.
void CBaseStructure::LinkAtFront(int32_t entry)
{
    m_Previous[size_t(entry)] = -1;
    m_Next[size_t(entry)] = m_Front;
    if (m_Front >= 0)
        m_Previous[size_t(m_Front)] = entry;
    else
        m_Back = entry;
    m_Front = entry;
    UpdateFrontCell();
}

// The back is the entry that FillLeastRecentEntry takes next, so linking here offers the entry for
// reuse first. As with LinkAtFront, it must be unlinked beforehand.
void CBaseStructure::LinkAtBack(int32_t entry)
{
    m_Next[size_t(entry)] = -1;
    m_Previous[size_t(entry)] = m_Back;
    if (m_Back >= 0)
        m_Next[size_t(m_Back)] = entry;
    else
        m_Front = entry;
    m_Back = entry;
    UpdateFrontCell();
}

// Sets the shortcut to the front entry, but just when the entry and the map name each other.
// During a fill the entry already has its index while the map still says kNotCached, so a
// half-filled front entry is not offered.
void CBaseStructure::UpdateFrontCell()
{
    m_pFrontEntry = nullptr;
    m_FrontCell = -1;
    if (m_Front < 0 || m_Front >= m_EntryCount)
        return;
    CPatchCellEntry& entry = m_Entries[size_t(m_Front)];
    const int32_t cell = entry.m_CellIndex;
    if (cell >= 0 && cell < m_CellCount && m_CellMap[size_t(cell)] == uint8_t(m_Front))
    {
        m_pFrontEntry = &entry;
        m_FrontCell = cell;
    }
}

void CBaseStructure::MoveToFront(CPatchCellEntry& entry)
{
    // MoveNumberToFront leaves m_pFrontEntry and m_FrontCell as they were, so they are brought up
    // to date after it.
    MoveNumberToFront(EntryNumber(entry));
    UpdateFrontCell();
}

// Changes the order alone; the caller must then set the front shortcut. The number must be that of
// a linked entry. Moving 1 to the front of 2, 0, 1 makes 0 the back and gives 1, 2, 0.
void CBaseStructure::MoveNumberToFront(int32_t number)
{
    if (m_Front == number)
        return;
    // UnlinkEntry then LinkAtFront, over the lists' storage held in locals
    // (a store through an index could otherwise be the front or back).
    int32_t* previousOf = m_Previous.data();
    int32_t* nextOf = m_Next.data();
    int32_t front = m_Front, back = m_Back;
    const int32_t previous = previousOf[number], next = nextOf[number];
    if (previous >= 0)
        nextOf[previous] = next;
    else
        front = next;
    if (next >= 0)
        previousOf[next] = previous;
    else
        back = previous;
    previousOf[number] = -1;
    nextOf[number] = front;
    if (front >= 0)
        previousOf[front] = number;
    else
        back = number;
    m_Front = number;
    m_Back = back;
}

// Returns the entry of a cell and makes it the most recent. Null means a cell out of range, a
// cache without entries or points that could not be gathered. The entry can be refilled for
// another cell by a later miss, so the pointer is good for a short use.
CPatchCellEntry* CBaseStructure::FetchCell(int32_t cell)
{
    if (cell < 0 || cell >= m_CellCount || m_EntryCount == 0)
        return nullptr;
    const uint8_t cached = m_CellMap[size_t(cell)];
    // SetCacheSize keeps the entry count below kNotCached, so this one comparison also catches a
    // cell that is not cached.
    if (cached >= m_EntryCount)
        return FillLeastRecentEntry(cell);
    // The map names the entry for the cell, which is now in front.
    MoveNumberToFront(cached);
    m_pFrontEntry = &m_Entries[cached];
    m_FrontCell = cell;
    return m_pFrontEntry;
}

// Out of line, so that a hit pays for none of the fill.
__attribute__((noinline)) CPatchCellEntry* CBaseStructure::FillLeastRecentEntry(int32_t cell)
{
    ++m_MissCount;
    // With entries present the back is a valid number, because they stay linked between calls;
    // FetchCell has already turned away an empty cache.
    const int32_t number = m_Back;
    CPatchCellEntry* entry = &m_Entries[size_t(number)];
    // The evicted cell gives up its map byte before the entry is reused. Otherwise that cell would
    // still lead to this entry and be answered with another cell's points.
    if (entry->m_CellIndex >= 0 && entry->m_CellIndex < m_CellCount)
        m_CellMap[size_t(entry->m_CellIndex)] = kNotCached;
    entry->m_CellIndex = -1;
    if (!FillEntry(*entry, cell))
    {
        // A failed fill leaves the entry at the back without a cell. The map was not written yet,
        // so the cell still counts as not cached and the next fetch tries again.
        entry->m_CellIndex = -1;
        UpdateFrontCell();
        return nullptr;
    }
    // The map is written after the fill has succeeded, which is what makes the entry visible to
    // FetchCell and PeekCachedCell.
    m_CellMap[size_t(cell)] = uint8_t(number);
    MoveNumberToFront(number);
    m_pFrontEntry = entry;
    m_FrontCell = cell;
    return entry;
}

// Looks a cell up without filling it, moving it in the recency order or counting a miss, so it can
// be used in the middle of an edit.
CPatchCellEntry* CBaseStructure::PeekCachedCell(int32_t cell)
{
    if (cell < 0 || cell >= m_CellCount)
        return nullptr;
    const uint8_t cached = m_CellMap[size_t(cell)];
    return cached < m_EntryCount ? &m_Entries[cached] : nullptr;
}

// Reads a cell without disturbing the cache. The result points either into the cached entry or at
// scratch, so it lasts as long as that entry keeps the cell or the caller keeps scratch.
const CVector3* CBaseStructure::PeekCellPoints(int32_t cell, CVector3 scratch[16])
{
    if (const CPatchCellEntry* entry = PeekCachedCell(cell))
        return entry->m_Points;
    // Without entries no fetch delivers the cell, so neither does this.
    if (cell < 0 || cell >= m_CellCount || m_EntryCount == 0 ||
        !GetCellControlPoints(cell, scratch))
        return nullptr;
    return scratch;
}

bool CBaseStructure::FillEntry(CPatchCellEntry& entry, int32_t cell)
{
    entry.m_CellIndex = cell;
    // In a cache of one entry the entry being filled is also the front one. This call withdraws
    // the shortcut to it before its points are overwritten.
    UpdateFrontCell();
    const bool gathered = GetCellControlPoints(cell, entry.m_Points);
    // This runs after a failed gather too, so that the bounds and coefficients still match
    // whatever m_Points then holds.
    entry.RefreshFromPoints();
    if (!gathered)
    {
        std::fill(entry.m_TextureMapping, entry.m_TextureMapping + 12, 0.0f);
        return false;
    }
    MapEntryToTextureRegion(entry, cell);
    return true;
}

// For a change of texture region without a change of points. False means that the cell is not
// cached, and then its next fill computes the mapping anyway.
bool CBaseStructure::RemapCachedCell(int32_t cell)
{
    CPatchCellEntry* entry = PeekCachedCell(cell);
    if (!entry)
        return false;
    MapEntryToTextureRegion(*entry, cell);
    return true;
}

// Expresses the cell's corners in the region's two axes, by solving u * AxisA + v * AxisB = p -
// origin in x and y. Height plays no part. The points must be in place first, which is why
// FillEntry calls this last.
void CBaseStructure::MapEntryToTextureRegion(CPatchCellEntry& entry, int32_t cell)
{
    float* mapping = entry.m_TextureMapping;
    auto zeroMapping = [&] { std::fill(mapping, mapping + 12, 0.0f); };
    // Without regions there is no tree walk to find the square's.
    const int32_t regionCount = m_pOwner ? m_pOwner->GetTextureRegionCount() : 0;
    CPatchSquare* square = regionCount > 0 ? m_pOwner->GetSquare(cell) : nullptr;
    if (!square)
    {
        zeroMapping();
        return;
    }
    const uint16_t regionIndex = square->GetTextureRegionIndex();
    // The count is checked as well as the marker, since a square's index might lie past the
    // regions the owner has now.
    if (regionIndex == kNoTextureRegion || int32_t(regionIndex) >= regionCount)
    {
        zeroMapping();
        return;
    }
    const CPatchTextureRegion* region = m_pOwner->GetTextureRegion(regionIndex);
    if (!region || !region->m_bActive)
        return;
    const float axes[4] = {region->m_AxisA[0], region->m_AxisB[0], region->m_AxisA[1],
                           region->m_AxisB[1]};
    float uv[4][2] = {};
    // Points are numbered 4 * row + column, so these are the ends of the first row and of the last
    // row.
    const int corners[4] = {0, 3, 12, 15};
    for (int i = 0; i < 4; ++i)
    {
        const CVector3& p = entry.m_Points[corners[i]];
        const float offset[2] = {p.x - region->m_Origin[0], p.y - region->m_Origin[1]};
        // Axes that are parallel or zero have no solution, and then the whole mapping becomes zero
        // rather than a mix of solved and unsolved corners.
        if (!SolveLinear2x2(axes, offset, uv[i]))
        {
            zeroMapping();
            return;
        }
    }
    // uv0; uv3 - uv0; uv12 - uv0; uv15; uv12 - uv15; uv3 - uv15.
    const float pairs[6][2] = {{uv[0][0], uv[0][1]},
                               {uv[1][0] - uv[0][0], uv[1][1] - uv[0][1]},
                               {uv[2][0] - uv[0][0], uv[2][1] - uv[0][1]},
                               {uv[3][0], uv[3][1]},
                               {uv[2][0] - uv[3][0], uv[2][1] - uv[3][1]},
                               {uv[1][0] - uv[3][0], uv[1][1] - uv[3][1]}};
    // Two corners, 0 and 15, each with the two steps to corners 3 and 12, which lie on the
    // diagonal between them. A cell covering the region exactly has corners (0,0), (1,0), (0,1),
    // (1,1) and stores (0,0), (1,0), (0,1), (1,1), (-1,0), (0,-1).
    for (int i = 0; i < 6; ++i)
    {
        mapping[2 * i] = pairs[i][0];
        mapping[2 * i + 1] = pairs[i][1];
    }
}

void CBaseStructure::InvalidateEntry(CPatchCellEntry& entry)
{
    if (entry.m_CellIndex >= 0 && entry.m_CellIndex < m_CellCount)
        m_CellMap[size_t(entry.m_CellIndex)] = kNotCached;
    entry.m_CellIndex = -1;
    const int32_t number = EntryNumber(entry);
    // An entry without a cell holds nothing worth keeping, so it goes to the back and is refilled
    // before an entry that still has one.
    UnlinkEntry(number);
    LinkAtBack(number);
    UpdateFrontCell();
    // A cell is forgotten after its points changed: whatever was read of
    // it before is as old as the entry.
    AdvanceGeometryEpoch();
}

void CBaseStructure::InvalidateCell(int32_t cell)
{
    // A cell that is not cached needs nothing, since its next fetch gathers the points afresh; the
    // epoch is not advanced in that case.
    if (CPatchCellEntry* entry = PeekCachedCell(cell))
        InvalidateEntry(*entry);
}

// Walks from the most recent entry to the least recent, so the last number is the one the next
// miss refills.
std::vector<int32_t> CBaseStructure::GetRecencyOrder() const
{
    std::vector<int32_t> order;
    for (int32_t e = m_Front; e >= 0; e = m_Next[size_t(e)])
        order.push_back(e);
    return order;
}

// The base knows a count of cells but no layout, so it answers -1 here and false below; grids
// replace both.
int32_t CBaseStructure::GetCellIndex(int32_t, int32_t) const
{
    return -1;
}

bool CBaseStructure::GetCellCoordinates(int32_t, int32_t& x, int32_t& y) const
{
    x = y = -1;
    return false;
}

// Turns (a + 1) * (b + 1) heights, stored row by row, into a Bezier lattice that passes through
// them. Two cells by one take 6 heights and give 7 by 4 points. Normals, if given, are indexed
// like the heights and set the slopes at the corners; without them the slopes come from
// neighbouring samples.
bool CBaseStructure::BuildFromSamples(const float* heights, const CVector3* normals,
                                      const CVector3& cellSize, const CVector3& origin, int32_t a,
                                      int32_t b)
{
    // Written as !(x > 0), the size tests turn away NaN as well as zero and negative sizes.
    if (!heights || a < 1 || b < 1 || !(cellSize.x > 0.0f) || !(cellSize.y > 0.0f))
    {
        DebugPrintf("CBaseStructure::BuildFromSamples: %d x %d cells of %g x %g build nothing\n", a,
                    b, double(cellSize.x), double(cellSize.y));
        return false;
    }
    const int32_t columns = 3 * a + 1, rows = 3 * b + 1;
    std::vector<CVector3> lattice(size_t(columns) * size_t(rows), CVector3{0.0f, 0.0f, 0.0f});
    auto sample = [&](int32_t i, int32_t j)
    {
        return CVector3{origin.x + float(i) * cellSize.x, origin.y + float(j) * cellSize.y,
                        origin.z + heights[size_t(i) + size_t(j) * size_t(a + 1)]};
    };
    auto at = [&](int32_t i, int32_t j) -> CVector3&
    { return lattice[size_t(i) + size_t(j) * size_t(columns)]; };
    // A Catmull-Rom tangent is half the distance between the two neighbouring samples, and a
    // Bezier handle is a third of the tangent, hence a sixth.
    constexpr float kSixth = 0.16666667f;
    constexpr float kThird = 0.33333334f;

    for (int32_t r = 0; r < b; ++r)
        for (int32_t c = 0; c < a; ++c)
        {
            // P[row][column] of this cell, as lattice points.
            auto P = [&](int row, int column) -> CVector3&
            { return at(3 * c + column, 3 * r + row); };
            P(0, 0) = sample(c, r);
            P(0, 3) = sample(c + 1, r);
            P(3, 0) = sample(c, r + 1);
            P(3, 3) = sample(c + 1, r + 1);
            if (!normals)
            {
                // Catmull-Rom tangents, one-sided at the ends of a row or
                // column of samples.
                for (int edgeRow = 0; edgeRow < 2; ++edgeRow)
                {
                    // Heights of 0, 1, 4, 9 put the handles between 1 and 4 at 1 + (4 - 0) / 6 =
                    // 1.67 and 4 - (9 - 1) / 6 = 2.67. The clamps repeat the end sample where
                    // there is no neighbour. An edge between two cells is computed by both from
                    // the same samples, so the second write agrees with the first.
                    const int32_t j = r + edgeRow;
                    const int32_t k = c;
                    const CVector3 before = sample(std::max(k - 1, 0), j);
                    const CVector3 s0 = sample(k, j), s1 = sample(k + 1, j);
                    const CVector3 after = sample(std::min(k + 2, a), j);
                    P(3 * edgeRow, 1) = s0 + (s1 - before) * kSixth;
                    P(3 * edgeRow, 2) = s1 - (after - s0) * kSixth;
                }
                for (int edgeColumn = 0; edgeColumn < 2; ++edgeColumn)
                {
                    const int32_t i = c + edgeColumn;
                    const int32_t k = r;
                    const CVector3 before = sample(i, std::max(k - 1, 0));
                    const CVector3 s0 = sample(i, k), s1 = sample(i, k + 1);
                    const CVector3 after = sample(i, std::min(k + 2, b));
                    P(1, 3 * edgeColumn) = s0 + (s1 - before) * kSixth;
                    P(2, 3 * edgeColumn) = s1 - (after - s0) * kSixth;
                }
            }
            else
            {
                // The handles start a third of the way along the straight edges; the corner loop
                // below then replaces their heights.
                auto third = [&](const CVector3& from, const CVector3& to)
                { return from + (to - from) * kThird; };
                P(0, 1) = third(P(0, 0), P(0, 3));
                P(0, 2) = third(P(0, 3), P(0, 0));
                P(3, 1) = third(P(3, 0), P(3, 3));
                P(3, 2) = third(P(3, 3), P(3, 0));
                P(1, 0) = third(P(0, 0), P(3, 0));
                P(2, 0) = third(P(3, 0), P(0, 0));
                P(1, 3) = third(P(0, 3), P(3, 3));
                P(2, 3) = third(P(3, 3), P(0, 3));
                // At each corner, the two edge points beside it are lifted
                // into the plane through the corner with the sample's
                // normal: with T1 = (d1, z1), T2 = (d2, z2), T1 x T2 equals
                // lambda n for lambda = (d1 x d2) / nz.
                struct Corner
                {
                    // row and column pick the corner within the cell and sampleI, sampleJ its
                    // sample. r1, c1 is the handle next to it along the row, r2, c2 the one along
                    // the column.
                    int row, column, sampleI, sampleJ;
                    int r1, c1, r2, c2;
                };
                const Corner corners[4] = {{0, 0, c, r, 0, 1, 1, 0},
                                           {0, 3, c + 1, r, 0, 2, 1, 3},
                                           {3, 0, c, r + 1, 3, 1, 2, 0},
                                           {3, 3, c + 1, r + 1, 3, 2, 2, 3}};
                for (const Corner& k : corners)
                {
                    const CVector3& n =
                        normals[size_t(k.sampleI) + size_t(k.sampleJ) * size_t(a + 1)];
                    const CVector3 K = P(k.row, k.column);
                    CVector3& e1 = P(k.r1, k.c1);
                    CVector3& e2 = P(k.r2, k.c2);
                    const float d1x = e1.x - K.x, d1y = e1.y - K.y;
                    const float d2x = e2.x - K.x, d2y = e2.y - K.y;
                    // A plane standing upright gives no height over x and y, so this corner's
                    // handles stay on the straight edges.
                    if (n.z == 0.0f)
                        continue;
                    // The x and y parts of T1 x T2 = lambda n are two equations in z1 and z2. For
                    // d1 = (1,0), d2 = (0,1) and n = (-1,0,1), lambda is 1 and the solution is z1
                    // = 1, z2 = 0, the plane z = x. The length of n cancels, so normals need not
                    // be of unit length.
                    const float lambda = (d1x * d2y - d1y * d2x) / n.z;
                    const float matrix[4] = {-d2y, d1y, d2x, -d1x};
                    const float rhs[2] = {lambda * n.x, lambda * n.y};
                    float z[2];
                    if (!SolveLinear2x2(matrix, rhs, z))
                        continue;
                    e1.z = K.z + z[0];
                    e2.z = K.z + z[1];
                }
            }
            // Zero twist.
            P(1, 1) = P(1, 0) + P(0, 1) - P(0, 0);
            // Each inner point completes the parallelogram of its corner and the two handles
            // beside it: a corner at 1 with handles at 2 and 3 gives 2 + 3 - 1 = 4. This has to
            // follow the lifting of the handles, whose final heights it uses.
            P(1, 2) = P(1, 3) + P(0, 2) - P(0, 3);
            P(2, 1) = P(2, 0) + P(3, 1) - P(3, 0);
            P(2, 2) = P(2, 3) + P(3, 2) - P(3, 3);
        }
    return SetFromControlPoints(lattice.data(), uint32_t(a), uint32_t(b));
}

// ---------------------------------------------------------------------------
// CGridStructureBase.

bool CGridStructureBase::GetCellCoordinates(int32_t cell, int32_t& x, int32_t& y) const
{
    // The width is tested first because the row test divides by it. Cells are numbered row by row:
    // in a grid 4 wide, cell 6 is x = 2, y = 1.
    if (m_Width == 0 || cell < 0 || uint32_t(cell) / m_Width >= m_Height)
    {
        x = y = -1;
        return false;
    }
    x = int32_t(uint32_t(cell) % m_Width);
    y = int32_t(uint32_t(cell) / m_Width);
    return true;
}

int32_t CGridStructureBase::GetNeighbourCell(int32_t cell, int side)
{
    int32_t x, y;
    if (!GetCellCoordinates(cell, x, y))
        return -1;
    switch (side)
    {
    case kCellSideRowBefore:
        --y;
        break;
    case kCellSideColumnAfter:
        ++x;
        break;
    case kCellSideRowAfter:
        ++y;
        break;
    case kCellSideColumnBefore:
        --x;
        break;
    // An unknown side moves nowhere, so the answer is the cell itself.
    default:
        break;
    }
    return GetCellIndex(x, y);
}

void CGridStructureBase::SetLocksEnabled(bool enabled)
{
    // The counters are thrown away even if locks were already enabled, so calling this again
    // releases the locks held, including those for good. A grid without cells gets no counters;
    // SetGridSize calls here again once it has some.
    m_LockCounters.clear();
    m_LockCounters.shrink_to_fit();
    m_bLocksEnabled = enabled;
    if (enabled && m_CellCount > 0)
        m_LockCounters.assign(size_t(m_CellCount), 0);
}

uint8_t CGridStructureBase::GetLockCounter(int32_t cell) const
{
    return ValidCell(cell) && HasLockCounters() ? m_LockCounters[size_t(cell)] : 0;
}

bool CGridStructureBase::IsCellLocked(int32_t cell) const
{
    return GetLockCounter(cell) != 0;
}

bool CGridStructureBase::IsCellLockedForGood(int32_t cell) const
{
    return GetLockCounter(cell) == 255;
}

void CGridStructureBase::LockCell(int32_t cell)
{
    // Counting stops at 254 because 255 marks a lock for good. Counting up must not reach it, or
    // UnlockCell could no longer release the cell.
    if (ValidCell(cell) && HasLockCounters() && m_LockCounters[size_t(cell)] < 254)
        ++m_LockCounters[size_t(cell)];
}

void CGridStructureBase::LockCellForGood(int32_t cell)
{
    if (ValidCell(cell) && HasLockCounters())
        m_LockCounters[size_t(cell)] = 255;
}

void CGridStructureBase::UnlockCell(int32_t cell)
{
    if (!ValidCell(cell) || !HasLockCounters())
        return;
    uint8_t& counter = m_LockCounters[size_t(cell)];
    // An unlocked cell stays at 0 instead of wrapping round to 255, and a lock for good is left in
    // place; ClearCellLock removes that one.
    if (counter != 0 && counter != 255)
        --counter;
}

void CGridStructureBase::ClearCellLock(int32_t cell)
{
    if (ValidCell(cell) && HasLockCounters())
        m_LockCounters[size_t(cell)] = 0;
}

// A point counts as locked if its own cell or one of the cells on its nearer sides is locked. In a
// grid of 4 by 4, point (7, 7) lies in cell (2, 2) and also asks (2, 1), (1, 2) and (1, 1),
// although it is not shared with them.
bool CGridStructureBase::IsControlPointLocked(uint32_t column, uint32_t row) const
{
    if (column >= GetLatticeColumns() || row >= GetLatticeRows())
        return false;
    int32_t cx = int32_t(column / 3), lc = int32_t(column % 3);
    int32_t cy = int32_t(row / 3), lr = int32_t(row % 3);
    // The last column belongs to no further cell. With a width of 4, column 12 divides to cell 4
    // and is counted as point 3 of cell 3 instead.
    if (uint32_t(cx) >= m_Width)
    {
        cx = int32_t(m_Width) - 1;
        lc = 3;
    }
    if (uint32_t(cy) >= m_Height)
    {
        cy = int32_t(m_Height) - 1;
        lr = 3;
    }
    const int32_t nx = lc <= 1 ? cx - 1 : cx + 1;
    const int32_t ny = lr <= 1 ? cy - 1 : cy + 1;
    const int32_t cells[4] = {GetCellIndex(cx, cy), GetCellIndex(cx, ny), GetCellIndex(nx, cy),
                              GetCellIndex(nx, ny)};
    for (int32_t c : cells)
        if (c >= 0 && IsCellLocked(c))
            return true;
    return false;
}

// Empties the grid for a new size: cached cells and lock counts go. SetCellCount comes before
// SetLocksEnabled, which sizes the counters from m_CellCount. The product w * h has to fit an
// int32_t, which SerializeBody checks for the sizes it reads.
void CGridStructureBase::SetGridSize(uint32_t w, uint32_t h)
{
    AdvanceGeometryEpoch();
    m_LockCounters.clear();
    m_LockCounters.shrink_to_fit();
    m_Width = w;
    m_Height = h;
    SetCellCount(int32_t(uint64_t(w) * uint64_t(h)));
    SetLocksEnabled(m_bLocksEnabled);
}

// Expects (3w + 1) * (3h + 1) points, row by row. The grid takes the new size even when false is
// returned for missing points or an empty size.
bool CGridStructureBase::SetFromControlPoints(const CVector3* points, uint32_t w, uint32_t h)
{
    SetGridSize(w, h);
    if (w == 0 || h == 0 || !points)
        return false;
    const uint32_t columns = GetLatticeColumns(), rows = GetLatticeRows();
    const size_t count = size_t(columns) * size_t(rows);
    CBox box;
    box.min = box.max = points[0];
    box.FromPoints(points, int(count));
    // Set before the points are stored, because a regular grid keeps just their heights and works
    // out x and y from the origin and extent.
    m_Origin = box.min;
    m_Extent = box.max - box.min;
    AdvanceGeometryEpoch();
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < columns; ++i)
            SetControlPoint(i, j, points[size_t(i) + size_t(j) * columns]);
    return true;
}

void CGridStructureBase::UpdateBounds()
{
    const uint32_t columns = GetLatticeColumns(), rows = GetLatticeRows();
    CVector3 p;
    GetControlPoint(0, 0, p);
    CBox box;
    box.min = box.max = p;
    // The box is local until the loop ends: a regular grid's GetControlPoint reads m_Origin and
    // m_Extent, so changing them midway would move the points still to be read.
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < columns; ++i)
        {
            GetControlPoint(i, j, p);
            box.AddPoint(p);
        }
    m_Origin = box.min;
    m_Extent = box.max - box.min;
    AdvanceGeometryEpoch();
}

void CGridStructureBase::BuildTree(CPatchNode* root)
{
    // The squares' pointers come from the owner, so without one the tree is left as it is.
    if (!root || !m_pOwner)
        return;
    CPatchSquare** out = m_pOwner->GetSquarePointers();
    if (!out)
        return;
    BuildPatchSubtree(*root, *this, 0, 0, int32_t(m_Width), int32_t(m_Height), out);
    if (!root->IsLeaf())
        root->UpdateBounds(true);
}

// Moves one point of a cell and keeps the cache in step: the cell's own entry is updated in place
// and neighbours that share the point are dropped, to be gathered again on their next fetch. A
// point or cell out of range changes nothing.
void CGridStructureBase::SetCellControlPoint(int32_t cell, int row, int column,
                                             const CVector3& point)
{
    int32_t cx, cy;
    if (row < 0 || row > 3 || column < 0 || column > 3 || !GetCellCoordinates(cell, cx, cy))
        return;
    SetControlPoint(uint32_t(3 * cx + column), uint32_t(3 * cy + row), point);
    if (CPatchCellEntry* entry = PeekCachedCell(cell))
    {
        // The cached entry takes the point as it is stored, and its bounds
        // follow, so that queries see the change at once.
        CVector3 stored;
        GetControlPoint(uint32_t(3 * cx + column), uint32_t(3 * cy + row), stored);
        entry->m_Points[4 * row + column] = stored;
        entry->RefreshFromPoints();
    }
    // An inner point concerns no neighbour, an edge point one and a corner three. For cell (1, 1),
    // row 0 and column 3 is lattice point (6, 3), with dx = 1 and dy = -1, so cells (2, 1), (1, 0)
    // and (2, 0) are dropped.
    const int32_t dx = column == 0 ? -1 : (column == 3 ? 1 : 0);
    const int32_t dy = row == 0 ? -1 : (row == 3 ? 1 : 0);
    if (dx != 0)
        InvalidateCell(GetCellIndex(cx + dx, cy));
    if (dy != 0)
        InvalidateCell(GetCellIndex(cx, cy + dy));
    if (dx != 0 && dy != 0)
        InvalidateCell(GetCellIndex(cx + dx, cy + dy));
}

// Stores the version, the element header and then the body, in both directions with the same code.
// A read that fails leaves an empty grid rather than a partly loaded one; a failed write leaves
// the grid as it is.
bool CGridStructureBase::Serialize(CIOStream& stream, bool write)
{
    uint8_t version = 1;
    // The origin and extent go into the stream before the points, and a lattice stored as heights
    // alone gets its x and y back from them, so they must be current.
    if (write)
        UpdateBounds();
    if (!SerializeByteBlock(&version, 1, stream, write))
        return false;
    if (!write && version > 1)
    {
        DebugPrintf("CGridStructureBase::Serialize: version %u is newer than this program reads\n",
                    unsigned(version));
        SetGridSize(0, 0);
        return false;
    }
    if (!CSaveableElement::Serialize(stream, write))
    {
        if (!write)
        {
            DebugPrintf("CGridStructureBase::Serialize: the element header is damaged\n");
            SetGridSize(0, 0);
        }
        return false;
    }
    if (SerializeBody(stream, write, version))
        return true;
    if (!write)
    {
        DebugPrintf("CGridStructureBase::Serialize: the stored grid is cut short or damaged\n");
        m_Origin = m_Extent = {0.0f, 0.0f, 0.0f};
        AdvanceGeometryEpoch();
        SetGridSize(0, 0);
    }
    return false;
}

bool CGridStructureBase::SerializeBody(CIOStream& stream, bool write, uint8_t version)
{
    // Reading goes into locals, and the members change after the last value has arrived. The order
    // of the fields is the stored format and must be the same for reading and writing.
    uint32_t w = m_Width, h = m_Height;
    CVector3 origin = m_Origin, extent = m_Extent;
    uint8_t hasLocks = HasLockCounters() ? 1 : 0;
    uint8_t locksEnabled = m_bLocksEnabled ? 1 : 0;
    if (!SerializeUInt32(&w, stream, write) || !SerializeUInt32(&h, stream, write) ||
        !SerializeInt32(&origin.x, stream, write) || !SerializeInt32(&origin.y, stream, write) ||
        !SerializeInt32(&origin.z, stream, write) || !SerializeInt32(&extent.x, stream, write) ||
        !SerializeInt32(&extent.y, stream, write) || !SerializeInt32(&extent.z, stream, write) ||
        !SerializeByteBlock(&hasLocks, 1, stream, write))
        return false;
    // A grid without cells can have locks enabled and yet no counters, so the setting gets a byte
    // of its own then. Where that byte is not stored, locks are taken as enabled.
    if (version >= 1 && hasLocks == 0)
    {
        if (!SerializeByteBlock(&locksEnabled, 1, stream, write))
            return false;
    }
    else
    {
        locksEnabled = 1;
    }

    // Sizes in 64 bits: the cells must number as a signed 32-bit index can,
    // and the lattice and lock bytes must still be in the stream.
    const uint64_t cells = uint64_t(w) * uint64_t(h);
    const uint64_t columns = 3 * uint64_t(w) + 1, rows = 3 * uint64_t(h) + 1;
    uint64_t points = 0;
    // Two 32-bit sizes fit 64 bits when multiplied, but three times each of them may not, so this
    // product is checked.
    if (__builtin_mul_overflow(columns, rows, &points))
        return false;
    if (!write)
    {
        if (hasLocks > 1 || locksEnabled > 1 || cells > uint64_t(INT32_MAX))
            return false;
        int64_t remaining = stream.RemainingBytes();
        if (remaining < 0)
            remaining = mesh_stream::kUnknownRemainingCeiling;
        // One cell with a lock needs 1 byte for it, 1 for the point format and 16 * 4 for the
        // heights, 66 in total. Dividing first keeps points * 4 from overflowing in the second
        // test. A stream that cannot tell its length is held to a fixed ceiling.
        const uint64_t lockBytes = hasLocks ? cells : 0;
        // The z-only lattice is the smallest the rest can be.
        if (points > uint64_t(remaining) / 4 || lockBytes + 1 + points * 4 > uint64_t(remaining))
            return false;
    }

    std::vector<uint8_t> locks;
    if (hasLocks)
    {
        if (write)
        {
            if (!SerializeByteBlock(m_LockCounters.data(), int(m_LockCounters.size()), stream,
                                    true))
                return false;
        }
        else if (!ReadByteRun(stream, cells, locks))
            return false;
    }
    uint8_t full = m_bFullPoints ? 1 : 0;
    if (!SerializeByteBlock(&full, 1, stream, write))
        return false;
    if (!write)
    {
        if (full > 1)
            return false;
        int64_t remaining = stream.RemainingBytes();
        if (remaining < 0)
            remaining = mesh_stream::kUnknownRemainingCeiling;
        // The format is known now, so the test is made again with the true size: 12 bytes for a
        // full point, 4 for a height.
        if (points > uint64_t(remaining) / (full ? 12 : 4))
            return false;
    }

    if (write)
    {
        for (uint32_t j = 0; j < rows; ++j)
            for (uint32_t i = 0; i < columns; ++i)
            {
                CVector3 p;
                GetControlPoint(i, j, p);
                if (full &&
                    (!SerializeInt32(&p.x, stream, true) || !SerializeInt32(&p.y, stream, true)))
                    return false;
                if (!SerializeInt32(&p.z, stream, true))
                    return false;
            }
        return true;
    }

    // Read every value before anything is sized from the stored counts, so
    // a short stream fails at its first missing value.
    const int stride = full ? 3 : 1;
    std::vector<float> values;
    int64_t remaining = stream.RemainingBytes();
    // With a known length the test above has bounded this size. Otherwise at most 65536 floats are
    // reserved and the vector grows as values really arrive.
    values.reserve(remaining >= 0 ? size_t(points) * size_t(stride)
                                  : size_t(std::min<uint64_t>(points * uint64_t(stride), 1 << 16)));
    for (uint64_t n = 0; n < points * uint64_t(stride); ++n)
    {
        float value;
        if (!SerializeInt32(&value, stream, false))
            return false;
        values.push_back(value);
    }

    // Set before SetGridSize, which passes this member on to SetLocksEnabled. The stored counts
    // and points are copied in after the resize, because the resize clears both.
    m_bLocksEnabled = locksEnabled != 0;
    SetGridSize(w, h);
    SetLocksEnabled(locksEnabled != 0);
    if (hasLocks && HasLockCounters())
        std::copy(locks.begin(), locks.end(), m_LockCounters.begin());
    m_Origin = origin;
    m_Extent = extent;
    AdvanceGeometryEpoch();
    m_bFullPoints = full != 0;
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < columns; ++i)
        {
            // For heights alone, x and y are spread evenly over the stored extent: 12 wide with w
            // = 2, column 3 lies at 12 * 3 / 6 = 6 from the origin. A size of 0 gives the origin
            // and avoids dividing by zero.
            const size_t at = (size_t(i) + size_t(j) * size_t(columns)) * size_t(stride);
            CVector3 p;
            if (full)
                p = {values[at], values[at + 1], values[at + 2]};
            else
                p = {w ? origin.x + extent.x * float(i) / float(3 * w) : origin.x,
                     h ? origin.y + extent.y * float(j) / float(3 * h) : origin.y, values[at]};
            SetControlPoint(i, j, p);
        }
    return true;
}

// ---------------------------------------------------------------------------
// CRegularGridStructure.

float CRegularGridStructure::LatticeX(uint32_t column) const
{
    // Column 3 * m_Width lands on the far edge, m_Origin.x + m_Extent.x. A grid without width has
    // no spacing, so the origin is returned.
    return m_Width ? m_Origin.x + m_Extent.x * float(column) / float(3 * m_Width) : m_Origin.x;
}

float CRegularGridStructure::LatticeY(uint32_t row) const
{
    return m_Height ? m_Origin.y + m_Extent.y * float(row) / float(3 * m_Height) : m_Origin.y;
}

void CRegularGridStructure::SetGridSize(uint32_t w, uint32_t h)
{
    // The base goes first because the lattice size used below comes from the new m_Width and
    // m_Height. A grid without cells keeps no heights, and the methods below take an empty
    // m_Heights as that case.
    CGridStructureBase::SetGridSize(w, h);
    m_Heights.clear();
    m_Heights.shrink_to_fit();
    if (uint64_t(w) * uint64_t(h) != 0)
        m_Heights.assign(size_t(GetLatticeColumns()) * size_t(GetLatticeRows()), 0.0f);
    AdvanceGeometryEpoch();
}

// Keeps the height and ignores x and y, which follow from the origin and extent. Cached entries
// are not touched, so a caller that changes a cached cell must refresh or drop it, as
// SetCellControlPoint does.
void CRegularGridStructure::SetControlPoint(uint32_t column, uint32_t row, const CVector3& point)
{
    if (m_Heights.empty() || column >= GetLatticeColumns() || row >= GetLatticeRows())
        return;
    m_Heights[size_t(column) + size_t(row) * size_t(GetLatticeColumns())] = point.z;
    AdvanceGeometryEpoch();
}

void CRegularGridStructure::GetControlPoint(uint32_t column, uint32_t row, CVector3& point) const
{
    float z = 0.0f;
    // Outside the lattice the height is 0, while x and y still follow the even spacing.
    if (!m_Heights.empty() && column < GetLatticeColumns() && row < GetLatticeRows())
        z = m_Heights[size_t(column) + size_t(row) * size_t(GetLatticeColumns())];
    point = {LatticeX(column), LatticeY(row), z};
}

bool CRegularGridStructure::GetCellControlPoints(int32_t cell, CVector3* out)
{
    int32_t cx, cy;
    if (!out || m_Heights.empty() || !GetCellCoordinates(cell, cx, cy))
        return false;
    const float stepX = m_Extent.x / float(3 * m_Width);
    const float stepY = m_Extent.y / float(3 * m_Height);
    const size_t columns = GetLatticeColumns();
    const float x0 = m_Origin.x + float(3 * cx) * stepX;
    const float y0 = m_Origin.y + float(3 * cy) * stepY;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Cells overlap by one column and one row: column 3 of cell x = 0 and column 0 of cell
            // x = 1 are both lattice column 3, so the two read the same height.
            const size_t i = size_t(3 * cx + c), j = size_t(3 * cy + r);
            out[4 * r + c] = {x0 + float(c) * stepX, y0 + float(r) * stepY,
                              m_Heights[i + j * columns]};
        }
    return true;
}

int32_t CRegularGridStructure::GetCellAt(float x, float y)
{
    const float u = (x - m_Origin.x) / m_Extent.x;
    const float v = (y - m_Origin.y) / m_Extent.y;
    // An extent of 0 makes u or v infinite or NaN; the range test is negated so that NaN fails it
    // too and the answer is -1.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) || m_Width == 0 || m_Height == 0)
        return -1;
    // The far edge belongs to the last cell: with a width of 4, u = 1 gives 4 and is clamped to 3,
    // while u = 0.25 gives column 1.
    const int32_t column = std::clamp(int32_t(u * float(m_Width)), 0, int32_t(m_Width) - 1);
    const int32_t row = std::clamp(int32_t(v * float(m_Height)), 0, int32_t(m_Height) - 1);
    return GetCellIndex(column, row);
}
