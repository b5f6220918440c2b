/*
 * Two sources of terrain light are kept here: a light lattice refreshed from the level's light
 * manager, and textures baked over the root node's box. Baking and loading both drop the old tiles
 * first, fill the tile list, then raise the loaded flag and mark the regions for redrawing. Colour
 * lookups read the tiles while that flag is set and the lattice otherwise. Baking and lattice
 * updates share the manager's last gathered lights, so each gather has to be followed directly by
 * its accumulate call. When patches change, only the patches their light queries select are relit.
 */
#include "terrain/PatchChangeSet.h"
#include "terrain/RenderablePatchGrid.h"

#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/ReferenceName.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/math/Color.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightModulation.h"
#include "lighting/SegmentTest.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "render/TextureFormatCodes.h"
#include "terrain/PatchQuery.h"
#include "terrain/TerrainTypeGrid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Lighting of the patch terrain: the type grid's light lattice, and baked
// lightmap tiles over the grid's box kept in a mob archive.

namespace
{
constexpr uint32_t kTileRequestFlags = 259;
constexpr uint32_t kTileMaterialFlags = 0x230000;
constexpr uint32_t kLoadedTileMaterialFlags = 0x230800;
constexpr uint32_t kGatherMask = CLight::kFlagEnabled;
constexpr uint32_t kGatherRayFilter = 12;
// Bake rays and shadow rays meet the nearest surface.
constexpr uint32_t kBakeQueryFlags = 0x2;
// Lifts a bake sample off the surface so that its own shadow ray does not
// start inside it.
constexpr float kSampleLift = 0.025f;

// The light of the level's manager at a ground point, for the type grid.
class CManagerLightGatherer : public ITerrainLightGatherer
{
public:
    explicit CManagerLightGatherer(CLightManager& lights) : m_Lights(lights) {}
    // The accumulate call receives no manager and no light list: it works on what the gather just
    // before it left behind. Another gather between the two would change the result.
    CVector3 GatherLightColor(const CVector3& point, const CVector3& normal) override
    {
        m_Lights.GatherLightsAtPoint(point, kGatherMask, true, kGatherRayFilter);
        CVector3 sum = {0.0f, 0.0f, 0.0f};
        AccumulateGatheredLightColor(sum, normal, point);
        return sum;
    }

private:
    CLightManager& m_Lights;
};

// Does nothing without a rasterizer, without a bitmap, or when the bitmap already has a texture
// link, so tiles can be baked and written where nothing is rendered.
void CreateTileTexture(CMaterial& material)
{
    CRasterizerInterface* rasterizer = GetRasterizer();
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    if (!rasterizer || !bitmap || bitmap->GetTextureLink())
        return;
    rasterizer->CreateCustomTextureWithFormats(
        bitmap, {kFormatR5G6B5, kFormatX1R5G5B5, kFormatX4R4G4B4}, bitmap->GetWidth(),
        bitmap->GetHeight(), 1, false, false, false, false, false);
}

// Releases the rasterizer's textures while the material still exists, because the release call
// takes the material itself. Null is accepted, which lets tiles without a texture pass through.
void DeleteTileTexture(CMaterial* material)
{
    if (!material)
        return;
    CRasterizerInterface* rasterizer = GetRasterizer();
    if (rasterizer && material->GetTextureBitmap() &&
        material->GetTextureBitmap()->GetTextureLink())
        rasterizer->ReleaseMaterialTextures(material);
    delete material;
}

// The grid's box; false for a grid without a tree.
bool GridBox(CPatchNode* root, CBox& box)
{
    if (!root)
        return false;
    box = root->GetBox();
    return true;
}

// All four edges count as inside, so a point on a shared edge lies in both neighbouring tiles and
// the caller's order decides which one is used. Height is ignored.
bool BoxHoldsXY(const CBox& box, float x, float y)
{
    return x >= box.min.x && x <= box.max.x && y >= box.min.y && y <= box.max.y;
}
} // namespace

// Keeps patches and boxes as parallel lists under one index. A patch enters once: a second Add
// returns false and drops its box without merging it. A null patch bypasses the set, so entries
// with only a box can repeat.
bool PatchChangeSet::Add(CPatchSquare* patch, const CBox& box)
{
    if (patch && !m_Set.insert(patch).second)
        return false;
    m_Patches.push_back(patch);
    m_Boxes.push_back(box);
    return true;
}

void PatchChangeSet::Clear()
{
    m_Set.clear();
    m_Patches.clear();
    m_Boxes.clear();
}

