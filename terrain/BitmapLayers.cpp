/*
 * Turns terrain types and foliage into bitmaps that an editor can paint, and carries painted
 * pixels back to the terrain. The ground layer draws the type grid into its bitmap in
 * LoadIntoEditor, and its ApplyRect matches pixels to palette colours to set types.
 * BuildFoliageLayers splits the foliage maps into one layer per foliage type, and the foliage
 * ApplyRect has the decorations in a box replaced from the textures of the whole group. Layers
 * reach the terrain through their context, whose grid may be null. Groups own their layers and
 * save them.
 */
#include "terrain/BitmapLayers.h"

#include "core/Files.h"
#include "core/IOStream.h"
#include "core/math/Vector2.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/RasterizerInterface.h"
#include "terrain/PatchQuery.h"
#include "terrain/PatchTextureSet.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainDecoration.h"
#include "terrain/TerrainTypeGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <strings.h>

namespace
{
// Device texture formats of layer bitmaps, in order of preference:
// A8R8G8B8, then A4R4G4B4.
const std::vector<uint32_t> kLayerFormats = {21, 26};

// The negated test also sends NaN to 0. Adding 0.5 before the cut to an integer rounds to nearest,
// and the cap keeps 1.0, which would come to 255.5, at 255.
uint8_t ChannelByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return uint8_t(std::min(255.0f, v * 255.0f + 0.5f));
}

// The ARGB word of a palette colour, rounded so that a byte colour turned
// into floats packs back to itself.
uint32_t PackPaletteColour(const float rgba[4])
{
    // Alpha goes to the top byte although it is last in the array: opaque red {1, 0, 0, 1} packs
    // to 0xFFFF0000.
    return uint32_t(ChannelByte(rgba[3])) << 24 | uint32_t(ChannelByte(rgba[0])) << 16 |
           uint32_t(ChannelByte(rgba[1])) << 8 | ChannelByte(rgba[2]);
}

// The caller owns the material; both callers here pass it on to SetTexture with `owns` true.
CMaterial* MakeLayerMaterial(const std::vector<uint32_t>& pixels, int32_t w, int32_t h,
                             const char* name)
{
    auto* material = new CMaterial;
    material->InitFromPixels(pixels.data(), 4, uint32_t(w), uint32_t(h), kArgbRed, kArgbGreen,
                             kArgbBlue, kArgbAlpha, 0, name);
    material->SetBlendState(512, 0, 0, true);
    return material;
}

// Gives direct access to the top level of the material's bitmap, so writes through the pointer
// change the bitmap itself. Null unless there are 32-bit pixels in memory; `w` and `h` are then
// left as they were, so callers set them to 0 first.
uint32_t* PixelWords(CMaterial* material, uint32_t& w, uint32_t& h)
{
    CTextureBitmap* bitmap = material ? material->GetTextureBitmap() : nullptr;
    if (!bitmap || !bitmap->HasPixels() || bitmap->GetBitsPerPixel() != 32)
        return nullptr;
    w = bitmap->GetWidth();
    h = bitmap->GetHeight();
    return reinterpret_cast<uint32_t*>(bitmap->GetLevelData(0));
}

bool EndsWithNoCase(const std::string& text, const char* tail)
{
    // The length is compared first, since the subtraction below would otherwise step before the
    // start of a text shorter than the tail.
    const size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

bool ContainsNoCase(const std::string& text, const char* part)
{
    return strcasestr(text.c_str(), part) != nullptr;
}
} // namespace

// Smallest power of two not below `n`: 100 gives 128, 128 stays 128, and zero or less gives 1.
// Growth ends at 2^30, because one more shift would overflow the signed type.
int32_t NextPowerOfTwo(int32_t n)
{
    int32_t side = 1;
    while (side < n && side < (1 << 30))
        side <<= 1;
    return side;
}

// ---- CPatchGridLayerContext

CPatchGroup* CPatchGridLayerContext::GetPatchTerrain()
{
    return m_pGrid;
}

CTerrainTypeGrid* CPatchGridLayerContext::GetTypeGrid()
{
    return m_pGrid ? m_pGrid->GetTypeGrid() : nullptr;
}

CTerrainDecorationReader* CPatchGridLayerContext::GetDecorationReader()
{
    return m_pGrid ? m_pGrid->GetDecorationReader() : nullptr;
}

