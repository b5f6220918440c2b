/*
 * Redraws the texture of one terrain section as seen from above. UpdateSectionTexture aims an
 * orthographic camera at the section's frame, makes its texture the render target and has
 * RenderSectionTexture paint the layers in a fixed order, later ones on top of earlier ones.
 * CollectGroundDrawObjects runs before the first layer, and the footprint, shadow and overlay
 * layers all read the list it fills. Depth, blend, fog and light settings belong to the shared
 * renderer, so they are put back along the way, and a blend override comes off only after a flush.
 */
#include "terrain/RenderablePatchGrid.h"

#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/Profiler.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightModulation.h"
#include "mesh/Material.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchSquare.h"
#include "terrain/PatchTreeAccess.h"
#include "terrain/ShadowReceiver.h"
#include "terrain/TerrainTypeGrid.h"

#include <algorithm>
#include <cmath>

// Section textures: each slot's texture is drawn from above through an
// orthographic camera over its texture frame, layer by layer (ground types,
// debug overlays, footprints, lightmap tiles, ground shadows, overlays).

namespace
{
constexpr uint32_t kProfileSections = kProfilePatches | 0x4;
constexpr uint32_t kCompareLess = 2;
constexpr uint32_t kCompareLessEqual = 4;
constexpr uint32_t kCompareAlways = 8;
// Fog colour, subtracted from the ground, over zero source colour.
constexpr int32_t kShadowBlend = 0x100001;
constexpr uint32_t kLightGatherMask = 5;
constexpr float kMinShadowLightSquared = 0.05f;
constexpr float kShadowPeak = 0.01f;
constexpr float kLowQuality = 0.25f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The marked-patch highlight: a quarter-opaque orange, red for a patch
// with the second mark.
constexpr uint32_t kHighlightMarked = 0x40FFA000u;
constexpr uint32_t kHighlightMarked2 = 0x40FF1818u;
// The frame buffer's alpha blend, for colour drawn without a texture.
constexpr int32_t kAlphaBlend = 0;
constexpr const char* kGridTexture = "data/ombcore/textures/grid.tga";
constexpr const char* kOutlineTexture = "data/ombcore/textures/outline.tga";
// Same corner order as PatchCorners and the lightmap tile quads, so corner i takes entry i.
// Reordering one of them alone would turn or mirror the texture.
const CVector2 kCornerUv[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};

bool LowQuality()
{
    // Missing options count as normal quality, and so does a scale of exactly 0.25, since the test
    // is strict.
    const CRenderOptions* options = CSettings::GetRenderOptions();
    return options && options->m_DistanceScale < kLowQuality;
}

CMaterial* DebugTexture(const char* name)
{
    // Gives null when there is no default data set, or when the named object is missing or not a
    // CMaterial. Callers hand that null on to the draw call.
    CSourceDataSet* data = CSourceDataSet::GetDefault();
    return data ? dynamic_cast<CMaterial*>(data->GetObjectByName(name)) : nullptr;
}

void SetDepth(CRasterizerInterface* rasterizer, bool writes, uint32_t compare)
{
    // The settings stay in force until the next call, so a layer that turns depth off has to turn
    // it on again for the layers after it.
    if (!rasterizer)
        return;
    rasterizer->EnableBufferWrites(writes);
    rasterizer->SetZCompareFunction(compare);
}

// The fog that keeps a section texture clear of fog.
CFogParams ClearFog()
{
    // The shadow layer also copies these settings for each light and changes only the fog colour.
    CFogParams fog;
    fog.SetDefaults();
    fog.m_FogDistance = 800000.0f;
    fog.m_FogColor = kColorOpaqueWhite;
    fog.m_LayerInsideColor = kColorOpaqueWhite;
    fog.m_LODScalar = 0.01f;
    return fog;
}

// Which of the grid structure's two marks the patch carries: 0 none, 1 the
// first (a locked cell), 2 the second (locked for good).
int PatchMark(const CPatchSquare& patch)
{
    // The result also indexes m_GridColours, so it has to stay within 0 to 2. A patch with no
    // group or no structure counts as unmarked, and the second mark is looked up only once the
    // first is found.
    CBaseStructure* structure = patch.m_pGroup ? patch.m_pGroup->GetGridStructure() : nullptr;
    if (!structure || !structure->IsCellLocked(patch.m_CellIndex))
        return 0;
    return structure->IsCellLockedForGood(patch.m_CellIndex) ? 2 : 1;
}

// A quad through a patch's four surface corners, in the corner order of a
// full quad.
void PatchCorners(const CPatchSquare& patch, CVector3 corners[4])
{
    corners[0] = patch.EvaluateSurfacePoint(0.0f, 0.0f);
    corners[1] = patch.EvaluateSurfacePoint(0.0f, 1.0f);
    corners[2] = patch.EvaluateSurfacePoint(1.0f, 1.0f);
    corners[3] = patch.EvaluateSurfacePoint(1.0f, 0.0f);
}
} // namespace

