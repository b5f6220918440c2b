/*
 * Turns patch terrain into a bitmap of heights, and painted pixels back into control points.
 * LoadIntoEditor takes the frame (range, patch counts, origin) and the map from the terrain, or
 * from the level's named material when no lattice grid can be read. During a stroke, BeginStroke
 * empties the change set, ApplyRect moves control points and records the touched squares, and
 * EndStroke regrounds and relights them. The same frame must serve both directions, since a pixel
 * is only a fraction of its height range. Save and text export write the result to disk.
 */
#include "terrain/TerrainHeightLayer.h"

#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchSquare.h"
#include "terrain/SquareLayoutTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// Up to n numbers separated by blanks or commas; missing ones 0.
void ParseNumbers(const std::string& text, float* out, int n)
{
    const char* at = text.c_str();
    for (int i = 0; i < n; ++i)
    {
        out[i] = 0.0f;
        while (*at && (*at == ' ' || *at == '\t' || *at == ','))
            ++at;
        // Goes on rather than stopping, so that the numbers after the end of the text are set to 0
        // too.
        if (!*at)
            continue;
        char* end = nullptr;
        out[i] = std::strtof(at, &end);
        if (end == at)
        {
            out[i] = 0.0f;
            break;
        }
        at = end;
    }
}

float Fraction(uint32_t pixel)
{
    // The top byte, alpha, is masked off. A float holds 24-bit integers exactly, so 0xFFFFFF gives
    // exactly 1.
    return float(pixel & 0xFFFFFFu) / 16777215.0f;
}

bool EndsWithTga(const std::string& path)
{
    // The length test comes first because the pointer would otherwise start before the text. Case
    // is ignored, so ".TGA" passes.
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".tga") == 0;
}
} // namespace

CTerrainBitmapLayerDescriptor::CTerrainBitmapLayerDescriptor(ITerrainLayerContext* context)
    : CBitmapLayerDescriptor(context)
{
    // The frame must be read before the transforms are built from it; values the level lacks
    // arrive as 0 and are replaced in UpdateTransforms before anything is divided by them.
    ReadLevelFrame();
    UpdateTransforms();
    if (m_pContext)
        m_pContext->FlagRegionsIfPending();
}

void CTerrainBitmapLayerDescriptor::ReadLevelFrame()
{
    if (!m_pContext)
        return;
    std::string text;
    float v[3];
    ParseNumbers(m_pContext->GetLevelValue("PatchDimensions", text) ? text : std::string(), v, 3);
    m_PatchDimensions = {v[0], v[1], v[2]};
    ParseNumbers(m_pContext->GetLevelValue("PatchSize", text) ? text : std::string(), v, 2);
    m_PatchSize[0] = v[0];
    m_PatchSize[1] = v[1];
    ParseNumbers(m_pContext->GetLevelValue("PatchOrigin", text) ? text : std::string(), v, 3);
    m_PatchOrigin = {v[0], v[1], v[2]};
}

void CTerrainBitmapLayerDescriptor::SetPatchFrame(const CVector3& dimensions, float nx, float ny,
                                                  const CVector3& origin)
{
    m_PatchDimensions = dimensions;
    m_PatchSize[0] = nx;
    m_PatchSize[1] = ny;
    m_PatchOrigin = origin;
    UpdateTransforms();
}

void CTerrainBitmapLayerDescriptor::UpdateTransforms()
{
    CVector3& d = m_PatchDimensions;
    if (d.x == 0.0f)
        d.x = 1.0f;
    if (d.y == 0.0f)
        d.y = 1.0f;
    if (d.z == 0.0f)
        d.z = 1.0f;
    // Written as a negated comparison so that NaN is replaced as well as 0 and negative counts.
    if (!(m_PatchSize[0] > 0.0f) || !(m_PatchSize[1] > 0.0f))
        m_PatchSize[0] = m_PatchSize[1] = 1.0f;
    m_WorldToLayer.SetIdentity();
    m_WorldToLayer.orientation.row[0] = {1.0f / d.x, 0.0f, 0.0f};
    m_WorldToLayer.orientation.row[1] = {0.0f, 1.0f / d.y, 0.0f};
    m_WorldToLayer.orientation.row[2] = {0.0f, 0.0f, 1.0f / d.z};
    // World to layer is (p - origin) / dimensions, multiplied out into scale and offset. With an
    // origin x of 50 and a width of 200, world x 150 becomes 150/200 - 50/200 = 0.5, so the
    // terrain spans 0 to 1 on each axis.
    m_WorldToLayer.position = {-m_PatchOrigin.x / d.x, -m_PatchOrigin.y / d.y,
                               -m_PatchOrigin.z / d.z};
    // The frame scales: its inverse is not the transposed rotation.
    m_LayerToWorld.SetIdentity();
    m_LayerToWorld.orientation.row[0] = {d.x, 0.0f, 0.0f};
    m_LayerToWorld.orientation.row[1] = {0.0f, d.y, 0.0f};
    m_LayerToWorld.orientation.row[2] = {0.0f, 0.0f, d.z};
    m_LayerToWorld.position = m_PatchOrigin;
    m_bHasTransforms = true;
}

