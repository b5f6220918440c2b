#pragma once

#include "ai/ParticleModule.h"

// The "StretchAmount" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CParticleSquashAndStretch : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "StretchAmount"; }
    uint32_t GetFlags() const override { return 0x03; }
    uint32_t GetStateSize() const override { return 52; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("Function"); }
    bool ReservedQuery() const override { return true; }
};