void CRenderablePatchGrid::UpdateSectionTexture(CRenderContext& context, int32_t index)
{
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    if (index < 0 || size_t(index) >= m_Sections.size())
        return;
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("PatchTextxureSetup", kProfileSections);
    PatchSection& section = m_Sections[size_t(index)];
    // Cleared ahead of the checks below, so a section that leaves early is no longer dirty either.
    section.SetDirty(false);
    const CCameraView saved = context.GetCamera();
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    CPatchNode* root = GetRoot();
    // Each early return closes the profiler section itself, to keep the begin and end calls
    // paired.
    if (!section.m_pNode || !root || !rasterizer || !section.m_pTexture)
    {
        profiler.EndSection("PatchTextxureSetup", kProfileSections);
        return;
    }

    const CPatchTextureRegion& frame = section.m_Region;
    // The two axes are the edges of the frame on the ground, so the centre is the origin plus half
    // of each. With origin (100, 200), A = (64, 0) and B = (0, 32), the camera stands over (132,
    // 216) with an aspect ratio of 2.
    const CVector3 e1 = {frame.m_AxisA[0], frame.m_AxisA[1], 0.0f};
    const CVector3 e2 = {frame.m_AxisB[0], frame.m_AxisB[1], 0.0f};
    const float l1 = e1.Length();
    const float l2 = e2.Length();
    const CBox rootBox = root->GetBox();
    // The camera sits 100 above the highest terrain and its far plane lies 10 below the lowest.
    // For heights from -20 to 50, top is 150 and m_Far is 180, which reaches down to -30.
    const float top = rootBox.max.z + 100.0f;
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = {frame.m_Origin[0] + (e1.x + e2.x) * 0.5f,
                               frame.m_Origin[1] + (e1.y + e2.y) * 0.5f, top};
    // Row 0 is the viewing direction, straight down. Rows 1 and 2 are the frame edges, normalised
    // and negated, which lets a rotated frame still fill its texture. An edge of zero length falls
    // back to a fixed axis instead of dividing by zero.
    camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    camera.m_XForm.orientation.row[1] = l1 > 0.0f ? e1 * (-1.0f / l1) : CVector3{-1.0f, 0.0f, 0.0f};
    camera.m_XForm.orientation.row[2] = l2 > 0.0f ? e2 * (-1.0f / l2) : CVector3{0.0f, -1.0f, 0.0f};
    camera.EnableOrthographic();
    camera.m_Near = 2.0f;
    camera.m_Far = top - rootBox.min.z + 10.0f;
    camera.SetAspectRatio(l2 > 0.0f ? l1 / l2 : 1.0f);
    // Slightly narrower than the frame: a 64 unit edge gives 63.744, leaving 0.128 units outside
    // the view on each side.
    camera.SetOrthographicWidth(l1 * 0.996f);

    if (!rasterizer->SwitchRenderTarget(section.m_pTexture, -1, -1, true, nullptr))
    {
        context.SetCameraAndViewport(saved, nullptr);
        profiler.EndSection("PatchTextxureSetup", kProfileSections);
        return;
    }
    const float size = float(section.m_TextureSize);
    const CBox viewport = {{0.0f, 0.0f, 0.0f}, {size, size, 1.0f}};
    const bool began = context.BeginPass(&viewport, nullptr, true);
    profiler.EndSection("PatchTextxureSetup", kProfileSections);
    if (!began)
        DebugPrintf("CRenderablePatchGrid: section %d's texture cannot be drawn now\n", int(index));
    // A pass that did not begin skips the drawing and EndPass, but still falls through to the code
    // that restores the render target and camera.
    if (began)
    {
        context.SetCameraAndViewport(camera, &viewport);
        context.SetWorldTransform(nullptr);
        RenderSectionTexture(context, section.m_pNode, true);

        if (GetDebugSwitches().m_bEngineDebugging && platform::IsKeyDown('G') && size > 0.0f)
        {
            // The slot's outline, blue for a high-detail slot.
            const float inset = 1.0f / size;
            const uint32_t colour = uint32_t(index) < m_NumHDSections ? 0xFF0000FFu : kWhite;
            CRenderContext::ScreenPolygonPoint points[4] = {
                {0.0f, 0.0f, inset, inset, 0.0f, 0.0f, colour},
                {size, 0.0f, 1.0f - inset, inset, 0.0f, 0.0f, colour},
                {size, size, 1.0f - inset, 1.0f - inset, 0.0f, 0.0f, colour},
                {0.0f, size, inset, 1.0f - inset, 0.0f, 0.0f, colour}};
            context.DrawScreenPolygon(points, DebugTexture(kOutlineTexture), 4, nullptr);
        }
        context.EndPass();
    }
    // Undoes the switch made above. It has to run on both paths, or later drawing would still land
    // in the section texture.
    rasterizer->SwitchRenderTarget(nullptr, -1, -1, true, nullptr);
    context.SetCameraAndViewport(saved, nullptr);
}