CGridStructureBase* CTerrainBitmapLayerDescriptor::LatticeGrid() const
{
    CPatchGroup* group = m_pContext ? m_pContext->GetPatchTerrain() : nullptr;
    // Null without a context, a terrain or a grid structure of the lattice kind; callers take null
    // as "heights cannot be edited here".
    return group ? dynamic_cast<CGridStructureBase*>(group->GetGridStructure()) : nullptr;
}

bool CTerrainBitmapLayerDescriptor::BuildHeightMapFromTerrain(CMaterial*& holder,
                                                              float patchCount[2],
                                                              CVector3& dimensions,
                                                              CVector3& origin, bool exact)
{
    CGridStructureBase* grid = LatticeGrid();
    CPatchGroup* group = m_pContext ? m_pContext->GetPatchTerrain() : nullptr;
    // These checks run before a material is made, so a false result leaves holder as it was. After
    // success the caller owns a material made here.
    if (!grid || !group || !group->GetRoot() || grid->GetWidth() == 0 || grid->GetHeight() == 0)
        return false;
    if (!holder)
        holder = new CMaterial;
    const CBox& box = group->GetRoot()->GetBox();
    dimensions = box.max - box.min;
    origin = box.min;
    if (!exact)
    {
        // The range is widened first and then extended downwards, leaving room to paint above and
        // below the present surface. Terrain from 100 to 300 gets a range of 3000, then origin
        // -400 and range 3500, so the map reaches from -400 to 3100 and height 100 is stored as
        // 500/3500, about 0.143.
        if (dimensions.z < 3000.0f)
            dimensions.z = 3000.0f;
        origin.z -= 500.0f;
        dimensions.z += 500.0f;
    }
    const uint32_t nx = grid->GetWidth(), ny = grid->GetHeight();
    // Neighbouring patches share their edge control points, so each patch adds three and the last
    // edge adds one: 4 patches take 13 pixels.
    const uint32_t w = 3 * nx + 1, h = 3 * ny + 1;
    patchCount[0] = float(nx);
    patchCount[1] = float(ny);
    std::vector<uint32_t> pixels(size_t(w) * h, 0u);
    const float range = dimensions.z;
    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t column = 0; column < w; ++column)
        {
            CVector3 p;
            grid->GetControlPoint(column, row, p);
            // The clamp keeps a point outside the range from spilling into the alpha byte, and a
            // flat terrain in exact mode, with range 0, stores 0 instead of dividing by it. A
            // fraction of 0.5 is cut to 0x7FFFFF, giving the pixel 0xFF7FFFFF.
            const float f = range > 0.0f ? std::clamp((p.z - origin.z) / range, 0.0f, 1.0f) : 0.0f;
            pixels[size_t(row) * w + column] = 0xFF000000u | uint32_t(f * float(0xFFFFFF));
        }
    holder->InitFromPixels(pixels.data(), 4, w, h, kArgbRed, kArgbGreen, kArgbBlue, kArgbAlpha, 0,
                           "HeightMap");
    return true;
}

