#pragma once

#include "core/math/XForm.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CMeshInstance;
struct CUnwrapNode;

// Packs rectangles (w, h) into a square as small as the greedy method
// finds: largest first (by longer side, then w + h), each at the free
// candidate corner, upright or turned, that keeps the used square
// smallest. placements receives each size's inclusive rectangle (in the
// given order), side the used square's side. False when a rectangle finds
// no place or the used width or height passes the limit.
bool PackRectSizes(const std::vector<std::array<int32_t, 2>>& sizes,
                   std::vector<std::array<int32_t, 4>>& placements, int64_t limit, int32_t& side);

// One face of an unwrapped node: its chart coordinates (world units until
// packing turns them into texture coordinates), its lightmap texture, its
// projection frame and its chart.
struct CUnwrapFace
{
    float m_UV[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    int16_t m_Texture = -1;
    int16_t m_Projection = -1;
    int32_t m_Group = -1;
    uint32_t m_Stamp = 0;
};

// One chart: faces of one node under one projection that do not overlap
// in it, turned to their smallest bounding rectangle, which starts at 0.
struct CUnwrapGroup
{
    std::vector<int32_t> m_Faces;
    // Extent in world units (the bounds start at the origin).
    float m_Extent[2] = {0, 0};
    int32_t m_PixelWidth = 0;
    int32_t m_PixelHeight = 0;
    // Inclusive texel rectangle x0, y0, x1, y1 in its texture.
    int32_t m_Placement[4] = {0, 0, 0, 0};
    int32_t m_Texture = -1;
    // Charts of unlit or flagged faces always get 2 x 2 texels.
    bool m_bFixedSize = false;
    CUnwrapNode* m_pNode = nullptr;
};

struct CUnwrapNode
{
    CMeshInstance* m_pInstance = nullptr;
    std::vector<CUnwrapFace> m_Faces;
    std::vector<CUnwrapGroup> m_Groups;
};

struct CUnwrapTexture
{
    uint32_t m_Size = 0;
    std::vector<CUnwrapGroup*> m_Groups;
};

struct CUnwrapResult
{
    std::vector<std::unique_ptr<CUnwrapNode>> m_Nodes;
    std::vector<CUnwrapTexture> m_Textures;
};

// Gives every face of a mesh instance tree a place in a lightmap: each face
// takes the axis projection nearest its normal, connected faces of one
// projection grow into charts that do not overlap themselves, each chart is
// turned to its smallest rectangle and cut when larger than a quarter of a
// texture; then the charts are sized in texels, packed into square textures
// and their coordinates mapped into them.
class CMeshUnwrapper
{
public:
    // Directions null: the six axis directions +X, -X, +Y, -Y, +Z, -Z.
    CMeshUnwrapper(float metersPerPixel, uint32_t textureSize, uint32_t minimumSize,
                   bool fitToOneTexture, const std::vector<CVector3>* directions, bool splitUnlit,
                   bool splitFlagged);

    // Unwraps and packs the tree; the result belongs to the unwrapper.
    CUnwrapResult* Unwrap(CMeshInstance* root);
    CUnwrapResult* GetResult() const { return m_pResult.get(); }

    // The steps, open for tests.
    void UnwrapNode(CMeshInstance* instance);
    void AssignProjections(CUnwrapNode& node);
    void BuildCharts(CUnwrapNode& node, const std::vector<int32_t>& faces, bool fixedSize);
    // Turns the faces' coordinates so that their hull's bounding rectangle
    // is smallest; answers that rectangle {umin, vmin, umax, vmax}.
    void OrientChart(CUnwrapNode& node, const std::vector<int32_t>& faces, float bounds[4]);
    // Meters per pixel of 0 or less gives every chart 2 x 2 texels.
    void SizeGroups(const std::vector<CUnwrapGroup*>& groups, float metersPerPixel,
                    int32_t maxSize);
    // Sorts the list and places each chart; the used width and height (each
    // at least 8), or 10000 x 10000 when a chart found no place.
    void PackRects(std::vector<CUnwrapGroup*>& groups, int32_t& width, int32_t& height);
    void BuildTexture(const std::vector<CUnwrapGroup*>& groups, int32_t width, int32_t height);

    const std::vector<CXForm>& GetFrames() const { return m_Frames; }
    float GetChartLimit() const
    {
        return m_ChartFraction * m_MetersPerPixel * float(m_TextureSize);
    }

private:
    void Pack();
    // Several textures from the listed charts on; false when a batch could
    // not be fitted even with every chart at its smallest.
    void PackSeveral(std::vector<CUnwrapGroup*>& all);
    // Fits the batch by growing meters per pixel; false when a step changes
    // no chart's size and it still does not fit.
    bool FitBatch(std::vector<CUnwrapGroup*>& batch, int32_t& width, int32_t& height);

    float m_MetersPerPixel;
    uint32_t m_TextureSize;
    uint32_t m_MinimumSize;
    float m_ChartFraction = 0.25f;
    bool m_bFitToOneTexture;
    bool m_bSplitUnlit;
    bool m_bSplitFlagged;
    std::vector<CXForm> m_Frames;
    std::unique_ptr<CUnwrapResult> m_pResult;
    uint32_t m_Stamp = 0;
};