// Works for a single leaf as well as a whole subtree, since PatchesOfNode turns either into a
// patch list. With collect false, the object layers use m_CollectedObjects as the last collection
// left it.
void CRenderablePatchGrid::RenderSectionTexture(CRenderContext& context, CPatchChild* node,
                                                bool collect)
{
    if (!node)
        return;
    CProfiler& profiler = CProfiler::Get();
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    CFogState* fogState = context.GetFogState();
    // Copied by value, because the fog parameters are replaced several times before they are
    // restored at the end.
    const CFogParams savedFog = fogState ? fogState->GetParams() : CFogParams{};
    const CFogParams passFog = ClearFog();
    context.SetFogParameters(passFog);

    CPatchSquare* single = nullptr;
    int32_t count = 0;
    CPatchSquare* const* patches = PatchesOfNode(node, single, count);
    const bool low = LowQuality();
    if (collect)
        CollectGroundDrawObjects(patches, count, m_CollectedObjects);
    const CBox nodeBox = BoxOfNode(*node);

    profiler.BeginSection("PatchTextxureBaseGround", kProfileSections);
    context.Clear(true, false, 0);
    // The ground layers neither test nor write depth, so whatever is drawn later covers what came
    // before, regardless of height. Line order is therefore layer order until depth is switched
    // back on.
    SetDepth(rasterizer, false, kCompareAlways);
    // The multiplier mode is forced to 1 for the ground and the highlight only, then the caller's
    // mode returns.
    const int32_t savedMultiplier = GetLightMultiplierMode();
    SetLightMultiplier(1);
    if (m_pTypeGrid && count > 0)
    {
        // A temporary patch that holds copies of the leaf pointers. It does not own the leaves.
        CTerrainPatch patch;
        patch.m_Leaves.assign(patches, patches + count);
        patch.m_Box = nodeBox;
        m_pTypeGrid->ComposePatchTexture(context, *this, CPatchTerrainSwitches{}, patch);
    }
    if (m_bHighlightMarked && GetDebugSwitches().m_bEngineDebugging)
    {
        // Plain colour blended over the ground: what a white texture in
        // that colour gives, with no texture file to need.
        if (rasterizer)
            rasterizer->SetBlendModeOverride(kAlphaBlend);
        for (int32_t i = 0; i < count; ++i)
        {
            const int mark = PatchMark(*patches[i]);
            if (mark == 0)
                continue;
            CVector3 corners[4];
            PatchCorners(*patches[i], corners);
            context.DrawQuadUV(corners, mark == 2 ? kHighlightMarked2 : kHighlightMarked, nullptr,
                               nullptr, kCornerUv, true);
        }
        // The quads must go out while the alpha blend is still set; flushed after the reset, they
        // would be drawn without it.
        context.FlushQuads();
        if (rasterizer)
            rasterizer->SetBlendModeOverride(-1);
    }
    SetLightMultiplier(savedMultiplier);
    context.FlushQuads();
    if (m_bShowGrid)
    {
        CMaterial* grid = DebugTexture(kGridTexture);
        for (int32_t i = 0; i < count; ++i)
        {
            CVector3 corners[4];
            PatchCorners(*patches[i], corners);
            // Unlike the highlight, the grid covers unmarked patches too, using colour entry 0 for
            // them.
            context.DrawQuadUV(corners, m_GridColours[PatchMark(*patches[i])], grid, nullptr,
                               kCornerUv, true);
        }
        context.FlushQuads();
    }
    SetDepth(rasterizer, true, kCompareLessEqual);
    profiler.EndSection("PatchTextxureBaseGround", kProfileSections);

    if (!m_CollectedObjects.empty())
    {
        profiler.BeginSection("PatchTextxureFootprints", kProfileSections);
        // The list is sorted by draw order, so footprints of later objects land on top. At low
        // quality an object needs both flags to be drawn.
        for (CGroundDrawInterface* object : m_CollectedObjects)
            if (object->m_bDrawsFootprint && (!low || object->m_bFootprintAtLowQuality))
                object->DrawFootprint(context);
        context.FlushQuads();
        context.FlushRenderLists();
        profiler.EndSection("PatchTextxureFootprints", kProfileSections);
    }

    profiler.BeginSection("PatchTextxureShadows", kProfileSections);
    if (m_bLightmapsLoaded)
    {
        SetDepth(rasterizer, false, kCompareAlways);
        for (const PatchTileRecord& tile : m_LightmapTiles)
        {
            // Only x and y are compared, and touching edges count as overlap: for a node spanning
            // x 0 to 64, a tile starting at 64 is still drawn.
            if (tile.m_Box.max.x < nodeBox.min.x || tile.m_Box.min.x > nodeBox.max.x ||
                tile.m_Box.max.y < nodeBox.min.y || tile.m_Box.min.y > nodeBox.max.y)
                continue;
            // One flat height is enough, as the camera looks straight down and depth testing is
            // off.
            const float z = nodeBox.min.z;
            const CVector3 corners[4] = {{tile.m_Box.min.x, tile.m_Box.min.y, z},
                                         {tile.m_Box.min.x, tile.m_Box.max.y, z},
                                         {tile.m_Box.max.x, tile.m_Box.max.y, z},
                                         {tile.m_Box.max.x, tile.m_Box.min.y, z}};
            context.DrawQuadUV(corners, kWhite, tile.m_pTexture, nullptr, kCornerUv, true);
        }
        context.FlushQuads();
        SetDepth(rasterizer, true, kCompareLessEqual);
    }
    // Receivers alone are reason enough to enter, because they draw shadows without any collected
    // object.
    if (!m_CollectedObjects.empty() || !m_ShadowReceivers.empty())
    {
        if (rasterizer)
        {
            rasterizer->SetBlendModeOverride(kShadowBlend);
            // A strict compare rejects a fragment at a depth already written, where less-or-equal
            // would let it subtract a second time.
            rasterizer->SetZCompareFunction(kCompareLess);
        }
        // Spreads the objects over the range from 0 to 1 while staying below 1. Three objects give
        // a step of 0.25 and fractions of 0, 0.25 and 0.5.
        const float step = 1.0f / float(m_CollectedObjects.size() + 1);
        std::vector<CLight*> lights;
        if (CLightManager* manager = GetCurrentLevelLightManager())
            manager->GatherLightsInBox(nodeBox, kLightGatherMask, &lights);
        for (CLight* light : lights)
        {
            const CVector3 colour = light->GetColor();
            // Dim lights are passed over, including their receiver. Colour (0.1, 0.1, 0.1) gives
            // 0.03 and is skipped, while (0.2, 0.1, 0.1) gives 0.06 and is kept.
            if (colour.LengthSquared() < kMinShadowLightSquared)
                continue;
            // Every light starts with fresh depth. Otherwise the strict compare would reject its
            // shadows wherever the previous light had already drawn at the same depth.
            context.Clear(true, false, 0);
            CFogParams lightFog = passFog;
            // The complement of the light's colour: a light of (0.8, 0.7, 0.5) sets a fog of (0.2,
            // 0.3, 0.5).
            lightFog.m_FogColor = ColorFromVector3(CVector3{1.0f, 1.0f, 1.0f} - colour);
            context.SetFogParameters(lightFog);
            float fraction = 0.0f;
            for (size_t i = 0; i < m_CollectedObjects.size(); ++i)
            {
                CGroundDrawInterface* object = m_CollectedObjects[i];
                // An object skipped here does not advance the fraction, whereas one that merely
                // casts no shadow does.
                if (low && !object->m_bShadowAtLowQuality)
                    continue;
                if (object->m_bCastsShadow)
                {
                    context.SetFogStartEnd(fraction, fraction);
                    profiler.BeginSection("PatchTextxureDrawShadows", kProfileSections);
                    object->DrawShadow(context, light);
                    const float took =
                        profiler.EndSection("PatchTextxureDrawShadows", kProfileSections);
                    // The number printed is the object's position in the sorted list, which can
                    // change with the next collection.
                    if (took >= kShadowPeak)
                        DebugPrintf("We have a peak of %f at %d\n", double(took), int(i));
                }
                fraction = std::min(fraction + step, 1.0f);
            }
            // The receiver is drawn with the plain pass fog, not with the colour set for this
            // light's objects.
            context.SetFogParameters(passFog);
            if (light->m_pShadowReceiver)
                light->m_pShadowReceiver->DrawForNode(node, context);
        }
        // Flushed before the override and compare function are reset, so that queued shadows still
        // get the subtracting blend.
        context.FlushQuads();
        context.FlushRenderLists();
        if (rasterizer)
        {
            rasterizer->SetBlendModeOverride(-1);
            rasterizer->SetZCompareFunction(kCompareLessEqual);
        }
    }
    profiler.EndSection("PatchTextxureShadows", kProfileSections);

    if (!m_CollectedObjects.empty())
    {
        profiler.BeginSection("PatchTextxureOverlay", kProfileSections);
        bool first = true;
        for (CGroundDrawInterface* object : m_CollectedObjects)
        {
            if (!object->m_bDrawsOverlay)
                continue;
            // Depth is cleared once, before the first overlay, so shadows cannot hide overlays but
            // overlays still test against each other. Without any overlay there is no clear.
            if (first)
                context.Clear(true, false, 0);
            first = false;
            object->DrawOverlay(context);
        }
        profiler.EndSection("PatchTextxureOverlay", kProfileSections);
    }

    // Anything still queued has to be drawn before the caller's fog comes back.
    context.FlushQuads();
    context.FlushRenderLists();
    if (fogState)
        context.SetFogParameters(savedFog);
    if (rasterizer)
        rasterizer->SetColorWriteMask(15);
}

