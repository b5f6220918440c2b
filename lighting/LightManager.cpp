/*
 * Keeps the lights of one environment or object and answers which of them reach a box or a point.
 * Adding, removing and moving lights keeps the list, the spatial hierarchy and the lighting
 * records in step, so that records refresh when their lights change. Queries walk the list in
 * priority order and leave their result in a caller's list or in a shared global one, with the
 * attenuation stored on each light. The accumulate functions then sum colour from the global
 * lists, so a gather has to come before them and its result lasts only until the next one.
 */
#include "lighting/LightManager.h"

#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/math/BoundedObject.h"
#include "core/math/SpacialHeirarchy.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "lighting/SegmentTest.h"
#include "lighting/ShadowManager.h"
#include "mesh/MeshInstance.h"
#include "render/EnvironmentContext.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cfloat>

namespace
{
std::vector<CLight*> g_GatheredLights;
std::vector<CLight*> g_ObjectLights;
CSegmentTest* g_pLightingWorld = nullptr;
// The highest priority taken by the running query.
float g_PriorityMaximum = -FLT_MAX;

// The hierarchy's query mask for the objects that are drawn (and lit).
constexpr uint32_t kLitObjectMask = kBoundedRenderable;
// The collision class of the debug view's shadow rays.
constexpr uint32_t kDebugRayFilter = 14;
// The shadow-ray filter of effects lit from the level (particles, fog).
constexpr uint32_t kEffectsRayFilter = 13;
// How far in front of the camera the debug view probes each light.
constexpr float kDebugProbeDistance = 3.0f;

// Whether a query takes a light that holds all mask bits: one with a
// priority only when it is not below the highest taken so far.
bool TakeByPriority(CLight* light)
{
    // Relies on the list running from high to low priority. With priorities 5, 5, 2 both fives are
    // taken and the 2 is refused; were the 2 met first, it would be taken as well.
    if (!(light->m_Flags & CLight::kFlagPriority))
        return true;
    if (light->m_Priority < g_PriorityMaximum)
        return false;
    g_PriorityMaximum = light->m_Priority;
    return true;
}

void Accumulate(const std::vector<CLight*>& lights, CVector3& out, const CVector3& normal,
                const CVector3& point, bool local)
{
    out = {0.0f, 0.0f, 0.0f};
    for (CLight* light : lights)
    {
        CVector3 contribution;
        // The local form reads m_ObjectXForm, so ComputeLocalLightTransforms must have run for the
        // same node, and point and normal must be in that node's space.
        light->GetContribution(contribution, normal, point,
                               local ? light->m_ObjectXForm : light->GetWorldXForm());
        out += contribution;
    }
}
} // namespace

std::vector<CLight*>& GetGatheredLightList()
{
    return g_GatheredLights;
}

std::vector<CLight*>& GetObjectLightList()
{
    return g_ObjectLights;
}

void SetLightingSegmentTest(CSegmentTest* world)
{
    g_pLightingWorld = world;
}

CSegmentTest* GetLightingSegmentTest()
{
    return g_pLightingWorld;
}

CLightManager::~CLightManager()
{
    // Lights go first, while the records are still registered. The loop after it walks m_Records
    // directly, so OnManagerDestroyed must not unregister from this manager.
    DeleteAllLights();
    for (CObjectLighting* record : m_Records)
        record->OnManagerDestroyed(this);
    m_Records.clear();
}

CSpacialHeirarchy* CLightManager::GetSpatialHierarchy() const
{
    return m_pOwner ? m_pOwner->m_SpatialHierarchy : nullptr;
}

CShadowManager* CLightManager::GetShadowManager() const
{
    return m_pOwner ? m_pOwner->m_ShadowManager : nullptr;
}

