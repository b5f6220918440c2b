#pragma once

#include "core/SaveableElement.h"
#include "core/math/BoundedBase.h"
#include "lighting/TerrainSurface.h"
#include "terrain/PatchSquare.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBaseStructure;
class CBasePatchQuery;
class CGridStructureBase;
class CIOStream;
class CShadowReceiver;
class CSquareLayoutTable;
class ITerrainHeightSource;
class RayInfo;

// A texture region of the patch terrain: the section that draws its
// squares. The cell cache maps a cell's corners into the region's texture
// by its origin and axes; a set needs-update flag makes the terrain rebuild
// the region at its next preparation.
struct CPatchTextureRegion
{
    uint32_t m_bActive = 0;
    float m_Origin[2] = {0.0f, 0.0f};
    float m_AxisA[2] = {1.0f, 0.0f};
    float m_AxisB[2] = {0.0f, 1.0f};
    uint8_t m_bNeedsUpdate = 0;
};

// A shadow receiver registered with a node: the receiver and its run of
// shadow quads.
struct CPatchReceiverRegistration
{
    CShadowReceiver* m_pReceiver = nullptr;
    int32_t m_FirstQuad = 0;
    int32_t m_QuadCount = 0;
};

using PatchNodeFactory = CPatchNode* (*)();

// An inner node of the patch tree: the box and bounding sphere of
// everything below it, up to four children (nodes it owns, or squares that
// belong to the group) and the run of the group's square pointers that
// lies below it.
class CPatchNode : public CPatchChild
{
public:
    CPatchNode() : CPatchChild(false) {}
    ~CPatchNode() override;

    const CBox& GetBox() const { return m_Bounds.m_Box; }

    // Box and radius from the children (nodes first updated when recursive
    // is set).
    void UpdateBounds(bool recursive);
    // The box of every square below, from the cached cells.
    CBox ComputeBounds() const;

    // Depth-first over the children the query accepts; child 3 first.
    void CollectSquares(CBasePatchQuery& query, std::vector<CPatchSquare*>& out);
    void CollectSquaresInBox(const CBox& box, int32_t value, std::vector<CPatchSquare*>& out);
    // The segment against the squares below, nearest box first; with
    // findNearest clear the first square hit ends the walk.
    bool IntersectRay(RayInfo& ray, CPatchSquare*& square, bool findNearest, int32_t level);
    CPatchSquare* FindSquareAt(float x, float y, bool exact, int32_t level);
    CVector3 GetSurfacePoint(float x, float y, int32_t level);
    CVector3 GetSurfaceNormal(float x, float y, int32_t level);
    bool GetSurfacePointAndNormal(const CVector3& position, CVector3& point, CVector3& normal,
                                  int32_t level);
    // As GetSurfacePointAndNormal, answering the square hit (null when none
    // is) and the point's parameters (u, v) on it.
    CPatchSquare* FindSurfacePointAndNormal(const CVector3& position, CVector3& point,
                                            CVector3& normal, float& u, float& v, int32_t level);

    CBoundedBase m_Bounds;
    CPatchChild* m_pChildren[4] = {nullptr, nullptr, nullptr, nullptr};
    CPatchSquare** m_ppFirstSquare = nullptr;
    int32_t m_SquareCount = 0;
    float m_Radius = 0.0f;
    // Shared inner edges and corners, in 32 bits: a 16-bit count wraps on a
    // node of more than about 180 x 180 squares.
    uint32_t m_InnerEdges = 0;
    uint32_t m_InnerCorners = 0;
    std::vector<CPatchReceiverRegistration> m_Receivers;
    PatchNodeFactory m_NodeFactory = nullptr;

private:
    // The first collected square that a vertical segment through the box
    // hits, with the hit; null when none is.
    CPatchSquare* FindHitBelow(float x, float y, int32_t level, RayInfo& ray);
};

CPatchNode* CreateDefaultPatchNode();

// The program-wide counter that square walks stamp their squares with.
// Main thread only; walks do not nest.
uint32_t& PatchWalkCounter();
void ResetPatchWalkCounter();

// Builds the subtree of q over the region (x0, y0, w, h) of the group's
// grid, writing the squares it reaches to out in tree order; the grid
// structure calls it for the whole grid.
void BuildPatchSubtree(CPatchNode& q, CBaseStructure& grid, int32_t x0, int32_t y0, int32_t w,
                       int32_t h, CPatchSquare**& out);

// The patch terrain's geometry: a grid structure of Bezier cells, one
// square per cell, and the quadtree over the squares. Positions map to
// squares by arithmetic in direct-grid mode, else through the tree.
class CPatchGroup : public CSaveableElement, public ITerrainSurface
{
public:
    CPatchGroup();
    ~CPatchGroup() override;
    CPatchGroup(const CPatchGroup&) = delete;
    CPatchGroup& operator=(const CPatchGroup&) = delete;

