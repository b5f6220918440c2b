#pragma once

#include "ai/ParticleModule.h"

// The "WindDrag" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CParticleWindDrag : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "WindDrag"; }
    uint32_t GetFlags() const override { return 0x02; }
    uint32_t GetStateSize() const override { return 48; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("WindDrag"); }
    bool ReservedQuery() const override { return false; }
};
