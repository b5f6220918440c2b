/*
 * Draws one pass of a level, from the visibility query to the closing of the pass.
 * RenderEnvironment drives it: it picks the view and cull cameras, builds the query, prepares
 * shadows, reflections, ground, grass and imposters, then draws terrain, objects, effects, alpha
 * faces, glows and foreground in that order. The objects to draw travel through one program-wide
 * list, filled and sorted before the terrain and drawn after it. The pass's depth range is cut
 * into a near slice for the foreground, a far slice for the sky and the main part between them.
 * Debug keys are read through one replaceable reader.
 */
#include "level/GameLevel.h"

#include "ai/AIMan.h"
#include "ai/Cameras.h"
#include "assets/ParamEditorInterface.h"
#include "assets/ParamManager.h"
#include "core/DebugSwitches.h"
#include "core/GameClock.h"
#include "core/Profiler.h"
#include "core/math/BoundedObject.h"
#include "core/math/CameraView.h"
#include "effects/GlowEmitter.h"
#include "effects/TriggeredTextConstants.h"
#include "level/LevelEffectSet.h"
#include "level/visibility/Octree.h"
#include "level/visibility/OctreeDebugDrawing.h"
#include "level/visibility/SBContainerObject.h"
#include "level/visibility/VisQueryNode.h"
#include "level/visibility/VisibilityNetwork.h"
#include "lighting/ImposterSet.h"
#include "lighting/LightManager.h"
#include "lighting/ReflectionManager.h"
#include "lighting/ShadowManager.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/CollisionBody.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "render/DebugDrawing.h"
#include "render/FogState.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/WeatherManager.h"
#include "terrain/GroundDetail.h"
#include "terrain/PatchSquare.h"
#include "terrain/RenderablePatchGrid.h"

#include <algorithm>

