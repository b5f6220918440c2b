/*
 * Builds, ticks and tears down one 3D level. The constructor makes the octree, the lighting, fog,
 * weather and effect parts, and points the physics hooks at the new level. AddObject files game
 * objects either in a map by network ID or in one of two local lists, and puts bounded ones in the
 * octree as well. Each tick runs AI, networked objects, updated local objects, physics, particles
 * and effects in that order, and moves the active camera last. The destructor undoes this in a
 * strict order, because objects, managers, octree and physics world hold pointers to one another.
 */
#include "level/GameLevel.h"

#include "ai/AIMan.h"
#include "ai/Cameras.h"
#include "assets/SourceDataSet.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "core/InputMan.h"
#include "core/Profiler.h"
#include "core/math/BoundedObject.h"
#include "effects/ParticleManager.h"
#include "level/LevelEffectSet.h"
#include "level/visibility/Octree.h"
#include "level/visibility/VisQueryNode.h"
#include "level/visibility/VisibilityNetwork.h"
#include "lighting/DynamicShadow.h"
#include "lighting/ImposterSet.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/MeshLayer.h"
#include "lighting/ReflectionManager.h"
#include "lighting/SegmentTest.h"
#include "lighting/ShadowManager.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsWorld.h"
#include "physics/ShadowReceivers.h"
#include "physics/objects/Body.h"
#include "platform/DebugPrint.h"
#include "render/FogState.h"
#include "render/RenderContext.h"
#include "render/WeatherManager.h"
#include "terrain/GroundDetail.h"
#include "terrain/RenderablePatchGrid.h"
#include "ui/LoadingScreen.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr const char* kGlowTexture = "data/ombcore/textures/glow.tga";

// The level physics reads its clock from: the one most recently made that
// still lives.
CGameLevel* g_pPhysicsLevel = nullptr;

// Handed to physics as a plain function pointer, so it finds its level through the file's global
// pointer; without a level the clock reads 0.
float PhysicsLevelTime()
{
    return g_pPhysicsLevel ? g_pPhysicsLevel->GetLevelTime() : 0.0f;
}

// On false, `out` is left untouched. A level without cameras of its own still answers, because
// GetActiveCamera falls back on the shared default camera.
bool PhysicsCameraPosition(CVector3& out)
{
    auto* camera =
        g_pPhysicsLevel ? dynamic_cast<CGenericCam*>(g_pPhysicsLevel->GetActiveCamera()) : nullptr;
    if (!camera)
        return false;
    out = camera->GetView().m_XForm.position;
    return true;
}

// Null for a null object as well as for one without bounds, so callers need only test the result
// before they touch the octree.
CBoundedObject* AsBounded(CGameObject* object)
{
    return dynamic_cast<CBoundedObject*>(object);
}

// The factory's level kind: the engine's level, unless a game registers a
// level of its own. The record lives beside the level's constructor and
// virtual table, which every program that can hold a level links.
const CGameObjectKindRecord g_LevelKind(
    kObjectTypeLevel, []() -> CGameObject* { return new CGameLevel(); },
    CGameObjectKindRecord::EStanding::kFallback);
} // namespace

