/*
 * Declares a module that inherits the strength reading and the pull from the planar acceleration
 * and adds its own constants and an Update that supplies two points.
 */
#pragma once

#include "effects/PlanarAcceleration.h"

// Accelerates particles toward a line.
class CPoleAcceleration : public CPlanarAcceleration
{
public:
    const char* GetTypeName() const override { return "PoleAcceleration"; }
    uint32_t GetFlags() const override { return 0x02; }
    uint32_t GetStateSize() const override { return 44; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("PoleAcceleration"); }
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return false; }
};
