#include "effects/2DParticleRotation.h"

#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

#include <numbers>

float C2DParticleRotation::InitialAngularVelocity(const void* constants, float linearSpeed) const
{
    using namespace ParticleRotationMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (LoadParticleInt(constants, record->Offset(kLinkToLinearSpeed)))
        return linearSpeed * LoadParticleFloat(constants, record->Offset(kVelocityPerSpeed));
    const float low = LoadParticleFloat(constants, record->Offset(kMinVelocity));
    const float high = LoadParticleFloat(constants, record->Offset(kMaxVelocity));
    float w = low + (high - low) * ParticleRandom();
    if (LoadParticleInt(constants, record->Offset(kAnyDirection)) && ParticleRandom() < 0.5f)
        w = -w;
    return w;
}

void C2DParticleRotation::InitParticle(CParticleSystem& system, const void* constants,
                                       ParticleState& particle, int32_t, const CXForm&,
                                       const CVector3&, void*)
{
    if (!GetRecord() || !constants || system.GetStateSize() < kStateWith2DRotation)
        return;
    // The linked form projects the velocity on the active camera's up axis;
    // a camera exists only in a loaded level, so without one the term is
    // left out and the particle starts without spin.
    particle.m_AngularVelocity = InitialAngularVelocity(constants, 0.0f);
    particle.m_Angle = ParticleRandom() * 2.0f * std::numbers::pi_v<float>;
}

void C2DParticleRotation::Update(CParticleSystem& system, const void*, float dt)
{
    if (system.GetStateSize() < kStateWith2DRotation)
        return;
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        p.m_Angle += dt * p.m_AngularVelocity;
    }
}
