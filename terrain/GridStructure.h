#pragma once

#include "core/SaveableElement.h"
#include "core/math/BoundedBase.h"
#include "core/math/Vector3.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class CIOStream;
class CPatchGroup;
class CPatchNode;

// One evaluated cell of the patch terrain, as the cell cache keeps it: the
// 16 control points P[r][c] of its bicubic patch (row by row, index 4r + c;
// columns along u and world +x, rows along v and world +y), their box and
// the half diagonal of that box. The texture mapping places the cell's two
// triangles in the texture of the cell's texture region: uv0, uv3 - uv0,
// uv12 - uv0, uv15, uv12 - uv15, uv3 - uv15 for the corners P[0][0],
// P[0][3], P[3][0] and P[3][3].
struct CPatchCellEntry
{
    // Four floats worked on at once (a padded point, a row of coefficients).
    using Float4 = float __attribute__((vector_size(16)));

    CBoundedBase m_Bounds;
    int32_t m_CellIndex = -1;
    float m_Radius = 0.0f;
    CVector3 m_Points[16] = {};
    float m_TextureMapping[12] = {};
    // The same 16 points, each padded to four floats (the fourth 0), so that
    // evaluating a cached cell blends whole points at once.
    alignas(16) float m_BlendPoints[16][4] = {};
    // The patch as a polynomial, padded the same way: the surface at (u, v)
    // is the sum of m_PowerCoefficients[4j + i] u^i v^j, a point query's
    // cheaper form (within a few units in the last place of the blend).
    alignas(16) float m_PowerCoefficients[16][4] = {};

    void Reset() { *this = CPatchCellEntry(); }
    // The cell's surface at (u, v), as EvaluatePatchPoint gives it for
    // m_Points: exactly on the cell's edges and corners (and outside the
    // cell), inside it through the polynomial (a point query's cheaper
    // form, within a few units in the last place of the blend).
    CVector3 EvaluatePoint(float u, float v) const
    {
        if (u > 0.0f && u < 1.0f && v > 0.0f && v < 1.0f)
            return EvaluatePolynomial(u, v);
        return EvaluateNetPoint(u, v);
    }
    // EvaluatePatchPoint over m_Points.
    CVector3 EvaluateNetPoint(float u, float v) const;
    // The polynomial at (u, v), each cubic split in two halves,
    // (c0 + c1 t) + (c2 + c3 t) t^2, so that the halves are worked out side
    // by side: a shorter chain of dependent steps than Horner's rule. Inline,
    // so that a point query pays for the arithmetic only.
    CVector3 EvaluatePolynomial(float u, float v) const
    {
        auto load = [&](int k)
        {
            // Through a named pointer: clang 14 crashes checking the
            // alignment (-fsanitize=alignment) of a member array's row
            // passed straight to the builtin.
            const float* coefficients = m_PowerCoefficients[k];
            Float4 c;
            std::memcpy(&c, __builtin_assume_aligned(coefficients, 16), sizeof(c));
            return c;
        };
        const float uu = u * u, vv = v * v;
        auto row = [&](int j) {
            return (load(4 * j) + load(4 * j + 1) * u) +
                   (load(4 * j + 2) + load(4 * j + 3) * u) * uu;
        };
        const Float4 sum = (row(0) + row(1) * v) + (row(2) + row(3) * v) * vv;
        return {sum[0], sum[1], sum[2]};
    }
    // The padded points, the polynomial, the box and the radius from
    // m_Points: whoever writes m_Points calls it.
    void RefreshFromPoints();
    const CBox& GetBox() const { return m_Bounds.m_Box; }
};

// Neighbour sides of a cell: 0 = row - 1, 1 = column + 1, 2 = row + 1,
// 3 = column - 1.
enum : int
{
    kCellSideRowBefore = 0,
    kCellSideColumnAfter = 1,
    kCellSideRowAfter = 2,
    kCellSideColumnBefore = 3,
};