bool PatchChangeSet::Contains(const CPatchSquare* patch) const
{
    return patch && m_Set.count(patch) != 0;
}

// Tile counts below one are a valid request for no lightmaps: nothing is baked, and the write step
// then deletes the archive named by fileName. With a null fileName the tiles stay in memory only.
bool CRenderablePatchGrid::BakeLightmaps(const char* fileName, int32_t tilesAcross,
                                         int32_t tilesDown, int32_t tileSize)
{
    ClearLightmaps();
    m_LightmapTilesAcross = tilesAcross;
    m_LightmapTilesDown = tilesDown;

    CBox box;
    // The product is taken in 64 bits so large counts cannot overflow before the limit check. Two
    // negative counts give a positive product, -2 by -3 makes 6, hence the separate test of
    // tilesAcross.
    const int64_t count = int64_t(tilesAcross) * int64_t(tilesDown);
    if (count >= 1 && tilesAcross >= 1)
    {
        if (tileSize < 1 || tileSize > 4096 || count > 65536 || !GridBox(GetRoot(), box))
        {
            DebugPrintf("CRenderablePatchGrid: cannot bake %d x %d lightmap tiles of %d texels\n",
                        int(tilesAcross), int(tilesDown), int(tileSize));
            return false;
        }
        // All slots must exist up front, because the loops run column by column while the list is
        // stored row by row.
        m_LightmapTiles.resize(size_t(count));
        std::vector<uint32_t> pixels(size_t(tileSize) * size_t(tileSize));
        const float width = (box.max.x - box.min.x) / float(tilesAcross);
        const float height = (box.max.y - box.min.y) / float(tilesDown);
        for (int32_t c = 0; c < tilesAcross; ++c)
            for (int32_t r = 0; r < tilesDown; ++r)
            {
                // With 4 tiles across, column 1 of row 2 lands in slot 1 + 2 * 4 = 9.
                // WriteLightmapArchive undoes this with 9 % 4 = 1 and 9 / 4 = 2, so both must keep
                // the same layout.
                PatchTileRecord& tile =
                    m_LightmapTiles[size_t(c) + size_t(r) * size_t(tilesAcross)];
                tile.m_Box.min = {box.min.x + float(c) * width, box.min.y + float(r) * height,
                                  box.min.z};
                // The far edge uses the same expression as the next tile's near edge, so
                // neighbours meet without a gap from rounding.
                tile.m_Box.max = {box.min.x + float(c + 1) * width,
                                  box.min.y + float(r + 1) * height, box.max.z};
                ComputeLightmapTile(tile.m_Box, pixels.data(), tileSize);
                auto* material = new CMaterial();
                material->InitFromPixels(pixels.data(), 4, uint32_t(tileSize), uint32_t(tileSize),
                                         0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0,
                                         kTileRequestFlags, "PatchLightMap");
                if (CTextureBitmap* bitmap = material->GetTextureBitmap())
                    bitmap->SetFlags(CTextureBitmap::kPinnedStorage);
                material->m_MaterialFlags |= kTileMaterialFlags;
                material->UpdateDerivedFlags();
                CreateTileTexture(*material);
                tile.m_pTexture = material;
            }
        m_bLightmapsLoaded = true;
        // The section textures show the tiles: draw them again.
        FlagAllRegionsForUpdate();
    }
    // The result reports the write only. If the write fails, the baked tiles stay loaded and in
    // use.
    return fileName ? WriteLightmapArchive(fileName) : true;
}

