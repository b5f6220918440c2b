/*
 * Pushes the live particles of a system along a direction, and holds the strength and attraction
 * steps that the point and pole accelerations reuse. An update reads its strength from the
 * constants once, then walks the live list by index and adds to the velocities; positions are only
 * read. Systems whose records are too small to hold a velocity are left untouched.
 */
#include "effects/PlanarAcceleration.h"

#include "assets/FunctionNodeParamDef.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

CPlanarAcceleration::Strength CPlanarAcceleration::ReadStrength(CParticleSystem& system,
                                                                const void* constants,
                                                                uint32_t timingOffset,
                                                                uint32_t toLifeOffset,
                                                                uint32_t asForceOffset)
{
    Strength strength;
    strength.m_pTiming = ParamOffset(constants, timingOffset);
    strength.m_bToLife = LoadParticleInt(constants, toLifeOffset) != 0;
    // The mass is a field only records of 48 bytes and more have.
    strength.m_bAsForce =
        LoadParticleInt(constants, asForceOffset) != 0 && system.GetStateSize() >= kStateWithMass;
    // A timing that runs on system time is the same for all particles, so it is evaluated once
    // here. A timing that runs on age leaves 0, which PushFor then does not use.
    strength.m_TimeValue =
        strength.m_bToLife ? 0.0f : EvaluateFunctionNode(strength.m_pTiming, system.GetTotalTime());
    return strength;
}

float CPlanarAcceleration::PushFor(const CParticleSystem&, const Strength& strength,
                                   const ParticleState& particle)
{
    float s = strength.m_bToLife ? EvaluateFunctionNode(strength.m_pTiming, ParticleAge(particle))
                                 : strength.m_TimeValue;
    // ReadStrength has already cleared this flag for records without a mass, so the field can be
    // read here without another size test.
    if (strength.m_bAsForce)
        s *= particle.m_InverseMass;
    return s;
}

void CPlanarAcceleration::Attract(CParticleSystem& system, const Strength& strength, float dt,
                                  const CVector3& a, const CVector3* b)
{
    const CVector3 axis = b ? *b - a : CVector3{0.0f, 0.0f, 0.0f};
    const float axisLength2 = Vec3Dot(axis, axis);
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        CVector3 centre = a;
        // Projects the particle onto the line: with a = (0,0,0), b = (0,0,2) and a particle at
        // (3,0,1) the factor is 2 / 4 and the centre (0,0,1). Below a squared length of 1e-6 the
        // division is skipped and a itself attracts.
        if (b && axisLength2 >= 1e-6f)
            centre = a + axis * (Vec3Dot(p.m_Position - a, axis) / axisLength2);
        const CVector3 d = centre - p.m_Position;
        const float l = Vec3ApproxLength(d);
        // Within its own size of the centre a particle is left alone.
        if (l > p.m_Size)
            p.m_Velocity = p.m_Velocity + d * (dt * PushFor(system, strength, p) / l);
    }
}

void CPlanarAcceleration::Update(CParticleSystem& system, const void* constants, float dt)
{
    using namespace ParticleAccelerationMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants || system.GetStateSize() < kStateWithVelocity)
        return;
    const Strength strength =
        ReadStrength(system, constants, record->Offset(kPlanarTiming),
                     record->Offset(kPlanarTimingToLife), record->Offset(kPlanarAsForce));
    // The direction is not normalised here, so its length scales the push.
    CVector3 direction = LoadParticleVector(constants, record->Offset(kPlanarDirection));
    if (LoadParticleInt(constants, record->Offset(kPlanarRelativeToEmitter)))
        direction = system.GetEmitterWorldXform().WorldToLocalVector(direction);
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        p.m_Velocity = p.m_Velocity + direction * (dt * PushFor(system, strength, p));
    }
}
