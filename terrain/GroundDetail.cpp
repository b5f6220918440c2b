/*
 * Scatters textured quads of grass over a square window of ground sections that follows the
 * camera, and presents them to the renderer as one object with one batch per section. The
 * constructor fixes the section and quad counts, packs the art into an atlas and registers the
 * object with the renderer. PrepareForRender then moves the window, refills sections that wrapped
 * to new ground, has their buffers refreshed, drops quad records no longer needed and updates
 * visibility, in that order. The renderer reads vertices and faces through the query methods at
 * the end. There GetVertex must come first, as it fills the scratch record that the normal,
 * offset, colour and texture queries return.
 */
#include "terrain/GroundDetail.h"

#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/PoolMemoryManager.h"
#include "core/Profiler.h"
#include "core/Settings.h"
#include "core/math/SeededRandom.h"
#include "mesh/Material.h"
#include "mesh/TextureAtlas.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "terrain/PatchGroup.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainTypeGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t kProfileGrass = 0x2004;
constexpr int kGrassMemoryContext = 10;
constexpr const char* kOutlineTexture = "data/ombcore/textures/Outline.tga";
// Triangle indices are 16-bit and count across the whole object.
constexpr uint64_t kMaxVertices = 65536;

// Interpolates in double so that large counts neither overflow nor lose digits, then truncates
// towards zero: 10 to 40 at detail 0.5 gives 25. A detail above 1 extrapolates, so detail 2 gives
// 70.
int32_t LerpDetailCount(int32_t low, int32_t high, float detail)
{
    const double v = double(low) + double(detail) * (double(high) - double(low));
    // The negated test also catches NaN, which would be undefined to convert. NaN ends up as the
    // lowest integer, and the constructor then rejects it as a negative count.
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Rounds towards minus infinity where integer division would round towards zero: -1 over 8 gives
// -1, not 0. The window wrap in PrepareForRender depends on this for cells left of or below the
// window's first cell.
float FloorDiv(int32_t a, int32_t b)
{
    return std::floor(float(a) / float(b));
}
} // namespace