void CLightManager::AddLight(CLight* light)
{
    if (!light)
        return;
    // The former manager lets go without deleting, which also takes the light out of that
    // manager's hierarchy before it is inserted into this one's.
    if (light->m_pOwner && light->m_pOwner != this)
        light->m_pOwner->RemoveLight(light, false);
    light->m_pOwner = this;
    auto at = m_Lights.end();
    // Stops at the first lower priority, so equal ones keep their order of arrival: adding a 3 to
    // 5, 3, 1 gives 5, 3, 3, 1. Nothing re-sorts the list later, so a priority changed after this
    // would break what TakeByPriority relies on.
    if (light->m_Flags & CLight::kFlagPriority)
        at = std::find_if(m_Lights.begin(), m_Lights.end(),
                          [light](const CLight* other)
                          { return other->m_Priority < light->m_Priority; });
    m_Lights.insert(at, light);
    if (CSpacialHeirarchy* hierarchy = GetSpatialHierarchy())
    {
        // The bounds must be current before the insertion, and InvalidateLitObjects below searches
        // with them too. The registered flag guards against a second insertion.
        light->UpdateBounds();
        if (!(light->GetFlags() & kBoundedRegistered))
            hierarchy->Insert(light, (light->m_Flags & CLight::kFlagDynamic) != 0);
    }
    if (CShadowManager* shadows = GetShadowManager())
        if (light->m_Flags & CLight::kFlagColorMapShadow)
            shadows->AddShadowMap(light);
    InvalidateLitObjects(light);
}

void CLightManager::RemoveLight(CLight* light, bool deleteIt)
{
    auto found = std::find(m_Lights.begin(), m_Lights.end(), light);
    if (found != m_Lights.end())
    {
        m_Lights.erase(found);
        // With deleteIt set, the hierarchy and the owner pointer are left alone here and the light
        // goes straight to its destructor.
        if (light->m_pOwner == this && !deleteIt)
        {
            // Out of the environment's hierarchy with the manager.
            if (CSpacialHeirarchy* hierarchy = GetSpatialHierarchy())
                if (light->GetFlags() & kBoundedRegistered)
                    hierarchy->Remove(light);
            light->m_pOwner = nullptr;
        }
    }
    // The gathered list holds plain pointers and might include this light. It is emptied even when
    // the light was not found, so no caller may keep walking it across a removal.
    g_GatheredLights.clear();
    if (deleteIt && light)
        delete light;
}

void CLightManager::DeleteAllLights()
{
    // Each light leaves the list as it is deleted.
    const std::vector<CLight*> lights = m_Lights;
    // Walks the copy because a light leaving m_Lights would invalidate the iterators of a loop
    // over it.
    for (CLight* light : lights)
        delete light;
    m_Lights.clear();
}

void CLightManager::AddDefaultLights()
{
    DeleteAllLights();
    CBox everywhere;
    everywhere.FromCentreAndRadius({0.0f, 0.0f, 0.0f}, 10000.0f);
    AddLight(new CAmbientLight({0.1f, 0.1f, 0.1f}, everywhere, CLight::kFlagEnabled, 0.0f));
    CXForm sun;
    sun.SetIdentity();
    sun.FaceTowards({0.0f, 1.0f, -1.0f}, true);
    // The position is -100 times the vector given to FaceTowards, so following that vector from
    // here leads through the origin: (0, -100, 100) + 100 * (0, 1, -1) = (0, 0, 0).
    sun.position = {0.0f, -100.0f, 100.0f};
    AddLight(new CDirectionalLight({0.99f, 0.98f, 0.73f}, sun,
                                   CLight::kFlagEnabled | CLight::kFlagCastsShadows |
                                       CLight::kFlagExplicitRanges,
                                   200.0f, 200.0f, 100.0f, 100.0f));
}

