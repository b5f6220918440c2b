/*
 * Packs the textures of several materials into one square image laid out as a grid, and gives each
 * entry the rectangle its texture occupies. The grid is sized and checked first, then an existing
 * material of the requested name is looked up. Only when there is none are the cells resampled,
 * the borders filled and a new material built. Entry rectangles are computed the same way in both
 * cases. The early failures return before any entry is changed.
 */
#include "mesh/TextureAtlas.h"

#include "assets/SourceDataSet.h"
#include "mesh/Material.h"
#include "mesh/PixelFormatConversion.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The library's largest image side: 16384 x 16384 texels of four bytes.
constexpr int32_t kMaxAtlasSize = 16384;

// Texels in exactly this layout can be resampled straight into the atlas; other bitmaps are first
// converted texel by texel in FillCell.
bool IsStandardArgb(const CTextureBitmap& bitmap)
{
    return bitmap.GetBitsPerPixel() == 32 && bitmap.GetRedMask() == kArgbRed &&
           bitmap.GetGreenMask() == kArgbGreen && bitmap.GetBlueMask() == kArgbBlue &&
           bitmap.GetAlphaMask() == kArgbAlpha &&
           !(bitmap.GetFlags() & (CTextureBitmap::kPalettised | CTextureBitmap::kCompressedMask));
}

// Resamples the bitmap's level closest from above to the cell's width into
// the cell. A bitmap without the level's pixels leaves the cell as it is.
void FillCell(CTextureBitmap& bitmap, uint32_t* atlas, int32_t atlasSize, int32_t x, int32_t y,
              int32_t cellWidth, int32_t cellHeight)
{
    const uint32_t levelCount = std::max(1u, bitmap.GetLevelCount());
    // Each level halves the width, so the floor of the base-2 logarithm picks the smallest level
    // still at least as wide as the cell. A 600-wide bitmap for a 256-wide cell has ratio 2.34 and
    // uses level 1, 300 wide. A bitmap narrower than the cell gives a negative value, clamped to
    // level 0. Height plays no part in the choice.
    const double ratio = double(bitmap.GetWidth()) / double(cellWidth);
    const double wanted = ratio > 0.0 ? std::floor(std::log2(ratio)) : 0.0;
    const uint32_t level = uint32_t(std::clamp(wanted, 0.0, double(levelCount - 1)));
    const uint32_t w = bitmap.GetLevelWidth(level);
    const uint32_t h = bitmap.GetLevelHeight(level);
    const uint8_t* pixels = bitmap.GetLevelData(level);
    if (!pixels || w == 0 || h == 0)
        return;
    uint32_t* cell = atlas + size_t(y) * size_t(atlasSize) + size_t(x);
    if (IsStandardArgb(bitmap))
    {
        // Makes sure the level's texels lie within the bitmap's data before they are read
        // directly; the sum is 64-bit so large sizes cannot wrap.
        if (uint64_t(bitmap.GetLevelOffset(level)) + uint64_t(w) * h * 4 > bitmap.GetDataSize())
            return;
        ResampleNearest(pixels, cell, w, h, w, uint32_t(cellWidth), uint32_t(cellHeight),
                        uint32_t(atlasSize), 32);
        return;
    }
    // Other formats are read texel by texel into the atlas's own format.
    std::vector<uint32_t> argb(size_t(w) * h);
    for (uint32_t ty = 0; ty < h; ++ty)
        for (uint32_t tx = 0; tx < w; ++tx)
            argb[size_t(ty) * w + tx] = bitmap.GetTexel(tx, ty, level).GetWord();
    ResampleNearest(argb.data(), cell, w, h, w, uint32_t(cellWidth), uint32_t(cellHeight),
                    uint32_t(atlasSize), 32);
}

// Repeats each cell's edge texels into the border around it: columns first,
// the full height, then rows, the full width, so the corners are filled too.
void FillBorders(uint32_t* atlas, int32_t size, int32_t cellWidth, int32_t cellHeight,
                 int32_t columns, int32_t rows, int32_t border)
{
    const auto copyColumn = [atlas, size](int32_t from, int32_t to)
    {
        for (int32_t y = 0; y < size; ++y)
            atlas[size_t(y) * size + to] = atlas[size_t(y) * size + from];
    };
    const auto copyRow = [atlas, size](int32_t from, int32_t to)
    { std::memcpy(atlas + size_t(to) * size, atlas + size_t(from) * size, size_t(size) * 4); };
    for (int32_t c = 0; c < columns; ++c)
    {
        const int32_t first = c * (cellWidth + 2 * border);
        const int32_t last = first + cellWidth - 1;
        // The last cell is stretched to the image edge to cover what integer division leaves over.
        // With size 256, 3 columns and border 2, cells are 82 wide and start at 0, 86 and 172; the
        // last ends at 253, and columns 254 and 255 repeat it.
        const int32_t end = c == columns - 1 ? size - 1 : std::min(size - 1, last + border);
        for (int32_t x = last + 1; x <= end; ++x)
            copyColumn(last, x);
        // Cell 0 starts at the image edge and has no border before it. The others fill the half of
        // the gap next to them, the previous cell having filled the other half.
        for (int32_t x = std::max(0, first - border); c > 0 && x < first; ++x)
            copyColumn(first, x);
    }
    for (int32_t r = 0; r < rows; ++r)
    {
        const int32_t first = r * (cellHeight + 2 * border);
        const int32_t last = first + cellHeight - 1;
        const int32_t end = r == rows - 1 ? size - 1 : std::min(size - 1, last + border);
        for (int32_t y = last + 1; y <= end; ++y)
            copyRow(last, y);
        for (int32_t y = std::max(0, first - border); r > 0 && y < first; ++y)
            copyRow(first, y);
    }
}
} // namespace