// Works on its own copy of the configuration in m_Config, which later steps modify: entry
// percentages become cumulative and soft alpha may be switched off. The atlas step can empty the
// object through MakeInert, so everything derived from the grid size or the vertex count after it
// must stay after it. The definition and the rasterizer are kept as pointers and used again in the
// destructor, so both must outlive this object.
CGroundDetail::CGroundDetail(CMultiParamDef& def, void* configuration,
                             CRasterizerInterface* rasterizer, const char* recordName)
    : m_pDef(&def), m_pConfiguration(configuration), m_pRasterizer(rasterizer)
{
    // The pushed memory context must be popped at the end of the constructor, so an early return
    // added in between would leave it on the stack.
    CPoolMemoryManager* pools = CPoolMemoryManager::Get();
    if (pools)
        pools->PushContext(kGrassMemoryContext);
    m_Config = ReadGroundDetailConst(def, configuration);

    // 1. Counts from the geometry detail.
    const CRenderOptions* options = CSettings::GetRenderOptions();
    // Without render options the full detail of 1 applies, which gives the high-detail counts.
    const float detail = options ? options->m_DistanceScale : 1.0f;
    const int32_t q =
        LerpDetailCount(m_Config.m_MaxQuadsLowDetail, m_Config.m_MaxQuadsHighDetail, detail);
    const int32_t n = LerpDetailCount(m_Config.m_NumSectionsPerSideLowDetail,
                                      m_Config.m_NumSectionsPerSideHighDetail, detail);
    const float sectionSize = m_Config.m_SectionSize;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(sectionSize > 0.0f) || !std::isfinite(sectionSize))
        DebugPrintf("CGroundDetail: section size %g leaves the grass empty\n", double(sectionSize));
    else if (n < 0 || q < 0)
        DebugPrintf("CGroundDetail: negative counts (%d sections a side, %d quads) leave the grass "
                    "empty\n",
                    n, q);
    else if (uint64_t(n) * uint64_t(n) * 4 > kMaxVertices)
        DebugPrintf("CGroundDetail: %d sections a side cannot be indexed; the grass is empty\n", n);
    else
    {
        m_SectionsPerSide = uint32_t(n);
        m_QuadsPerSection = uint32_t(q);
        // Every section needs room for at least one quad, so the check above allows at most 128
        // sections a side (128 x 128 x 4 = 65536), and the cut below never falls under 1. For
        // example, 16 x 16 sections with 100 quads each would need 102400 vertices, so the quads
        // are cut to 65536 / 1024 = 64.
        const uint64_t sections = uint64_t(n) * uint64_t(n);
        if (sections != 0 && sections * m_QuadsPerSection * 4 > kMaxVertices)
        {
            const uint32_t fits = uint32_t(kMaxVertices / (sections * 4));
            DebugPrintf("CGroundDetail: %u quads a section over %d x %d sections exceed 16-bit "
                        "indices; cut to %u\n",
                        m_QuadsPerSection, n, n, fits);
            m_QuadsPerSection = fits;
        }
    }
    m_SectionCount = m_SectionsPerSide * m_SectionsPerSide;
    m_GridSize = m_SectionsPerSide ? sectionSize * float(m_SectionsPerSide) : 0.0f;
    m_TriangleCount = m_SectionCount * m_QuadsPerSection * 2;
    m_VertexCount = m_SectionCount * m_QuadsPerSection * 4;

    // 2. Sections at their home cells.
    m_Sections.resize(m_SectionCount);
    m_DrawOrder.resize(m_SectionCount);
    for (uint32_t i = 0; i < m_SectionCount; ++i)
    {
        // The home cell is the section's fixed place in the grid, row by row. Moving the window
        // changes only the wrap counts added to it, so a section keeps its index and its vertex
        // range.
        CGroundDetailSection& s = m_Sections[i];
        s.m_HomeX = int32_t(i % m_SectionsPerSide);
        s.m_HomeY = int32_t(i / m_SectionsPerSide);
        s.m_GroundPoints.reserve(m_QuadsPerSection);
        m_DrawOrder[i] = i;
    }

    // 3. Cumulative entry shares and each ground type's acceptance.
    for (GroundDetailMapping& mapping : m_Config.m_DetailMapping)
    {
        float total = 0.0f;
        for (const GroundDetailEntry& e : mapping.m_Entries)
            total += e.m_Percent;
        // Turns the percentages into running shares that end at about 1: entries of 1 and 3 become
        // 0.25 and 1. FillSection takes the first entry whose share reaches its draw. A total of
        // zero is left alone to avoid dividing by it.
        if (total > 0.0f)
        {
            float running = 0.0f;
            for (GroundDetailEntry& e : mapping.m_Entries)
            {
                running += e.m_Percent;
                e.m_Percent = running / total;
            }
        }
        // The acceptance is the wanted quads per area, the density squared, over the attempts per
        // area. With density 2, section size 10 and 800 attempts that is 4 / 8 = 0.5, so about
        // half the attempts on this type are kept. An acceptance is stored even when it is zero,
        // because m_Acceptance is indexed by ground type just like the mappings.
        float acceptance = 0.0f;
        if (sectionSize > 0.0f && m_QuadsPerSection > 0)
            acceptance = std::clamp(mapping.m_Density * mapping.m_Density /
                                        (float(m_QuadsPerSection) / (sectionSize * sectionSize)),
                                    0.0f, 1.0f);
        m_Acceptance.push_back(acceptance);
    }

    // 4. The art.
    if (m_SectionsPerSide != 0)
        BuildAtlas(rasterizer, recordName);

    // 5. Flags and nominal bounds.
    m_RenderFlags |= kSourceFlagsBillboard;
    m_BoundingBox = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    // The diagonal of the nominal box with side 2 is the square root of 4 + 4 + 4. This box only
    // stands for the object as a whole; the real extents are kept per section and tested in
    // UpdateVisibility.
    const float diameter = std::sqrt(12.0f);
    SetBoundingRadius(diameter * 0.5f);

    // 6. Wind.
    if (m_Config.m_Wavespeed > 0.0f && m_Config.m_DefaultPeriod > 0.0f &&
        m_Config.m_MaxAmplitudeOverPeriod > 0.0f)
    {
        const float wind[19] = {m_Config.m_Wavespeed,
                                m_Config.m_DefaultPeriod,
                                1.0f / m_Config.m_DefaultPeriod,
                                m_Config.m_MaxAmplitudeOverPeriod,
                                0,
                                0,
                                0,
                                0,
                                1,
                                1,
                                1,
                                1,
                                1,
                                1,
                                0,
                                0,
                                0,
                                1,
                                0};
        std::copy(std::begin(wind), std::end(wind), m_Wind);
        m_bHasWind = true;
        m_pWindRecord = m_Wind;
    }

    // 7. Fade over the far part of the window.
    if (m_Config.m_FadePercentBegin > 0.0f && m_Config.m_FadePercentEnd > 0.0f)
    {
        m_RenderFlags |= kSourceFlagFade;
        // The camera stays near the middle of the window, so half the grid size is roughly the
        // distance to its nearest edge. With a grid of 80 and fractions 0.6 and 0.9 the fade runs
        // from 24 to 36.
        m_FadeStart = m_GridSize * 0.5f * m_Config.m_FadePercentBegin;
        m_FadeEnd = m_GridSize * 0.5f * m_Config.m_FadePercentEnd;
    }

    // 8. The largest quad any entry can make.
    float largest = 0.0f;
    for (const GroundDetailMapping& mapping : m_Config.m_DetailMapping)
        for (const GroundDetailEntry& e : mapping.m_Entries)
            if (e.m_ObjectType >= 0 && size_t(e.m_ObjectType) < m_Config.m_DetailObjects.size())
                largest =
                    std::max(largest, m_Config.m_DetailObjects[size_t(e.m_ObjectType)].m_MaxSize *
                                          e.m_SizeScalar);
    // The small addition keeps the inverse finite when no entry names a valid object and the
    // largest size is 0. The same sum is passed as the packing range below, so the two must be
    // changed together.
    m_LargestBillboardSize = largest;
    m_InvLargestBillboardSize = 1.0f / (largest + 0.001f);
    // The corner offsets are packed over the largest size for the vertex
    // program that turns them to the camera.
    SetExtraRange(largest + 0.001f);
    // Texture coordinates are packed over their range: the atlas's lie in
    // 0..1 (without a range every corner would read the atlas's first texel).
    SetAttributeRange(1.0f);

    // 9. One drawable: this source, its instance and its geometry.
    SetSource(this);
    SetGeometryBuffer(this, false);

    // 10. Render batches.
    if (m_VertexCount > 0 && rasterizer)
    {
        std::vector<CRenderableSource*> sources = {this};
        rasterizer->PrepareMeshBatches(sources);
    }
    if (pools)
        pools->PopContext();
}

