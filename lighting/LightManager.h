#pragma once

#include <vector>

class CLight;
class CObjectLighting;

// The lights of one environment (a level or a 3D UI layer), or of one mesh
// instance's local lights. The manager owns its lights: a light it deletes
// leaves every list that holds it, and a light deleted elsewhere leaves the
// manager. The owner is the environment the lights belong to, or null.
class CLightManager
{
public:
    explicit CLightManager(void* owner = nullptr) : m_pOwner(owner) {}
    ~CLightManager();
    CLightManager(const CLightManager&) = delete;
    CLightManager& operator=(const CLightManager&) = delete;

    void* GetOwner() const { return m_pOwner; }

    // Takes ownership. A light with a priority (CLight::kFlagPriority) goes
    // after every light of equal or higher priority and before the first
    // one of lower priority; any other light goes last. A light held by
    // another manager leaves that one first.
    void AddLight(CLight* light);
    // Takes the first occurrence of the light out of the list (nothing when
    // it is absent) and out of the registered records' lights; deletes it
    // when asked.
    void RemoveLight(CLight* light, bool deleteIt);
    void DeleteAllLights();
    const std::vector<CLight*>& GetLights() const { return m_Lights; }

    // Records that take lights from this manager and must hear when one
    // goes; not owned.
    void RegisterLighting(CObjectLighting* lighting);
    void UnregisterLighting(CObjectLighting* lighting);

private:
    std::vector<CLight*> m_Lights; // owned
    std::vector<CObjectLighting*> m_Records;
    void* m_pOwner;
};
