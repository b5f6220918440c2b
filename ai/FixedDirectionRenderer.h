#pragma once

#include "ai/ParticleModule.h"

// The "FixedDirectionRenderer" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CFixedDirectionRenderer : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "FixedDirectionRenderer"; }
    uint32_t GetFlags() const override { return 0x04; }
    uint32_t GetStateSize() const override { return 32; }
    CParamDef* GetConstantsDef() override
    {
        return FindOrRegisterConstants("FixedDirectionRenderer");
    }
    bool ReservedQuery() const override { return false; }
};
