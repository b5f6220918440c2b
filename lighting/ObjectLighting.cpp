#include "lighting/ObjectLighting.h"

#include "core/GameClock.h"
#include "lighting/LightManager.h"
#include "lighting/SegmentTest.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/EnvironmentContext.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <iterator>

namespace
{
// The lights a refresh found, and the stamp that marks them (main thread
// only, like the other shared lists of the lighting).
std::vector<CLight*> g_RefreshLights;
int32_t g_RefreshStamp = 0;

// The query mask of a refresh: enabled lights.
constexpr uint32_t kRefreshMask = CLight::kFlagEnabled;

float Brightness(const CLightLink& link)
{
    return link.m_pLight ? link.m_pLight->m_Intensity * link.m_Current : 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// CLightLink

void CLightLink::StepFade(float step)
{
    if (m_Target > m_Current)
    {
        m_Current += step;
        if (m_Current >= m_Target)
        {
            m_Current = m_Target;
            m_Flags &= uint16_t(~kFading);
        }
    }
    else
    {
        m_Current -= step;
        if (m_Current <= m_Target)
        {
            m_Current = m_Target;
            m_Flags &= uint16_t(~kFading);
        }
    }
}

void CLightLink::Unlink(bool removeFromRecord)
{
    CLight* light = m_pLight;
    if (light)
    {
        light->RemoveLitObjectLink(m_BackReference);
        m_pLight = nullptr;
    }
    if (removeFromRecord && m_pRecord)
        m_pRecord->RemoveLink(this, light); // destroys the link
}

// ---------------------------------------------------------------------------
// CObjectLighting

CObjectLighting::CObjectLighting(CMeshInstance* owner) : m_pOwner(owner) {}

CObjectLighting::~CObjectLighting()
{
    for (CLightLink& link : m_Links)
        link.Unlink(false);
    m_Links.clear();
    // Each owned light leaves its manager as it is deleted.
    std::vector<CLight*> owned;
    owned.swap(m_OwnedLights);
    for (CLight* light : owned)
    {
        light->m_pOwnerLighting = nullptr;
        delete light;
    }
    if (m_pLocalLights)
    {
        m_pLocalLights->UnregisterLighting(this);
        m_pLocalLights.reset();
    }
    for (CLightManager* manager : m_ExtraManagers)
        manager->UnregisterLighting(this);
    m_ExtraManagers.clear();
    m_GatheredLights.clear();
    m_UpdatedLinks.clear();
}

bool CObjectLighting::SetPosition(const CVector3& point)
{
    const CVector3 d = point - m_Position;
    if (!(Vec3Dot(d, d) > m_MoveThreshold))
        return false;
    m_Position = point;
    ++m_PositionVersion;
    return true;
}

// True while the owner's position needs no update: there is no owner, or
// its transform has not changed since the position was last taken. Tested
// in the callers' own code as well, where most frames stop.
namespace
{
[[gnu::always_inline]] inline bool OwnerPositionCurrent(const CMeshInstance* owner)
{
    return !owner ||
           (static_cast<const CXFormNode*>(owner)->m_Flags & CLight::kNodeLightingChecked) != 0;
}
} // namespace

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] void CObjectLighting::UpdatePosition()
{
    if (OwnerPositionCurrent(m_pOwner))
        return;
    CXFormNode& node = *m_pOwner;
    if (m_pOwner->m_pSourceMesh)
        SetPosition(node.GetWorldXForm().TransformPoint(m_pOwner->m_pSourceMesh->m_Centre));
    // Taken again only after the instance's transform changes.
    node.m_Flags |= CLight::kNodeLightingChecked;
}

void CObjectLighting::RefreshLights()
{
    g_RefreshLights.clear();
    CBox box;
    box.FromCentreAndRadius(m_Position, 0.0f);
    if (m_bUseEnvironmentLights)
        if (CRenderContext* context = GetCurrentRenderContext())
            if (CEnvironmentContext* environment = context->GetEnvironmentContext())
                if (environment->m_LightManager)
                    environment->m_LightManager->GatherLightsInBox(box, kRefreshMask,
                                                                   &g_RefreshLights);
    if (m_pLocalLights)
        m_pLocalLights->GatherLightsInBox(box, kRefreshMask, &g_RefreshLights);
    for (CLightManager* manager : m_ExtraManagers)
        manager->GatherLightsInBox(box, kRefreshMask, &g_RefreshLights);

    const int32_t found = ++g_RefreshStamp;
    for (CLight* light : g_RefreshLights)
        light->m_Stamp = found;
    const int32_t kept = found + 1;
    g_RefreshStamp = kept;

    for (auto it = m_Links.begin(); it != m_Links.end();)
    {
        if (it->m_pLight && it->m_pLight->m_Stamp == found)
        {
            it->m_pLight->m_Stamp = kept;
            ++it;
            continue;
        }
        it->Unlink(false);
        it = m_Links.erase(it);
    }
    for (CLight* light : g_RefreshLights)
    {
        // A light listed by two managers is linked once.
        if (light->m_Stamp == kept)
            continue;
        light->m_Stamp = kept;
        CLightLink& link = m_Links.emplace_back();
        link.m_pLight = light;
        link.m_pRecord = this;
        link.m_BackReference = light->AddLitObjectLink(&link);
    }
}

void CObjectLighting::RefreshIfDue(float now)
{
    if (m_PositionVersion != m_RefreshedVersion && now - m_RefreshedAt >= m_RefreshInterval)
    {
        RefreshLights();
        m_RefreshedAt = now;
        m_RefreshedVersion = m_PositionVersion;
    }
}

int32_t CObjectLighting::KeyOf(const CLightLink& link) const
{
    return int32_t(uint32_t(uint16_t(link.m_pLight->m_MoveCount)) << 16 | m_PositionVersion);
}

void CObjectLighting::Recompute(CLightLink& link, float now, int32_t key, bool fade)
{
    CLight* light = link.m_pLight;
    CSegmentTest* world =
        m_RayFilter == CLight::kRayFilterNoShadows ? nullptr : GetLightingSegmentTest();
    link.m_Target = light->ComputeAttenuation(m_Position, world, light->GetWorldXForm(),
                                              m_bExtraHits, m_RayFilter);
    link.m_ComputedAt = now;
    if (fade)
    {
        link.m_Flags |= CLightLink::kFading;
        m_bFading = true;
    }
    else
    {
        link.m_Current = link.m_Target;
        link.m_Flags &= uint16_t(~CLightLink::kFading);
    }
    link.m_Key = key;
}

// Inline in the updates: every drawn record runs it every frame, and most
// frames have no fade to step.
[[gnu::always_inline]] inline float CObjectLighting::BeginUpdate(bool& changed)
{
    // Tested here first: the position is taken again only after the owner's
    // transform changed, which few frames see.
    if (!OwnerPositionCurrent(m_pOwner))
        UpdatePosition();
    const float now = float(GetCurrentGameTime());
    RefreshIfDue(now);

    const float dt = now - m_FadedAt;
    m_FadedAt = now;
    if (dt > 0.0f && m_bFading)
        StepFades(dt, changed);
    return now;
}

void CObjectLighting::StepFades(float dt, bool& changed)
{
    m_bFading = false;
    const float step = dt * m_FadeRate;
    for (auto it = m_Links.begin(); it != m_Links.end();)
    {
        const auto next = std::next(it);
        if (it->m_Flags & CLightLink::kFading)
        {
            it->StepFade(step);
            changed = true;
            m_bFading = m_bFading || (it->m_Flags & CLightLink::kFading);
            // Brightest first: a brighter link moves up past dimmer ones.
            // Splicing keeps the link where it is in memory, so the
            // light's back-reference stays good.
            auto at = it;
            while (at != m_Links.begin() && Brightness(*std::prev(at)) < Brightness(*it))
                --at;
            if (at != it)
                m_Links.splice(at, m_Links, it);
        }
        it = next;
    }
}

bool CObjectLighting::ReadyLink(CLightLink& link, uint32_t mask, float now, bool& changed)
{
    if (!link.m_pLight || !(link.m_Flags & mask))
        return false;
    const int32_t key = KeyOf(link);
    if (key != link.m_Key && now - link.m_ComputedAt >= m_RefreshInterval)
    {
        Recompute(link, now, key, m_FadeRate != 0.0f && link.m_Key != 0);
        changed = true;
    }
    return true;
}

bool CObjectLighting::UpdateLights(uint32_t mask, std::vector<CLightLink*>* out)
{
    if (!out)
    {
        m_UpdatedLinks.clear();
        out = &m_UpdatedLinks;
    }
    bool changed = false;
    const float now = BeginUpdate(changed);
    for (CLightLink& link : m_Links)
        if (ReadyLink(link, mask, now, changed))
            out->push_back(&link);
    return changed;
}

CLightLink* CObjectLighting::FindLink(const CLight* light)
{
    for (CLightLink& link : m_Links)
        if (link.m_pLight == light)
            return &link;
    return nullptr;
}

bool CObjectLighting::GetLightFactor(CLight* light, bool smooth)
{
    UpdatePosition();
    const float now = float(GetCurrentGameTime());
    RefreshIfDue(now);
    CLightLink* link = light ? FindLink(light) : nullptr;
    if (!link)
        return false;
    const int32_t key = KeyOf(*link);
    if (key != link->m_Key && (!smooth || now - link->m_ComputedAt >= m_RefreshInterval))
        Recompute(*link, now, key, smooth && m_FadeRate != 0.0f);
    if (!smooth && (link->m_Flags & CLightLink::kFading))
    {
        link->m_Current = link->m_Target;
        link->m_Flags &= uint16_t(~CLightLink::kFading);
    }
    light->m_Attenuation = link->m_Current;
    return true;
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] bool CObjectLighting::GatherLights(uint32_t mask, std::vector<CLight*>* out)
{
    // One pass over the links, as UpdateLights walks them, each light left
    // with its factor as its link is ready: a recomputation touches only its
    // own link's light, and a light has one link here. The record's own
    // gather fills its list and the program's object light list side by
    // side rather than copying one into the other.
    std::vector<CLight*>* objectLights = nullptr;
    if (!out)
    {
        m_GatheredLights.clear();
        out = &m_GatheredLights;
        objectLights = &GetObjectLightList();
        objectLights->clear();
    }
    bool changed = false;
    const float now = BeginUpdate(changed);
    for (CLightLink& link : m_Links)
    {
        if (!ReadyLink(link, mask, now, changed))
            continue;
        link.m_pLight->m_Attenuation = link.m_Current;
        out->push_back(link.m_pLight);
        if (objectLights)
            objectLights->push_back(link.m_pLight);
    }
    return changed;
}

[[gnu::hot]] bool CObjectLighting::GatherLights(uint32_t typeMask, size_t limit,
                                                std::vector<CLight*>& out)
{
    // One pass over the links: this runs for every drawn record every frame,
    // and most frames recompute nothing.
    out.clear();
    bool changed = false;
    const float now = BeginUpdate(changed);
    for (CLightLink& link : m_Links)
    {
        if (!ReadyLink(link, typeMask, now, changed) || out.size() >= limit)
            continue;
        link.m_pLight->m_Attenuation = link.m_Current;
        out.push_back(link.m_pLight);
    }
    return !out.empty();
}

void CObjectLighting::PrepareLightsForInstance(CMeshInstance* instance)
{
    if (!instance || m_GatheredLights.empty())
        return;
    CXForm toLocal = instance->GetWorldXForm();
    if (!toLocal.Invert())
        return;
    for (CLight* light : m_GatheredLights)
        toLocal.Compose(light->GetWorldXForm(), light->m_ObjectXForm);
}

void CObjectLighting::ComputeLightColour(CVector3& out, const CVector3& point,
                                         const CVector3& normal)
{
    // The ambient floor is the least ambient colour, as on the hardware
    // road: it raises the ambient lights' sum channel by channel rather than
    // adding to it; what the other lights give comes on top.
    CVector3 ambient = {0.0f, 0.0f, 0.0f};
    CVector3 direct = {0.0f, 0.0f, 0.0f};
    for (CLight* light : m_GatheredLights)
    {
        CVector3 contribution;
        light->GetContribution(contribution, normal, point, light->m_ObjectXForm);
        const bool flat =
            light->m_Type == CLight::kTypeAmbient || (light->m_Flags & CLight::kFlagAmbientOnly);
        (flat ? ambient : direct) += contribution;
    }
    out = {std::max(ambient.x, m_AmbientColor.x), std::max(ambient.y, m_AmbientColor.y),
           std::max(ambient.z, m_AmbientColor.z)};
    out += direct;
}

void CObjectLighting::AddLocalLight(CLight* light)
{
    if (!light)
        return;
    if (!m_pLocalLights)
    {
        m_pLocalLights = std::make_unique<CLightManager>(nullptr);
        m_pLocalLights->RegisterLighting(this);
    }
    m_pLocalLights->AddLight(light);
    ForceRefresh();
}

void CObjectLighting::AddOwnedLight(CLight* light)
{
    if (!light || light->m_pOwnerLighting == this)
        return;
    if (light->m_pOwnerLighting)
        light->m_pOwnerLighting->ForgetLight(light);
    light->m_pOwnerLighting = this;
    m_OwnedLights.push_back(light);
}

void CObjectLighting::ForgetLight(CLight* light)
{
    m_GatheredLights.erase(std::remove(m_GatheredLights.begin(), m_GatheredLights.end(), light),
                           m_GatheredLights.end());
    std::vector<CLight*>& objectLights = GetObjectLightList();
    objectLights.erase(std::remove(objectLights.begin(), objectLights.end(), light),
                       objectLights.end());
    const auto owned = std::find(m_OwnedLights.begin(), m_OwnedLights.end(), light);
    if (owned != m_OwnedLights.end())
    {
        m_OwnedLights.erase(owned);
        if (light->m_pOwnerLighting == this)
            light->m_pOwnerLighting = nullptr;
    }
}

void CObjectLighting::AddExtraManager(CLightManager* manager)
{
    if (!manager ||
        std::find(m_ExtraManagers.begin(), m_ExtraManagers.end(), manager) != m_ExtraManagers.end())
        return;
    m_ExtraManagers.push_back(manager);
    manager->RegisterLighting(this);
    ForceRefresh();
}

void CObjectLighting::RemoveExtraManager(CLightManager* manager)
{
    const auto found = std::find(m_ExtraManagers.begin(), m_ExtraManagers.end(), manager);
    if (found == m_ExtraManagers.end())
        return;
    m_ExtraManagers.erase(found);
    manager->UnregisterLighting(this);
    ForceRefresh();
}

void CObjectLighting::RemoveLink(CLightLink* link, CLight* light)
{
    for (auto it = m_Links.begin(); it != m_Links.end(); ++it)
        if (&*it == link)
        {
            m_UpdatedLinks.erase(std::remove(m_UpdatedLinks.begin(), m_UpdatedLinks.end(), link),
                                 m_UpdatedLinks.end());
            m_Links.erase(it);
            break;
        }
    // The gathered lists must not keep a light that is going away.
    if (light)
    {
        m_GatheredLights.erase(std::remove(m_GatheredLights.begin(), m_GatheredLights.end(), light),
                               m_GatheredLights.end());
        std::vector<CLight*>& objectLights = GetObjectLightList();
        objectLights.erase(std::remove(objectLights.begin(), objectLights.end(), light),
                           objectLights.end());
    }
}

void CObjectLighting::OnManagerDestroyed(CLightManager* manager)
{
    m_ExtraManagers.erase(std::remove(m_ExtraManagers.begin(), m_ExtraManagers.end(), manager),
                          m_ExtraManagers.end());
}
