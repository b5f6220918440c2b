#pragma once

#include "ai/PlanarAcceleration.h"

// The "PoleAcceleration" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CPoleAcceleration : public CPlanarAcceleration
{
public:
    const char* GetTypeName() const override { return "PoleAcceleration"; }
    uint32_t GetFlags() const override { return 0x02; }
    uint32_t GetStateSize() const override { return 44; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("PoleAcceleration"); }
    bool ReservedQuery() const override { return false; }
};