// The octree comes before the reflection manager, whose Initialize takes it. The physics hooks
// come last, when the parts they could reach through the level exist.
CGameLevel::CGameLevel()
{
    // Without a render context the level still stands: the view box stays zero and the level is
    // not made the environment context.
    if (CRenderContext* context = GetCurrentRenderContext())
    {
        const CBox& view = context->GetViewport();
        // The box runs from the origin to the viewport's far corner, with depth 0 to 1: a viewport
        // ending at (1280, 720) gives (0, 0, 0) to (1280, 720, 1).
        m_LastViewBox = {{0.0f, 0.0f, 0.0f}, {view.max.x, view.max.y, 1.0f}};
        context->SetEnvironmentContext(this);
    }
    m_pOctree = new COctree();
    // Two names for one object: the inherited member lets the environment code use the octree
    // through its base class. The destructor deletes it once and clears both.
    m_SpatialHierarchy = m_pOctree;
    m_LightManager = new CLightManager(this);
    m_FogState = new CFogState();
    m_pSkyFogState = new CFogState();
    m_ShadowManager = new CShadowManager();
    m_ReflectionManager = new CReflectionManager();
    m_WeatherManager = new CWeatherManager();
    m_pEffectSet = new CLevelEffectSet();
    CSourceDataSet* dataSet = GetWorldDataSet();
    // The glow material may be null: there may be no data set, no object of that name, or an
    // object that is not a material.
    m_ReflectionManager->Initialize(
        GetCurrentRenderContext(), m_pOctree,
        dataSet ? dynamic_cast<CMaterial*>(dataSet->GetObjectByName(kGlowTexture)) : nullptr, 0.25f,
        1.0f);
    SetNetworkFlags(false, false, false, false, false, false, false, false);
    // A newer level takes the hooks over from an older one that still lives, which is why the
    // destructor compares before it clears them.
    g_pPhysicsLevel = this;
    SetPhysicsLevelHooks(PhysicsLevelTime, PhysicsCameraPosition);
}