// Frees the configuration through its definition, since this object owns it. The atlas is deleted
// only if packing created it for this object. The mesh batches are released while the geometry
// pointer is still set, because that pointer is the sign that there is something to release.
CGroundDetail::~CGroundDetail()
{
    if (m_pConfiguration)
        m_pDef->DeleteValue(m_pConfiguration);
    if (m_bAtlasCreated)
        delete m_pAtlas;
    m_pAtlas = nullptr;
    if (m_pGeometry && m_pRasterizer)
        m_pRasterizer->ReleaseMeshBatches(this);
    // Both point into this object: the source must not free them.
    m_pGeometry = nullptr;
    m_pWindRecord = nullptr;
}

// Sets every count to zero so that the per-frame work returns at once, the geometry queries answer
// as empty and the constructor asks for no batches. Counts and vectors are cleared together
// because the counts are used as bounds for indexing the vectors.
void CGroundDetail::MakeInert(const char* why)
{
    DebugPrintf("CGroundDetail: %s; the grass is empty\n", why);
    m_SectionsPerSide = m_SectionCount = m_QuadsPerSection = 0;
    m_TriangleCount = m_VertexCount = 0;
    m_GridSize = 0.0f;
    m_Sections.clear();
    m_DrawOrder.clear();
}

// Loads one texture per detail object, packs them into a single atlas and records each object's
// rectangle and quad shape. The entries, the objects and m_AtlasEntries share one index, which the
// quad records later use as m_Object. If there are no objects or the packing fails, the object is
// left empty through MakeInert.
void CGroundDetail::BuildAtlas(CRasterizerInterface* rasterizer, const char* recordName)
{
    const size_t objects = m_Config.m_DetailObjects.size();
    if (objects == 0)
    {
        MakeInert("no detail objects to pack");
        return;
    }
    // The world's data set is preferred, with the default one used when there is no world set.
    CSourceDataSet* dataSet = GetWorldDataSet();
    if (!dataSet)
        dataSet = CSourceDataSet::GetDefault();

    // 1. The art, the outline texture standing in for what is missing.
    std::vector<CTextureAtlasEntry> entries(objects);
    std::vector<CSourceAsset*> fetched;
    for (size_t i = 0; i < objects; ++i)
    {
        CSourceAsset* asset = nullptr;
        if (dataSet)
        {
            const std::string& name = m_Config.m_DetailObjects[i].m_SourceTexture;
            asset = name.empty() ? nullptr : dataSet->GetObjectByName(name.c_str());
            if (!asset)
                asset = dataSet->GetObjectByName(kOutlineTexture);
        }
        entries[i].m_pMaterial = dynamic_cast<CMaterial*>(asset);
        // Several objects can share one texture, and all missing ones share the outline. Each
        // distinct asset is listed once so that it is unloaded once.
        if (asset && std::find(fetched.begin(), fetched.end(), asset) == fetched.end())
            fetched.push_back(asset);
    }

    // 2. The cache beside the record.
    std::string cache = recordName ? recordName : "";
    // The record's extension is replaced, so "Meadow.txt" gives "Meadow_PACKED.tga".
    const size_t dot = cache.rfind('.');
    if (dot != std::string::npos)
        cache.resize(dot);
    cache += "_PACKED.tga";

    // 3. Packed automatically when the fixed grid cannot hold every object.
    const CRenderOptions* options = CSettings::GetRenderOptions();
    const float textureDetail = options ? options->m_DetailScalar : 1.0f;
    const int32_t S = m_Config.m_TextureSize;
    const int64_t cells = int64_t(m_Config.m_PackedEntriesX) * int64_t(m_Config.m_PackedEntriesY);
    int32_t side = S, border = 0, layout = 1;
    // A 4 x 4 grid holds 16 objects, so a 17th switches to automatic packing. That layout adds a
    // border around the art and halves the atlas below detail 0.75, while the fixed grid has no
    // border and is halved only below 0.25.
    if (cells < int64_t(objects))
    {
        layout = 0;
        if (textureDetail < 0.25f)
        {
            side = S / 2;
            border = 16;
            // Soft alpha is switched off in both the working copy and the stored configuration so
            // that the two agree. The working copy decides the blend state below and whether
            // PrepareForRender sorts the sections.
            m_Config.m_bUseSoftAlpha = false;
            if (m_pConfiguration)
                ParamStore(m_pDef->GetMemberData(m_pConfiguration, kGDUseSoftAlpha), int32_t{0});
        }
        else if (textureDetail < 0.75f)
        {
            side = S / 2;
            border = 16;
        }
        else
            border = 8;
    }
    else if (textureDetail < 0.25f)
        side = S / 2;
    bool created = false;
    m_pAtlas = PackTexturesIntoAtlas(entries, side, cache.c_str(), &created, border, layout,
                                     m_Config.m_PackedEntriesX, m_Config.m_PackedEntriesY);
    m_bAtlasCreated = m_pAtlas && created;

    // 4. The sources are no longer needed.
    if (dataSet)
        for (CSourceAsset* asset : fetched)
            dataSet->UnloadObject(asset, true, true);
    if (!m_pAtlas)
    {
        MakeInert("the art could not be packed");
        return;
    }

    // 5. A copy to look at while debugging.
    if (GetDebugSwitches().m_bEngineDebugging)
        m_pAtlas->WriteTarga("PackedGrasses.tga", false, 0);

    // 6. Blend state and device texture.
    if (m_Config.m_bUseSoftAlpha)
        m_pAtlas->SetBlendState(512, 0, 0, true);
    else
        m_pAtlas->SetBlendState(256, uint32_t(m_Config.m_HardEdgeThreshold), 0, true);
    m_pAtlas->m_MaterialFlags |= 0x30000000u;
    m_pAtlas->UpdateDerivedFlags();
    if (rasterizer)
        if (CTextureBitmap* bitmap = m_pAtlas->GetTextureBitmap())
            rasterizer->CreateCustomTextureWithFormats(bitmap, {26, 21, 25}, bitmap->GetWidth(),
                                                       bitmap->GetHeight(), 1, false, false, false,
                                                       false, true);

    // 7. Each object's place in the atlas and its shape.
    m_AtlasEntries.resize(objects);
    for (size_t i = 0; i < objects; ++i)
    {
        const GroundDetailObject& o = m_Config.m_DetailObjects[i];
        AtlasEntry& a = m_AtlasEntries[i];
        a.m_U0 = entries[i].m_UMin;
        a.m_V0 = entries[i].m_VMin;
        a.m_U1 = entries[i].m_UMax;
        a.m_V1 = entries[i].m_VMax;
        // The quad's edges relative to its pivot, in units of its size. A pivot of 0.5, 0 gives
        // left -0.5, right 0.5, bottom 0 and top 1, so the quad stands on its ground point.
        a.m_Left = -o.m_PivotX;
        a.m_Bottom = -o.m_PivotY;
        a.m_Right = 1.0f - o.m_PivotX;
        a.m_Top = 1.0f - o.m_PivotY;
        // The inverse of the slope range turns a normal's z into a 0..1 share in FillSection:
        // limits 0.6 and 0.8 give a factor of 5, so z = 0.7 gives 0.5. An empty range stores 0,
        // which switches the gradual thinning off and leaves only the minimum slope test.
        a.m_SlopeFactor =
            o.m_MinNormalZ < o.m_MaxNormalZ ? 1.0f / (o.m_MaxNormalZ - o.m_MinNormalZ) : 0.0f;
    }
}