namespace
{
using platform::kKeyControl;
using platform::kKeyF1;
using platform::kKeyShift;
// The function keys have consecutive codes, so F8 lies seven after F1.
constexpr int kKeyF8 = kKeyF1 + 7;
constexpr int kKeyF9 = kKeyF1 + 8;
constexpr int kKeyF10 = kKeyF1 + 9;
constexpr int kKeyF11 = kKeyF1 + 10;
// A letter key's code is its capital's character code.
constexpr int kKeyN = 'N';
constexpr int kKeyO = 'O';
// The debug colours are packed with alpha in the top byte, then red, green and blue: yellow has
// red and green full and blue zero.
constexpr uint32_t kDebugWhite = 0xFFFFFFFFu;
constexpr uint32_t kDebugYellow = 0xFFFFFF00u;
constexpr uint32_t kDebugRed = 0xFFFF0000u;
constexpr uint32_t kClearColor = 0xFF282828u; // red, green and blue 40, opaque
// The patch terrain draws as an opaque instance, at once.
constexpr uint32_t kPatchTerrainDrawFlags =
    CRenderContext::kRenderDirect | CRenderContext::kRenderSortAlphaFaces;

bool PlatformKeyDown(int key)
{
    return platform::IsKeyDown(key);
}

bool PlatformKeyPressed(int key)
{
    // The press is counted since the key was last asked about, so one press answers one reader.
    // Code that wants to know whether a key is held must use isDown.
    return platform::QueryAsyncKey(key).pressedSinceLastQuery;
}

const CGameLevel::KeyReader kPlatformKeys = {PlatformKeyDown, PlatformKeyPressed};
// It starts at the platform's reader and SetKeyReader swaps null for that one, so the callers
// below use it without a check.
const CGameLevel::KeyReader* g_pKeys = &kPlatformKeys;

// The frame's visibility query as the grass asks it about its sections.
class CQueryBoxVisibility : public IBoxVisibility
{
public:
    explicit CQueryBoxVisibility(CVisQueryNode* query) : m_pQuery(query) {}
    // Tests one box by making it the query's current test box and evaluating the whole query. The
    // box is taken away again afterwards, so the query keeps no pointer to bounds that the caller
    // may soon drop.
    bool AcceptsBox(CBoundedBase& bounds) override
    {
        SetQueryTestBox(&bounds);
        // Inside an entered box, what holds for all of it holds here.
        SetQueryCacheFlags(false, m_Depth > 0);
        const bool visible = m_pQuery->Evaluate();
        SetQueryTestBox(nullptr);
        return visible;
    }
    // Evaluates the query for an enclosing box so that its cached results can serve the boxes
    // inside. The answer itself is dropped and true returned: the walk goes down in any case, and
    // AcceptsBox decides about the single boxes.
    bool EnterBox(CBoundedBase& bounds, size_t& token) override
    {
        // The walk starts afresh: no enclosing box's results count in it.
        if (m_Depth++ == 0)
            m_Scope = PushQueryCacheScope();
        // The log's size has to be taken before the evaluation below, so that LeaveBox can roll
        // back just what this box and those inside it added.
        token = GetQueryCacheLogSize();
        SetQueryTestBox(&bounds);
        SetQueryCacheFlags(true, true);
        m_pQuery->Evaluate();
        SetQueryTestBox(nullptr);
        return true;
    }
    // Each EnterBox needs one LeaveBox with its own token, innermost first. Entering A then B and
    // leaving B then A takes the depth 1, 2, 1, 0, and at 0 the scope that A pushed is popped.
    void LeaveBox(size_t token) override
    {
        ResetQueryCacheLog(token);
        if (--m_Depth == 0)
            PopQueryCacheScope(m_Scope);
    }

private:
    CVisQueryNode* m_pQuery;
    // Counts the boxes entered and not yet left. Above zero, AcceptsBox lets the query use the
    // enclosing boxes' results.
    int32_t m_Depth = 0;
    size_t m_Scope = 0;
};

// Grass draws while it is shown, the hard-edged kind with the terrain and
// the soft kind with the alpha faces.
bool GrassShown(CGroundDetail* grass, bool softAlpha)
{
    // Null grass counts as not shown. A given configuration matches just one value of softAlpha,
    // so the two calls in RenderEnvironment draw the grass at most once in a pass.
    return grass && grass->IsVisible() && grass->GetOpacity() > 0.0f &&
           grass->GetConfiguration().m_bUseSoftAlpha == softAlpha;
}

// The frame's drawn objects: one list for every level, its capacity kept.
std::vector<CBoundedObject*>& RenderItems()
{
    // The pointers are not owned. As the list is shared, a nested RenderEnvironment while the
    // items are being drawn would clear the list being walked.
    static std::vector<CBoundedObject*> items;
    return items;
}

bool DebugOn()
{
    return GetDebugSwitches().m_bEngineDebugging != 0;
}

bool CtrlShift()
{
    return g_pKeys->isDown(kKeyControl) && g_pKeys->isDown(kKeyShift);
}

// The cull camera F8 froze: one for the program.
CCameraView& FrozenCullCamera()
{
    // Keeps the view as it was when the freeze was switched on; RenderEnvironment overwrites it at
    // the next freeze.
    static CCameraView camera;
    return camera;
}

// The first line of the world's on-screen messages.
void ShowMessageLine(const char* text)
{
    // Without a sink the text goes to the debug output. It is passed as an argument to "%s", so a
    // percent sign in it is not taken for a format.
    if (TriggeredTextSink sink = GetTriggeredTextSink())
        sink(text, 0);
    else
        DebugPrintf("%s", text);
}

// Ctrl+Shift+O held: each drawn object's mesh file and its depth along the
// sort axis.
void ReportRenderItems(const std::vector<CBoundedObject*>& items, const CVector3& eye,
                       const CVector3& axis)
{
    DebugPrintf("************* Object Render Report! *************\n");
    for (const CBoundedObject* item : items)
    {
        // Objects without a mesh instance have no file to name and are left out of the report.
        const CMeshInstance* instance = item->GetOwner();
        if (!instance)
            continue;
        const CShadedMesh* mesh = instance->m_pSourceMesh;
        const char* file = mesh ? mesh->GetSourceFileName() : nullptr;
        // This is the box centre's distance from the eye along the axis: an offset of (10, 2, 0)
        // on the axis (1, 0, 0) gives 10. The sort measures the box's min corner instead and
        // groups by mesh first, so the printed depths need not rise down the list.
        const CVector3 offset = BoxCenter(item->GetBounds()) - eye;
        DebugPrintf("Mesh: %s, Dist: %f\n", file ? file : "",
                    double(offset.x * axis.x + offset.y * axis.y + offset.z * axis.z));
    }
}

// The address serves purely as a sort key and is not read through. Objects without an instance
// give null.
const void* LevelOfDetailEntry(const CBoundedObject* item)
{
    CMeshInstance* instance = item->GetOwner();
    return instance ? instance->GetLODOwner() : nullptr;
}

const void* SourceMesh(const CBoundedObject* item)
{
    const CMeshInstance* instance = item->GetOwner();
    return instance ? instance->m_pSourceMesh : nullptr;
}

float Depth(const CBoundedObject* item, const CVector3& axis)
{
    // Measured from the world origin, not from the eye: subtracting the eye would shift every
    // depth by the same amount and leave the order as it is.
    const CVector3& p = item->GetBounds().min;
    return p.x * axis.x + p.y * axis.y + p.z * axis.z;
}
} // namespace

