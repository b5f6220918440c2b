#pragma once

#include "ai/ParticleModule.h"

// The "DirectedRenderer" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CDirectedSpriteRenderer : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "DirectedRenderer"; }
    uint32_t GetFlags() const override { return 0x04; }
    uint32_t GetStateSize() const override { return 44; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("DirectedRenderer"); }
    bool ReservedQuery() const override { return true; }
};