// Averages a 2 by 2 pattern of samples per texel. Each sample drops a vertical line onto the
// surface and gathers the light there. A texel whose samples all miss keeps a zero sum.
void CRenderablePatchGrid::ComputeLightmapTile(const CBox& box, uint32_t* pixels, int32_t n)
{
    if (!pixels || n < 1)
        return;
    CLightManager* lights = GetCurrentLevelLightManager();
    if (!lights)
    {
        // Without a light manager every byte becomes 0xFF, which gives a white tile.
        std::memset(pixels, 0xFF, size_t(n) * size_t(n) * 4);
        return;
    }
    // These steps are half a texel, since each texel is sampled twice along each axis.
    const float dx = (box.max.x - box.min.x) / float(2 * n);
    const float dy = (box.max.y - box.min.y) / float(2 * n);
    // The extra unit at both ends lets the line cross surfaces that lie exactly on the top or
    // bottom of the box.
    const float top = box.max.z + 1.0f;
    const float bottom = box.min.z - 1.0f;
    // The global scale is baked into the texels, so a later change to it does not show in the
    // tiles until they are baked again.
    const float scale = g_GlobalLightModulate.m_ColorScale;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
        {
            CVector3 sum = {0.0f, 0.0f, 0.0f};
            int hits = 0;
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l)
                {
                    // Samples sit at one and three quarters of a texel. For a tile 16 wide with n
                    // = 4, dx is 2, and texel 1, spanning 4 to 8, is sampled at 5 and 7.
                    const float x = box.min.x + dx * 0.5f + dx * float(2 * i + k);
                    const float y = box.min.y + dy * 0.5f + dy * float(2 * j + l);
                    CVector3 hit;
                    CVector3 normal;
                    if (m_pBakeSegmentTest)
                    {
                        CSegmentHit found;
                        if (!m_pBakeSegmentTest->TestSegment({x, y, top}, {x, y, bottom}, 0,
                                                             kBakeQueryFlags, found))
                            continue;
                        hit = found.m_Point;
                        // The point comes from the segment test, but the normal is the grid's own
                        // at the same x and y.
                        normal = GetSurfaceNormal(hit.x, hit.y);
                    }
                    else
                    {
                        CVector3 point;
                        // The height check holds this path to the same vertical range as the
                        // segment above.
                        if (!GetSurfacePointAndNormal({x, y, top}, point, normal) ||
                            point.z > top || point.z < bottom)
                            continue;
                        hit = point;
                    }
                    const CVector3 at = hit + normal * kSampleLift;
                    lights->GatherLightsAtPoint(at, kGatherMask, true, kGatherRayFilter);
                    CVector3 light = {0.0f, 0.0f, 0.0f};
                    AccumulateGatheredLightColor(light, normal, at);
                    sum += light;
                    ++hits;
                }
            // Divides by the hits, not by four, so misses at the rim of the terrain do not darken
            // a texel. No hits would divide by zero, and one hit needs no scaling.
            if (hits > 1)
                sum = sum * (1.0f / float(hits));
            pixels[size_t(i) + size_t(j) * size_t(n)] = ColorFromVector3(sum * scale).GetWord();
        }
}

// Builds the whole archive in memory and touches the file only at the final save, so a tile that
// fails to serialize leaves the existing file alone.
bool CRenderablePatchGrid::WriteLightmapArchive(const char* fileName)
{
    if (!fileName || !*fileName)
        return false;
    if (m_LightmapTiles.empty())
    {
        // An empty tile list is stored as the absence of the file, so a file that is already
        // missing counts as success.
        if (FileExists(fileName) && !DeleteFileByName(fileName))
        {
            DebugPrintf("CRenderablePatchGrid: the old lightmap archive %s cannot be deleted\n",
                        fileName);
            return false;
        }
        return true;
    }
    DebugPrintf("CRenderablePatchGrid: Writing Lightmaps To File...\n");
    const size_t count = m_LightmapTiles.size();
    const int32_t across = std::max(m_LightmapTilesAcross, 1);
    std::vector<CMobfileRecord> records(count);
    std::vector<uint32_t> starts(count, 0);
    CMemoryIOStream bodies;
    for (size_t i = 0; i < count; ++i)
    {
        CMobfileRecord& record = records[i];
        // The name carries the tile's place: slot 9 of a 4 by 3 layout becomes "1,2/4,3".
        // LoadLightmaps rebuilds the box from this text, so the two formats must change together.
        std::snprintf(record.name, sizeof(record.name), "%d,%d/%d,%d", int(int32_t(i) % across),
                      int(int32_t(i) / across), int(m_LightmapTilesAcross),
                      int(m_LightmapTilesDown));
        record.kind = int32_t(i);
        record.index = -1;
        starts[i] = uint32_t(bodies.Tell());
        CMaterial* material = m_LightmapTiles[i].m_pTexture;
        if (!material || !material->WriteToStream(bodies, false, !material->HasDigest(), nullptr))
        {
            DebugPrintf("CRenderablePatchGrid: lightmap tile %d cannot be written; %s is left as "
                        "it is\n",
                        int(i), fileName);
            return false;
        }
        record.size = uint32_t(bodies.Tell()) - starts[i];
    }
    // Pointers are formed only after all bodies are written. Until then offsets are kept, since a
    // growing stream may move its memory.
    std::vector<const uint8_t*> data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = bodies.GetMemory() + starts[i];
    CMemoryIOStream archive;
    if (!WriteMobfile(archive, records, data) ||
        !SaveFile(fileName, archive.GetMemory(), uint32_t(archive.GetSize())))
    {
        DebugPrintf("CRenderablePatchGrid: the lightmap archive %s cannot be written\n", fileName);
        return false;
    }
    return true;
}

