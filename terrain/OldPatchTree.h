#pragma once

#include "core/SaveableElement.h"
#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "terrain/RenderablePatchGrid.h"

#include <cstdint>
#include <memory>
#include <vector>

class CIOStream;
class CSquareLayoutTable;
class COldPatchNode;
class COldPatchSquare;

// The older patch quadtree that ground caches of versions 0 to 5 hold: a
// tree of nodes over bicubic squares (4 x 4 control points each, stored
// column by column: point 4m + t is column m, row t) linked to their four
// neighbours. It is read only, converted into the current patch group and
// deleted. Its forms read the layout flag and the type grid of the grid
// being loaded (GetPatchGridBeingLoaded).
//
// The stored sizes are checked before they are used: a leaf count that is
// negative, above 65,534 (no child code names more) or larger than the
// bytes left, a node slice past the root's leaves, a leaf that two child
// codes name, nesting deeper than 64 nodes and a grid wider or taller than
// 1,024 squares all fail the form.
class COldPatchChild : public CSaveableElement
{
public:
    explicit COldPatchChild(bool square) : m_bIsSquare(square ? 1 : 0) {}
    ~COldPatchChild() override = default;
    COldPatchChild(const COldPatchChild&) = delete;
    COldPatchChild& operator=(const COldPatchChild&) = delete;

    // The child form: version 0, the element header and, unless the grid
    // being loaded lays its squares on a grid, two dropped u16 values.
    // Nothing writes these forms: writing fails.
    bool Serialize(CIOStream& stream, bool write) override;
    // Recomputes and stores the box (nodes from their children).
    virtual CBox RecomputeBox() = 0;

    bool IsSquare() const { return m_bIsSquare != 0; }

    CBox m_Box{};
    COldPatchNode* m_pParent = nullptr;
    COldPatchNode* m_pRoot = nullptr;
    uint32_t m_VisitStamp = 0;
    int32_t m_bIsSquare;
};

class COldPatchSquare : public COldPatchChild
{
public:
    static constexpr uint16_t kNoNeighbour = 0xFFFF;

    COldPatchSquare() : COldPatchChild(true) {}

    bool Serialize(CIOStream& stream, bool write) override;
    // The box of the 16 control points.
    CBox RecomputeBox() override;

    int16_t m_LeafIndex = -1;
    int16_t m_Column = -1;
    int16_t m_Row = -1;
    CVector3 m_Points[16] = {};
    // Up (row - 1), right (column + 1), down (row + 1), left (column - 1).
    COldPatchSquare* m_pNeighbours[4] = {nullptr, nullptr, nullptr, nullptr};
    // Where LayoutSquares placed the square.
    int32_t m_LayoutX = 0, m_LayoutY = 0;
};

class COldRenderablePatchSquare : public COldPatchSquare
{
public:
    COldRenderablePatchSquare() = default;

    // Version 6 and older: the square form, the terrain value, the old type
    // values (written into the type grid of the grid being loaded), the
    // decorations and the colours older versions kept.
    bool Serialize(CIOStream& stream, bool write) override;
    // The control points' box grown by every decoration's.
    CBox RecomputeBox() override;

    int32_t m_TerrainValue = 0;
    // Unregisters from the tree its objects are registered in when it goes.
    PatchSquareRecord m_Decorations;
};

using OldSquareFactory = COldPatchSquare* (*)();
using OldNodeFactory = COldPatchNode* (*)();

class COldPatchNode : public COldPatchChild
{
public:
    static constexpr int32_t kMaxLeafCount = 65534;
    static constexpr int32_t kMaxDepth = 64;
    static constexpr int32_t kMaxSquaresAcross = 1024;

    COldPatchNode();
    ~COldPatchNode() override;

    // Version 0: the child form, then the grid form when the grid being
    // loaded lays squares on a grid, else the list form.
    bool Serialize(CIOStream& stream, bool write) override;
    // Every child recomputed, then their union.
    CBox RecomputeBox() override;
    // The union of the children's boxes, squares from their points and
    // nodes recursively, not stored; the zero box without children.
    CBox ComputeBox() const;
    void UpdateBox(bool recurseNodes, bool recomputeSquares);

    // The node children go (the squares belong to the root's leaves); the
    // root also drops its leaves; leaf count -1.
    void DeleteChildren();
    // A new leaf array of count squares from the square factory.
    void AllocateLeaves(int32_t count);
    // Enters every square linked to the origin square into the table at
    // integer (column, row) positions by walking neighbour links.
    void LayoutSquares(CSquareLayoutTable& index);
    void BuildFromLayout(int32_t x0, int32_t y0, int32_t w, int32_t h,
                         const CSquareLayoutTable& index, COldPatchSquare** leaves, int32_t count);

    // The root's leaves, in array order (null without).
    COldPatchSquare* GetLeaf(int32_t i) const;
    int32_t GetRootLeafCount() const;

    COldPatchChild* m_pChildren[4] = {nullptr, nullptr, nullptr, nullptr};
    COldPatchSquare** m_ppLeaves = nullptr;
    int32_t m_LeafCount = -1;
    OldSquareFactory m_SquareFactory;
    OldNodeFactory m_NodeFactory;
    // Nesting below the root while reading.
    int32_t m_Depth = 0;

private:
    // The box from the children, squares recomputing their own first.
    void RecomputeOwnBox();
    bool ReadListForm(CIOStream& stream);
    bool ReadGridForm(CIOStream& stream);
    bool ReadChildCodes(CIOStream& stream);

    // The root's own: the leaves it owns, the array the nodes' slices point
    // into, and which leaves a child code has named.
    std::vector<std::unique_ptr<COldPatchSquare>> m_OwnedLeaves;
    std::vector<COldPatchSquare*> m_LeafArray;
    std::vector<uint8_t> m_LeafNamed;
};

COldPatchSquare* CreateOldPatchSquare();
COldPatchSquare* CreateOldRenderablePatchSquare();
COldPatchNode* CreateOldPatchNode();

// The decorations of an old square: count of them read from the stream
// into the record (false when any fails), and their boxes grown onto box.
bool ReadLegacyDecorations(PatchSquareRecord& record, int32_t count, CIOStream& stream);
CBox DecorationBounds(const PatchSquareRecord& record, const CBox& box);

// Occupied cells in columns x0..x1 - 1 and rows y0..y1 - 1.
int32_t CountLayoutCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         const CSquareLayoutTable& index);