// ---------------------------------------------------------------------------
// Per frame.

void CGroundDetail::PrepareForRender(CRenderContext*, const CVector3& camera, IBoxVisibility* query,
                                     CPatchGroup& terrain, const CTerrainTypeGrid* types)
{
    m_Refilled.clear();
    if (m_SectionsPerSide == 0)
        return;
    const float S = m_Config.m_SectionSize;
    const int32_t n = int32_t(m_SectionsPerSide);
    {
        CProfileSection zone("GrassSectionCount", kProfileGrass);
        const float dx = camera.x - m_CameraCentre.x, dy = camera.y - m_CameraCentre.y;
        // The window is reconsidered only when the camera is more than half a section away,
        // horizontally, from where it last moved the window. Small movements therefore cost
        // nothing and cannot make sections flip back and forth.
        if (!m_bWindowPlaced || dx * dx + dy * dy > (S * 0.5f) * (S * 0.5f))
        {
            // The window's low corner is snapped to whole sections. With section size 10, grid
            // size 80 and the camera at 137, (137 - 40) / 10 floors to cell 9, so the window
            // covers 90 to 170.
            const float fx = std::floor((camera.x - m_GridSize * 0.5f) / S);
            const float fy = std::floor((camera.y - m_GridSize * 0.5f) / S);
            // Cells far beyond any terrain are clamped rather than wrapped.
            constexpr float kLimit = 1.0e9f;
            const int32_t gx = int32_t(std::clamp(fx, -kLimit, kLimit));
            const int32_t gy = int32_t(std::clamp(fy, -kLimit, kLimit));
            const float ox = float(gx) * S, oy = float(gy) * S;
            const float mx = ox - m_OriginX, my = oy - m_OriginY;
            // The first window is placed even where its origin is the
            // starting one: the fill distance is measured from the centre
            // stored here, not from the world's origin.
            if (!m_bWindowPlaced || mx * mx + my * my > 0.01f)
            {
                m_bWindowPlaced = true;
                m_OriginX = ox;
                m_OriginY = oy;
                m_OriginCellX = gx;
                m_OriginCellY = gy;
                m_CameraCentre = camera;
                for (CGroundDetailSection& s : m_Sections)
                {
                    // The wrap is the number of whole grid widths that bring the home cell into
                    // the window. With 8 sections a side and first cell 3, home cell 2 gives
                    // floor(-1 / 8) = -1 and so wrap 1, which is cell 10, while home cell 3 stays
                    // at wrap 0. The sections thus always tile the window exactly once.
                    const int32_t wx = -int32_t(FloorDiv(s.m_HomeX - gx, n));
                    const int32_t wy = -int32_t(FloorDiv(s.m_HomeY - gy, n));
                    // Only sections whose wrap changed lie on new ground. The others keep their
                    // quads and buffers, so a move of one cell refills a single row or column.
                    if (wx != s.m_WrapX || wy != s.m_WrapY)
                    {
                        s.m_WrapX = wx;
                        s.m_WrapY = wy;
                        s.m_bNeedsFill = true;
                    }
                }
                if (m_Config.m_bUseSoftAlpha)
                {
                    // Far to near.
                    std::vector<float> distance(m_SectionCount);
                    // The distances are worked out once per section so that the comparison only
                    // looks them up. The order is renewed only when the window moves; without soft
                    // alpha it stays in index order.
                    for (uint32_t i = 0; i < m_SectionCount; ++i)
                    {
                        const CVector3 c = BoxCenter(m_Sections[i].m_Bounds.m_Box) - camera;
                        distance[i] = c.x * c.x + c.y * c.y + c.z * c.z;
                    }
                    std::sort(m_DrawOrder.begin(), m_DrawOrder.end(),
                              [&](uint32_t a, uint32_t b) { return distance[a] > distance[b]; });
                }
            }
        }
    }
    {
        CProfileSection zone("GrassSectionLocations", kProfileGrass);
        for (uint32_t i = 0; i < m_SectionCount; ++i)
            if (m_Sections[i].m_bNeedsFill)
            {
                FillSection(i, terrain, types);
                // A section that FillSection left early is listed too, because it has been emptied
                // and its former contents must not stay in the buffers.
                m_Refilled.push_back(int32_t(i));
            }
    }
    {
        CProfileSection zone("GrassSectionHardware", kProfileGrass);
        // This must come before the quad records are cleared below, since GetVertex can give
        // sizes, colours and texture coordinates only while they exist.
        if (!m_Refilled.empty() && m_pRasterizer)
            m_pRasterizer->RefreshMeshBatchSections(this, m_Refilled);
    }
    {
        CProfileSection zone("GrassSectionVisibility", kProfileGrass);
        // Batches still waiting for their buffers are written whole from the
        // geometry when the renderer creates them: the quad records stay
        // until then, and go at the first prepare after.
        if (m_VertexBufferHandle == -1 && m_pRasterizer)
            m_bQuadsAwaitBatches = true;
        else if (m_bQuadsAwaitBatches)
        {
            m_bQuadsAwaitBatches = false;
            // Only the quad records go. The ground points and m_QuadCount remain, so positions,
            // face counts and visibility still work afterwards.
            for (CGroundDetailSection& s : m_Sections)
                s.m_Quads.clear();
        }
        else
            for (int32_t i : m_Refilled)
                m_Sections[size_t(i)].m_Quads.clear();
        UpdateVisibility(camera, query);
    }
}

