#pragma once

#include "ai/ParticleModule.h"

// The "InitialMass" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CInitialMass : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "InitialMass"; }
    uint32_t GetFlags() const override { return 0x01; }
    uint32_t GetStateSize() const override { return 48; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("InitialMass"); }
    bool ReservedQuery() const override { return false; }
};