// Owners go in dependency order: local and networked objects, collision helpers, what is left in
// the octree, meshes and cameras, then the shared managers, and the physics world near the end,
// after the objects that may use it.
CGameLevel::~CGameLevel()
{
    if (m_pLoadingScreen)
    {
        CLoadingScreen* screen = m_pLoadingScreen;
        // The member is cleared before DoneLoading runs, so that anything reaching the level from
        // there finds no loading screen.
        m_pLoadingScreen = nullptr;
        screen->DoneLoading();
    }

    // Local objects. The lists are taken out first: an object's destructor
    // may reach the level (a cut scene's camera leaves the camera list).
    for (bool updated : {true, false})
    {
        std::list<CGameObject*> objects;
        objects.swap(updated ? m_UpdatedObjects : m_PassiveObjects);
        for (CGameObject* object : objects)
        {
            if (CBoundedObject* bounded = AsBounded(object))
            {
                if (bounded->GetFlags() & kBoundedRegistered)
                    m_pOctree->Remove(bounded);
                // The flag is read again after Remove. An object still registered stays in the
                // octree, so it is passed over here and met again when CollectAll gathers what is
                // left; deleting it now would leave that sweep a dead pointer.
                if (bounded->GetFlags() & kBoundedRegistered)
                {
                    if (updated)
                        DebugPrintf("CGameLevel: %s is still in the hierarchy; not deleted\n",
                                    object->GetName());
                    continue;
                }
            }
            delete object;
        }
    }

    std::unordered_map<uint32_t, CGameObject*> networked;
    // Swapped out for the same reason as the local lists: a destructor that looks up an ID finds
    // an empty map instead of changing the one being walked.
    networked.swap(m_Objects);
    for (auto& entry : networked)
    {
        CGameObject* object = entry.second;
        if (CBoundedObject* bounded = AsBounded(object))
            if (bounded->GetFlags() & kBoundedRegistered)
                m_pOctree->Remove(bounded);
        if (object->m_Flags & kFlagKeepOnRemoval)
            DebugPrintf("CGameLevel: We are not deleting %s\n", object->GetName());
        else
            delete object;
    }

    // The patch grid lives until DeleteLevelParts, so it must drop its pointer to the segment test
    // before the test is deleted.
    if (m_pPatchGrid)
        m_pPatchGrid->SetBakeSegmentTest(nullptr);
    delete m_pBakeSegmentTest;
    m_pBakeSegmentTest = nullptr;
    // The shadow manager outlives the receivers and is used again below. Its source is cleared
    // only when it is this level's own.
    if (m_ShadowManager && m_ShadowManager->m_pReceiverSource == m_pShadowReceivers)
        m_ShadowManager->m_pReceiverSource = nullptr;
    delete m_pShadowReceivers;
    m_pShadowReceivers = nullptr;
    delete m_pTerrainCollision;
    m_pTerrainCollision = nullptr;
    delete m_pPatchCollision;
    m_pPatchCollision = nullptr;

    // The lights and the shadows' layers belong to their managers, deleted
    // below with or after the terrain meshes: they leave the hierarchy first,
    // so that what it still holds is the level's to delete.
    for (CLight* light : m_LightManager->GetLights())
        if (light->GetFlags() & kBoundedRegistered)
            m_pOctree->Remove(light);
    for (CDynamicShadow* shadow : m_ShadowManager->GetShadows())
        for (CMeshLayerBase* layer : shadow->m_Layers)
            if (layer->GetFlags() & kBoundedRegistered)
                m_pOctree->Remove(layer);

    // What the hierarchy still holds is the level's, but for what others own.
    CSpacialHeirarchy::ObjectList left;
    // The pointers are copied out before the octree goes. The objects are deleted after it, when
    // m_pOctree is already null, so a destructor that asks for the object space gets null and not
    // a freed tree.
    m_pOctree->CollectAll(&left, 0, true);
    delete m_pOctree;
    m_pOctree = nullptr;
    m_SpatialHierarchy = nullptr;
    for (CBoundedObject* object : left)
    {
        if (object->GetFlags() & kBoundedOwnedElsewhere)
            DebugPrintf("CGameLevel: We are not deleting a BO\n");
        else
            delete object;
    }

    for (CMeshInstance* instance : m_TerrainMeshes)
        delete instance;
    m_TerrainMeshes.clear();
    delete m_pSkyInstance;
    m_pSkyInstance = nullptr;
    DeleteLevelParts();
    delete m_pGroundDetail;
    m_pGroundDetail = nullptr;

    // A camera's destructor takes it out of the current level's list: the
    // list is taken out before any is deleted.
    std::vector<CGameObject*> cameras;
    cameras.swap(m_Cameras);
    // With no index and an empty list, GetActiveCamera answers with the default camera while the
    // level's cameras are being deleted.
    m_ActiveCamera = -1;
    for (CGameObject* camera : cameras)
        delete camera;

    delete m_pEffectSet;
    m_pEffectSet = nullptr;
    delete m_pSkyFogState;
    m_pSkyFogState = nullptr;
    ReleaseMembers();

    // Another level may have made itself the environment context since; only this level's own
    // registration is withdrawn.
    if (CRenderContext* context = GetCurrentRenderContext())
        if (context->GetEnvironmentContext() == this)
            context->SetEnvironmentContext(nullptr);

    delete m_pVisibilityNetwork;
    m_pVisibilityNetwork = nullptr;
    if (m_pPhysicsWorld)
    {
        // The lighting code may be casting its rays at this physics world, so that pointer is
        // withdrawn before the world is destroyed.
        if (GetLightingSegmentTest() == m_pPhysicsWorld)
            SetLightingSegmentTest(nullptr);
        DestroyPhysicsWorld(m_pPhysicsWorld);
        m_pPhysicsWorld = nullptr;
    }
    if (g_pPhysicsLevel == this)
    {
        g_pPhysicsLevel = nullptr;
        SetPhysicsLevelHooks(nullptr, nullptr);
    }
    // The list of drawn objects is shared between levels and would otherwise keep pointers to
    // objects deleted above.
    ClearRenderItems();
}

// The pointers are nulled after deletion because other methods, such as FadeImposterTransitions,
// take null to mean the part is absent.
void CGameLevel::DeleteLevelParts()
{
    delete m_pImposterSet;
    m_pImposterSet = nullptr;
    delete m_pPatchGrid;
    m_pPatchGrid = nullptr;
}

// CGameObject is not the first base class, so the pointer returned may differ in address from the
// level's own; convert it back with a cast between the types, not through void*.
CGameObject* CGameLevel::GetInterface(int kind)
{
    if (kind == kInterfaceLevel)
        return this;
    return CGameObject::GetInterface(kind);
}

CSpacialHeirarchy* CGameLevel::GetLevelObjectSpace()
{
    return m_pOctree;
}

// ---------------------------------------------------------------------------
// Objects

