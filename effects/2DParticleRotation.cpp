/*
 * Gives each particle a starting angle and spin rate, then turns it every update. InitParticle
 * gets the rate from the constants through InitialAngularVelocity and stores it with the angle in
 * the particle, so Update needs only that state. Both return early when the system's particle
 * state is too small for the rotation fields.
 */
#include "effects/2DParticleRotation.h"

#include "core/math/CameraView.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

#include <numbers>

float C2DParticleRotation::InitialAngularVelocity(const void* constants, float linearSpeed) const
{
    using namespace ParticleRotationMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    // The linked form returns here, so neither the range nor the random sign applies to it.
    if (LoadParticleInt(constants, record->Offset(kLinkToLinearSpeed)))
        return linearSpeed * LoadParticleFloat(constants, record->Offset(kVelocityPerSpeed));
    const float low = LoadParticleFloat(constants, record->Offset(kMinVelocity));
    const float high = LoadParticleFloat(constants, record->Offset(kMaxVelocity));
    // Limits of 2 and 6 with a draw of 0.25 give 2 + 4 * 0.25 = 3, which the flip below may turn
    // into -3.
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
    // The linked form spins with the speed across the active camera's view;
    // without a level's camera the particle starts without spin.
    const CCameraView* camera = GetLevelCameraView();
    // The result is signed, so in the linked form opposite directions across the view spin
    // opposite ways.
    const float across =
        camera ? Vec3Dot(particle.m_Velocity, camera->m_XForm.orientation.row[1]) : 0.0f;
    particle.m_AngularVelocity = InitialAngularVelocity(constants, across);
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
