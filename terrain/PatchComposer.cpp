/*
 * Turns one terrain patch into textured quads and draws them, one layer per texture set in draw
 * order. The squares the patch covers are first gathered into records holding the draw ranks of
 * the surrounding types, a mask of the types present, nine coloured corners and the quarters to
 * draw. Each texture set whose type occurs in some record then writes its quads from those same
 * records into one shared buffer, and the layers remember their slices of it. Ranks and layer
 * order both come from the grid's draw order and rank tables, so these must be filled before
 * records are gathered. With engine debugging on and the label key held, the records are gathered
 * again and each square's rank is written over the patch.
 */
#include "core/DebugSwitches.h"
#include "mesh/Material.h"
#include "platform/Input.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "terrain/GridStructure.h"
#include "terrain/GroundBlend.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchSquare.h"
#include "terrain/PatchTextureSet.h"
#include "terrain/TerrainTypeGrid.h"
#include "ui/TextLine.h"
#include "ui/TextureFontManager.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace
{
constexpr int kLabelKey = 'T';
constexpr uint32_t kSeedSalt = 0x5F3A61BDu;

// Each type byte's bit in a square's type mask: none from 64 up.
constexpr std::array<uint64_t, 256> kTypeBits = []
{
    std::array<uint64_t, 256> bits{};
    // Stops at 64 because shifting a 64-bit value further is undefined. The entries above keep the
    // zero of the initialiser, so 255 (no square) adds nothing to a mask.
    for (uint32_t t = 0; t < 64; ++t)
        bits[t] = uint64_t(1) << t;
    return bits;
}();

// Every type byte as its own draw rank.
constexpr std::array<uint8_t, 256> kOwnRanks = []
{
    std::array<uint8_t, 256> ranks{};
    for (uint32_t t = 0; t < 256; ++t)
        ranks[t] = uint8_t(t);
    return ranks;
}();

// The composer's vertices are opaque: alpha 255.
constexpr uint32_t kOpaque = 0xFF000000u;
// Mid grey, where there are no light colours.
constexpr uint32_t kUnlit = kOpaque | 0x808080u;

void SetPoint(CLayerCorner& c, const CVector3& p)
{
    c.x = p.x, c.y = p.y, c.z = p.z;
}

// Averages positions and leaves the colour of c alone, so corners may be coloured before or after
// their points are set.
void SetAverage(CLayerCorner& c, const CLayerCorner& a, const CLayerCorner& b)
{
    c.x = (a.x + b.x) * 0.5f, c.y = (a.y + b.y) * 0.5f, c.z = (a.z + b.z) * 0.5f;
}

// Edge midpoints and centre of a square from its corners (points 0, 2, 6
// and 8 of the 3 x 3).
[[gnu::always_inline]] inline void FillMidpoints(CLayerCorner p[9])
{
    SetAverage(p[1], p[0], p[2]);
    SetAverage(p[3], p[0], p[6]);
    SetAverage(p[5], p[2], p[8]);
    SetAverage(p[7], p[6], p[8]);
    // Has to come after points 1 and 7, which it averages; the centre is thus the mean of the four
    // corners. Corner heights 0, 0, 0 and 4 give 0 and 2 at those midpoints and 1 here.
    SetAverage(p[4], p[1], p[7]);
}

void ClearPoints(CLayerCorner p[9])
{
    for (int i = 0; i < 9; ++i)
        p[i].x = p[i].y = p[i].z = 0.0f;
}

// The squares a scaled unit range covers, clamped to the grid: squares
// outside it draw nothing.
void SquareRange(float lo, float hi, int32_t size, int32_t& first, int32_t& end)
{
    // The small tolerance keeps rounding noise from pulling in an extra square: a range of
    // 2.999995 to 5.000004 gives 3 to 5, not 2 to 6.
    const double a = std::floor(double(lo) + 0.00001), b = std::ceil(double(hi) - 0.00001);
    // Clamped while still a double, since converting a value outside the int32_t range is
    // undefined. The negated comparison also sends NaN to 0.
    first = !(a > 0.0) ? 0 : a >= double(size) ? size : int32_t(a);
    end = !(b > 0.0) ? 0 : b >= double(size) ? size : int32_t(b);
}
} // namespace

