#include "terrain/RenderablePatchGrid.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"
#include "terrain/GridStructure.h"
#include "terrain/OldPatchTree.h"
#include "terrain/SquareLayoutTable.h"
#include "terrain/TerrainTypeGrid.h"

#include <cmath>
#include <memory>

namespace
{
bool TransferByte(uint8_t& value, CIOStream& stream, bool write)
{
    return SerializeByteBlock(&value, 1, stream, write);
}

// Publishes the grid while it is read; the previous one comes back after.
class PublishedGrid
{
public:
    explicit PublishedGrid(CRenderablePatchGrid* grid) : m_pPrevious(SetPatchGridBeingLoaded(grid))
    {
    }
    ~PublishedGrid() { SetPatchGridBeingLoaded(m_pPrevious); }
    PublishedGrid(const PublishedGrid&) = delete;
    PublishedGrid& operator=(const PublishedGrid&) = delete;

private:
    CRenderablePatchGrid* m_pPrevious;
};

// Squares on the non-negative and the negative side of a layout.
void LayoutParts(const CSquareLayoutTable& table, int32_t& negativeX, int32_t& negativeY,
                 int32_t& countX, int32_t& countY)
{
    negativeX = -table.GetFirstColumn();
    negativeY = -table.GetFirstRow();
    countX = table.GetColumnSpan();
    countY = table.GetRowSpan();
}
} // namespace

bool CRenderablePatchGrid::Serialize(CIOStream& stream, bool write)
{
    uint8_t version = kSavedVersion;
    if (!TransferByte(version, stream, write))
        return false;
    if (!write && version <= 5)
    {
        const bool read = SerializeLegacy(stream, version);
        if (read && m_pDecorationReader)
            PlaceDecorationsFromReader();
        return read;
    }
    if (version != kSavedVersion)
    {
        DebugPrintf("CRenderablePatchGrid::Serialize: version %u is not one this program reads\n",
                    unsigned(version));
        return false;
    }

    if (!write)
        DetachGroundDrawObjects();
    bool ok = CPatchGroup::Serialize(stream, write);
    uint8_t lighting = m_bLightingCurrent ? 1 : 0;
    ok = TransferByte(lighting, stream, write) && ok;
    if (!write)
        m_bLightingCurrent = lighting != 0;

    uint8_t hasReader = m_pDecorationReader ? 1 : 0;
    const bool readerByte = TransferByte(hasReader, stream, write);
    ok = readerByte && ok;
    if (!write && readerByte)
    {
        if (hasReader == 0)
            SetDecorationReader(nullptr);
        else if (!EnsureDecorationReader())
            ok = false;
    }
    if (readerByte && hasReader && m_pDecorationReader)
        ok = ok && SerializeDecorationReader(stream, write);

    if (!write)
        InitTerrainTypeGrid(0, 0, 1);
    ok = m_pTypeGrid && m_pTypeGrid->Serialize(stream, write) && ok;

    if (!write)
    {
        RebuildTree();
        SetupRenderable();
        if (ok && m_pDecorationReader)
            PlaceDecorationsFromReader();
    }
    return ok;
}

