#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"

#include <cstdint>

class CPatchGroup;
class CPatchNode;
class RayInfo;
struct CPatchCellEntry;

constexpr uint16_t kNoTextureRegion = 0xFFFF;

// Cubic Bernstein basis at t, and its derivatives.
void BernsteinBasis(float t, float basis[4]);
void BernsteinBasisWithDerivatives(float t, float basis[4], float derivatives[4]);

// Evaluation of one bicubic Bezier net (16 points, row by row). The values
// 0 and 1 of u and v are exact: corners are the corner points, edges the
// boundary curves.
CVector3 EvaluatePatchPoint(const CVector3* net, float u, float v);
CVector3 EvaluatePatchNormal(const CVector3* net, float u, float v);
void EvaluatePatchPointAndNormal(const CVector3* net, float u, float v, CVector3& point,
                                 CVector3& normal);
// The surface of a cached cell at (u, v), exactly as
// CPatchSquare::EvaluateSurfacePoint gives it for the cell's patch.
CVector3 EvaluateCachedCellPoint(const CPatchCellEntry& entry, float u, float v);

// The common base of the patch tree's nodes and its leaf squares.
class CPatchChild
{
public:
    explicit CPatchChild(bool leaf) : m_bLeaf(leaf ? 1 : 0) {}
    virtual ~CPatchChild() = default;
    CPatchChild(const CPatchChild&) = delete;
    CPatchChild& operator=(const CPatchChild&) = delete;

    bool IsLeaf() const { return m_bLeaf != 0; }
    // Its own region index, or the nearest ancestor's; 0xFFFF when none has
    // one.
    uint16_t GetTextureRegionIndex() const;

    // Tessellation budgets: a square counts 1 square, 4 corners and 2 base
    // triangles; a node of N squares with E shared edges and C shared inner
    // corners counts N, 4N - 2E + C and 2N.
    int32_t GetSquareCount() const;
    int32_t GetCornerVertexCount() const;
    int32_t GetBaseTriangleCount() const;
    // The largest level n with 2N n^2 <= maxTriangles and
    // N (n + 1)^2 - E (n + 1) + C <= maxVertices; 0 for a node without
    // squares.
    int32_t GetMaxTessellationLevel(int32_t maxTriangles, int32_t maxVertices) const;

    CPatchNode* m_pParent = nullptr;
    CPatchGroup* m_pGroup = nullptr;
    // Compared with the program-wide walk counter (PatchWalkCounter).
    uint32_t m_VisitStamp = 0;
    uint16_t m_TextureRegionIndex = kNoTextureRegion;
    uint8_t m_bLeaf;
};

// A leaf of the patch tree: one cell of the group's grid structure. Its
// surface is read from the cell cache, never from the grid; a square whose
// cell the cache cannot deliver is the point (0, 0, 0) with normal
// (0, 0, 1), has an empty box at the origin and is never hit.
class CPatchSquare : public CPatchChild
{
public:
    // Levels above this would wrap the tessellator's 16-bit counts.
    static constexpr int32_t kMaxIntersectLevel = 181;

    CPatchSquare() : CPatchChild(true) {}

    CPatchCellEntry* GetCachedCell() const;

    CVector3 EvaluateSurfacePoint(float u, float v) const;
    CVector3 EvaluateSurfaceNormal(float u, float v) const;
    void EvaluatePointAndNormal(float u, float v, CVector3& point, CVector3& normal) const;

    // The patch as its collision shape holds it: kCollisionFacets cells a
    // side between surface points, cell (c, r) split into the triangles
    // (A, B, C) and (D, C, B) of its corners A = (c, r), B = (c + 1, r),
    // C = (c, r + 1) and D = (c + 1, r + 1). The point of that faceted
    // surface at the parameters (u, v), clamped into 0..1.
    static constexpr int32_t kCollisionFacets = 4;
    CVector3 EvaluateFacetedPoint(float u, float v) const;

    // Intersects the segment with the square tessellated at level (0: the
    // two corner triangles); a negative level -n - 1 tessellates at n and
    // then places the hit exactly on the surface. Stops at the first
    // triangle hit unless findNearest is set. On a hit the query's record
    // holds the point, fraction, normal and the square parameters (u, v)
    // in m_U and m_V.
    bool IntersectRay(RayInfo& ray, bool findNearest, int32_t level) const;
    // The parameters under (x, y) by a vertical segment through the cached
    // box; (-1, -1) when it misses.
    void FindPatchParameters(float x, float y, int32_t level, float& u, float& v) const;
    CBox GetBounds() const;
    void InvalidateCachedCell() const;
    // After the patch's texture region moved its frame: a cached cell takes
    // its new texture mapping in place, an uncached one is mapped when it is
    // next fetched.
    void RemapCachedCell() const;

    // Neighbours through the grid structure (sides: 0 row - 1, 1 column + 1,
    // 2 row + 1, 3 column - 1).
    CPatchSquare* GetNeighbour(int side) const;
    int GetNeighbourSide(const CPatchSquare* other) const;
    int GetNextNeighbourSide(const CPatchSquare* other) const;
    int GetPreviousNeighbourSide(const CPatchSquare* other) const;

    int32_t m_CellIndex = -1;
    uint32_t m_Reserved = 0;
};
