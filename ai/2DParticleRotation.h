#pragma once

#include "ai/ParticleModule.h"

// The "2DRotation" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class C2DParticleRotation : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "2DRotation"; }
    uint32_t GetFlags() const override { return 0x03; }
    uint32_t GetStateSize() const override { return 60; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("2DRotation"); }
    bool ReservedQuery() const override { return false; }
};