void CGameLevel::SetKeyReader(const KeyReader* reader)
{
    // The pointer is kept, not the reader's contents, so the reader must live until another one is
    // set. Both of its functions must be filled in, since they are called unchecked. Null brings
    // the platform's keys back.
    g_pKeys = reader ? reader : &kPlatformKeys;
}

void CGameLevel::ClearRenderItems()
{
    // The list still points at the last frame's objects until the next pass refills it. Clear it
    // before such objects are deleted, if anything may read it in between; the capacity stays.
    RenderItems().clear();
}

// Orders by level-of-detail entry, then by source mesh, and by depth last, so objects that share a
// mesh are drawn one after another and depth decides just within such a group.
bool RenderItemLess(const CBoundedObject* a, const CBoundedObject* b, const CVector3& axis)
{
    // std::less gives a consistent order for pointers to unrelated objects, which the built-in <
    // does not promise.
    const std::less<const void*> before;
    const void* lodA = LevelOfDetailEntry(a);
    const void* lodB = LevelOfDetailEntry(b);
    if (lodA != lodB)
        return before(lodA, lodB);
    const void* meshA = SourceMesh(a);
    const void* meshB = SourceMesh(b);
    if (meshA != meshB)
        return before(meshA, meshB);
    // std::sort needs a strict weak ordering, so the depths must not be NaN.
    return Depth(a, axis) < Depth(b, axis);
}

void SortRenderItems(std::vector<CBoundedObject*>& items, const CVector3& axis)
{
    std::sort(items.begin(), items.end(),
              [&axis](const CBoundedObject* a, const CBoundedObject* b)
              { return RenderItemLess(a, b, axis); });
}

// Starts from the given viewport or, for null, the whole surface with depth 0 to 1, and cuts the
// foreground's and the sky's slices off its depth. With no surface to ask, width and height come
// out as 0.
void CGameLevel::GetMainViewport(CBox& out, const CBox* viewport) const
{
    if (viewport)
    {
        out = *viewport;
    }
    else
    {
        CRenderContext* context = GetCurrentRenderContext();
        CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
        const CLockedSurfaceInfo* info = rasterizer ? rasterizer->GetLockedSurfaceInfo() : nullptr;
        const float w = info ? static_cast<float>(info->m_Width) : 0.0f;
        const float h = info ? static_cast<float>(info->m_Height) : 0.0f;
        out = {{0.0f, 0.0f, 0.0f}, {w, h, 1.0f}};
    }
    // Both shares are taken of the full depth, so it is measured before either end moves. With a
    // range of 0 to 1, a near share of 0.05 and a far share of 0.1, the result is 0.05 to 0.9.
    const float d = out.max.z - out.min.z;
    out.min.z += m_NearDepthShare * d;
    out.max.z -= m_FarDepthShare * d;
}