void CGameLevel::RegisterBounded(CGameObject* object)
{
    // Safe to repeat for the same object, since one already registered is skipped. Insert's second
    // argument is true for objects without the static flag.
    CBoundedObject* bounded = AsBounded(object);
    if (!bounded || (bounded->GetFlags() & kBoundedRegistered) || !m_pOctree)
        return;
    m_pOctree->Insert(bounded, (bounded->GetFlags() & kBoundedStatic) == 0);
}

// Networked objects are stored under the caller's ID, which is also the return value, and are not
// activated here. Local objects ignore the ID, are activated and return 0, the same answer a null
// object gets.
uint32_t CGameLevel::AddObject(CGameObject* object, uint32_t id)
{
    if (!object)
        return 0;
    if (object->m_Flags & kFlagNetworked)
    {
        object->m_ID = id;
        m_Objects[id] = object;
        RegisterBounded(object);
        return id;
    }
    if (object->m_Flags & kFlagUpdated)
        m_UpdatedObjects.push_back(object);
    else
        m_PassiveObjects.push_back(object);
    // Registered before Activate, so the object is already in the octree when its activation code
    // runs.
    RegisterBounded(object);
    object->Activate(true);
    return 0;
}

// An object marked for destruction counts as gone, though it stays in the map until the tick or
// RemoveObjectById takes it out.
CGameObject* CGameLevel::FindObjectById(uint32_t id)
{
    auto it = m_Objects.find(id);
    if (it == m_Objects.end() || (it->second->m_Flags & kFlagDestroy))
        return nullptr;
    return it->second;
}

void CGameLevel::GetLevelObjects(std::vector<CGameObject*>& out)
{
    // Only the part appended here is sorted: if `out` arrives with 2 entries, sorting starts at
    // index 2 and those two keep their places. The sort is needed because an unordered map has no
    // dependable order. Local objects are not listed.
    const size_t first = out.size();
    for (const auto& entry : m_Objects)
        if (entry.second)
            out.push_back(entry.second);
    std::sort(out.begin() + std::ptrdiff_t(first), out.end(),
              [](const CGameObject* a, const CGameObject* b) { return a->m_ID < b->m_ID; });
}

CGameObject* CGameLevel::GetPlayer()
{
    return GetLocalPlayerObject(0);
}

int32_t CGameLevel::FindContactSound(uint8_t material, uint8_t otherMaterial, int32_t kind)
{
    return m_pEffectSet ? m_pEffectSet->Find(material, otherMaterial, kind) : -1;
}

// True means the ID was found, not that the object was deleted: with kFlagKeepOnRemoval it leaves
// the level but lives on.
bool CGameLevel::RemoveObjectById(uint32_t id)
{
    auto it = m_Objects.find(id);
    if (it == m_Objects.end())
        return false;
    CGameObject* object = it->second;
    object->m_Flags &= ~kFlagAdded;
    // Erased before the delete, so that a lookup of this ID from the object's destructor finds
    // nothing.
    m_Objects.erase(it);
    if (CBoundedObject* bounded = AsBounded(object))
        if ((bounded->GetFlags() & kBoundedRegistered) && m_pOctree)
            m_pOctree->Remove(bounded);
    if (object->m_Flags & kFlagKeepOnRemoval)
        DebugPrintf("CGameLevel: We are not deleting %s\n", object->GetName());
    else
        delete object;
    return true;
}

// ---------------------------------------------------------------------------
// Cameras

int32_t CGameLevel::AddCamera(CGameObject* camera)
{
    // The new camera does not become active. The index returned holds only until RemoveCamera
    // takes out an earlier camera.
    m_Cameras.push_back(camera);
    return static_cast<int32_t>(m_Cameras.size()) - 1;
}

