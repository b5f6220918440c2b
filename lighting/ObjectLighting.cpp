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
    {
        if (!light)
            continue;
        light->ComputeAttenuation(m_Position, nullptr, light->GetWorldXForm(), false, 0);
        out->push_back(light);
    }
    return out->size() > before;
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
    out = m_AmbientColor;
    for (CLight* light : m_GatheredLights)
    {
        CVector3 contribution;
        light->GetContribution(contribution, normal, point, light->m_ObjectXForm);
        out += contribution;
    }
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
