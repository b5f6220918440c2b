#pragma once

#include "ai/ParticleModule.h"

// The "ColorBlendFunction" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CParticleBlendFunction : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "ColorBlendFunction"; }
    uint32_t GetFlags() const override { return 0x13; }
    uint32_t GetStateSize() const override { return 32; }
    CParticleModule* CreateInstance() const override { return new CParticleBlendFunction(); }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("ColorBlendFunction"); }
    bool ReservedQuery() const override { return false; }
};
