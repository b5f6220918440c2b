#pragma once

#include "ai/ParticleModule.h"

// The "ParticleCollision" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CParticleCollision : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "ParticleCollision"; }
    uint32_t GetFlags() const override { return 0x16; }
    uint32_t GetStateSize() const override { return 44; }
    CParticleModule* CreateInstance() const override { return new CParticleCollision(); }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("ParticleCollision"); }
    bool ReservedQuery() const override { return false; }
};
