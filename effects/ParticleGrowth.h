/*
 * Declares a module that acts both at spawn and on update, as flags 0x03 join kFlagSpawn and
 * kFlagUpdate. It has no fields of its own, so one prototype can serve all systems.
 */
#pragma once

#include "effects/ParticleModule.h"

// Sets or grows each particle's size by its Timing function of the age.
class CParticleGrowth : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "GrowthRate"; }
    uint32_t GetFlags() const override { return 0x03; }
    // Equals kStateBase, which already reaches past m_Size.
    uint32_t GetStateSize() const override { return 32; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("GrowthRate"); }
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return true; }
};
