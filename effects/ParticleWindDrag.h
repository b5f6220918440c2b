#pragma once

#include "effects/ParticleModule.h"

// Drags horizontal velocities toward the wind plus VOffset (a negative
// DragConstant) or away from it (a positive one).
class CParticleWindDrag : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "WindDrag"; }
    uint32_t GetFlags() const override { return 0x02; }
    uint32_t GetStateSize() const override { return 48; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("WindDrag"); }
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return false; }
};
