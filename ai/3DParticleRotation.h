#pragma once

#include "ai/2DParticleRotation.h"

// The "3DRotation" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class C3DParticleRotation : public C2DParticleRotation
{
public:
    const char* GetTypeName() const override { return "3DRotation"; }
    uint32_t GetFlags() const override { return 0x03; }
    uint32_t GetStateSize() const override { return 108; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("2DRotation"); }
    bool ReservedQuery() const override { return false; }
};