// Draws the sky with its own far plane, fog and viewport, then puts the context back as it was.
// Anything changed here must be restored before returning, because the terrain and objects may
// still follow.
void CGameLevel::RenderSkyDome(CRenderContext* context, const CBox* viewport)
{
    if (!m_pSkyInstance || !context)
        return;
    const CCameraView savedCamera = context->GetCamera();
    const CBox savedViewport = context->GetViewport();
    CCameraView skyCamera = savedCamera;
    const CShadedMesh* source = m_pSkyInstance->m_pSourceMesh;
    // The far plane is four times the mesh's diameter plus 1200, so the dome is not cut by the
    // level's own far clip: a radius of 500 gives 1000 * 4 + 1200 = 5200. Without a source mesh it
    // is 1200.
    skyCamera.m_Far = (source ? 2.0f * source->m_BoundingRadius : 0.0f) * 4.0f + 1200.0f;
    context->SetCameraAndViewport(skyCamera, viewport);

    CFogState* fog = m_FogState;
    const bool swapFog = fog && m_pSkyFogState;
    CFogParams savedFog;
    if (swapFog)
    {
        // The level's fog is copied out first, since setting the sky's parameters may change what
        // the fog state returns.
        savedFog = fog->GetParams();
        context->SetFogParameters(m_pSkyFogState->GetParams());
    }
    CRasterizerInterface* rasterizer = context->GetRasterizer();
    // The sky stays filled in wireframe mode. The same condition guards the switch back on below,
    // so the two must stay a pair.
    if (s_bWireframe && rasterizer)
        rasterizer->SetWireframe(false);
    if (rasterizer)
        context->SubmitMeshInstance(m_pSkyInstance);
    if (s_bWireframe && rasterizer)
        rasterizer->SetWireframe(true);
    if (swapFog)
        context->SetFogParameters(savedFog);
    context->SetCameraAndViewport(savedCamera, &savedViewport);
}

// Draws the patch terrain and then the terrain meshes. The context must not be null;
// RenderEnvironment has checked it by then.
void CGameLevel::RenderTerrain(CRenderContext* context)
{
    // The press is asked for last, so the query is not spent while debugging is off or the
    // modifiers are up.
    if (DebugOn() && CtrlShift() && g_pKeys->wasPressed(kKeyF11))
    {
        s_bWireframe = !s_bWireframe;
        if (CRasterizerInterface* rasterizer = context->GetRasterizer())
            rasterizer->SetWireframe(s_bWireframe);
    }
    RenderPatchTerrain(context);
    for (CMeshInstance* instance : m_TerrainMeshes)
        if (instance)
            context->SubmitMeshInstance(instance);
    if (DebugOn() && g_pKeys->isDown(kKeyN))
        DrawTerrainNormals(context);
    // The reader's own function is handed on, so a replaced key reader serves these keys too.
    if (DebugOn() && CtrlShift())
        ReadLightDataKeys(g_pKeys->wasPressed);
}

IReflectedTerrain* CGameLevel::GetReflectedTerrain()
{
    // Null when the level has no patch grid.
    return m_pPatchGrid;
}

void CGameLevel::RenderPatchTerrain(CRenderContext* context)
{
    // The sections drawn are those the frame's preparation found visible.
    if (!m_pPatchGrid || !context || !m_pPatchGrid->GetRoot())
        return;
    context->RenderInstance(m_pPatchGrid, kPatchTerrainDrawFlags);
    m_pPatchGrid->SubmitDecorations(*context);
}