// The tile arguments matter only when baking; an existing archive supplies its own layout through
// its entry names. The old tiles go first, so a failed load leaves the grid without lightmaps.
bool CRenderablePatchGrid::LoadLightmaps(const char* fileName, int32_t tilesAcross,
                                         int32_t tilesDown, int32_t tileSize, bool bakeWhenMissing)
{
    ClearLightmaps();
    if (!fileName || !*fileName)
        return false;
    const uint32_t entries = CountMobfileRecords(fileName, -1);
    if (entries == 0)
    {
        if (!bakeWhenMissing)
            return false;
        BakeLightmaps(fileName, tilesAcross, tilesDown, tileSize);
        // Returns whether tiles are in place, not what the bake returned, so a failed archive
        // write still counts as loaded.
        return m_bLightmapsLoaded;
    }

    CMobfileHeader header;
    std::vector<CMobfileRecord> table;
    {
        CFileIOStream stream;
        if (!stream.OpenFile(fileName, false) || !ReadMobfileTable(stream, header, table))
            return false;
        // Closed before the loop below, which loads each tile from the same file by reference
        // name.
        stream.CloseFile();
    }
    CBox box;
    if (!GridBox(GetRoot(), box))
        return false;

    float width = box.max.x - box.min.x;
    float height = box.max.y - box.min.y;
    int32_t across = 1, down = 1;
    m_LightmapTiles.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const char* name = table[i].name;
        int column = 0, row = 0, nameAcross = 1, nameDown = 1;
        // Fields that are not parsed keep their defaults: "1,2" yields column 1 and row 2 in a 1
        // by 1 layout.
        const int parsed =
            name[0] ? std::sscanf(name, "%d,%d/%d,%d", &column, &row, &nameAcross, &nameDown) : 0;
        if (i == 0)
        {
            // The counts of the whole archive come from its first entry.
            across = parsed >= 3 ? std::max(nameAcross, 1) : 1;
            down = parsed >= 4 ? std::max(nameDown, 1) : 1;
            // Turns the size of the whole box into that of one tile, so it may run only once. A
            // box 100 wide with "0,0/4,3" first gives 25, and column 1 then spans 25 to 50.
            width /= float(across);
            height /= float(down);
            m_LightmapTilesAcross = across;
            m_LightmapTilesDown = down;
        }

        std::string reference;
        ComposeReferenceName(CMobReference(fileName, int32_t(i), -1), reference);
        auto* material = new CMaterial();
        const bool loaded = material->LoadTextureFromFile(reference.c_str(), true);
        CTextureBitmap* bitmap = material->GetTextureBitmap();
        if (!loaded || !bitmap || !bitmap->HasPixels() || bitmap->GetWidth() == 0 ||
            bitmap->GetHeight() == 0)
        {
            DebugPrintf("CRenderablePatchGrid: lightmap tile %d of %s does not load; it is left "
                        "out\n",
                        int(i), fileName);
            delete material;
            // A skipped tile does not shift the others, because their boxes come from their names
            // and not from list positions. Lookups inside the gap return black.
            continue;
        }
        bitmap->SetFlags(CTextureBitmap::kPinnedStorage);
        material->m_MaterialFlags |= kLoadedTileMaterialFlags;
        material->UpdateDerivedFlags();
        CreateTileTexture(*material);

        PatchTileRecord tile;
        tile.m_pTexture = material;
        if (parsed >= 2)
        {
            tile.m_Box.min = {box.min.x + float(column) * width, box.min.y + float(row) * height,
                              box.min.z};
            tile.m_Box.max = {tile.m_Box.min.x + width, tile.m_Box.min.y + height, box.max.z};
        }
        else
            tile.m_Box = box;
        m_LightmapTiles.push_back(tile);
    }
    if (m_LightmapTiles.empty())
    {
        DebugPrintf("CRenderablePatchGrid: no lightmap tile of %s loads\n", fileName);
        // Also resets the tile counts that the first entry has already set.
        ClearLightmaps();
        return false;
    }
    m_bLightmapsLoaded = true;
    FlagAllRegionsForUpdate();
    return true;
}

// The tile list owns its materials, and this is where they are deleted. The loaded flag is tested
// before it is reset, so regions are redrawn only if tiles were showing.
void CRenderablePatchGrid::ClearLightmaps()
{
    if (m_bLightmapsLoaded)
        FlagAllRegionsForUpdate();
    m_LightmapTilesAcross = -1;
    m_LightmapTilesDown = -1;
    for (PatchTileRecord& tile : m_LightmapTiles)
        DeleteTileTexture(tile.m_pTexture);
    m_LightmapTiles.clear();
    m_bLightmapsLoaded = false;
}