float CTerrainBitmapLayerDescriptor::SampleHeight(CMaterial* texture, float u, float v,
                                                  int32_t width, int32_t height, bool bilinear)
{
    CTextureBitmap* bitmap = texture ? texture->GetTextureBitmap() : nullptr;
    // Pixels are read below as 32-bit words, so a bitmap of another depth, or one without pixels,
    // yields height 0.
    if (!bitmap || !bitmap->HasPixels() || bitmap->GetBitsPerPixel() != 32)
        return 0.0f;
    const int32_t bw = int32_t(bitmap->GetWidth()), bh = int32_t(bitmap->GetHeight());
    // A map larger than the bitmap would read past it.
    const int32_t W = std::min(width > 0 ? width : bw, bw);
    const int32_t H = std::min(height > 0 ? height : bh, bh);
    // Scaled by W - 1 so that u = 1 lands on the last pixel. With W = 13, u = 0.3 gives x = 3.6:
    // bilinear mixes pixels 3 and 4 with tx = 0.6, otherwise pixel 4 is taken.
    const float x = u * float(W - 1), y = v * float(H - 1);
    auto clampIndex = [](float f, int32_t size)
    {
        // The negated test sends NaN to index 0 as well, since converting NaN to an integer is
        // undefined.
        if (!(f > 0.0f))
            return 0;
        return int32_t(std::min(f, float(size - 1)));
    };
    int32_t x0, x1, y0, y1;
    if (bilinear)
    {
        x0 = clampIndex(std::floor(x), W);
        x1 = clampIndex(std::ceil(x), W);
        y0 = clampIndex(std::floor(y), H);
        y1 = clampIndex(std::ceil(y), H);
    }
    else
    {
        x0 = x1 = clampIndex(std::floor(x + 0.5f), W);
        y0 = y1 = clampIndex(std::floor(y + 0.5f), H);
    }
    const auto* pixels = reinterpret_cast<const uint32_t*>(bitmap->GetLevelData(0));
    // The row stride is the bitmap's own width bw, not W, because W may cover only part of each
    // row.
    auto at = [&](int32_t px, int32_t py) { return Fraction(pixels[size_t(py) * bw + px]); };
    // In nearest mode both pixels of a pair are the same, so these weights have no effect there.
    const float tx = std::clamp(x - float(x0), 0.0f, 1.0f);
    const float ty = std::clamp(y - float(y0), 0.0f, 1.0f);
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
    return top + (bottom - top) * ty;
}

void CTerrainBitmapLayerDescriptor::HeightAndNormalAt(CMaterial* texture, float u, float v,
                                                      float stepU, float stepV,
                                                      const CVector3& scale, int32_t width,
                                                      int32_t height, float& outHeight,
                                                      CVector3& outNormal)
{
    // The height is relative to the bottom of the range; no origin is added.
    outHeight = SampleHeight(texture, u, v, width, height, true) * scale.z;
    // The slope is a central difference over a third of a step to each side, which is one control
    // point when the step is one patch. With du = 0.1, scale.x = 300, scale.z = 100 and samples
    // 0.6 and 0.4, gx is 0.2 * 100 / (0.2 * 300), about 0.33. A zero step or scale leaves that
    // slope at 0.
    const float du = stepU / 3.0f, dv = stepV / 3.0f;
    float gx = 0.0f, gy = 0.0f;
    if (du != 0.0f && scale.x != 0.0f)
        gx = (SampleHeight(texture, u + du, v, width, height, true) -
              SampleHeight(texture, u - du, v, width, height, true)) *
             scale.z / (2.0f * du * scale.x);
    if (dv != 0.0f && scale.y != 0.0f)
        gy = (SampleHeight(texture, u, v + dv, width, height, true) -
              SampleHeight(texture, u, v - dv, width, height, true)) *
             scale.z / (2.0f * dv * scale.y);
    // The upward normal of a surface with these slopes, not normalised: its z is always 1.
    outNormal = {-gx, -gy, 1.0f};
}

void CHeightMapSource::SampleHeightAndNormal(float u, float v, float stepU, float stepV,
                                             float& height, CVector3& normal)
{
    // The two zeros select the bitmap's own size.
    CTerrainBitmapLayerDescriptor::HeightAndNormalAt(m_pTexture, u, v, stepU, stepV, m_Scale, 0, 0,
                                                     height, normal);
}

void CTerrainBitmapLayerDescriptor::LoadIntoEditor(IBitmapLayerEditor& editor)
{
    ReadLevelFrame();
    CMaterial* built = nullptr;
    CVector3 dimensions, origin;
    float counts[2];
    CMaterial* texture = nullptr;
    bool owned = false;
    if (BuildHeightMapFromTerrain(built, counts, dimensions, origin, false))
    {
        // The frame read from the level is replaced by the one the pixels were encoded with;
        // decoding them with another range or origin would shift the terrain at the first stroke.
        SetPatchFrame(dimensions, counts[0], counts[1], origin);
        texture = built;
        owned = true;
    }
    else
    {
        delete built;
        UpdateTransforms();
        std::string name;
        CSourceDataSet* dataSet = GetWorldDataSet();
        if (dataSet && m_pContext && m_pContext->GetLevelValue("ProceduralTerrain", name))
            if (CSourceAsset* asset = dataSet->GetObjectByName(name.c_str());
                asset && asset->GetKind() == kAssetMaterial)
                texture = static_cast<CMaterial*>(asset);
    }
    if (!texture)
        return;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    editor.SelectColour(white);
    m_bBilinear = false;
    m_Width = m_Height = -1;
    SetTexture(texture, owned, editor.WantsDeviceTextures());
}

