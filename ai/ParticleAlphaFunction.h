#pragma once

#include "ai/ParticleModule.h"

// The "AlphaFunction" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CParticleAlphaFunction : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "AlphaFunction"; }
    uint32_t GetFlags() const override { return 0x03; }
    uint32_t GetStateSize() const override { return 32; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("Function"); }
    bool ReservedQuery() const override { return true; }
};