// The source of a terrain's heights for CPatchGroup::BuildFromHeightSource:
// the height and the (unnormalised) surface normal at unit coordinates
// (u, v), sampled over a footprint of the given steps.
class ITerrainHeightSource
{
public:
    virtual ~ITerrainHeightSource() = default;
    virtual void SampleHeightAndNormal(float u, float v, float stepU, float stepV, float& height,
                                       CVector3& normal) = 0;
};

// The control points of the patch terrain's cells, with the cache of
// evaluated cells that every surface evaluation goes through.
//
// The cache keeps a fixed number of entries (80 from construction) reused
// in least-recently-used order, and a byte per cell naming the entry that
// holds it (255: not cached). Entry numbers are bytes, so there are at most
// 254 entries. Main thread only: every fetch reorders the cache, and an
// entry pointer stays valid only until a later fetch misses on a full
// cache (at least 79 other cells can be fetched first).
class CBaseStructure : public CSaveableElement
{
public:
    static constexpr int32_t kDefaultCacheSize = 80;
    static constexpr uint8_t kNotCached = 255;

    CBaseStructure();
    ~CBaseStructure() override;
    CBaseStructure(const CBaseStructure&) = delete;
    CBaseStructure& operator=(const CBaseStructure&) = delete;

    // The element header only.
    bool Serialize(CIOStream& stream, bool write) override;

    // A count that every change of the ground's shape advances, in any
    // grid: a control point set, a cell forgotten by the cache, a structure
    // made, resized, rebounded or read, a patch tree built, torn down or
    // rebounded. What is worked out from the shape alone (the sections a
    // view chooses, what was read of a structure's cells) stays true while
    // it stands.
    static uint64_t GetGeometryEpoch() { return s_GeometryEpoch.load(std::memory_order_relaxed); }
    static void AdvanceGeometryEpoch() { s_GeometryEpoch.fetch_add(1, std::memory_order_relaxed); }

    // A map of n cells, none cached.
    virtual void SetCellCount(int32_t n);
    // The cell's 16 control points, row by row; false for an invalid cell.
    virtual bool GetCellControlPoints(int32_t cell, CVector3* out) = 0;
    virtual void ClearCells();
    // A lattice of (3w + 1) x (3h + 1) points, row by row.
    virtual bool SetFromControlPoints(const CVector3* points, uint32_t w, uint32_t h) = 0;
    // Fits a lattice through an (a + 1) x (b + 1) grid of samples (row by
    // row) placed cellSize apart from origin, their heights added to
    // origin z; normals (one per sample, or null) set the slopes at the
    // samples, else Catmull-Rom tangents do. False (nothing built) when a or
    // b is below 1 or the cell size is not positive.
    virtual bool BuildFromSamples(const float* heights, const CVector3* normals,
                                  const CVector3& cellSize, const CVector3& origin, int32_t a,
                                  int32_t b);
    // Lays the owner group's squares out under root and bounds them.
    virtual void BuildTree(CPatchNode* root) = 0;
    virtual int32_t GetNeighbourCell(int32_t cell, int side) = 0;
    virtual int32_t GetCellAt(float x, float y) = 0;
    virtual int32_t GetCellIndex(int32_t x, int32_t y) const;
    virtual bool GetCellCoordinates(int32_t cell, int32_t& x, int32_t& y) const;
    virtual void SetLocksEnabled(bool) {}
    virtual bool IsCellLocked(int32_t) const { return false; }
    virtual bool IsCellLockedForGood(int32_t) const { return false; }
    virtual void LockCell(int32_t) {}
    virtual void LockCellForGood(int32_t) {}
    virtual void UnlockCell(int32_t) {}
    virtual void ClearCellLock(int32_t) {}
    virtual void SetCellControlPoint(int32_t cell, int row, int column, const CVector3& point) = 0;

    CPatchGroup* GetOwner() const { return m_pOwner; }
    void SetOwner(CPatchGroup* owner) { m_pOwner = owner; }
    int32_t GetCellCount() const { return m_CellCount; }