void CRenderablePatchGrid::CollectGroundDrawObjects(CPatchSquare* const* patches, int32_t count,
                                                    std::vector<CGroundDrawInterface*>& list)
{
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("PatchTextxurePickGDIs", kProfileSections);
    // Emptied first, so a null patch array or a count of zero leaves an empty list and not the
    // previous section's objects.
    list.clear();
    // Two fresh stamps stand in for visited sets: one marks objects already listed, the other
    // marks nodes already walked. Neither needs clearing afterwards.
    const uint32_t stamp = ++CGroundDrawInterface::CurrentPass();
    const uint32_t mark = ++PatchWalkCounter();
    for (int32_t i = 0; patches && i < count; ++i)
    {
        if (!patches[i])
            continue;
        // Climbs from each leaf's parent towards the root and stops at a node seen in this walk,
        // as its ancestors were then seen too. Of four leaves under one parent, the first climbs
        // all the way and the other three stop at once.
        for (CPatchNode* node = patches[i]->m_pParent; node && node->m_VisitStamp != mark;
             node = node->m_pParent)
        {
            node->m_VisitStamp = mark;
            // The cast is unchecked, so every parent node in this tree has to be a
            // CRenderablePatchNode.
            for (CGroundDrawInterface* object :
                 static_cast<CRenderablePatchNode*>(node)->m_DrawObjects)
                if (object && object->m_FrameStamp != stamp)
                {
                    object->m_FrameStamp = stamp;
                    list.push_back(object);
                }
        }
    }
    // A stable sort keeps objects of equal draw order in the order they were found.
    std::stable_sort(list.begin(), list.end(),
                     [](CGroundDrawInterface* a, CGroundDrawInterface* b)
                     { return a->GetDrawOrder() < b->GetDrawOrder(); });
    profiler.EndSection("PatchTextxurePickGDIs", kProfileSections);
}
