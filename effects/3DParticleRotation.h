/*
 * Extends the 2D rotation module to a full orientation, reusing its starting spin calculation but
 * replacing both the particle setup and the update.
 */
#pragma once

#include "effects/2DParticleRotation.h"

// Spins each particle's orientation about a random axis.
class C3DParticleRotation : public C2DParticleRotation
{
public:
    const char* GetTypeName() const override { return "3DRotation"; }
    uint32_t GetFlags() const override { return 0x03; }
    uint32_t GetStateSize() const override { return 108; }
    // Shares the 2D module's constants, whose members the inherited InitialAngularVelocity reads.
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("2DRotation"); }
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return false; }
};
