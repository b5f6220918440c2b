#pragma once

#include "effects/ParticleModule.h"

// Gives each new particle a spin and turns it every update.
class C2DParticleRotation : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "2DRotation"; }
    uint32_t GetFlags() const override { return 0x03; }
    uint32_t GetStateSize() const override { return 60; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("2DRotation"); }
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return false; }

protected:
    // The starting angular velocity; linearSpeed is the speed term of the
    // linked form, used only when the constants link the two.
    float InitialAngularVelocity(const void* constants, float linearSpeed) const;
};