    // The cache.
    // Refused (false, cache kept) for 255 or more entries.
    bool SetCacheSize(int32_t n);
    int32_t GetCacheSize() const { return m_EntryCount; }
    void ClearCache();
    void ResetCellMap();
    // The cell's entry, filled on a miss from the least recently used one;
    // null for a cell outside the map or whose points cannot be gathered.
    CPatchCellEntry* GetCell(int32_t cell)
    {
        // Most fetches ask again for the cell fetched last, which needs no
        // reordering.
        if (CPatchCellEntry* front = PeekFrontCell(cell))
            return front;
        return FetchCell(cell);
    }
    // The most recently used entry when it holds the cell, else null: what
    // GetCell answers without a call or any reordering.
    CPatchCellEntry* PeekFrontCell(int32_t cell)
    {
        return cell == m_FrontCell ? m_pFrontEntry : nullptr;
    }
    bool FillEntry(CPatchCellEntry& entry, int32_t cell);
    // Works a cached cell's texture mapping out again from its square's
    // texture region (whose frame changed), as a fill would, keeping the
    // entry's points and its place in the cache. False, nothing done, when
    // no entry holds the cell (its next fill maps it).
    bool RemapCachedCell(int32_t cell);
    void MoveToFront(CPatchCellEntry& entry);
    // The entry forgets its cell and is the next one reused.
    void InvalidateEntry(CPatchCellEntry& entry);
    void InvalidateCell(int32_t cell);
    // The entry that holds the cell, or null; does not reorder the cache.
    CPatchCellEntry* PeekCachedCell(int32_t cell);
    // The cell's 16 control points without filling or reordering the
    // cache: the entry's when one holds the cell, else gathered into
    // scratch (the same points a fill would take). Null when they cannot be
    // gathered.
    const CVector3* PeekCellPoints(int32_t cell, CVector3 scratch[16]);
    // Fetches that had to fill an entry, since construction.
    uint64_t GetCacheMissCount() const { return m_MissCount; }
    // Entry numbers from the most to the least recently used.
    std::vector<int32_t> GetRecencyOrder() const;

protected:
    CPatchCellEntry* FetchCell(int32_t cell);
    // A miss: the least recently used entry takes the cell.
    CPatchCellEntry* FillLeastRecentEntry(int32_t cell);
    // The entry's texture mapping from the cell's square's texture region.
    void MapEntryToTextureRegion(CPatchCellEntry& entry, int32_t cell);
    void MoveNumberToFront(int32_t number);
    void UpdateFrontCell();
    void UnlinkEntry(int32_t entry);
    void LinkAtFront(int32_t entry);
    void LinkAtBack(int32_t entry);
    int32_t EntryNumber(const CPatchCellEntry& entry) const
    {
        return int32_t(&entry - m_Entries.get());
    }

    CPatchGroup* m_pOwner = nullptr;
    std::unique_ptr<CPatchCellEntry[]> m_Entries;
    std::vector<uint8_t> m_CellMap;
    // The recency list over entry numbers: front = most recently used.
    std::vector<int32_t> m_Previous, m_Next;
    int32_t m_Front = -1, m_Back = -1;
    // The front entry and its cell when the cell map names that entry for
    // the cell (null and -1 otherwise): the one comparison a repeated fetch
    // needs. Whatever changes the front, the map or an entry's cell calls
    // UpdateFrontCell.
    CPatchCellEntry* m_pFrontEntry = nullptr;
    int32_t m_FrontCell = -1;
    int32_t m_EntryCount = 0;
    int32_t m_CellCount = 0;
    uint64_t m_MissCount = 0;

private:
    static inline std::atomic<uint64_t> s_GeometryEpoch{0};
};

// A rectangle of w x h cells whose control points form one shared lattice of
// (3w + 1) x (3h + 1) points; cell (x, y) is number x + y w and uses lattice
// columns 3x..3x + 3 and rows 3y..3y + 3. Adds per-cell lock counters (0
// unlocked, 1..254 locked that many times, 255 locked for good), the bounds
// of the control points and the saved form.
class CGridStructureBase : public CBaseStructure
{
public:
    CGridStructureBase() = default;