void CPatchGridLayerContext::ReplaceFoliageInBox(const CBox& box,
                                                 const std::vector<CMaterial*>& maps)
{
    if (!m_pGrid)
        return;
    CPatchBoxQuery query(box, 0);
    // The function takes an array of base pointers. An array of CMaterial pointers cannot stand in
    // for one, so each pointer is converted into a new vector.
    std::vector<CSourceAsset*> assets(maps.begin(), maps.end());
    m_pGrid->ReplaceDecorationsInQuery(query, assets.data(), int32_t(assets.size()));
}

void CPatchGridLayerContext::RefreshGroundDrawObjects(const std::vector<CPatchSquare*>& squares)
{
    if (m_pGrid)
        m_pGrid->RefreshGroundDrawObjects(squares);
}

void CPatchGridLayerContext::RelightPatches(PatchChangeSet& changes)
{
    if (!m_pGrid)
        return;
    m_pGrid->UpdateLightingForPatches(changes);
    // Clearing the flag makes this a one-time step: later strokes relight their own patches
    // without flagging all regions again until lightmaps are marked as loaded once more.
    if (m_pGrid->AreLightmapsLoaded())
    {
        m_pGrid->FlagAllRegionsForUpdate();
        m_pGrid->SetLightmapsLoaded(false);
    }
}

void CPatchGridLayerContext::FlagRegionsIfPending()
{
    // The pending flag is used up here, so repeated calls flag the regions once for each time it
    // was set.
    if (!m_pGrid || !m_pGrid->m_bRegionUpdatePending)
        return;
    m_pGrid->FlagAllRegionsForUpdate();
    m_pGrid->m_bRegionUpdatePending = false;
}

void CPatchGridLayerContext::AddFoliageToImposters()
{
    if (m_pGrid)
        m_pGrid->AddDecorationsToImposters();
}

// ---- CBitmapLayerDescriptor

CBitmapLayerDescriptor::~CBitmapLayerDescriptor()
{
    ReleaseTexture();
}

// Releases the texture held before, so `texture` must not be one this layer already owns. With
// `owns` true the layer deletes it later; otherwise the caller must keep it alive while the layer
// uses it.
void CBitmapLayerDescriptor::SetTexture(CMaterial* texture, bool owns, bool createDeviceTexture)
{
    ReleaseTexture();
    m_pTexture = texture;
    m_bOwnsTexture = owns;
    CTextureBitmap* bitmap = texture ? texture->GetTextureBitmap() : nullptr;
    if (!bitmap)
        return;
    bitmap->SetFlags(CTextureBitmap::kPinnedStorage);
    // A size set beforehand is kept. The ground layer relies on this: its size is that of the
    // grid, while its bitmap is larger.
    if (m_Width < 0 || m_Height < 0)
    {
        m_Width = int32_t(bitmap->GetWidth());
        m_Height = int32_t(bitmap->GetHeight());
    }
    if (createDeviceTexture && !texture->GetDeviceTexture())
        if (CRasterizerInterface* rasterizer = GetRasterizer())
            rasterizer->CreateCustomTextureWithFormats(bitmap, kLayerFormats, bitmap->GetWidth(),
                                                       bitmap->GetHeight(), 1, false, false, false,
                                                       false, true);
}

void CBitmapLayerDescriptor::ReleaseTexture()
{
    // Device textures are released while the material still exists, then the material is deleted.
    // A texture that is not owned is only forgotten. Both fields are reset, so a second call does
    // nothing.
    if (m_pTexture && m_bOwnsTexture)
    {
        if (CRasterizerInterface* rasterizer = GetRasterizer())
            rasterizer->ReleaseMaterialTextures(m_pTexture);
        delete m_pTexture;
    }
    m_pTexture = nullptr;
    m_bOwnsTexture = false;
}

bool CBitmapLayerDescriptor::Serialize(CIOStream& stream, uint32_t)
{
    if (!m_pTexture || !HasContent())
        return false;
    return m_pTexture->WriteToStream(stream, false, true, nullptr);
}

bool CBitmapLayerDescriptor::WriteTarga(const char* path)
{
    return m_pTexture && m_pTexture->GetTextureBitmap() && m_pTexture->WriteTarga(path, false, 0);
}

bool CBitmapLayerDescriptor::Save(const char* path)
{
    if (!path || !*path || !HasContent())
        return false;
    return WriteTarga(path);
}

