/*
 * Works in inverse masses throughout: each new particle takes one from its size or from a random
 * point between the two stored reciprocals, so those must be derived before this runs.
 */
#include "effects/InitialMass.h"

#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

#include <algorithm>

void CInitialMass::InitParticle(CParticleSystem& system, const void* constants,
                                ParticleState& particle, int32_t, const CXForm&, const CVector3&,
                                void*)
{
    using namespace ParticleMassMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    // A system whose particle state is smaller than the mass fields need is left alone.
    if (!record || !constants || system.GetStateSize() < kStateWithMass)
        return;
    const float lightest = LoadParticleFloat(constants, record->Offset(kOneOverMinMass));
    const float heaviest = LoadParticleFloat(constants, record->Offset(kOneOverMaxMass));
    float m;
    if (LoadParticleInt(constants, record->Offset(kLinkMassToSize)))
    {
        // Mass grows with the square of size. With a setting of 2, a default mass of 1 and a
        // particle of size 4, m is 4 / 16 = 0.25, which a heaviest bound of 0.5 raises to 0.5.
        const float nominal = system.GetParticleSizeSetting();
        const float mass = LoadParticleFloat(constants, record->Offset(kDefaultMass));
        m = nominal * nominal / (mass * particle.m_Size * particle.m_Size);
        // The lower bound wins when the bounds cross.
        m = std::max(std::min(m, lightest), heaviest);
    }
    else
        m = heaviest + (lightest - heaviest) * ParticleRandom();
    particle.m_InverseMass = m;
    if (LoadParticleInt(constants, record->Offset(kCalculateVelocityAsImpulse)))
        particle.m_Velocity = particle.m_Velocity * m;
}