// A camera found in the list is only unlisted, and deleting it stays with the caller. With
// deleteIfAbsent, one not found is deleted here, so the caller must not use it after a false
// return.
bool CGameLevel::RemoveCamera(CGameObject* camera, bool deleteIfAbsent)
{
    auto it = std::find(m_Cameras.begin(), m_Cameras.end(), camera);
    if (it == m_Cameras.end())
    {
        if (deleteIfAbsent)
            delete camera;
        return false;
    }
    // Taken before the erase, which moves later cameras down by one: with index 2 active, removing
    // camera 0 makes the active index 1.
    const auto index = static_cast<int32_t>(std::distance(m_Cameras.begin(), it));
    m_Cameras.erase(it);
    const auto count = static_cast<int32_t>(m_Cameras.size());
    if (index == m_ActiveCamera)
        m_ActiveCamera = count == 0 ? -1 : (index + 1) % count;
    else if (index < m_ActiveCamera)
        --m_ActiveCamera; // the same camera stays active
    return true;
}

CGameObject* CGameLevel::GetDefaultCamera()
{
    // One free camera for every level without cameras of its own, made on
    // first use and kept to the end of the program.
    static CObserverCam* camera = new CObserverCam();
    return camera;
}

bool CGameLevel::GetWeatherCamera(CXForm& view, float& nearDistance)
{
    // On false, neither output is written.
    auto* camera = dynamic_cast<CGenericCam*>(GetActiveCamera());
    if (!camera)
        return false;
    view = camera->GetView().m_XForm;
    nearDistance = camera->GetView().m_Near;
    return true;
}

void CGameLevel::ApplyWeatherFog(const CWeatherEvent& event)
{
    // Without terrain meshes, m_WorldBounds is no measure of the level, so null is passed in its
    // place.
    if (m_FogState)
        ApplyWeatherFogParams(event, *m_FogState, m_pSkyFogState,
                              m_TerrainMeshes.empty() ? nullptr : &m_WorldBounds);
}

CGameObject* CGameLevel::GetActiveCamera()
{
    // SetActiveCameraIndex stores its argument unchecked, so the range is tested here; -1 or an
    // index past the end yields the default camera.
    if (m_ActiveCamera >= 0 && static_cast<size_t>(m_ActiveCamera) < m_Cameras.size())
        return m_Cameras[static_cast<size_t>(m_ActiveCamera)];
    return GetDefaultCamera();
}

bool CGameLevel::IsCameraEnabled(CGameObject* camera) const
{
    // A level camera says whether it is on; any other listed object counts
    // as on.
    if (auto* view = dynamic_cast<CGenericCam*>(camera))
        return view->IsEnabled();
    return camera != nullptr;
}

void CGameLevel::SelectNextCamera()
{
    const auto count = static_cast<int32_t>(m_Cameras.size());
    if (count == 0)
        return;
    // Cyclically on until an enabled camera, or once round to where it began.
    int32_t index = m_ActiveCamera;
    for (int32_t step = 0; step < count; ++step)
    {
        // The remainder in C++ keeps the sign of the dividend, so count is added and the remainder
        // taken again. With 3 cameras, -1 gives 0, 2 wraps to 0, and -5 gives (-4 % 3 + 3) % 3 =
        // 2.
        index = ((index + 1) % count + count) % count;
        if (IsCameraEnabled(m_Cameras[static_cast<size_t>(index)]))
            break;
    }
    m_ActiveCamera = index;
}

// ---------------------------------------------------------------------------
// Tick

void CGameLevel::AnimateEnvironmentMeshes(float dt)
{
    if (m_pSkyInstance)
        m_pSkyInstance->TickControlOps(dt, false);
    for (CMeshInstance* instance : m_TerrainMeshes)
        if (instance)
            instance->TickControlOps(dt, false);
}

// The camera moves last, so it follows its target to where this tick's objects and physics have
// put it.
void CGameLevel::Tick(float dt)
{
    TickWithoutCamera(dt);
    UpdateActiveCamera(dt, CInputMan::GetGlobal());
}

