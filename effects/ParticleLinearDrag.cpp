/*
 * Slows particles on each update by scaling their velocity with a factor made from drag constant,
 * time step and inverse mass.
 */
#include "effects/ParticleLinearDrag.h"

#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

#include <algorithm>

void CParticleLinearDrag::Update(CParticleSystem& system, const void* constants, float dt)
{
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants || system.GetStateSize() < kStateWithVelocity)
        return;
    const bool weighed = system.GetStateSize() >= kStateWithMass;
    const float k =
        LoadParticleFloat(constants, record->Offset(ParticleDragMembers::kDragConstant)) * dt;
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        const float inverseMass = weighed ? p.m_InverseMass : 1.0f;
        // A negative constant slows: -0.5 with dt 0.1 and inverse mass 2 gives 0.9. The clamp
        // stops a long step from reversing the velocity and a positive constant from raising it.
        p.m_Velocity = p.m_Velocity * std::clamp(1.0f + k * inverseMass, 0.0f, 1.0f);
    }
}
