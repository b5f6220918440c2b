#pragma once

#include "effects/ParticleModule.h"

// Accelerates particles along a fixed direction.
class CPlanarAcceleration : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "PlanarAcceleration"; }
    uint32_t GetFlags() const override { return 0x02; }
    uint32_t GetStateSize() const override { return 44; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("PlanarAcceleration"); }
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    bool ReservedQuery() const override { return false; }

protected:
    // How strongly one update pushes: the timing function of the age (per
    // particle) or of the system's time (once), and the mass weighting.
    struct Strength
    {
        const void* m_pTiming;
        bool m_bToLife;
        bool m_bAsForce;
        float m_TimeValue;
    };
    static Strength ReadStrength(CParticleSystem& system, const void* constants,
                                 uint32_t timingOffset, uint32_t toLifeOffset,
                                 uint32_t asForceOffset);
    static float PushFor(const CParticleSystem& system, const Strength& strength,
                         const ParticleState& particle);
    // Pulls every particle toward the point a, or with a line toward its
    // closest point on the line through a and b (a point when they meet).
    static void Attract(CParticleSystem& system, const Strength& strength, float dt,
                        const CVector3& a, const CVector3* b);
};