void CBitmapLayerDescriptor::SampleColour(float u, float v, float rgba[4]) const
{
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
    CTextureBitmap* bitmap = m_pTexture ? m_pTexture->GetTextureBitmap() : nullptr;
    if (!bitmap)
        return;
    // Scales the layer's 0 to 1 range to the part of the bitmap it covers. For a layer 100 wide in
    // a bitmap 128 wide, u = 1 becomes 99/127, about 0.78, which keeps the margin out. A bitmap
    // one pixel wide or high uses 0 instead of dividing by zero.
    const float bw = float(bitmap->GetWidth()) - 1.0f;
    const float bh = float(bitmap->GetHeight()) - 1.0f;
    const CVector2 uv = {bw > 0.0f ? u * float(m_Width - 1) / bw : 0.0f,
                         bh > 0.0f ? v * float(m_Height - 1) / bh : 0.0f};
    CColor c;
    m_pTexture->SampleColor(c, uv, 0);
    rgba[0] = float(c.r) / 255.0f;
    rgba[1] = float(c.g) / 255.0f;
    rgba[2] = float(c.b) / 255.0f;
    rgba[3] = float(c.a) / 255.0f;
}

// ---- CBitmapLayerGroup

CBitmapLayerGroup::~CBitmapLayerGroup()
{
    for (CBitmapLayerDescriptor* layer : m_Layers)
        delete layer;
}

// Takes ownership: the group's destructor deletes the layer. The back pointer lets a foliage layer
// reach the others of its group in ApplyRect.
void CBitmapLayerGroup::AddLayer(CBitmapLayerDescriptor* layer)
{
    if (!layer)
        return;
    m_Layers.push_back(layer);
    layer->m_pGroup = this;
}

bool CBitmapLayerGroup::Save()
{
    bool ok = true;
    std::string cache;
    if (m_pContext && m_pContext->GetLevelValue("ProceduralGroundCache", cache) && !cache.empty())
        ok = m_pContext->SavePatchTerrainCache(cache.c_str());
    // Without a group name the layers get a null path and must find their own target, as the
    // ground layer does from the level's values.
    if (m_Name.empty())
    {
        bool last = false;
        for (CBitmapLayerDescriptor* layer : m_Layers)
            last = layer->Save(nullptr);
        return last && ok;
    }
    // Each save call stands before `&& ok`, so it runs even when an earlier step has failed; the
    // failure still shows in the result.
    if (m_SaveMode & kSaveTargas)
        ok = SaveTargas() && ok;
    if (m_SaveMode & kSaveArchive)
        ok = SaveArchive() && ok;
    return ok;
}

bool CFoliageLayerGroup::Save()
{
    CTerrainDecorationReader* reader = m_pContext ? m_pContext->GetDecorationReader() : nullptr;
    if (!reader)
        return CBitmapLayerGroup::Save();
    // The reader lets go of its map textures during the save and loads them again afterwards, also
    // when the save failed. Pointers from GetMapTextures should not be kept across this call.
    reader->ReleaseMapTextures();
    const bool saved = CBitmapLayerGroup::Save();
    reader->LoadMapTextures();
    return saved;
}

// ---- CGroundBitmapLayerDescriptor

CGroundBitmapLayerDescriptor::CGroundBitmapLayerDescriptor(ITerrainLayerContext* context)
    : CBitmapLayerDescriptor(context)
{
    CTerrainTypeGrid* grid = context ? context->GetTypeGrid() : nullptr;
    if (!grid)
        return;
    // Palette entry i describes texture set i, and the other methods use that index as the terrain
    // type. Entries must therefore stay in this order, with none skipped.
    for (int32_t i = 0; i < grid->GetTextureSetCount(); ++i)
    {
        const CPatchTextureSet* set = grid->GetTextureSet(i);
        CGroundPaletteEntry entry;
        entry.m_Colour[0] = float(set->m_MapColor.r) / 255.0f;
        entry.m_Colour[1] = float(set->m_MapColor.g) / 255.0f;
        entry.m_Colour[2] = float(set->m_MapColor.b) / 255.0f;
        entry.m_Colour[3] = float(set->m_MapColor.a) / 255.0f;
        entry.m_Name = set->m_Name;
        m_Palette.push_back(entry);
    }
    m_LayerToWorld = grid->GetUnitToWorld();
    m_WorldToLayer = grid->GetWorldToUnit();
    m_bHasTransforms = true;
}

const CGroundPaletteEntry* CGroundBitmapLayerDescriptor::PaletteEntry(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Palette.size() ? &m_Palette[size_t(index)] : nullptr;
}

