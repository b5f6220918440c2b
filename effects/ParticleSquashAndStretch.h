/*
 * Plugs a stretch function into the module interface: the birth hook gives a particle its first
 * value and the update hook keeps it current.
 */
#pragma once

#include "effects/ParticleModule.h"

// Sets each particle's stretch from its constants function of the age.
class CParticleSquashAndStretch : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "StretchAmount"; }
    uint32_t GetFlags() const override { return 0x03; }
    uint32_t GetStateSize() const override { return 52; }
    // The constants are the function node itself, so the methods evaluate the constants pointer
    // directly.
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("Function"); }
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return true; }
};