void CLightManager::GatherLightsInBox(const CBox& box, uint32_t mask, std::vector<CLight*>* out)
{
    // The maximum is shared by all queries, so each must reset it; a value left from an earlier
    // one would shut out lights of lower priority.
    g_PriorityMaximum = -FLT_MAX;
    if (!out)
    {
        g_GatheredLights.clear();
        out = &g_GatheredLights;
    }
    const bool testBoxes = GetSpatialHierarchy() != nullptr;
    for (CLight* light : m_Lights)
    {
        // Every bit of the mask is required: mask 3 refuses a light with flags 1, and mask 0 lets
        // all lights through.
        if ((light->m_Flags & mask) != mask)
            continue;
        if (testBoxes && !light->GetBounds().Overlaps(box))
            continue;
        // Has to be the last test, because it raises the maximum. A light of high priority that
        // misses the box would otherwise shut out a lower one that overlaps it.
        if (!TakeByPriority(light))
            continue;
        light->m_Attenuation = 1.0f;
        out->push_back(light);
    }
}

void CLightManager::GatherLightsAtPoint(const CVector3& point, uint32_t mask, bool extraHits,
                                        uint32_t rayFilter, std::vector<CLight*>* out)
{
    g_PriorityMaximum = -FLT_MAX;
    if (!out)
    {
        g_GatheredLights.clear();
        out = &g_GatheredLights;
    }
    const bool testBoxes = GetSpatialHierarchy() != nullptr;
    // A null world means that the attenuation is computed without shadow rays.
    CSegmentTest* world = rayFilter == CLight::kRayFilterNoShadows ? nullptr : g_pLightingWorld;
    for (CLight* light : m_Lights)
    {
        if ((light->m_Flags & mask) != mask)
            continue;
        // Computed even without a hierarchy, since it also decides below between a real
        // attenuation and 0. In that case a light that misses the point still counts towards the
        // priority maximum.
        const bool inside = light->GetBounds().ContainsPoint(point);
        if (testBoxes && !inside)
            continue;
        if (!TakeByPriority(light))
            continue;
        if (inside)
            light->ComputeAttenuation(point, world, light->GetWorldXForm(), extraHits, rayFilter);
        else
            light->m_Attenuation = 0.0f;
        out->push_back(light);
    }
}

void CLightManager::UpdateMovedLights()
{
    // A moved light may not leave the list while it is walked, but copy
    // anyway: a move can reach code that adds lights.
    const std::vector<CLight*> lights = m_Lights;
    // Lights added during the walk wait for the next call. The copy holds plain pointers, so a
    // move must not delete a light that is still to be visited.
    for (CLight* light : lights)
        light->CheckMoved();
}

void CLightManager::InvalidateRecordsIn(const CBox& box)
{
    CSpacialHeirarchy* hierarchy = GetSpatialHierarchy();
    if (!hierarchy)
        return;
    std::vector<CBoundedObject*> found;
    hierarchy->QueryBox(box, &found, kLitObjectMask);
    // Objects without a mesh instance, instances without a lighting record and records that do not
    // use environment lights are passed over.
    for (CBoundedObject* object : found)
        if (CMeshInstance* instance = object->GetOwner())
            if (CObjectLighting* record = instance->m_pLighting)
                if (record->m_bUseEnvironmentLights)
                    record->ForceRefresh();
}

void CLightManager::OnLightMoved(CLight* light)
{
    if (!light)
        return;
    // Where the light was at its last counted move, and where it is now.
    CBox both = light->m_bHasLastBounds ? light->m_LastBounds : light->GetBounds();
    // Must follow the copy taken above, or the old place would be lost.
    light->UpdateBounds();
    light->m_LastBounds = light->GetBounds();
    light->m_bHasLastBounds = true;
    if (!GetSpatialHierarchy())
        return;
    // Covers both places, so that objects the light has left refresh as well as those it now
    // reaches. A light moving from x 0..2 to x 5..7 refreshes everything within 0..7, the gap
    // included.
    both.AddBox(light->GetBounds());
    InvalidateRecordsIn(both);
}

