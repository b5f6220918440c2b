#pragma once

#include "ai/PlanarAcceleration.h"

// The "PointAcceleration" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CPointAcceleration : public CPlanarAcceleration
{
public:
    const char* GetTypeName() const override { return "PointAcceleration"; }
    uint32_t GetFlags() const override { return 0x02; }
    uint32_t GetStateSize() const override { return 44; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("PointAcceleration"); }
    bool ReservedQuery() const override { return false; }
};