    // Version 0: the element header, the direct-grid flag, origin, mapping
    // and the grid structure. Reading drops the tree (the caller rebuilds
    // it) and succeeds only when every field was read; a failed read
    // leaves the structure empty.
    bool Serialize(CIOStream& stream, bool write) override;
    virtual void SetSquareCount(int32_t count);
    virtual void Clear();
    // Samples the source at (a + 1) x (b + 1) points and builds the
    // surface, tree and direct-grid mapping over size from origin. Builds
    // nothing (false) when a or b is below 1 or size is not positive.
    virtual bool BuildFromHeightSource(ITerrainHeightSource& source, float sizeX, float sizeY,
                                       int32_t a, int32_t b, const CVector3& origin);
    // The texture regions the cell cache maps cells into; the renderable
    // grid answers its sections.
    virtual int32_t GetTextureRegionCount() const { return 0; }
    virtual CPatchTextureRegion* GetTextureRegion(int32_t) { return nullptr; }

    void SetGridStructure(CBaseStructure* structure);
    CBaseStructure* GetGridStructure() const { return m_pStructure; }
    // Deletes the tree and the squares (a derived group may first let go of
    // what it keeps on the nodes).
    virtual void DestroyTree();
    void RebuildTree();
    void SetMapping(float originX, float originY, float m00, float m01, float m10, float m11);
    void SetDirectGrid(bool direct) { m_bDirectGrid = direct ? 1 : 0; }
    bool IsDirectGrid() const { return m_bDirectGrid != 0; }
    void SetNodeFactory(PatchNodeFactory factory) { m_NodeFactory = factory; }
    PatchNodeFactory GetNodeFactory() const { return m_NodeFactory; }

    // Gives every square connected to the first one a (column, row) by
    // walking neighbours and writes it into the table there. False when
    // there is no tree or the layout does not fit the table.
    bool LayOutSquaresOnGrid(CSquareLayoutTable& table);

    CPatchNode* GetRoot() const { return m_pRoot; }
    int32_t GetSquareCount() const { return int32_t(m_SquareCount); }
    CPatchSquare* GetSquare(int32_t index) const
    {
        return index >= 0 && uint32_t(index) < m_SquareCount ? &m_Squares[size_t(index)] : nullptr;
    }
    // Square pointers in tree order.
    CPatchSquare* const* GetSquarePointers() const { return m_SquarePointers.get(); }
    CPatchSquare** GetSquarePointers() { return m_SquarePointers.get(); }

    // Surface queries.
    CPatchSquare* GetSquareAtCell(int32_t x, int32_t y) const;
    CPatchSquare* LocateSquare(float x, float y, float& u, float& v) const;
    CPatchSquare* FindSquareAt(float x, float y);
    CVector3 GetSurfacePoint(float x, float y);
    CVector3 GetSurfaceNormal(float x, float y);
    bool GetSurfacePointAndNormal(const CVector3& position, CVector3& point, CVector3& normal);
    // As GetSurfacePointAndNormal, answering the square under the position
    // (null where none lies) and the point's parameters (u, v) on it.
    CPatchSquare* FindSurfacePointAndNormal(const CVector3& position, CVector3& point,
                                            CVector3& normal, float& u, float& v);

    bool GetSurfacePointBelow(const CVector3& ground, CVector3& point, CVector3* normal) override;
    // The square of that index (the physics' patch triangles name squares
    // by index) at (u, v).
    bool EvaluatePatchPoint(uint32_t patch, float u, float v, CVector3& point) override;

    const float* GetMapping() const { return m_Mapping; }
    float GetOriginX() const { return m_OriginX; }
    float GetOriginY() const { return m_OriginY; }

private:
    bool ReadFrom(CIOStream& stream);
    // The direct-grid mapping: the cell's column and row and the parameters
    // inside it; false left of or below the grid or past 2^31 cells.
    bool MapToCell(float x, float y, int32_t& column, int32_t& row, float& u, float& v) const;
    CVector3 GetSurfacePointOffGrid(float x, float y);

    PatchNodeFactory m_NodeFactory = &CreateDefaultPatchNode;
    CBaseStructure* m_pStructure = nullptr;
    // The structure again when it is a grid, whose cell index then needs no
    // virtual call; null otherwise.
    CGridStructureBase* m_pGrid = nullptr;
    CPatchNode* m_pRoot = nullptr;
    std::unique_ptr<CPatchSquare*[]> m_SquarePointers;
    std::unique_ptr<CPatchSquare[]> m_Squares;
    float m_Mapping[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float m_OriginX = 0.0f, m_OriginY = 0.0f;
    uint32_t m_SquareCount = 0;
    uint8_t m_bDirectGrid = 0;
};
