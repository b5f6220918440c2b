#pragma once

#include "ai/ParticleModule.h"

// The "PlanarAcceleration" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CPlanarAcceleration : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "PlanarAcceleration"; }
    uint32_t GetFlags() const override { return 0x02; }
    uint32_t GetStateSize() const override { return 44; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("PlanarAcceleration"); }
    bool ReservedQuery() const override { return false; }
};
