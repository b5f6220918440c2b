#pragma once

#include "effects/ParticleModule.h"

#include <utility>
#include <vector>

// Blends each particle's colour from its start colour toward a random
// target between BlendColor1 and BlendColor2, over its life or over the
// system's time. Every system has its own copy, which keeps the colour pair
// of every particle slot.
class CParticleBlendFunction : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "ColorBlendFunction"; }
    uint32_t GetFlags() const override { return 0x13; }
    uint32_t GetStateSize() const override { return 32; }
    CParticleModule* CreateInstance() const override;
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("ColorBlendFunction"); }
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return false; }

private:
    // (start, target) per particle slot.
    std::vector<std::pair<CColor, CColor>> m_Pairs;
};