// Decides for each section whether its batch is drawn. Sections without quads are skipped before
// their box is read, as an empty fill leaves that box inverted. Without a query every remaining
// section counts as visible.
void CGroundDetail::UpdateVisibility(const CVector3& camera, IBoxVisibility* query)
{
    for (CGroundDetailSection& s : m_Sections)
    {
        s.m_bVisible = false;
        if (s.m_QuadCount == 0)
            continue;
        const CBox& box = s.m_Bounds.m_Box;
        // Only the height difference is measured, since the window already keeps the sections near
        // the camera horizontally. With a grid size of 80 and a box top at 12, a camera at height
        // 100 is 88 above it and hides the section.
        float d = 0.0f;
        if (camera.z < box.min.z)
            d = box.min.z - camera.z;
        else if (camera.z > box.max.z)
            d = camera.z - box.max.z;
        if (d > m_GridSize)
            continue;
        s.m_bVisible = !query || query->AcceptsBox(s.m_Bounds);
    }
}

// Fills one section with up to m_QuadsPerSection quads. Each attempt picks a random point and must
// pass the tests for ground type, density, blend weight and slope, and a failed attempt is not
// repeated, so a section may end up with fewer quads or none.
void CGroundDetail::FillSection(uint32_t index, CPatchGroup& terrain, const CTerrainTypeGrid* types)
{
    if (index >= m_SectionCount)
        return;
    CGroundDetailSection& s = m_Sections[index];
    s.m_GroundPoints.clear();
    s.m_Quads.clear();
    s.m_QuadCount = 0;
    const float S = m_Config.m_SectionSize, G = m_GridSize;
    // The grid size is the section size times the sections per side, so each wrap shifts the
    // section by one full window: home 2, wrap 1, section size 10 and grid size 80 give 100.
    const float x0 = float(s.m_HomeX) * S + float(s.m_WrapX) * G;
    const float y0 = float(s.m_HomeY) * S + float(s.m_WrapY) * G;
    s.m_Bounds.m_Box = {{x0, y0, 0.0f}, {x0 + S, y0 + S, 0.0f}};

    // Too far from the camera: retried on the next prepare.
    const CVector3 P = terrain.GetSurfacePoint(x0 + S * 0.5f, y0 + S * 0.5f);
    const CVector3& C = m_CameraCentre;
    // The distance is the sum of the three axis differences, measured from the camera position
    // stored when the window last moved. With a grid of 80 the limit is 120: a corner section
    // about 35 + 35 away leaves some 50 for the height difference. The fill flag stays set on this
    // return.
    if (std::fabs(P.x - C.x) + std::fabs(P.y - C.y) + std::fabs(P.z - C.z) > 1.5f * G)
        return;

    auto* grid = dynamic_cast<CRenderablePatchGrid*>(&terrain);
    // Seeding with the section index makes the fill repeatable: the same section over unchanged
    // ground gets the same quads again. Every draw advances this one state, so adding, removing or
    // reordering a draw changes all the quads after it in the section.
    uint32_t state = index;
    auto draw = [&]() { return SeededRandFraction(state); };
    float largest = 0.0f;
    float lowZ = std::numeric_limits<float>::max(), highZ = -std::numeric_limits<float>::max();
    for (uint32_t attempt = 0; attempt < m_QuadsPerSection; ++attempt)
    {
        const float a = draw();
        const float b = draw();
        const CVector3 point{x0 + b * S, y0 + a * S, 0.0f};
        uint8_t kinds[4];
        float weights[4];
        // Where the terrain has no ground types there is nothing to grow.
        if (!types || !types->GetBlendedTypesAt(point, terrain, nullptr, kinds, weights))
            continue;
        // The types are tried in order, each with a fresh draw against its weight, and the fourth
        // is taken when no draw hits.
        int slot = 3;
        for (int k = 0; k < 4; ++k)
        {
            const float r = draw();
            if (r < weights[k])
            {
                slot = k;
                break;
            }
        }
        const uint8_t T = kinds[slot];
        // One type can occupy several of the four slots, so its weights are added up: two slots of
        // 0.25 give 0.5. This sum, not the picked slot's own weight, is compared with the blend
        // threshold and scales the size.
        float w = 0.0f;
        for (int k = 0; k < 4; ++k)
            if (kinds[k] == T)
                w += weights[k];
        if (T >= m_Config.m_DetailMapping.size() || m_Config.m_DetailMapping[T].m_Entries.empty())
            continue;
        const GroundDetailMapping& mapping = m_Config.m_DetailMapping[T];
        if (draw() > m_Acceptance[T])
            continue;
        const float pick = draw();
        // The last entry is the fallback in case rounding leaves the final share just below the
        // draw.
        const GroundDetailEntry* entry = &mapping.m_Entries.back();
        for (const GroundDetailEntry& e : mapping.m_Entries)
            if (e.m_Percent >= pick)
            {
                entry = &e;
                break;
            }
        if (entry->m_ObjectType < 0 ||
            size_t(entry->m_ObjectType) >= m_Config.m_DetailObjects.size())
            continue;
        const uint32_t objectIndex = uint32_t(entry->m_ObjectType);
        const GroundDetailObject& O = m_Config.m_DetailObjects[objectIndex];
        if (w < O.m_BlendThreshold)
            continue;
        CVector3 ground, normal{0.0f, 0.0f, 1.0f};
        // In direct-grid mode a point off the terrain has no surface.
        if (!terrain.GetSurfacePointAndNormal(point, ground, normal) && terrain.IsDirectGrid())
            continue;
        if (normal.z < O.m_MinNormalZ)
            continue;
        float f = O.m_bScaleWeightFalloff ? w : 1.0f;
        const float slopeFactor = m_AtlasEntries[objectIndex].m_SlopeFactor;
        if (slopeFactor > 0.0f && normal.z < O.m_MaxNormalZ)
        {
            // The share runs from 0 at the minimum normal z to 1 at the maximum, and the draw
            // keeps a quad with about that chance, so grass thins out gradually on steeper ground
            // instead of ending at a line.
            const float sl = (normal.z - O.m_MinNormalZ) * slopeFactor;
            if (sl < draw())
                continue;
            if (O.m_bScaleSlopeFalloff)
                f = (O.m_BlendThreshold + sl * (w - O.m_BlendThreshold)) * f;
        }
        const float size =
            (O.m_MinSize + draw() * (O.m_MaxSize - O.m_MinSize)) * f * entry->m_SizeScalar;
        CColor colour = O.m_ColorRange1;
        colour.Lerp(O.m_ColorRange2, draw());
        // The ground's light: a patch grid's baked lightmaps while they are
        // loaded, else the type grid's light lattice.
        const CVector3 light = grid && grid->AreLightmapsLoaded()
                                   ? grid->GetLightingColorAt(ground)
                                   : types->SampleLightLattice(ground, terrain);
        // The light is baked into the quad's colour at fill time, so a change in lighting shows
        // only once the section is filled again. The type grid is not null here, as attempts
        // without one were skipped above.
        colour.ScaleChannels(light.x, light.y, light.z, 1.0f);
        largest = std::max(largest, size);
        lowZ = std::min(lowZ, ground.z);
        highZ = std::max(highZ, ground.z);
        // Both lists grow together, so one index names a quad in either of them. The ground points
        // are kept apart because they outlive the quad records.
        s.m_Quads.push_back({objectIndex, size, colour, normal});
        s.m_GroundPoints.push_back(ground);
    }
    s.m_QuadCount = uint32_t(s.m_Quads.size());
    // The box spans the whole cell and the heights found, then grows by the largest quad size
    // because quads reach beyond their ground points. If no quad was kept, the heights are still
    // at their starting extremes, and the quad count of 0 keeps the section from being drawn.
    s.m_Bounds.m_Box = {{x0, y0, lowZ}, {x0 + S, y0 + S, highZ}};
    s.m_Bounds.m_Box.ExpandBy(largest);
    // Cleared only after a completed fill, even one that kept no quads, so a section on bare
    // ground is not tried again every frame.
    s.m_bNeedsFill = false;
}