CMaterial* PackTexturesIntoAtlas(std::vector<CTextureAtlasEntry>& entries, int32_t atlasSize,
                                 const char* atlasName, bool* created, int32_t border,
                                 int32_t layout, int32_t columns, int32_t rows)
{
    if (created)
        *created = false;
    if (layout == 2 || layout == 3 || entries.empty())
        return nullptr;
    if (layout == 0)
    {
        // The smallest square grid that holds all entries: 4 entries give 2 columns, 5 give 3.
        // Subtracting 0.01 keeps an exact square from being rounded up. Other layouts use the
        // caller's columns and rows.
        columns = int32_t(std::ceil(std::sqrt(double(entries.size()) - 0.01)));
        rows = columns;
    }
    if (atlasSize <= 0 || atlasSize > kMaxAtlasSize || border < 0 || border > atlasSize ||
        columns <= 0 || rows <= 0)
    {
        DebugPrintf("PackTexturesIntoAtlas: no grid of %d x %d cells fits an atlas of %d with "
                    "border %d\n",
                    columns, rows, atlasSize, border);
        return nullptr;
    }
    // Borders exist only between cells, two widths per gap. Size 256 with 2 columns and border 2
    // gives (256 - 4) / 2 = 126.
    const int32_t cellWidth = (atlasSize - border * (columns - 1) * 2) / columns;
    const int32_t cellHeight =
        layout == 0 ? cellWidth : (atlasSize - border * (rows - 1) * 2) / rows;
    if (cellWidth <= 0 || cellHeight <= 0 || uint64_t(entries.size()) > uint64_t(columns) * rows)
    {
        DebugPrintf("PackTexturesIntoAtlas: %zu textures do not fit %d x %d cells of %d x %d\n",
                    entries.size(), columns, rows, cellWidth, cellHeight);
        return nullptr;
    }

    CMaterial* atlas = nullptr;
    CSourceDataSet* dataSet = CSourceDataSet::GetDefault();
    if (dataSet && atlasName && *atlasName)
    {
        // A material already registered under this name is reused and its pixels are not repacked.
        // The rectangles below then fit it only if it was built with the same grid, border and
        // entry order.
        if (CSourceAsset* asset = dataSet->GetObjectByName(atlasName))
        {
            if (asset->GetKind() != kAssetMaterial)
            {
                DebugPrintf("PackTexturesIntoAtlas: %s is not a material\n", atlasName);
                return nullptr;
            }
            atlas = static_cast<CMaterial*>(asset);
        }
    }
    std::vector<uint32_t> pixels;
    // Opaque white is what remains in cells whose entry has no bitmap or no readable level.
    if (!atlas)
        pixels.assign(size_t(atlasSize) * size_t(atlasSize), 0xFFFFFFFFu);

    const float size = float(atlasSize);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        CTextureAtlasEntry& entry = entries[i];
        const int32_t x = int32_t(i % size_t(columns)) * (cellWidth + 2 * border);
        const int32_t y = int32_t(i / size_t(columns)) * (cellHeight + 2 * border);
        CTextureBitmap* bitmap =
            entry.m_pMaterial ? entry.m_pMaterial->GetTextureBitmap() : nullptr;
        if (!atlas && bitmap)
            FillCell(*bitmap, pixels.data(), atlasSize, x, y, cellWidth, cellHeight);
        // Coordinates point at the centres of the cell's first and last texels, not their outer
        // edges, which limits how far filtering reaches past the cell. A cell 126 wide at x = 130
        // in a 256 atlas runs from 130.5 / 256 to 255.5 / 256. The integer maxima are inclusive.
        entry.m_UMin = (float(x) + 0.5f) / size;
        entry.m_VMin = (float(y) + 0.5f) / size;
        entry.m_UMax = (float(x + cellWidth - 1) + 0.5f) / size;
        entry.m_VMax = (float(y + cellHeight - 1) + 0.5f) / size;
        entry.m_XMin = x;
        entry.m_YMin = y;
        entry.m_XMax = x + cellWidth - 1;
        entry.m_YMax = y + cellHeight - 1;
    }

    if (!atlas)
    {
        // Must follow the loop over all entries, because it copies finished edge texels across
        // whole columns and rows.
        FillBorders(pixels.data(), atlasSize, cellWidth, cellHeight, columns, rows, border);
        atlas = new CMaterial();
        atlas->InitFromPixels(pixels.data(), 4, uint32_t(atlasSize), uint32_t(atlasSize), kArgbRed,
                              kArgbGreen, kArgbBlue, kArgbAlpha, 0x113, "PackedTexture");
        if (created)
            *created = true;
        if (atlasName && *atlasName)
            atlas->WriteTarga(atlasName, false, 0);
    }
    // Applied to a reused material as well: mirroring or repeating would act on the whole atlas,
    // not on a single cell.
    atlas->m_MaterialFlags &= ~(CMaterial::kMirrorU | CMaterial::kMirrorV);
    atlas->m_MaterialFlags |= CMaterial::kClampU | CMaterial::kClampV;
    return atlas;
}
