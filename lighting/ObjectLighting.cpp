#include "lighting/ObjectLighting.h"

#include "lighting/LightManager.h"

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
    const auto owned = std::find(m_OwnedLights.begin(), m_OwnedLights.end(), light);
    if (owned != m_OwnedLights.end())
    {
        m_OwnedLights.erase(owned);
        if (light->m_pOwnerLighting == this)
            light->m_pOwnerLighting = nullptr;
    }
}