void CGroundDetail::DebugDrawSections(CRenderContext& context)
{
    for (const CGroundDetailSection& s : m_Sections)
        context.DrawDebugBox(s.m_Bounds.m_Box, s.m_bVisible ? 0xFF0000FFu : 0xFFFF0000u);
}

// ---------------------------------------------------------------------------
// Instance answers.

int32_t CGroundDetail::GetBatch(int32_t index)
{
    return index >= 0 && uint32_t(index) < m_SectionCount ? int32_t(m_DrawOrder[size_t(index)])
                                                          : index;
}

bool CGroundDetail::IsBatchVisible(int32_t batch, int32_t)
{
    return batch >= 0 && uint32_t(batch) < m_SectionCount && m_Sections[size_t(batch)].m_bVisible;
}

bool CGroundDetail::GetAlphaFadeRange(float& nearDistance, float& farDistance)
{
    nearDistance = m_FadeStart;
    farDistance = m_FadeEnd;
    return true;
}

// ---------------------------------------------------------------------------
// Geometry answers: four vertices and two triangles per quad, q places per
// section.

bool CGroundDetail::LocateVertex(int32_t vertex, uint32_t& section, uint32_t& quad,
                                 uint32_t& corner) const
{
    if (vertex < 0 || uint32_t(vertex) >= m_VertexCount || m_QuadsPerSection == 0)
        return false;
    const uint32_t v = uint32_t(vertex), perSection = 4 * m_QuadsPerSection;
    section = v / perSection;
    quad = (v % perSection) / 4;
    corner = v % 4;
    return true;
}

