#pragma once

#include <cstdint>
#include <list>
#include <vector>

class CParamManager;
class CParticleModule;
class CParticleSystem;
class CParticleSystemParamDef;

// The registry of the particle code: the prototypes of the module types,
// in type order (a definition's modules run in that order), the running
// systems that registered themselves, and the detail level.
class CParticleManager
{
public:
    using SystemList = std::list<CParticleSystem*>;

    CParticleManager();
    ~CParticleManager();
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // Registers with the world's parameter manager (made, with its basic
    // types, before): "Boundary", "Material", "ParticleSystem", each module
    // type's constants, then the function-curve types when they are not yet
    // registered. The module list of "ParticleMod" values is this manager's
    // from then on.
    void RegisterParamDefs();
    // The same with a given manager, which is current while it runs.
    void RegisterParamDefs(CParamManager& params);

    CParticleModule* GetModuleType(int32_t index) const;
    int32_t GetModuleTypeCount() const { return int32_t(m_Prototypes.size()); }
    // Letter case ignored, at most 31 characters; -1 for none or "".
    int32_t GetModuleTypeIndex(const char* name) const;
    // The registered "ParticleSystem" definition; null before registration.
    CParticleSystemParamDef* GetSystemDef() const { return m_pSystemDef; }

    // The first registered system whose definition is global and named so
    // (letter case ignored); null when none is.
    CParticleSystem* FindGlobalSystem(const char* name) const;
    // 0 is high detail, 1 low. Empties every registered system.
    void SetDetailLevel(float level);
    float GetDetailLevel() const { return m_DetailLevel; }

    // Starts every registered system that came from the data set again from
    // its definition file, read anew (after an edit of the file).
    void ReloadAllSystems();
    // The per-frame step the level runs: the reload key, nothing else.
    void Tick(float dt) { CheckReloadKey(dt); }
    // While engine debugging is on, Ctrl+Shift+R held reloads every system.
    void CheckReloadKey(float dt);

    SystemList::iterator RegisterSystem(CParticleSystem* system);
    void UnregisterSystem(SystemList::iterator where);
    const SystemList& GetSystems() const { return m_Systems; }

private:
    std::vector<CParticleModule*> m_Prototypes; // owned
    SystemList m_Systems;
    CParticleSystemParamDef* m_pSystemDef = nullptr; // the parameter manager's
    float m_DetailLevel = 1.0f;
};

// The one manager, made on first call; null only when it cannot be made.
CParticleManager* GetParticleManager();
// Destroys the manager when there is one; the next call makes a new one.
void DestroyParticleManager();