void CLightManager::InvalidateLitObjects(CLight* light)
{
    if (!light)
        return;
    if (!m_pOwner)
    {
        // User-interface layers and nested managers link every light to
        // every record they serve.
        for (CObjectLighting* record : m_Records)
            record->ForceRefresh();
        return;
    }
    InvalidateRecordsIn(light->GetBounds());
}

void CLightManager::DebugDrawLights(CRenderContext& context)
{
    const CXForm& camera = context.GetCamera().m_XForm;
    const CVector3 probe = camera.position + camera.Row(0) * kDebugProbeDistance;
    for (CLight* light : m_Lights)
    {
        light->DebugDraw(context);
        if (!(light->m_Flags & CLight::kFlagCastsShadows))
            continue;
        const CXForm& world = light->GetWorldXForm();
        // The first pass traces no rays; only a light that reaches the probe at all pays for the
        // second one through the lighting world.
        float reach = light->ComputeAttenuation(probe, nullptr, world, false, 0);
        if (reach > 0.0f)
            reach =
                light->ComputeAttenuation(probe, g_pLightingWorld, world, false, kDebugRayFilter);
        // The colour is scaled by the reach, so a light that does not get to the probe draws a
        // black line.
        context.DrawLine(probe, world.position, ColorFromVector3(light->m_Color * reach).GetWord());
        if (reach > 0.0f)
        {
            CBox marker;
            // The marker's size shows the strength: a reach of 1 gives a radius of 0.25, a reach
            // of 0.5 gives 0.125.
            marker.FromCentreAndRadius(probe, reach * 0.25f);
            context.DrawDebugBox(marker, ColorFromVector3(light->m_Color).GetWord());
        }
    }
}

void CLightManager::RegisterLighting(CObjectLighting* lighting)
{
    // Null and repeated records are ignored, so each record is in the list once and one removal is
    // enough.
    if (lighting && std::find(m_Records.begin(), m_Records.end(), lighting) == m_Records.end())
        m_Records.push_back(lighting);
}

void CLightManager::UnregisterLighting(CObjectLighting* lighting)
{
    m_Records.erase(std::remove(m_Records.begin(), m_Records.end(), lighting), m_Records.end());
}

CLightManager* GetCurrentLevelLightManager()
{
    IGameLevel* level = GetCurrentLevel();
    return level ? level->GetLightManager() : nullptr;
}

bool GatherLevelLightColorAtPoint(const CVector3& point, const CVector3& normal, CVector3& out)
{
    CLightManager* lights = GetCurrentLevelLightManager();
    if (!lights)
        return false;
    // Given no list, this fills the global gathered list that the next call sums. Nothing that
    // gathers or removes lights may come between the two.
    lights->GatherLightsAtPoint(point, CLight::kFlagEnabled, false, kEffectsRayFilter);
    AccumulateGatheredLightColor(out, normal, point);
    return true;
}

void AccumulateGatheredLightColor(CVector3& out, const CVector3& normal, const CVector3& point)
{
    Accumulate(g_GatheredLights, out, normal, point, false);
}

void AccumulateObjectLightColor(CVector3& out, const CVector3& normal, const CVector3& point)
{
    Accumulate(g_ObjectLights, out, normal, point, false);
}

void AccumulateObjectLightColorLocal(CVector3& out, const CVector3& normal, const CVector3& point)
{
    Accumulate(g_ObjectLights, out, normal, point, true);
}

void ComputeLocalLightTransforms(CXFormNode* node)
{
    if (!node || g_ObjectLights.empty())
        return;
    CXForm toLocal;
    // On failure the lights keep the object transforms of an earlier call, so a local sum made
    // afterwards would use those.
    if (!node->GetInverseWorldXForm(toLocal))
        return;
    // World to node space: for an unrotated node at x = 10, a light at x = 13 gets x = 3. The
    // result is stored on the light itself, so it must be used before another node's call
    // overwrites it.
    for (CLight* light : g_ObjectLights)
        toLocal.Compose(light->GetWorldXForm(), light->m_ObjectXForm);
}