void CGameLevel::RenderEnvironment(CRenderContext* context, const CBox* viewport, uint32_t flags)
{
    // Returning here comes before the first profiler section, so there is nothing to close.
    if (!context || !context->GetRasterizer())
        return;
    // Beside the parameter editor's panels the scene fills the editor's
    // world view, where its picks land.
    CBox editorViewport;
    if (CParamManager* params = GetParamManager())
        if (CParamEditorInterface* editor = params->GetParamEditor())
        {
            // The box is kept in a local of the whole function because viewport goes on pointing
            // at it until the pass viewport is copied much further down.
            editorViewport = editor->GetWorldViewBox();
            viewport = &editorViewport;
        }
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("RenderEnvironment", kProfileRender);
    profiler.BeginSection("RenderEnvironmentMisc", kProfileRender);
    if (m_WeatherManager && m_FogState)
    {
        ApplyWeatherFog(m_WeatherManager->GetFogWeather());
        // The weather decides how far the view reaches.
        CCameraView camera = context->GetCamera();
        // This has to come before viewCamera is copied, or the drawing and culling below would use
        // the old far plane.
        camera.m_Far = m_FogState->GetFarClip();
        const CBox current = context->GetViewport();
        context->SetCameraAndViewport(camera, &current);
    }
    context->SetEnvironmentContext(this);
    // The view is the context's camera; what is culled may be a frozen one.
    const CCameraView viewCamera = context->GetCamera();
    CCameraView cullCamera = viewCamera;
    if (DebugOn())
    {
        if (g_pKeys->wasPressed(kKeyF8))
        {
            s_bCullCameraFrozen = !s_bCullCameraFrozen;
            // The camera is captured at the moment of freezing. From then on the user can move
            // about and look at what the frozen view culls.
            if (s_bCullCameraFrozen)
                FrozenCullCamera() = viewCamera;
            ShowMessageLine(s_bCullCameraFrozen ? "Cull Cam Enabled.\n" : "Cull Cam Disabled.\n");
        }
        if (s_bCullCameraFrozen)
            cullCamera = FrozenCullCamera();
    }
    profiler.EndSection("RenderEnvironmentMisc", kProfileRender);

    profiler.BeginSection("GenerateOcclusionQuery", kProfileRender);
    CVisQueryNode* query =
        m_pVisibilityNetwork ? m_pVisibilityNetwork->BuildQuery(cullCamera) : nullptr;
    profiler.EndSection("GenerateOcclusionQuery", kProfileRender);

    profiler.BeginSection("VisQuery", kProfileRender);
    // Without a query or an octree this list stays empty and no listed objects are drawn, whereas
    // the ground and grass then count as wholly visible.
    CSpacialHeirarchy::ObjectList visible;
    if (query && m_pOctree)
        m_pOctree->QueryVisible(query, &visible, kBoundedRenderable);
    profiler.EndSection("VisQuery", kProfileRender);

    profiler.BeginSection("PrepareEnvironment", kProfileRender);
    if ((flags & kRenderShadows) && m_ShadowManager)
        m_ShadowManager->UpdateShadows();
    if ((flags & kRenderReflections) && m_ReflectionManager)
        m_ReflectionManager->PrepareReflections(true);
    const float now = float(GetCurrentGameTime());
    // The ground's sections and the grass are shown as the frame's query
    // finds them; without a query everything is.
    CQueryBoxVisibility queryVisibility(query);
    IBoxVisibility* visibility = query ? &queryVisibility : nullptr;
    if ((flags & kRenderTerrain) && m_pPatchGrid)
    {
        if (flags & kRenderPrepareTerrain)
        {
            // The ground is prepared for the cull camera, not the view, so a freeze holds its
            // preparation too. The list points at a local and is good for this call alone.
            const std::vector<const CCameraView*> viewers = {&cullCamera};
            m_pPatchGrid->PatchPrepareForRender(*context, viewers, visibility, now);
        }
        else
        {
            // A pass without the prepare flag keeps the ground as last prepared and just finds
            // anew which sections are visible.
            m_pPatchGrid->UpdateSectionVisibility(visibility);
        }
    }
    // The grass comes after the patch grid, which its preparation reads. Without the prepare flag,
    // hidden or fully transparent grass skips the visibility walk.
    if (m_pGroundDetail && m_pPatchGrid && (flags & kRenderTerrain))
    {
        IBoxVisibility* grassVisibility = visibility;
        if (flags & kRenderPrepareTerrain)
            m_pGroundDetail->PrepareForRender(context, cullCamera.m_XForm.position, grassVisibility,
                                              *m_pPatchGrid, m_pPatchGrid->GetTypeGrid());
        else if (m_pGroundDetail->IsVisible() && m_pGroundDetail->GetOpacity() > 0.0f)
            m_pGroundDetail->UpdateVisibility(cullCamera.m_XForm.position, grassVisibility);
    }
    if ((flags & kRenderPrepareImposters) && m_pImposterSet)
        m_pImposterSet->PrepareImposters(*context, cullCamera, query, now);
    profiler.EndSection("PrepareEnvironment", kProfileRender);

    CBox passViewport = context->GetViewport();
    if (viewport)
        passViewport = *viewport;
    // The imposters' meshes are theirs to draw: the pass skips them.
    context->m_bSkipImposters = true;
    // If the pass does not open, the skip flag and the outer profiler section have to be put back
    // here, since the end of the function is not reached.
    if (!context->BeginPass(&passViewport, nullptr, true))
    {
        context->m_bSkipImposters = false;
        profiler.EndSection("RenderEnvironment", kProfileRender);
        return;
    }

    // The last view box and the projection scale follow the pass that the
    // active camera sees.
    if (auto* active = dynamic_cast<CGenericCam*>(GetActiveCamera());
        active &&
        Vec3NearlyEqual(active->GetView().m_XForm.position, viewCamera.m_XForm.position) &&
        Matrix3NearlyEqual(active->GetView().m_XForm.orientation, viewCamera.m_XForm.orientation))
    {
        // A pass seen from any other position or orientation leaves both values alone, so they go
        // on describing the player's view.
        m_LastViewBox = passViewport;
        // The scale is viewport units per world unit, at distance 1 for a perspective view. For
        // 1280 by 720, s is 1280: an orthographic width of 640 gives 2, and a half-angle tangent
        // of 1 gives 640. The floor of 1e-6 prevents a division by zero.
        const float s = std::max(passViewport.max.x - passViewport.min.x,
                                 passViewport.max.y - passViewport.min.y);
        if (viewCamera.IsOrthographic())
            m_ProjectionScale = s / std::max(viewCamera.GetOrthographicWidth(), 1e-6f);
        else
            m_ProjectionScale = 0.5f * s / std::max(viewCamera.GetTanHalfFov(), 1e-6f);
    }

    // A frozen cull camera leaves parts of the sky undrawn: the colour is
    // cleared then.
    const bool clearColour = s_bCullCameraFrozen || !m_pSkyInstance || (flags & kRenderSky) == 0;
    // The colour clear is also needed when no sky is drawn, as nothing else is sure to cover the
    // background.
    if ((flags & kRenderNoClear) == 0)
    {
        profiler.BeginSection("RenderEnvClearBG", kProfileRender);
        context->Clear(true, clearColour, kClearColor);
        profiler.EndSection("RenderEnvClearBG", kProfileRender);
    }

    CMeshInstance::ResetPartialRenderFaces();
    std::vector<CBoundedObject*>& items = RenderItems();
    items.clear();
    if (flags & (kRenderTerrain | kRenderObjects))
    {
        for (CBoundedObject* object : visible)
        {
            // Objects marked to draw at once are drawn here, ahead of the sort and the terrain.
            // The others join the list if their preparation says there is something to draw.
            if (object->GetFlags() & kBoundedDrawAtOnce)
                object->Render(*context);
            else if (object->PrepareForRender(*context))
                items.push_back(object);
        }
    }
    // The axis comes from the view camera, so freezing the cull camera does not change the drawing
    // order.
    const CVector3 sortAxis = viewCamera.m_XForm.Row(0);
    if (items.size() > 1)
        SortRenderItems(items, sortAxis);
    if (DebugOn() && CtrlShift() && g_pKeys->isDown(kKeyO))
        ReportRenderItems(items, viewCamera.m_XForm.position, sortAxis);

    CBox mainViewport;
    GetMainViewport(mainViewport, &passViewport);
    context->SetCameraAndViewport(viewCamera, &mainViewport);
    const float d = passViewport.max.z - passViewport.min.z;
    // The sky gets the slice behind the main range. For a depth of 0 to 1 and a far share of 0.1
    // it is 0.9 to 1, which starts where the main viewport ends. As the slices do not overlap, the
    // sky lies behind the scene whether it is drawn before or after the terrain.
    CBox skyViewport = passViewport;
    skyViewport.min.z = passViewport.max.z - m_FarDepthShare * d;
    if (m_bSkyFirst && (flags & kRenderSky))
        RenderSkyDome(context, &skyViewport);

    profiler.BeginSection("RenderTerrain", kProfileRender);
    if (flags & kRenderTerrain)
    {
        RenderTerrain(context);
        if (GrassShown(m_pGroundDetail, false))
            context->RenderInstance(m_pGroundDetail, CRenderContext::kRenderDirect |
                                                         CRenderContext::kRenderQueueTranslucent);
        if (s_TerrainOverlay)
            s_TerrainOverlay(context);
    }
    if (!m_bSkyFirst && (flags & kRenderSky))
        RenderSkyDome(context, &skyViewport);
    profiler.EndSection("RenderTerrain", kProfileRender);

    RenderGameSpecificAT(context);
    if ((flags & kRenderObjects) && m_pImposterSet)
    {
        profiler.BeginSection("RenderImposters", kProfileRender);
        // The near ones as meshes, the far ones as the set's quads.
        context->m_bSkipImposters = false;
        // The flag is lifted for this call alone, since otherwise the set's own meshes would be
        // skipped like those of the pass.
        m_pImposterSet->DrawNearMeshes(*context, query);
        context->m_bSkipImposters = true;
        context->RenderInstance(m_pImposterSet, CRenderContext::kRenderDirect |
                                                    CRenderContext::kRenderQueueTranslucent);
        profiler.EndSection("RenderImposters", kProfileRender);
    }
    if (flags & kRenderObjects)
    {
        profiler.BeginSection("RenderObjects", kProfileRender);
        for (CBoundedObject* object : items)
        {
            object->Render(*context);
            // A caster whose shadow picture is due has it drawn while its
            // own pose is the one just drawn.
            CMeshInstance* instance = object->GetOwner();
            if (instance && instance->m_bShadowTexturePending && m_ShadowManager)
                m_ShadowManager->RenderShadowTexturesFor(instance);
        }
        // The open parameter editor's gizmos, then the logic script's own
        // view, over the objects.
        if (CParamManager* params = GetParamManager())
            params->DrawEditorGizmos(context);
        if (CAIMan* ai = GetCurrentAIManager())
            ai->Render(context);
        profiler.EndSection("RenderObjects", kProfileRender);
    }
    RenderGameSpecificAO(context);

    profiler.BeginSection("RenderBGAndEffects", kProfileRender);
    // Shows the query's shapes while the view can move away from the frozen camera that built it.
    if (s_bCullCameraFrozen && DebugOn() && query)
        CVisQueryNode::DebugDraw(*context, query);
    if ((flags & kRenderWeather) && m_WeatherManager)
        m_WeatherManager->RenderPrecipitation(context);
    if (m_pEffectSet)
        m_pEffectSet->Render(*context);
    profiler.EndSection("RenderBGAndEffects", kProfileRender);

    profiler.BeginSection("RenderAlpha", kProfileRender);
    // What the objects and effects have queued is drawn first. The soft grass then fills the lists
    // by itself and needs the second flush to appear.
    context->FlushRenderLists();
    if ((flags & kRenderTerrain) && GrassShown(m_pGroundDetail, true))
    {
        context->RenderInstance(m_pGroundDetail, CRenderContext::kRenderDirect |
                                                     CRenderContext::kRenderSortAlphaFaces);
        context->FlushRenderLists();
    }
    profiler.EndSection("RenderAlpha", kProfileRender);

    if (flags & kRenderGlows)
    {
        profiler.BeginSection("RenderGlows", kProfileRender);
        RenderGlows(context, passViewport);
        profiler.EndSection("RenderGlows", kProfileRender);
    }

    // The keys are read before the views are drawn, so a switch takes effect in the same pass.
    ReadDebugKeys();
    DrawDebugViews(context, visible);
    if (flags & kRenderForeground)
    {
        CBox foreground = passViewport;
        // The foreground gets the nearest slice, up to where the main range starts, so the level's
        // geometry cannot cover it: with a near share of 0.05 it is 0 to 0.05.
        foreground.max.z = passViewport.min.z + m_NearDepthShare * d;
        RenderForeground(context, &foreground);
    }
    context->EndPass();
    context->m_bSkipImposters = false;
    profiler.EndSection("RenderEnvironment", kProfileRender);
}