// Returns the ground point, which is the same for all four corners, and puts the rest of the
// vertex in m_Scratch. The corners are spread apart only by the offset stored there. The scratch
// record is reset first, so a vertex out of range, an unused place or a quad whose record has been
// cleared yields default values instead of those of the vertex read before.
void CGroundDetail::GetVertex(int32_t vertex, CVector3& out)
{
    out = {0.0f, 0.0f, 0.0f};
    m_Scratch = ScratchVertex{};
    m_Scratch.m_Index = vertex;
    uint32_t c, e, a;
    if (!LocateVertex(vertex, c, e, a))
        return;
    const CGroundDetailSection& s = m_Sections[c];
    if (e < s.m_GroundPoints.size())
        out = s.m_GroundPoints[e];
    if (e >= s.m_Quads.size())
        return;
    const CGroundDetailSection::Quad& quad = s.m_Quads[e];
    const AtlasEntry& entry = m_AtlasEntries[quad.m_Object];
    const GroundDetailObject& O = m_Config.m_DetailObjects[quad.m_Object];
    // Corners run bottom right, top right, top left, bottom left.
    const bool top = a == 1 || a == 2;
    const bool right = a == 0 || a == 1;
    m_Scratch.m_Normal = quad.m_Normal;
    m_Scratch.m_CornerOffset = {0.0f, quad.m_Size * (right ? entry.m_Right : entry.m_Left),
                                quad.m_Size * O.m_AspectRatio *
                                    (top ? entry.m_Top : entry.m_Bottom)};
    // Every second quad is mirrored.
    m_Scratch.m_U = (a / 2) == (e % 2) ? entry.m_U0 : entry.m_U1;
    m_Scratch.m_V = top ? entry.m_V1 : entry.m_V0;
    m_Scratch.m_Color = quad.m_Color;
    // The bend grows with the height difference from the pivot, so a corner at pivot height stays
    // still. With pivot 0 and warp 0.5 the bottom gets 0 and the top 127. The clamp comes before
    // the conversion because a float outside the byte's range has no defined result.
    const float bend = std::fabs((top ? 1.0f : 0.0f) - O.m_PivotY) * O.m_WarpScalar * 255.0f;
    const uint8_t bendByte = uint8_t(std::clamp(bend, 0.0f, 255.0f));
    m_Scratch.m_Bend = {0, bendByte, bendByte, 0};
}