void CTerrainBitmapLayerDescriptor::ApplyRect(const CLayerRect& rect)
{
    CGridStructureBase* grid = LatticeGrid();
    CPatchGroup* group = m_pContext ? m_pContext->GetPatchTerrain() : nullptr;
    // Besides ruling out an unusable frame, this keeps the divisions by width - 1 and height - 1
    // below from dividing by zero.
    if (!grid || !group || m_PatchDimensions.Length() <= 1.0f || m_PatchSize[0] < 1.0f ||
        m_PatchSize[1] < 1.0f || m_Width < 2 || m_Height < 2 || !m_pTexture)
        return;
    // The rectangle inside the map.
    const int32_t px0 = std::max(0, std::min(rect.x0, rect.x1));
    // The corners may come in either order; a rectangle wholly outside the map leaves an empty
    // range and changes nothing.
    const int32_t px1 = std::min(m_Width - 1, std::max(rect.x0, rect.x1));
    const int32_t py0 = std::max(0, std::min(rect.y0, rect.y1));
    const int32_t py1 = std::min(m_Height - 1, std::max(rect.y0, rect.y1));
    if (px0 > px1 || py0 > py1)
        return;
    // Pixel x stands at control column x * 3nx / (width - 1): the first and
    // last pixels are the terrain's edges, and on a map of 3nx + 1 pixels
    // each pixel is its control point.
    const int32_t nx = int32_t(m_PatchSize[0]), ny = int32_t(m_PatchSize[1]);
    // The last control column, not a count, limited to the lattice in case the frame claims more
    // patches than the grid has.
    const int32_t columns = std::min<int32_t>(3 * nx, int32_t(grid->GetLatticeColumns()) - 1);
    const int32_t rows = std::min<int32_t>(3 * ny, int32_t(grid->GetLatticeRows()) - 1);
    if (columns < 0 || rows < 0)
        return;
    const float sx = float(3 * nx) / float(m_Width - 1);
    const float sy = float(3 * ny) / float(m_Height - 1);
    // Rounded outwards so that control points between pixels are included. With 4 patches on a 25
    // pixel map sx is 12/24 = 0.5, so pixels 5 to 7 cover columns 2 to 4.
    const int32_t j0 = std::clamp(int32_t(std::floor(float(px0) * sx)), 0, columns);
    const int32_t j1 = std::clamp(int32_t(std::ceil(float(px1) * sx)), 0, columns);
    const int32_t i0 = std::clamp(int32_t(std::floor(float(py0) * sy)), 0, rows);
    const int32_t i1 = std::clamp(int32_t(std::ceil(float(py1) * sy)), 0, rows);

    // The cells that use those control points: a point on a cell edge
    // belongs to the cells on both sides of it.
    const int32_t cw = int32_t(grid->GetWidth()), ch = int32_t(grid->GetHeight());
    // Column 3 is the edge of cells 0 and 1: (3 - 1) / 3 gives 0 and 3 / 3 gives 1. For columns 2
    // to 4 the cells are also 0 to 1. The limits catch the far edge, where column 12 of 4 cells
    // would give cell 4.
    const int32_t cx0 = std::max(0, (j0 - 1) / 3), cx1 = std::min(cw - 1, j1 / 3);
    const int32_t cy0 = std::max(0, (i0 - 1) / 3), cy1 = std::min(ch - 1, i1 / 3);
    std::vector<CPatchSquare*> squares;
    for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx)
            if (CPatchSquare* square = group->GetSquareAtCell(cx, cy))
            {
                // Recorded before the points move, because the change set needs the box the square
                // had before the edit.
                squares.push_back(square);
                m_Changes.Add(square, square->GetBounds());
            }

    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j)
        {
            const float f = SampleHeight(m_pTexture, float(j) / float(3 * nx),
                                         float(i) / float(3 * ny), m_Width, m_Height, m_bBilinear);
            CVector3 p;
            grid->GetControlPoint(uint32_t(j), uint32_t(i), p);
            // The inverse of the encoding in BuildHeightMapFromTerrain; x and y of the point stay
            // as they were.
            p.z = m_PatchDimensions.z * f + m_PatchOrigin.z;
            grid->SetControlPoint(uint32_t(j), uint32_t(i), p);
        }
    // Done after the whole block of points is written, since neighbouring cells share edge points.
    for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx)
            grid->InvalidateCell(grid->GetCellIndex(cx, cy));
    for (CPatchSquare* square : squares)
    {
        const uint16_t region = square->GetTextureRegionIndex();
        if (region != kNoTextureRegion)
            if (CPatchTextureRegion* r = group->GetTextureRegion(region))
                r->m_bNeedsUpdate = 1;
        // Climbs from the parent to the root, so a node is updated after the one below it on the
        // path.
        for (CPatchNode* node = square->m_pParent; node; node = node->m_pParent)
            node->UpdateBounds(false);
    }
    // The context needs no test here: LatticeGrid returned a grid, which it can only do with a
    // context.
    m_pContext->OnTerrainBoundsChanged();
}