void CGameLevel::RenderGlows(CRenderContext* context, const CBox& passViewport)
{
    if (!context || CGlowEmitter::GetGlows().empty())
        return;
    // A glow is a screen square at depth 0, in front of everything. Screen
    // vertices carry their depth as it stands, so it has to lie inside the
    // viewport's depth range: the main viewport keeps the near share for the
    // foreground and would clip every glow away. They draw in the pass's
    // whole range, the main viewport coming back after.
    const CBox mainViewport = context->GetViewport();
    const CCameraView camera = context->GetCamera();
    // The camera stays the same and just the viewport widens. UpdateAll has to run between the two
    // calls.
    context->SetCameraAndViewport(camera, &passViewport);
    CGlowEmitter::UpdateAll(*context);
    context->SetCameraAndViewport(camera, &mainViewport);
}

void CGameLevel::ReadDebugKeys()
{
    if (!DebugOn())
        return;
    const bool ctrlShift = CtrlShift();
    if (ctrlShift && g_pKeys->wasPressed(kKeyF10))
    {
        s_bDebugDraw = !s_bDebugDraw;
        if (s_bDebugDraw)
        {
            // The mode moves on when the drawing is switched on, not off, so two presses lead from
            // one view to the next: from view 4, the first press hides it and the second shows
            // view 0. The 5 must match the cases in DrawDebugViews.
            s_DebugDrawMode = (s_DebugDrawMode + 1) % 5;
            DebugPrintf("CGameLevel: Setting Debug Draw to %d!\n", s_DebugDrawMode);
        }
        else
        {
            DebugPrintf("CGameLevel: Disabling Debug Draw!\n");
        }
    }
    if (ctrlShift && g_pKeys->isDown(kKeyF9))
        s_bLightDebug = !s_bLightDebug;
}

