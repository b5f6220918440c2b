#include "lighting/ObjectLighting.h"

#include "lighting/LightManager.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"

#include <algorithm>

CObjectLighting::CObjectLighting(CMeshInstance* owner) : m_pOwner(owner) {}

CObjectLighting::~CObjectLighting()
{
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
    m_Lights.clear();
    m_GatheredLights.clear();
}

bool CObjectLighting::GatherLights(uint32_t mask, std::vector<CLight*>* out)
{
    if (!out)
    {
        m_GatheredLights.clear();
        out = &m_GatheredLights;
    }
    if (!(mask & kLightSelectBits))
        return false;
    UpdatePosition();
    const size_t before = out->size();
    for (CLight* light : m_Lights)
        if (TakeLight(light))
            out->push_back(light);
    return out->size() > before;
}

bool CObjectLighting::GatherLights(uint32_t typeMask, size_t limit, std::vector<CLight*>& out)
{
    out.clear();
    if (!(typeMask & kLightSelectBits))
        return false;
    UpdatePosition();
    for (CLight* light : m_Lights)
    {
        if (out.size() >= limit)
            break;
        if (TakeLight(light))
            out.push_back(light);
    }
    return !out.empty();
}

bool CObjectLighting::TakeLight(CLight* light) const
{
    // A switched-off light lights nothing, on either road.
    if (!light || !(light->m_Flags & CLight::kFlagEnabled))
        return false;
    light->ComputeAttenuation(m_Position, nullptr, light->GetWorldXForm(), false, 0);
    return true;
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

void CObjectLighting::UpdatePosition()
{
    if (!m_pOwner || !m_pOwner->m_pSourceMesh)
        return;
    m_Position = m_pOwner->GetWorldXForm().TransformPoint(m_pOwner->m_pSourceMesh->m_Centre);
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
    m_Lights.push_back(light);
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
    m_Lights.erase(std::remove(m_Lights.begin(), m_Lights.end(), light), m_Lights.end());
    m_GatheredLights.erase(std::remove(m_GatheredLights.begin(), m_GatheredLights.end(), light),
                           m_GatheredLights.end());
    const auto owned = std::find(m_OwnedLights.begin(), m_OwnedLights.end(), light);
    if (owned != m_OwnedLights.end())
    {
        m_OwnedLights.erase(owned);
        if (light->m_pOwnerLighting == this)
            light->m_pOwnerLighting = nullptr;
    }
}