void CGameLevel::UpdateActiveCamera(float dt, CControlInterface* input)
{
    auto* camera = dynamic_cast<CGenericCam*>(GetActiveCamera());
    if (!camera)
        return;
    CXForm follow;
    // These stay as they are, identity and no node, when the camera has no target or its target is
    // not a CBody.
    follow.SetIdentity();
    CXFormNode* node = nullptr;
    if (auto* target = dynamic_cast<CBody*>(camera->GetTarget()))
    {
        follow = target->GetWorldOrientation();
        node = target->GetMeshInstance();
    }
    camera->UpdateCamera(follow, dt, input, node);
}

void CGameLevel::TickWithoutCamera(float dt)
{
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("GameLevel::Tick", kProfileTick);
    // Advanced first, so whatever ticks below already reads the new time. The time scale is not
    // applied here.
    m_LevelTime += dt;
    AnimateEnvironmentMeshes(dt);

    profiler.BeginSection("AIMan::Tick", kProfileTick);
    if (CAIMan* ai = GetCurrentAIManager())
        ai->Tick(dt);
    profiler.EndSection("AIMan::Tick", kProfileTick);

    profiler.BeginSection("GameLevel::DynamicObjects", kProfileTick);
    // An object's tick may add or remove networked objects, which could invalidate a map iterator.
    // The IDs are copied and each is looked up again; objects added meanwhile wait for the next
    // tick.
    std::vector<uint32_t> ids;
    ids.reserve(m_Objects.size());
    for (auto& entry : m_Objects)
        ids.push_back(entry.first);
    for (uint32_t id : ids)
    {
        auto it = m_Objects.find(id);
        if (it == m_Objects.end())
            continue;
        CGameObject* object = it->second;
        object->Tick(dt);
        // A networked object marked for destruction goes in the same tick, right after its own
        // Tick call. A local one marked during its Tick goes when the next tick reaches it,
        // without being ticked again.
        if (object->m_Flags & kFlagDestroy)
            DeleteLevelObject(id);
    }
    profiler.EndSection("GameLevel::DynamicObjects", kProfileTick);

    profiler.BeginSection("GameLevel::StaticObjects", kProfileTick);
    for (auto it = m_UpdatedObjects.begin(); it != m_UpdatedObjects.end();)
    {
        CGameObject* object = *it;
        if (object->m_Flags & kFlagDestroy)
        {
            it = m_UpdatedObjects.erase(it);
            if (CBoundedObject* bounded = AsBounded(object))
                if ((bounded->GetFlags() & kBoundedRegistered) && m_pOctree)
                    m_pOctree->Remove(bounded);
            if (object->m_Flags & kFlagKeepOnRemoval)
                DebugPrintf("CGameLevel: We are not deleting %s\n", object->GetName());
            else
                delete object;
            continue;
        }
        // Advanced before the object ticks, so the loop survives that object's own entry leaving
        // the list.
        ++it;
        object->Tick(dt);
    }
    profiler.EndSection("GameLevel::StaticObjects", kProfileTick);

    profiler.BeginSection("GameLevel::Physics", kProfileTick);
    // The time scale slows physics alone: with dt 0.02 and scale 0.5 the world steps 0.01 while
    // level time and objects advance 0.02. A scale or dt of zero or less skips the step.
    if (m_pPhysicsWorld && dt > 0.0f && m_TimeScale > 0.0f)
        m_pPhysicsWorld->Step(dt * m_TimeScale);
    profiler.EndSection("GameLevel::Physics", kProfileTick);

    if (CParticleManager* particles = GetParticleManager())
        particles->Tick(dt);

    profiler.BeginSection("GameLevel::MiscEffects", kProfileTick);
    // Comes after objects and physics, so the lights they moved are caught in the same tick.
    if (m_LightManager)
        m_LightManager->UpdateMovedLights();
    FadeImposterTransitions(dt);
    if (m_WeatherManager)
        m_WeatherManager->Tick(dt);
    if (m_pEffectSet)
        m_pEffectSet->Tick(dt);
    profiler.EndSection("GameLevel::MiscEffects", kProfileTick);
    profiler.EndSection("GameLevel::Tick", kProfileTick);
}