void CGameLevel::DrawDebugViews(CRenderContext* context,
                                const std::vector<CBoundedObject*>& visible)
{
    if (!DebugOn() || !context)
        return;
    if (s_bDebugDraw)
    {
        // The octree's own drawing appears in every mode, under the view chosen below.
        if (m_pOctree)
            m_pOctree->DebugDraw(*context);
        switch (s_DebugDrawMode)
        {
        case 0: // the ground's collision
            for (CCollisionObject* object : {m_pTerrainCollision, m_pPatchCollision})
                if (CCollisionBody* body = object ? object->GetCollisionBody() : nullptr)
                    body->DebugDraw(*context, CColor::FromWord(kDebugWhite));
            break;
        case 1: // what the frame found visible
            // These are the cull camera's results, so under a freeze the boxes show what the
            // frozen view found.
            for (const CBoundedObject* object : visible)
                DrawDebugBox(*context, object->GetBounds(), kDebugYellow);
            break;
        case 2: // the static containers' trees
            if (m_pOctree)
            {
                CSpacialHeirarchy::ObjectList containers;
                m_pOctree->CollectAll(&containers, kBoundedBSPContainer, true);
                for (CBoundedObject* object : containers)
                    if (auto* container = dynamic_cast<CSBContainerObject*>(object))
                        container->DebugDraw(*context);
            }
            break;
        case 3: // the octree's cells
            if (m_pOctree)
                DrawDebugOctree(*context, *m_pOctree, 0);
            break;
        case 4: // the grass's sections
            if (m_pGroundDetail)
                m_pGroundDetail->DebugDrawSections(*context);
            break;
        default:
            break;
        }
    }
    if (s_bLightDebug)
    {
        if (m_ShadowManager)
            m_ShadowManager->DebugDrawShadows();
        if (m_LightManager)
            m_LightManager->DebugDrawLights(*context);
        if (m_ReflectionManager)
            for (const CReflectionManager::ReflectionRegion& region :
                 m_ReflectionManager->GetRegions())
            {
                CXForm at;
                at.SetIdentity();
                // The sphere of radius 1 marks the point stored as the region's eye; the transform
                // carries no rotation.
                at.position = region.m_Eye;
                DrawDebugSphere(*context, at, 1.0f, kDebugWhite);
            }
    }
}

