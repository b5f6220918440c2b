#pragma once

#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace render_testing
{

// Gives a lighting record lights that the test owns, the way an
// environment would: through a light manager of its own, on the record's
// extra-manager list. The record takes the lights at its next gather and
// recomputes their factors at every gather that follows a change (no
// refresh interval, no fading). The lights leave the manager undeleted
// when the source goes.
class CTestLightSource
{
public:
    explicit CTestLightSource(CObjectLighting& record)
    {
        record.m_RefreshInterval = 0.0f;
        record.m_FadeRate = 0.0f;
        record.AddExtraManager(&m_Manager);
    }
    CTestLightSource(CObjectLighting& record, std::initializer_list<CLight*> lights)
        : CTestLightSource(record)
    {
        Set(lights);
    }
    ~CTestLightSource() { Clear(); }
    CTestLightSource(const CTestLightSource&) = delete;
    CTestLightSource& operator=(const CTestLightSource&) = delete;

    void Add(CLight* light)
    {
        m_Manager.AddLight(light);
        // Counted as a move, so that a kept link is computed again.
        ++light->m_MoveCount;
    }
    void Set(const std::vector<CLight*>& lights)
    {
        Clear();
        for (CLight* light : lights)
            Add(light);
    }
    void Set(std::initializer_list<CLight*> lights) { Set(std::vector<CLight*>(lights)); }
    void Clear()
    {
        const std::vector<CLight*> lights = m_Manager.GetLights();
        for (CLight* light : lights)
            m_Manager.RemoveLight(light, false);
        // The record may have gone first; it then left the manager.
        for (CObjectLighting* record : m_Manager.GetRegisteredLighting())
            record->ForceRefresh();
    }
    // Another record takes the same lights (a light lives in one manager).
    void Share(CObjectLighting& record)
    {
        record.m_RefreshInterval = 0.0f;
        record.m_FadeRate = 0.0f;
        record.AddExtraManager(&m_Manager);
    }
    CLightManager& GetManager() { return m_Manager; }

private:
    CLightManager m_Manager;
};

} // namespace render_testing