void CGameLevel::DeleteLevelObject(uint32_t id)
{
    // The world deletes by ID; with no world, the level does it itself.
    if (GetGameObjectHost())
        DeleteGameObject(id);
    else
        RemoveObjectById(id);
}

void CGameLevel::FadeImposterTransitions(float dt)
{
    if (m_pImposterSet)
        m_pImposterSet->FadeTransitions(dt);
}

// ---------------------------------------------------------------------------
// Values

float CGameLevel::GetLevelValue(int32_t id) const
{
    // An unknown ID and a missing weather manager both read as 0, which a caller cannot tell from
    // still air.
    if (id == kLevelValueWind && m_WeatherManager)
        return m_WeatherManager->GetWindStrength();
    return 0.0f;
}

bool CGameLevel::IsSphereVisible(const CVector3& point, float radius)
{
    // With no network or no query there is nothing to rule the sphere out, so it counts as
    // visible.
    CVisQueryNode* query = m_pVisibilityNetwork ? m_pVisibilityNetwork->GetQueryRoot() : nullptr;
    if (!query)
        return true;
    CBoundedBase sphere;
    // The test uses the box around the sphere: radius 2 at the origin gives (-2, -2, -2) to (2, 2,
    // 2). A sphere just out of view may therefore pass because a corner of its box is in view.
    sphere.m_Box = {point - CVector3{radius, radius, radius},
                    point + CVector3{radius, radius, radius}};
    CBoundedBase* previous = GetQueryTestBox();
    SetQueryTestBox(&sphere);
    SetQueryCacheFlags(false, false);
    const bool visible = query->Evaluate();
    // The test box is shared state and points at a local variable, so the previous one must be put
    // back before returning.
    SetQueryTestBox(previous);
    return visible;
}

float CGameLevel::GetScreenSize(const CVector3& point, float size) const
{
    // Seen from the active camera: the default observer when the level has
    // none of its own.
    auto* camera = dynamic_cast<CGenericCam*>(const_cast<CGameLevel*>(this)->GetActiveCamera());
    // Without a usable camera, or with an orthographic one, distance plays no part.
    if (!camera)
        return m_ProjectionScale * size;
    const CCameraView& view = camera->GetView();
    if (view.IsOrthographic())
        return m_ProjectionScale * size;
    const float distance = Vec3ApproxLength(point - view.m_XForm.position);
    // With a projection scale of 800, a size of 2 at distance 10 covers 160 pixels. The floor of
    // 0.1 prevents division by zero at the camera, where the same size gives 16000. The scale
    // starts at 0, so the result is 0 until it is set.
    return m_ProjectionScale * size / std::max(distance, 0.1f);
}

// ---------------------------------------------------------------------------
// Loading screen

bool CGameLevel::ShowLoadingScreen()
{
    // A second call keeps the screen already up. Having no screen to create is no failure either:
    // the result is still true, and SetLoadingStage and HideLoadingScreen then do nothing.
    if (m_pLoadingScreen)
        return true;
    m_pLoadingScreen = CreateWorldLoadingScreen();
    if (!m_pLoadingScreen)
        return true;
    m_pLoadingScreen->SetSlideshowOptions(false, -1.0f);
    m_pLoadingScreen->AddStage(9.0f, "Opening Portal to the World...");
    m_pLoadingScreen->AddStage(5.0f, "Deciphering Genetic Code...");
    m_pLoadingScreen->AddStage(6.0f, "Creating Models for Social Dynamics...");
    m_pLoadingScreen->Start(nullptr, false);
    return true;
}

void CGameLevel::SetLoadingStage(int32_t stage)
{
    if (m_pLoadingScreen)
        m_pLoadingScreen->SetCurrentStage(stage);
}

void CGameLevel::HideLoadingScreen()
{
    // Cleared before DoneLoading, as in the destructor, so HasLoadingScreen is already false while
    // the screen finishes; a repeated call does nothing.
    CLoadingScreen* screen = m_pLoadingScreen;
    m_pLoadingScreen = nullptr;
    if (screen)
        screen->DoneLoading();
}
