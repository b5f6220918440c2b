/*
 * Declares a module that inherits the strength reading and the pull from the planar acceleration
 * and adds its own constants and an Update that supplies a single centre.
 */
#pragma once

#include "effects/PlanarAcceleration.h"

// Accelerates particles toward a point.
class CPointAcceleration : public CPlanarAcceleration
{
public:
    const char* GetTypeName() const override { return "PointAcceleration"; }
    uint32_t GetFlags() const override { return 0x02; }
    uint32_t GetStateSize() const override { return 44; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("PointAcceleration"); }
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return false; }
};
