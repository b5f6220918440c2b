#pragma once

#include "ai/ParticleModule.h"

// The "GrowthRate" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CParticleGrowth : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "GrowthRate"; }
    uint32_t GetFlags() const override { return 0x03; }
    uint32_t GetStateSize() const override { return 32; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("GrowthRate"); }
    bool ReservedQuery() const override { return true; }
};
