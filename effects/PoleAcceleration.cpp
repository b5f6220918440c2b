/*
 * Pulls live particles toward a line, which the update describes to the base class's Attract by
 * two points on it.
 */
#include "effects/PoleAcceleration.h"

#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

void CPoleAcceleration::Update(CParticleSystem& system, const void* constants, float dt)
{
    using namespace ParticleAccelerationMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants || system.GetStateSize() < kStateWithVelocity)
        return;
    const Strength strength =
        ReadStrength(system, constants, record->Offset(kPoleTiming),
                     record->Offset(kPoleTimingToLife), record->Offset(kPoleAsForce));
    CVector3 a = LoadParticleVector(constants, record->Offset(kPoleLocation));
    // The second point is formed before the emitter transform, so both ends move as points and the
    // line keeps its place relative to the emitter. If the two nearly coincide, Attract pulls
    // toward a alone.
    CVector3 b = a + LoadParticleVector(constants, record->Offset(kPoleDirection));
    if (LoadParticleInt(constants, record->Offset(kPoleRelativeToEmitter)))
    {
        const CXForm emitter = system.GetEmitterWorldXform();
        a = emitter.TransformPoint(a);
        b = emitter.TransformPoint(b);
    }
    Attract(system, strength, dt, a, &b);
}