// Draws the grid into the top left of a square bitmap with a power of two side. A 100 by 60 grid
// gets a side of 128, and square (3, 2) lands at word 2 * 128 + 3 = 259. The margin, and squares
// whose type has no palette entry, stay opaque white.
void CGroundBitmapLayerDescriptor::LoadIntoEditor(IBitmapLayerEditor& editor)
{
    CTerrainTypeGrid* grid = m_pContext ? m_pContext->GetTypeGrid() : nullptr;
    if (!grid)
        return;
    // Set before SetTexture, which would otherwise take over the bitmap's size when none is set.
    m_Width = grid->GetWidth();
    m_Height = grid->GetHeight();
    const int32_t side = NextPowerOfTwo(std::max(m_Width, m_Height));
    std::vector<uint32_t> pixels(size_t(side) * size_t(side), 0xFFFFFFFFu);
    for (int32_t y = 0; y < m_Height; ++y)
        for (int32_t x = 0; x < m_Width; ++x)
        {
            const uint8_t type = grid->GetType(x, y);
            if (type < m_Palette.size())
                pixels[size_t(y) * size_t(side) + size_t(x)] =
                    PackPaletteColour(m_Palette[type].m_Colour);
        }
    SetTexture(MakeLayerMaterial(pixels, side, side, "Ground Texture Map"), true,
               editor.WantsDeviceTextures());
    editor.ClearPalette();
    for (const CGroundPaletteEntry& entry : m_Palette)
        editor.OfferColour(entry.m_Colour, entry.m_Name.c_str());
}

// Writes the painted rectangle back as terrain types. Corners may come in either order and both
// ends are included; the range is clipped to the grid and the bitmap, so a rectangle wholly
// outside runs no loop.
void CGroundBitmapLayerDescriptor::ApplyRect(const CLayerRect& rect)
{
    CTerrainTypeGrid* grid = m_pContext ? m_pContext->GetTypeGrid() : nullptr;
    uint32_t w = 0, h = 0;
    const uint32_t* pixels = PixelWords(m_pTexture, w, h);
    if (!grid || !pixels)
        return;
    // The bitmap is a power of two wider than the grid: its margin stands
    // for no square.
    const int32_t x0 = std::max(0, std::min(rect.x0, rect.x1));
    const int32_t y0 = std::max(0, std::min(rect.y0, rect.y1));
    const int32_t x1 = std::min({std::max(rect.x0, rect.x1), grid->GetWidth() - 1, int32_t(w) - 1});
    const int32_t y1 =
        std::min({std::max(rect.y0, rect.y1), grid->GetHeight() - 1, int32_t(h) - 1});
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
        {
            const uint32_t pixel = pixels[size_t(y) * w + size_t(x)];
            // The match must be exact, alpha included, which works because LoadIntoEditor packs
            // the colours the same way. A pixel of another colour leaves its square unchanged, and
            // of two types sharing a colour the lower index wins.
            for (size_t type = 0; type < m_Palette.size(); ++type)
                if (PackPaletteColour(m_Palette[type].m_Colour) == pixel)
                {
                    grid->SetSquareType(x, y, uint8_t(type), true, false,
                                        m_pContext->GetPatchTerrain());
                    break;
                }
        }
}

// With a path, saves like any other layer. Without one, writes the level's ground map, provided
// its name contains ".tga" and the bitmap covers the layer's size. The terrain cache is written in
// either case.
bool CGroundBitmapLayerDescriptor::Save(const char* path)
{
    bool result = false;
    if (path && *path)
        result = CBitmapLayerDescriptor::Save(path);
    else
    {
        std::string groundMap;
        uint32_t w = 0, h = 0;
        const uint32_t* pixels = PixelWords(m_pTexture, w, h);
        if (m_pContext && m_pContext->GetLevelValue("ProceduralGroundMap", groundMap) &&
            ContainsNoCase(groundMap, ".tga") && pixels && m_Width > 0 && m_Height > 0 &&
            uint32_t(m_Width) <= w && uint32_t(m_Height) <= h)
        {
            // Cuts the margin off: bitmap rows are `w` words apart, while the saved image needs
            // rows of m_Width words without gaps.
            std::vector<uint32_t> copy(size_t(m_Width) * size_t(m_Height));
            for (int32_t y = 0; y < m_Height; ++y)
                std::copy_n(pixels + size_t(y) * w, size_t(m_Width),
                            copy.begin() + ptrdiff_t(y) * m_Width);
            CMaterial map;
            map.InitFromPixels(copy.data(), 4, uint32_t(m_Width), uint32_t(m_Height), kArgbRed,
                               kArgbGreen, kArgbBlue, kArgbAlpha, 0, nullptr);
            result = map.WriteTarga(groundMap.c_str(), false, 0);
        }
    }
    std::string cache;
    // A failed cache write turns the result false, but a successful one does not make up for a map
    // that was not written.
    if (m_pContext && m_pContext->GetLevelValue("ProceduralGroundCache", cache) && !cache.empty() &&
        !m_pContext->SavePatchTerrainCache(cache.c_str()))
        result = false;
    return result;
}

