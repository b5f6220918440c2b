#pragma once

#include "effects/ParticleModule.h"

#include <vector>

// Spawns particles from the live particles of its system into a target
// system: the system itself when the SpawnSystemName names its own
// definition, else a system of its own started from the named definition.
// Every source particle keeps a counter that grows with SpawnRate; each
// whole step up to MaxSpawnCount (and one more at its death with
// SpawnOnDeath) spawns NumSpawnedAtOnce particles. Every system has its own
// copy, which owns its target when it started one.
class CParticleSpawner : public CParticleModule
{
public:
    CParticleSpawner() = default;
    ~CParticleSpawner() override;

    const char* GetTypeName() const override { return "ParticleSpawner"; }
    uint32_t GetFlags() const override { return 0x17; }
    uint32_t GetStateSize() const override { return 32; }
    CParticleModule* CreateInstance() const override;
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("ParticleSpawner"); }
    void StartForSystem(const void* constants, CParticleSystem& system) override;
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    void Render(CParticleSystem& system, const void* constants, CRenderContext& context) override;
    bool ReservedQuery() const override { return false; }

    CParticleSystem* GetTarget() const { return m_pTarget; }
    bool OwnsTarget() const { return m_bOwnsTarget; }

private:
    void ReleaseTarget();

    CParticleSystem* m_pTarget = nullptr;
    bool m_bOwnsTarget = false;
    std::vector<float> m_Counters; // per particle slot
};