bool CRenderablePatchGrid::SerializeLegacy(CIOStream& stream, uint8_t version)
{
    PublishedGrid published(this);
    DetachGroundDrawObjects();
    bool ok = CSaveableElement::Serialize(stream, false);

    // The decoration reader: always there before version 3.
    uint8_t hasReader = 1;
    if (version >= 3 && !TransferByte(hasReader, stream, false))
        ok = false;
    if (hasReader == 0)
        SetDecorationReader(nullptr);
    else
    {
        if (!EnsureDecorationReader())
            ok = false;
        ok = ok && SerializeDecorationReader(stream, false);
    }

    uint8_t layout = 0;
    if (version >= 2 && !TransferByte(layout, stream, false))
        ok = false;
    SetDirectGrid(layout != 0);

    uint8_t hasTree = 0;
    if (!TransferByte(hasTree, stream, false))
        ok = false;
    std::unique_ptr<COldPatchNode> tree;
    if (hasTree)
    {
        tree = std::make_unique<COldPatchNode>();
        tree->m_SquareFactory = &CreateOldRenderablePatchSquare;
        if (version >= 4)
        {
            InitTerrainTypeGrid(0, 0, 1);
            ok = m_pTypeGrid->Serialize(stream, false) && ok;
        }
        else
            InitTerrainTypeGrid(1024, 1024, 1);
        ok = ok && tree->Serialize(stream, false);
        if (version < 4 ||
            (version == 4 && m_pTypeGrid->GetWidth() == 1024 && m_pTypeGrid->GetHeight() == 1024 &&
             m_pTypeGrid->GetMapping() == CTerrainTypeGrid::MappingPerLeaf))
            SizeTypeGridFromLegacyTree(tree.get());
        m_BoundingBox = tree->ComputeBox();
    }
    else
    {
        // A stream without a tree holds no terrain.
        DebugPrintf("CRenderablePatchGrid::Serialize: the old ground cache holds no terrain\n");
        ok = false;
    }

    // The transform.
    float origin[2] = {0.0f, 0.0f};
    float matrix[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    CSquareLayoutTable layoutIndex;
    if (tree && ok)
        tree->LayoutSquares(layoutIndex);
    int32_t negativeX = 0, negativeY = 0, countX = 0, countY = 0;
    LayoutParts(layoutIndex, negativeX, negativeY, countX, countY);
    if (version >= 5)
    {
        for (float& value : origin)
            ok = SerializeInt32(&value, stream, false) && ok;
        for (float& value : matrix)
            ok = SerializeInt32(&value, stream, false) && ok;
    }
    else if (layout && tree)
    {
        const CBox box = tree->ComputeBox();
        origin[0] = box.min.x;
        origin[1] = box.min.y;
        float sizeX = box.max.x - box.min.x, sizeY = box.max.y - box.min.y;
        if (std::fabs(sizeX) < 1.0f)
            sizeX = 1.0f;
        if (std::fabs(sizeY) < 1.0f)
            sizeY = 1.0f;
        matrix[0] = float(countX) / sizeX;
        matrix[3] = float(countY) / sizeY;
    }
    SetMapping(origin[0], origin[1], matrix[0], matrix[1], matrix[2], matrix[3]);

    // Lighting.
    m_bLightingCurrent = false;
    if (version >= 1)
    {
        uint8_t lighting = 0;
        ok = ok && TransferByte(lighting, stream, false);
        m_bLightingCurrent = version >= 4 && lighting != 0;
    }

    // The control points, square by square into one lattice.
    if (ok && (countX <= 0 || countY <= 0 || countX > COldPatchNode::kMaxSquaresAcross ||
               countY > COldPatchNode::kMaxSquaresAcross))
    {
        DebugPrintf("CRenderablePatchGrid::Serialize: an old terrain of %d x %d squares is not "
                    "one this program reads\n",
                    countX, countY);
        ok = false;
    }
    if (ok)
    {
        const int32_t columns = 3 * countX + 1, rows = 3 * countY + 1;
        std::vector<CVector3> points(size_t(columns) * size_t(rows), CVector3{0.0f, 0.0f, 0.0f});
        for (int32_t j = 0; j < countY; ++j)
            for (int32_t i = 0; i < countX; ++i)
            {
                const auto* square = static_cast<const COldPatchSquare*>(
                    layoutIndex.GetEntry(i - negativeX, j - negativeY));
                if (!square)
                    continue;
                for (int k = 0; k < 4; ++k)
                    for (int r = 0; r < 4; ++r)
                        points[size_t(3 * j + r) * size_t(columns) + size_t(3 * i + k)] =
                            square->m_Points[4 * k + r];
            }
        if (!GetGridStructure())
            SetGridStructure(new CRegularGridStructure());
        ok = GetGridStructure()->SetFromControlPoints(points.data(), uint32_t(countX),
                                                      uint32_t(countY));
        RebuildTree();
    }
    tree.reset();
    SetupRenderable();
    return ok;
}

void CRenderablePatchGrid::SizeTypeGridFromLegacyTree(COldPatchNode* tree)
{
    if (!tree || !m_pTypeGrid)
        return;
    CSquareLayoutTable index;
    tree->LayoutSquares(index);
    const int32_t across = index.GetColumnSpan(), down = index.GetRowSpan();
    // A layout this wide is refused when the squares are converted.
    if (across > COldPatchNode::kMaxSquaresAcross || down > COldPatchNode::kMaxSquaresAcross)
        return;
    m_pTypeGrid->Resize(across, down);
    m_pTypeGrid->SetBounds(tree->ComputeBox());
    m_pTypeGrid->SetMapping(IsDirectGrid() ? CTerrainTypeGrid::MappingSpatial
                                           : CTerrainTypeGrid::MappingPerLeaf);
}