// Fills the seed, the type mask and the ranks around square (x, y). A position outside the grid
// keeps the values set first: seed 0, an empty mask and 255 throughout, so it adds no layer.
void CTerrainTypeGrid::FillNeighbourhood(SquareRecord& record, int32_t x, int32_t y,
                                         const uint8_t ranks[256]) const
{
    record.m_Seed = 0;
    record.m_TypeMask = 0;
    std::memset(record.m_Neighbourhood, 255, sizeof(record.m_Neighbourhood));
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    // Depends on the position alone, so a square gets the same seed whichever patch collects it.
    // Square (3, 5) packs to 0x00030005 before the salt is applied.
    record.m_Seed = ((uint32_t(uint16_t(x)) << 16) | uint16_t(y)) ^ kSeedSalt;
    // The 3 x 3 squares around, row by row; 255 where there is none.
    uint8_t around[3][3];
    // Away from the border all nine squares exist, so three bytes can be copied per row. On the
    // border the same copy would read a neighbouring row or outside the array, so each square is
    // tested there.
    if (x > 0 && y > 0 && x + 1 < m_Width && y + 1 < m_Height)
        for (int j = 0; j < 3; ++j)
            std::memcpy(around[j], m_Types.get() + Index(x - 1, y + j - 1), 3);
    else
        for (int j = 0; j < 3; ++j)
        {
            const int32_t ny = y + j - 1;
            if (ny < 0 || ny >= m_Height)
            {
                around[j][0] = around[j][1] = around[j][2] = 255;
                continue;
            }
            const uint8_t* row = m_Types.get() + Index(x, ny);
            around[j][0] = x > 0 ? row[-1] : 255;
            around[j][1] = row[0];
            around[j][2] = x + 1 < m_Width ? row[1] : 255;
        }
    // Neighbours NW, N, NE, W, E, SW, S, SE, then the square itself; no
    // square (255) sets no bit and is ranked like any other byte.
    const uint8_t types[9] = {around[0][0], around[0][1], around[0][2], around[1][0], around[1][2],
                              around[2][0], around[2][1], around[2][2], around[1][1]};
    // The mask is built from the type bytes and the neighbourhood from their ranks: type 5 with
    // rank 2 sets bit 5 but stores 2.
    uint64_t mask = 0;
    for (int i = 0; i < 9; ++i)
    {
        mask |= kTypeBits[types[i]];
        record.m_Neighbourhood[i] = ranks[types[i]];
    }
    record.m_TypeMask = mask;
}