// Ignores its vertex number and answers for the vertex last passed to GetVertex, as do the offset,
// colour and texture coordinate queries below.
void CGroundDetail::GetNormal(int32_t, CVector3& out)
{
    out = m_Scratch.m_Normal;
}

void CGroundDetail::GetVertexAuxVector(int32_t, CVector3& out)
{
    out = m_Scratch.m_CornerOffset;
}

// The colour slot carries the wind bend bytes; the quad's real colour travels as texture
// coordinate set 1.
uint32_t CGroundDetail::GetVertexColour(int32_t)
{
    return m_Scratch.m_Bend.GetWord();
}

// Both triangles of a quad share the diagonal between corners 0 and 2. Face 4 uses vertices 8, 9,
// 10 and face 5 uses 8, 10, 11.
int32_t CGroundDetail::GetFaceVertex(int32_t face, int32_t corner)
{
    const int32_t b = 4 * (face / 2);
    if (face % 2 == 0)
        return b + corner;
    return corner == 0 ? b : b + corner + 1;
}

bool CGroundDetail::GetUV(int32_t, float* uv, int32_t set)
{
    if (set == 0)
    {
        uv[0] = m_Scratch.m_U;
        uv[1] = m_Scratch.m_V;
        return true;
    }
    if (set == 1)
    {
        // The packed colour is copied bit for bit into the first float, so it must not be treated
        // as a number on the way. The second float is left untouched.
        const uint32_t word = m_Scratch.m_Color.GetWord();
        std::memcpy(uv, &word, sizeof(word));
        return true;
    }
    return false;
}

// Counts the quads really kept, while the first face and first vertex of a section are spaced by
// the full room for each section. With room for 50 quads and 12 kept, section 2 starts at face 200
// and has 24 faces. Refilling one section therefore never moves another.
int32_t CGroundDetail::GetSectionFaceCount(int32_t section)
{
    return section >= 0 && uint32_t(section) < m_SectionCount
               ? int32_t(m_Sections[size_t(section)].m_QuadCount * 2)
               : 0;
}

int32_t CGroundDetail::GetSectionFirstFace(int32_t section)
{
    return section * int32_t(m_QuadsPerSection) * 2;
}

// Uses the same fixed spacing in reverse: with 50 quads a section, face 207 belongs to section 2.
// With no quads it answers 0 instead of dividing by zero.
int32_t CGroundDetail::GetFaceSection(int32_t face)
{
    return m_QuadsPerSection ? face / int32_t(2 * m_QuadsPerSection) : 0;
}

int32_t CGroundDetail::GetSectionVertexCount(int32_t section)
{
    return section >= 0 && uint32_t(section) < m_SectionCount
               ? int32_t(m_Sections[size_t(section)].m_QuadCount * 4)
               : 0;
}

int32_t CGroundDetail::GetSectionFirstVertex(int32_t section)
{
    return section * int32_t(m_QuadsPerSection) * 4;
}

// The vertex numbers fit in 16 bits because the constructor holds the whole object to 65536
// vertices, so the highest is 65535.
void CGroundDetail::GetFaceVertices(int32_t face, uint16_t out[3])
{
    for (int32_t c = 0; c < 3; ++c)
        out[c] = uint16_t(GetFaceVertex(face, c));
}

// Both triangles of a quad answer with its ground point, so faces 6 and 7 give that of quad 3.
// This still works after the quad records are cleared; an invalid section or face gives the
// origin.
void CGroundDetail::GetSectionFaceCentre(int32_t section, int32_t faceInSection, CVector3& out)
{
    out = {0.0f, 0.0f, 0.0f};
    if (section < 0 || uint32_t(section) >= m_SectionCount || faceInSection < 0)
        return;
    const CGroundDetailSection& s = m_Sections[size_t(section)];
    const size_t quad = size_t(faceInSection / 2);
    if (quad < s.m_GroundPoints.size())
        out = s.m_GroundPoints[quad];
}
