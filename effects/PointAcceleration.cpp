/*
 * Pulls live particles toward one centre read from the constants. The update moves that centre by
 * the emitter's transform when the constants ask for it, then leaves the pull to Attract in the
 * base class.
 */
#include "effects/PointAcceleration.h"

#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

void CPointAcceleration::Update(CParticleSystem& system, const void* constants, float dt)
{
    using namespace ParticleAccelerationMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants || system.GetStateSize() < kStateWithVelocity)
        return;
    const Strength strength =
        ReadStrength(system, constants, record->Offset(kPointTiming),
                     record->Offset(kPointTimingToLife), record->Offset(kPointAsForce));
    CVector3 centre = LoadParticleVector(constants, record->Offset(kPointLocation));
    if (LoadParticleInt(constants, record->Offset(kPointRelativeToEmitter)))
        centre = system.GetEmitterWorldXform().TransformPoint(centre);
    // A null second point means there is no axis, so all particles share this centre.
    Attract(system, strength, dt, centre, nullptr);
}