// ---- CFoliageBitmapLayerDescriptor

CFoliageBitmapLayerDescriptor::CFoliageBitmapLayerDescriptor(ITerrainLayerContext* context)
    : CBitmapLayerDescriptor(context)
{
    if (CTerrainTypeGrid* grid = context ? context->GetTypeGrid() : nullptr)
    {
        // The grid's frame scales, so its own inverse, not a rigid one.
        m_LayerToWorld = grid->GetUnitToWorld();
        m_WorldToLayer = grid->GetWorldToUnit();
    }
    m_bHasTransforms = true;
}

bool CFoliageBitmapLayerDescriptor::HasContent()
{
    uint32_t w = 0, h = 0;
    const uint32_t* pixels = PixelWords(m_pTexture, w, h);
    if (!pixels)
        return false;
    // A pixel counts only when it has both colour and some alpha: 0xFF000000 and 0x00FF0000 are
    // both empty. A new foliage layer, all zeros, thus has no content.
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i)
        if ((pixels[i] & 0xFFFFFFu) != 0 && (pixels[i] >> 24) != 0)
            return true;
    return false;
}

bool CFoliageBitmapLayerDescriptor::Save(const char* path)
{
    return CBitmapLayerDescriptor::Save(path);
}

// Switches imposters off in the decoration creation table for the length of a stroke. EndStroke
// must follow, or the setting stays off for decorations created later.
void CFoliageBitmapLayerDescriptor::BeginStroke()
{
    GetDecorationCreationTable().m_bDecorationsUseImposters = false;
}

void CFoliageBitmapLayerDescriptor::EndStroke()
{
    // Imposters are switched back on before the foliage is added to them in one go, rather than at
    // each ApplyRect of the stroke.
    GetDecorationCreationTable().m_bDecorationsUseImposters = true;
    if (m_pContext)
        m_pContext->AddFoliageToImposters();
}

void CFoliageBitmapLayerDescriptor::ApplyRect(const CLayerRect& rect)
{
    if (!m_pGroup || m_pGroup->GetLayerCount() == 0 || !m_pContext || m_Width <= 0 || m_Height <= 0)
        return;
    // Pixel positions become fractions of the layer, then world points: x0 = 128 in a layer 512
    // wide is 0.25. The transform may swap the corners' order, so the box takes the minimum and
    // maximum of each axis, and its height is unbounded.
    const CVector3 a = m_LayerToWorld.TransformPoint(
        {float(rect.x0) / float(m_Width), float(rect.y0) / float(m_Height), 0.0f});
    const CVector3 b = m_LayerToWorld.TransformPoint(
        {float(rect.x1) / float(m_Width), float(rect.y1) / float(m_Height), 0.0f});
    CBox box;
    box.min = {std::min(a.x, b.x), std::min(a.y, b.y), -FLT_MAX};
    box.max = {std::max(a.x, b.x), std::max(a.y, b.y), FLT_MAX};
    std::vector<CMaterial*> maps;
    // All layers of the group are handed over, not just this one, since the foliage in the box is
    // replaced as a whole and the other types would otherwise have no map to come from.
    for (int32_t i = 0; i < m_pGroup->GetLayerCount(); ++i)
        maps.push_back(m_pGroup->GetLayer(i)->GetTexture());
    m_pContext->ReplaceFoliageInBox(box, maps);
}