void CGameLevel::DrawTerrainNormals(CRenderContext* context)
{
    if (m_pPatchGrid && m_pPatchGrid->GetRoot())
    {
        // Three steps each way give nine arrows a square, edges and corners included. Squares that
        // meet each draw their own arrows on the shared edge, so normals that disagree there show
        // up as two directions.
        constexpr float kSteps[3] = {0.0f, 0.5f, 1.0f};
        for (int32_t i = 0; i < m_pPatchGrid->GetSquareCount(); ++i)
        {
            const CPatchSquare* square = m_pPatchGrid->GetSquare(i);
            for (const float u : kSteps)
                for (const float v : kSteps)
                {
                    CVector3 point, normal;
                    square->EvaluatePointAndNormal(u, v, point, normal);
                    DrawDebugArrow(*context, point, normal, 4.0f, kDebugWhite);
                }
        }
        CVector3 point, normal;
        // The red arrow stands on the surface point found for the camera's position and is left
        // out when the grid finds none.
        if (m_pPatchGrid->GetSurfacePointAndNormal(context->GetCamera().m_XForm.position, point,
                                                   normal))
            DrawDebugArrow(*context, point, normal, 4.0f, kDebugRed);
    }
    for (CMeshInstance* instance : m_TerrainMeshes)
        if (instance && instance->m_pSourceMesh)
            DrawDebugNormals(*context, instance->m_pSourceMesh, 2.0f, kDebugWhite);
}