void CTerrainBitmapLayerDescriptor::BeginStroke()
{
    m_Changes.Clear();
}

void CTerrainBitmapLayerDescriptor::EndStroke()
{
    // Leaves the change set filled; the next BeginStroke empties it.
    if (m_bSkipRebuild)
        return;
    for (CPatchSquare* square : m_Changes.GetPatches())
        for (CPatchNode* node = square->m_pParent; node; node = node->m_pParent)
            node->UpdateBounds(false);
    if (m_pContext)
    {
        m_pContext->FlagRegionsIfPending();
        if (m_Changes.GetCount() != 0)
        {
            m_pContext->RefreshGroundDrawObjects(m_Changes.GetPatches());
            m_pContext->RelightPatches(m_Changes);
        }
    }
    // Cleared last, because the regrounding and relighting above read it.
    m_Changes.Clear();
}

bool CTerrainBitmapLayerDescriptor::Save(const char* path)
{
    std::string target = path ? path : "";
    // A null or empty path falls back to the level's own height map name, which must also end in
    // .tga.
    if (target.empty() && m_pContext)
        m_pContext->GetLevelValue("ProceduralTerrain", target);
    if (target.empty() || !EndsWithTga(target) || !HasContent())
        return false;
    return WriteTarga(target.c_str());
}

bool CTerrainBitmapLayerDescriptor::ExportHeightsAsText(const char* path, int32_t a, int32_t b)
{
    CPatchGroup* group = m_pContext ? m_pContext->GetPatchTerrain() : nullptr;
    if (!group || !path || !*path || a < 0)
        return false;
    // a and b count the samples inside a patch edge, so a = 1 gives 2 intervals per patch.
    const int32_t nx = a + 1, ny = b < 0 ? nx : b + 1;
    LayoutCellIndex table;
    if (!group->LayOutSquaresOnGrid(table))
        return false;
    const int32_t C = table.GetColumnSpan(), R = table.GetRowSpan();
    const int32_t cx = table.GetFirstColumn(), cy = table.GetFirstRow();
    if (C <= 0 || R <= 0)
        return false;
    // Every cell of the table needs its square.
    for (int32_t r = 0; r < R; ++r)
        for (int32_t c = 0; c < C; ++c)
            if (!table.Get(cx + c, cy + r))
                return false;

    std::string text;
    char line[128];
    auto add = [&](const char* format, auto... values)
    {
        std::snprintf(line, sizeof(line), format, values...);
        text += line;
    };
    add("%f\n", double(m_PatchDimensions.y));
    add("%f\n", double(m_PatchDimensions.x));
    // These are interval counts; each has one more sample than its number. Three patches across
    // with a = 1 write 6 here and 7 heights per row.
    add("%d\n", R * ny);
    add("%d\n", C * nx);
    add("[%f, %f, %f]\n", double(m_PatchOrigin.x), double(m_PatchOrigin.y),
        double(m_PatchOrigin.z));
    for (int32_t r = 0; r < R; ++r)
        for (int32_t k = 0; k < ny + (r == R - 1 ? 1 : 0); ++k)
            for (int32_t c = 0; c < C; ++c)
            {
                const CPatchSquare* square = table.Get(cx + c, cy + r);
                for (int32_t s = 0; s < nx + (c == C - 1 ? 1 : 0); ++s)
                {
                    const CVector3 p =
                        square->EvaluateSurfacePoint(float(s) / float(nx), float(k) / float(ny));
                    add("%f\n", double(p.z));
                }
            }
    return SaveFile(path, text.data(), uint32_t(text.size()));
}