// Gives the nine corners their colours, mid grey when lattice colours are off or the square lies
// outside the grid.
void CTerrainTypeGrid::FillColours(SquareRecord& record, const CPatchTerrainSwitches& switches,
                                   int32_t x, int32_t y) const
{
    CLayerCorner* c = record.m_Corners;
    if (switches.m_bLatticeColoursOff || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
    {
        for (int i = 0; i < 9; ++i)
            c[i].colour = kUnlit;
        return;
    }
    // The lattice has two steps per square, so neighbours share their edge points: square 3 reads
    // columns 6 to 8, square 4 columns 8 to 10. The stored top byte is masked off and replaced by
    // full alpha.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            c[i + 3 * j].colour =
                kOpaque | (GetLatticePoint(2 * x + i, 2 * y + j).GetWord() & 0x00FFFFFFu);
}

void CTerrainTypeGrid::FillPointsSpatial(SquareRecord& record, int32_t x, int32_t y) const
{
    // The lower bound of 1 avoids dividing by zero on an empty grid. In a grid 8 wide, square 2
    // spans 0.25 to 0.375 of the unit range.
    const float w = float(std::max(m_Width, 1)), h = float(std::max(m_Height, 1));
    CLayerCorner* p = record.m_Corners;
    SetPoint(p[0], m_UnitToWorld.TransformPoint({float(x) / w, float(y) / h, 0.0f}));
    SetPoint(p[2], m_UnitToWorld.TransformPoint({float(x + 1) / w, float(y) / h, 0.0f}));
    SetPoint(p[6], m_UnitToWorld.TransformPoint({float(x) / w, float(y + 1) / h, 0.0f}));
    SetPoint(p[8], m_UnitToWorld.TransformPoint({float(x + 1) / w, float(y + 1) / h, 0.0f}));
    FillMidpoints(p);
}

// Gathers the squares a patch covers in one of three ways. The spatial mapping takes those under
// the patch's box, the per-leaf mapping one square per leaf, and the remaining one merges up to
// four leaves into a square.
void CTerrainTypeGrid::CollectSquareRecords(CPatchGroup& group,
                                            const CPatchTerrainSwitches& switches,
                                            const CTerrainPatch& patch,
                                            std::vector<SquareRecord>& records) const
{
    // Each byte's draw rank: types with a place in the draw order take
    // theirs, every other byte stays as it is.
    uint8_t ranks[256];
    std::memcpy(ranks, kOwnRanks.data(), sizeof(ranks));
    // Bounded by the shortest of the tables, so that neither the rank table nor the local array is
    // read or written past its end.
    const size_t ranked = std::min({m_DrawOrder.size(), m_DrawRank.size(), sizeof(ranks)});
    for (size_t t = 0; t < ranked; ++t)
        ranks[t] = uint8_t(std::min<uint32_t>(m_DrawRank[t], 255));
    CBaseStructure* grid = group.GetGridStructure();
    if (m_Mapping == MappingSpatial)
    {
        // A patch of a single leaf uses that leaf's cell box when the grid can deliver the cell,
        // and the patch's own box otherwise.
        CBox box = patch.m_Box;
        if (patch.m_Leaves.size() == 1 && patch.m_Leaves[0] && grid)
            if (const CPatchCellEntry* cell = grid->GetCell(patch.m_Leaves[0]->m_CellIndex))
                box = cell->GetBox();
        // The range starts inverted so that the first corner sets both ends. All four corners are
        // transformed because a turning transform can make any of them the extreme.
        float u0 = FLT_MAX, v0 = FLT_MAX, u1 = -FLT_MAX, v1 = -FLT_MAX;
        for (int c = 0; c < 4; ++c)
        {
            const CVector3 corner = {c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y,
                                     0.0f};
            const CVector3 unit = m_WorldToUnit.TransformPoint(corner);
            u0 = std::min(u0, unit.x), u1 = std::max(u1, unit.x);
            v0 = std::min(v0, unit.y), v1 = std::max(v1, unit.y);
        }
        int32_t x0, x1, y0, y1;
        SquareRange(u0 * float(m_Width), u1 * float(m_Width), m_Width, x0, x1);
        SquareRange(v0 * float(m_Height), v1 * float(m_Height), m_Height, y0, y1);
        // The differences are held at 0 before the cast, as a negative one would become a huge
        // size.
        records.reserve(size_t(std::max(x1 - x0, 0)) * size_t(std::max(y1 - y0, 0)));
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
            {
                SquareRecord& r = records.emplace_back();
                FillNeighbourhood(r, x, y, ranks);
                FillColours(r, switches, x, y);
                FillPointsSpatial(r, x, y);
                r.m_Quarters = 0xFF;
            }
        return;
    }

    // The leaf mappings need the grid structure for cell coordinates, so without it there are no
    // records.
    if (!grid)
        return;
    records.reserve(patch.m_Leaves.size());
    std::unordered_map<uint32_t, size_t> byKey;
    for (CPatchSquare* leaf : patch.m_Leaves)
    {
        int32_t lx = 0, ly = 0;
        if (!leaf || !grid->GetCellCoordinates(leaf->m_CellIndex, lx, ly))
            continue;
        // A leaf whose cell the grid cannot deliver has no corners to draw.
        const CPatchCellEntry* cell = grid->GetCell(leaf->m_CellIndex);
        if (m_Mapping == MappingPerLeaf)
        {
            SquareRecord& r = records.emplace_back();
            FillNeighbourhood(r, lx, ly, ranks);
            FillColours(r, switches, lx, ly);
            // A missing cell still leaves a record, with its types and colours, but no quarter is
            // marked for drawing and its points are zero.
            r.m_Quarters = cell ? 0xFF : 0;
            if (!cell)
                ClearPoints(r.m_Corners);
            else
            {
                // Entries 0, 3, 12 and 15 are the ends of the 4 x 4 control points and become
                // corners 0, 2, 6 and 8. The points between are averaged, not taken from the
                // curved surface.
                SetPoint(r.m_Corners[0], cell->m_Points[0]);
                SetPoint(r.m_Corners[2], cell->m_Points[3]);
                SetPoint(r.m_Corners[6], cell->m_Points[12]);
                SetPoint(r.m_Corners[8], cell->m_Points[15]);
                FillMidpoints(r.m_Corners);
            }
            continue;
        }
        // Two by two: the leaf is one quarter of square (lx / 2, ly / 2).
        const int32_t x = lx / 2, y = ly / 2;
        // Leaves (4, 6), (5, 6), (4, 7) and (5, 7) all give square (2, 3) and key 0x00030002, so
        // they share one record.
        const uint32_t key = uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
        auto found = byKey.find(key);
        if (found == byKey.end())
        {
            // The map holds an index, not a pointer, because growing the vector may move the
            // records. The size is read before the append, so it is the new record's index.
            found = byKey.emplace(key, records.size()).first;
            SquareRecord& r = records.emplace_back();
            FillNeighbourhood(r, x, y, ranks);
            FillColours(r, switches, x, y);
            ClearPoints(r.m_Corners);
            // Starts with no quarters; each leaf with a cell adds its own below. Quarters whose
            // leaf is not in this patch stay unmarked.
            r.m_Quarters = 0;
        }
        if (!cell)
            continue;
        SquareRecord& r = records[found->second];
        // Leaf (5, 6) is quarter 1: column 1, row 0, so it sets corners 1, 2, 4 and 5 and the bit
        // of value 2. Corners shared with another quarter are simply written again, the last
        // leaf's value staying.
        const int quarter = (lx & 1) + 2 * (ly & 1); // NW, NE, SW, SE
        const int c = quarter & 1, row = quarter >> 1;
        SetPoint(r.m_Corners[c + 3 * row], cell->m_Points[0]);
        SetPoint(r.m_Corners[c + 1 + 3 * row], cell->m_Points[3]);
        SetPoint(r.m_Corners[c + 3 * (row + 1)], cell->m_Points[12]);
        SetPoint(r.m_Corners[c + 1 + 3 * (row + 1)], cell->m_Points[15]);
        r.m_Quarters = uint8_t(r.m_Quarters | (1u << quarter));
    }
}

// Rebuilds both output lists from scratch; entries of layers count in quads of four vertices
// within quads.
void CTerrainTypeGrid::BuildPatchQuads(CPatchGroup& group, const CPatchTerrainSwitches& switches,
                                       const CTerrainPatch& patch,
                                       std::vector<CPatchLayerQuads>& layers, CPatchQuadList& quads)
{
    layers.clear();
    quads.clear();
    // With no draw order set, the texture sets are drawn in index order. This comes before the
    // records are collected, since their ranks are read from the same tables.
    if (m_DrawOrder.empty())
    {
        m_DrawOrder.resize(m_TextureSets.size());
        m_DrawRank.resize(m_TextureSets.size());
        for (size_t i = 0; i < m_TextureSets.size(); ++i)
            m_DrawOrder[i] = m_DrawRank[i] = uint32_t(i);
    }
    std::vector<SquareRecord> records;
    CollectSquareRecords(group, switches, patch, records);
    uint64_t present = 0;
    // An upper bound found by counting mask bits, the loop clearing the lowest set bit each turn:
    // a mask with bits 1 and 3 set counts 2.
    size_t layersAtMost = 0;
    for (const SquareRecord& r : records)
    {
        present |= r.m_TypeMask;
        // At most one layer for each type around the square.
        for (uint64_t types = r.m_TypeMask; types; types &= types - 1)
            ++layersAtMost;
    }
    // Room for every layer a square may take, written from the front and
    // cut back to what was written.
    quads.resize(layersAtMost * CPatchTextureSet::kMaxLayerVertices);
    // Taken after the resize, which may move the storage. The writers go through raw pointers, so
    // the list must not change size again until the last of them is done.
    CQuadVertex* const begin = quads.data();
    CQuadVertex* out = begin;

    for (size_t i = 0; i < m_DrawOrder.size(); ++i)
    {
        const uint32_t f = m_DrawOrder[i];
        // The test against 64 comes first because it guards the shift. The last test skips draw
        // order entries that name no texture set.
        if (f >= 64 || !(present & (uint64_t(1) << f)) || f >= m_TextureSets.size())
            continue;
        const CPatchLayerWriter writer(*m_TextureSets[f]);
        // Clamped just as in the records, so that the two can be compared.
        const uint8_t rank = uint8_t(std::min<uint32_t>(m_DrawRank[f], 255));
        CQuadVertex* const first = out;
        out = writer.WriteSquares(records.data(), records.size(), f, rank, out);
        // A set that wrote nothing gets no layer. Writing from vertex 8 up to vertex 20 gives
        // first quad 2 and a count of 3.
        if (out > first)
            layers.push_back({f, uint32_t((first - begin) / 4), uint32_t((out - first) / 4)});
    }
    quads.resize(size_t(out - begin));
}

// The same build for callers that hold a plain vector; the result is copied over from a temporary
// list.
void CTerrainTypeGrid::BuildPatchQuads(CPatchGroup& group, const CPatchTerrainSwitches& switches,
                                       const CTerrainPatch& patch,
                                       std::vector<CPatchLayerQuads>& layers,
                                       std::vector<CQuadVertex>& quads)
{
    CPatchQuadList built;
    BuildPatchQuads(group, switches, patch, layers, built);
    quads.assign(built.begin(), built.end());
}

// Draws the layers in the order they were built, so later texture sets land over earlier ones.
void CTerrainTypeGrid::ComposePatchTexture(CRenderContext& context, CPatchGroup& group,
                                           const CPatchTerrainSwitches& switches,
                                           const CTerrainPatch& patch)
{
    std::vector<CPatchLayerQuads> layers;
    CPatchQuadList quads;
    BuildPatchQuads(group, switches, patch, layers, quads);
    for (const CPatchLayerQuads& layer : layers)
    {
        const CPatchTextureSet& set = *m_TextureSets[layer.m_Set];
        if (!set.m_BlendAtlas || !set.m_GroundAtlas)
            continue;
        const CQuadVertex* begin = quads.data() + size_t(layer.m_First) * 4;
        if (set.m_PassGroundMaterial)
        {
            // The whole layer is drawn with the blend atlas first, then the same quads are drawn
            // again with the two pass materials.
            for (uint32_t q = 0; q < layer.m_Count; ++q)
                context.DrawQuad(begin + 4 * q, set.m_BlendAtlas, nullptr, true);
            for (uint32_t q = 0; q < layer.m_Count; ++q)
                context.DrawQuad(begin + 4 * q, set.m_PassBlendMaterial, set.m_PassGroundMaterial,
                                 true);
        }
        else
            for (uint32_t q = 0; q < layer.m_Count; ++q)
                context.DrawQuad(begin + 4 * q, set.m_BlendAtlas, set.m_GroundAtlas, true);
    }

    // Comes after the layers so that the labels are not painted over. The records are collected
    // anew because the build keeps its own to itself.
    if (GetDebugSwitches().m_bEngineDebugging && platform::IsKeyDown(kLabelKey))
    {
        std::vector<SquareRecord> records;
        CollectSquareRecords(group, switches, patch, records);
        DrawRankLabels(context, records);
    }
}

void CTerrainTypeGrid::DrawRankLabels(CRenderContext& context,
                                      const std::vector<SquareRecord>& records)
{
    CTextureFontManager* fonts = GetCurrentFontManager();
    if (!fonts)
        return;
    CTextureFont* font = fonts->GetFont(fonts->GetDefaultFace(), false, false);
    if (!font)
        return;
    // The text line is kept between calls and rebuilt when the default font changes, as it is made
    // for one font.
    if (!m_pLabel || m_pLabelFont != font)
    {
        m_pLabel = std::make_unique<CTextLine>(font);
        m_pLabelFont = font;
    }
    for (const SquareRecord& r : records)
    {
        CBox box;
        box.min = box.max = {r.m_Corners[0].x, r.m_Corners[0].y, r.m_Corners[0].z};
        for (const CLayerCorner& p : r.m_Corners)
        {
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y),
                       std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y),
                       std::max(box.max.z, p.z)};
        }
        // The text height is 85% of the square's shorter side. Records left with all points at
        // zero have size 0 and are skipped, as is a NaN size.
        const float size = 0.85f * std::min(box.max.x - box.min.x, box.max.y - box.min.y);
        if (!(size > 0.0f))
            continue;
        char text[16];
        // Element 8 is the square itself, after its eight neighbours; the number shown is its draw
        // rank, not its type.
        std::snprintf(text, sizeof(text), "%d", int(r.m_Neighbourhood[8]));
        m_pLabel->SetText(text);
        m_pLabel->SetLineHeight(size);
        const float width = m_pLabel->GetWidth(text, int(std::strlen(text)), false, false);
        // The line runs along -y with its height along x; centred on the box.
        CXForm xf;
        xf.SetIdentity();
        xf.orientation.row[0] = {0.0f, 0.0f, 1.0f};
        xf.orientation.row[1] = {0.0f, -1.0f, 0.0f};
        xf.orientation.row[2] = {1.0f, 0.0f, 0.0f};
        // Half the height and half the width are added because the line starts at its high x and y
        // end. For a 10 x 10 box at the origin, size 8.5 and width 6 put the start at (9.25, 8).
        // The highest z keeps the flat label from dipping below a corner.
        xf.position = {(box.min.x + box.max.x) * 0.5f + size * 0.5f,
                       (box.min.y + box.max.y) * 0.5f + width * 0.5f, box.max.z};
        m_pLabel->SetLineTransform(xf);
        m_pLabel->Render(context, false);
    }
}