    // Version 1 (reads 0 and 1). Reading checks every size against what the
    // stream still holds before allocating, and leaves the structure empty
    // when any field is missing or wrong.
    bool Serialize(CIOStream& stream, bool write) override;

    bool SetFromControlPoints(const CVector3* points, uint32_t w, uint32_t h) override;
    void BuildTree(CPatchNode* root) override;
    int32_t GetNeighbourCell(int32_t cell, int side) override;
    // Inline and final, so that a position's cell costs no call where the
    // caller knows it holds a grid.
    int32_t GetCellIndex(int32_t x, int32_t y) const final
    {
        if (uint32_t(x) >= m_Width || uint32_t(y) >= m_Height)
            return -1;
        return int32_t(uint32_t(x) + uint32_t(y) * m_Width);
    }
    bool GetCellCoordinates(int32_t cell, int32_t& x, int32_t& y) const final;
    void SetLocksEnabled(bool enabled) override;
    bool IsCellLocked(int32_t cell) const override;
    bool IsCellLockedForGood(int32_t cell) const override;
    void LockCell(int32_t cell) override;
    void LockCellForGood(int32_t cell) override;
    void UnlockCell(int32_t cell) override;
    void ClearCellLock(int32_t cell) override;
    void SetCellControlPoint(int32_t cell, int row, int column, const CVector3& point) override;
    virtual void SetGridSize(uint32_t w, uint32_t h);
    // Origin and extent from the box of every control point.
    virtual void UpdateBounds();
    virtual void SetControlPoint(uint32_t column, uint32_t row, const CVector3& point) = 0;
    virtual void GetControlPoint(uint32_t column, uint32_t row, CVector3& point) const = 0;

    bool IsControlPointLocked(uint32_t column, uint32_t row) const;
    uint8_t GetLockCounter(int32_t cell) const;

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetLatticeColumns() const { return 3 * m_Width + 1; }
    uint32_t GetLatticeRows() const { return 3 * m_Height + 1; }
    bool GetLocksEnabled() const { return m_bLocksEnabled; }
    bool HasLockCounters() const { return !m_LockCounters.empty(); }
    const CVector3& GetOrigin() const { return m_Origin; }
    const CVector3& GetExtent() const { return m_Extent; }
    bool GetFullPoints() const { return m_bFullPoints; }
    void SetFullPoints(bool full) { m_bFullPoints = full; }

protected:
    bool ValidCell(int32_t cell) const { return cell >= 0 && cell < m_CellCount; }
    bool SerializeBody(CIOStream& stream, bool write, uint8_t version);

    std::vector<uint8_t> m_LockCounters;
    uint32_t m_Width = 0, m_Height = 0;
    bool m_bLocksEnabled = true;
    CVector3 m_Origin = {0.0f, 0.0f, 0.0f};
    CVector3 m_Extent = {0.0f, 0.0f, 0.0f};
    bool m_bFullPoints = false;
};

// The grid structure that keeps one height per control point; x and y
// follow from the grid: control point (i, j) lies at origin +
// extent * (i / 3w, j / 3h).
class CRegularGridStructure : public CGridStructureBase
{
public:
    CRegularGridStructure() = default;

    bool GetCellControlPoints(int32_t cell, CVector3* out) override;
    int32_t GetCellAt(float x, float y) override;
    void SetGridSize(uint32_t w, uint32_t h) override;
    void SetControlPoint(uint32_t column, uint32_t row, const CVector3& point) override;
    void GetControlPoint(uint32_t column, uint32_t row, CVector3& point) const override;

    const std::vector<float>& GetHeights() const { return m_Heights; }

private:
    float LatticeX(uint32_t column) const;
    float LatticeY(uint32_t row) const;

    std::vector<float> m_Heights;
};
