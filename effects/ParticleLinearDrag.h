/*
 * Declares an update-only module (flags 0x02) without fields of its own, so systems can share the
 * prototype.
 */
#pragma once

#include "effects/ParticleModule.h"

// Scales velocities by viscous drag, weighed by the inverse mass.
class CParticleLinearDrag : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "LinearDrag"; }
    uint32_t GetFlags() const override { return 0x02; }
    // Equals kStateWithMass, so the record reaches past both velocity and inverse mass.
    uint32_t GetStateSize() const override { return 48; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("LinearDrag"); }
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return false; }
};