// Takes the first usable tile whose box holds the point in x and y. Once lightmaps are loaded the
// lattice is no longer consulted, so a point outside the tiles gets black.
CVector3 CRenderablePatchGrid::GetLightingColorAt(const CVector3& position)
{
    if (!m_bLightmapsLoaded)
        return m_pTypeGrid ? m_pTypeGrid->SampleLightLattice(position, *this)
                           : CVector3{0.0f, 0.0f, 0.0f};
    for (PatchTileRecord& tile : m_LightmapTiles)
    {
        if (!BoxHoldsXY(tile.m_Box, position.x, position.y) || !tile.m_pTexture ||
            !tile.m_pTexture->GetTextureBitmap())
            continue;
        const float w = tile.m_Box.max.x - tile.m_Box.min.x;
        const float h = tile.m_Box.max.y - tile.m_Box.min.y;
        // Position within the tile from 0 to 1: x = 30 in a tile from 25 to 50 gives 0.2. A tile
        // without extent yields 0 instead of dividing by zero.
        const CVector2 uv = {w > 0.0f ? (position.x - tile.m_Box.min.x) / w : 0.0f,
                             h > 0.0f ? (position.y - tile.m_Box.min.y) / h : 0.0f};
        CColor colour;
        tile.m_pTexture->SampleColor(colour, uv, 0);
        constexpr float kByte = 1.0f / 255.0f;
        return {float(colour.r) * kByte, float(colour.g) * kByte, float(colour.b) * kByte};
    }
    return {0.0f, 0.0f, 0.0f};
}

void CRenderablePatchGrid::ComputeTerrainLighting()
{
    if (CLightManager* lights = GetCurrentLevelLightManager(); lights && m_pTypeGrid)
    {
        CManagerLightGatherer gatherer(*lights);
        m_pTypeGrid->UpdateLightLattice(*this, gatherer, nullptr);
    }
    // Set even when there is no light manager or type grid and nothing was computed.
    m_bLightingCurrent = true;
}

// Collects the changed patches and those that the light queries find for them, then marks their
// sections dirty and updates the lattice for that list.
void CRenderablePatchGrid::UpdateLightingForPatches(PatchChangeSet& changes)
{
    // A fresh mark makes stamps from earlier walks stale. A patch carrying this mark is already in
    // the affected list, which keeps the list free of duplicates.
    const uint32_t mark = ++PatchWalkCounter();
    std::vector<CPatchSquare*> affected;
    std::vector<CBox> boxes(changes.GetCount());
    for (size_t i = 0; i < changes.GetCount(); ++i)
    {
        boxes[i] = changes.GetBox(i);
        CPatchSquare* patch = changes.GetPatch(i);
        if (!patch)
            continue;
        // Joins the recorded box with the patch's present bounds, so the queries cover both
        // extents.
        boxes[i].AddBox(patch->GetBounds());
        if (patch->m_VisitStamp != mark)
        {
            patch->m_VisitStamp = mark;
            affected.push_back(patch);
        }
    }

    CLightManager* lights = GetCurrentLevelLightManager();
    CPatchNode* root = GetRoot();
    if (lights && root)
    {
        CLightingUpdateQuery query;
        std::vector<CPatchSquare*> selected;
        for (CLight* light : lights->GetLights())
            for (size_t i = 0; i < changes.GetCount(); ++i)
            {
                // Entries without a patch start no query; their boxes have no effect here.
                if (!changes.GetPatch(i))
                    continue;
                query.SetLight(light, boxes[i]);
                root->CollectSquares(query, selected);
                for (CPatchSquare* patch : selected)
                    if (patch->m_VisitStamp != mark)
                    {
                        patch->m_VisitStamp = mark;
                        affected.push_back(patch);
                    }
            }
    }
    // The count includes the changed patches themselves, not only those found through the lights.
    DebugPrintf("Found a total of %d patches in shadow, with %d total patches.\n",
                int(affected.size()), int(GetSquareCount()));

    // A negative section means the patch belongs to none, so there is nothing to mark.
    for (CPatchSquare* patch : affected)
        if (const int32_t section = SectionOf(patch); section >= 0)
            m_Sections[size_t(section)].SetDirty(true);
    if (lights && m_pTypeGrid && !affected.empty())
    {
        CManagerLightGatherer gatherer(*lights);
        m_pTypeGrid->UpdateLightLattice(*this, gatherer, &affected);
    }
}