// Only picks the colour of this layer's foliage type; the bitmap was already filled by
// BuildFoliageLayers.
void CFoliageBitmapLayerDescriptor::LoadIntoEditor(IBitmapLayerEditor& editor)
{
    editor.ClearPalette();
    CTerrainDecorationReader* reader = m_pContext ? m_pContext->GetDecorationReader() : nullptr;
    const CTerrainColorEntry* entry = reader ? reader->GetColorEntry(m_FoliageType) : nullptr;
    if (!entry)
        return;
    const float rgba[4] = {float(entry->m_MapColor.r) / 255.0f, float(entry->m_MapColor.g) / 255.0f,
                           float(entry->m_MapColor.b) / 255.0f,
                           float(entry->m_MapColor.a) / 255.0f};
    editor.SelectColour(rgba);
}

bool BuildFoliageLayers(ITerrainLayerContext& context, CBitmapLayerGroup& group)
{
    std::string mapName;
    if (!context.GetLevelValue("ProceduralFoliageMap", mapName))
        return false;
    // The group's name is the part before the last star, or else the name without its extension:
    // "foliage_*.tga" gives "foliage_" and "foliage.tga" gives "foliage". Other names leave the
    // group's name as it was.
    const size_t star = mapName.rfind('*');
    const size_t dot = mapName.rfind('.');
    if (star != std::string::npos)
        group.SetName(mapName.substr(0, star).c_str());
    else if (dot != std::string::npos &&
             (EndsWithNoCase(mapName, ".mob") || EndsWithNoCase(mapName, ".tga")) &&
             mapName.size() - dot == 4)
        group.SetName(mapName.substr(0, dot).c_str());

    CTerrainDecorationReader* reader = context.GetDecorationReader();
    if (!reader)
        return false;
    // Layers are squares as large as the largest side of any map, so every map pixel has a place
    // in each layer; maps of 256 by 128 and 64 by 512 give 512.
    int32_t side = 0;
    for (CMaterial* map : reader->GetMapTextures())
        if (map && map->GetTextureBitmap())
            side = std::max({side, int32_t(map->GetTextureBitmap()->GetWidth()),
                             int32_t(map->GetTextureBitmap()->GetHeight())});
    if (side == 0)
        side = 512;

    // The group may already hold layers. One layer is added per colour entry, in order, so entry i
    // is found at first + i.
    const int32_t first = group.GetLayerCount();
    for (int32_t i = 0; i < reader->ColorEntryCount(); ++i)
    {
        auto* layer = new CFoliageBitmapLayerDescriptor(&context);
        layer->SetName(reader->GetColorEntry(i)->m_Name);
        layer->m_FoliageType = i;
        group.AddLayer(layer);
        const std::vector<uint32_t> zeros(size_t(side) * size_t(side), 0u);
        layer->SetTexture(MakeLayerMaterial(zeros, side, side, "Foliage Texture Map"), true,
                          group.m_bCreateDeviceTextures);
    }

    // Each map pixel goes to the same place of its type's layer.
    uint32_t lastColour = 0;
    // Remembers the last lookup, so a run of equally coloured pixels searches the reader once.
    // Alpha is left out of the comparison, yet the whole texel, alpha included, is copied to the
    // layer.
    int32_t lastMatch = -1;
    for (CMaterial* map : reader->GetMapTextures())
    {
        CTextureBitmap* bitmap = map ? map->GetTextureBitmap() : nullptr;
        if (!bitmap || !bitmap->HasPixels())
            continue;
        for (uint32_t y = 0; y < bitmap->GetHeight(); ++y)
            for (uint32_t x = 0; x < bitmap->GetWidth(); ++x)
            {
                const CColor texel = bitmap->GetTexel(x, y, 0);
                const uint32_t colour = texel.GetWord() & 0xFFFFFFu;
                if (colour != lastColour)
                {
                    lastColour = colour;
                    lastMatch = reader->FindDecorationByColour(texel);
                }
                if (lastMatch < 0)
                    continue;
                CBitmapLayerDescriptor* layer = group.GetLayer(first + lastMatch);
                uint32_t w = 0, h = 0;
                if (uint32_t* pixels = PixelWords(layer->GetTexture(), w, h);
                    pixels && x < w && y < h)
                    pixels[size_t(y) * w + x] = texel.GetWord();
            }
    }
    // The pixels were written straight into memory after SetTexture had set up the layers, so each
    // bitmap has to be marked as changed.
    for (int32_t i = first; i < group.GetLayerCount(); ++i)
        if (CMaterial* texture = group.GetLayer(i)->GetTexture())
            texture->GetTextureBitmap()->SetFlags(CTextureBitmap::kPixelsChanged);
    return true;
}
