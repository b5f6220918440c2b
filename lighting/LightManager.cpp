#include "lighting/LightManager.h"

#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"

#include <algorithm>

CLightManager::~CLightManager()
{
    DeleteAllLights();
    m_Records.clear();
}

void CLightManager::AddLight(CLight* light)
{
    if (!light)
        return;
    if (light->m_pOwner && light->m_pOwner != this)
        light->m_pOwner->RemoveLight(light, false);
    light->m_pOwner = this;
    auto at = m_Lights.end();
    if (light->m_Flags & CLight::kFlagPriority)
        at = std::find_if(m_Lights.begin(), m_Lights.end(),
                          [light](const CLight* other)
                          { return other->m_Priority < light->m_Priority; });
    m_Lights.insert(at, light);
}

void CLightManager::RemoveLight(CLight* light, bool deleteIt)
{
    auto found = std::find(m_Lights.begin(), m_Lights.end(), light);
    if (found != m_Lights.end())
    {
        m_Lights.erase(found);
        if (light->m_pOwner == this)
            light->m_pOwner = nullptr;
    }
    if (light)
        for (CObjectLighting* record : m_Records)
            record->ForgetLight(light);
    if (deleteIt)
        delete light;
}

void CLightManager::DeleteAllLights()
{
    // Each light leaves the list as it is deleted.
    const std::vector<CLight*> lights = m_Lights;
    for (CLight* light : lights)
        delete light;
    m_Lights.clear();
}

void CLightManager::RegisterLighting(CObjectLighting* lighting)
{
    if (lighting && std::find(m_Records.begin(), m_Records.end(), lighting) == m_Records.end())
        m_Records.push_back(lighting);
}

void CLightManager::UnregisterLighting(CObjectLighting* lighting)
{
    m_Records.erase(std::remove(m_Records.begin(), m_Records.end(), lighting), m_Records.end());
}
