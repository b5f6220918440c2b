#pragma once

#include "effects/ParticleModule.h"

// Gives each new particle its inverse mass, from its size or at random,
// and with CalculateVelocityAsImpulse scales its velocity by it.
class CInitialMass : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "InitialMass"; }
    uint32_t GetFlags() const override { return 0x01; }
    uint32_t GetStateSize() const override { return 48; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("InitialMass"); }
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    bool ReservedQuery() const override { return false; }
};
