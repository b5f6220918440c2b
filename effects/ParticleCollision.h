#pragma once

#include "effects/ParticleModule.h"

// Finds the system that collisions would spawn into and keeps it running:
// the system itself, a global system, or one of its own started from the
// named definition (whose own generators then stop). Particles are not
// changed: stored effects rely on the collision settings having no effect.
// Every system has its own copy, which owns its target when it started one.
class CParticleCollision : public CParticleModule
{
public:
    CParticleCollision() = default;
    ~CParticleCollision() override;

    const char* GetTypeName() const override { return "ParticleCollision"; }
    uint32_t GetFlags() const override { return 0x16; }
    uint32_t GetStateSize() const override { return 44; }
    CParticleModule* CreateInstance() const override;
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("ParticleCollision"); }
    void StartForSystem(const void* constants, CParticleSystem& system) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    void Render(CParticleSystem& system, const void* constants, CRenderContext& context) override;
    bool ReservedQuery() const override { return false; }

    CParticleSystem* GetTarget() const { return m_pTarget; }
    bool OwnsTarget() const { return m_bOwnsTarget; }

private:
    CParticleSystem* m_pTarget = nullptr;
    bool m_bOwnsTarget = false;
};
