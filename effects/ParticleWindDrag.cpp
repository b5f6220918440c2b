#include "effects/ParticleWindDrag.h"

#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

#include <algorithm>

void CParticleWindDrag::Update(CParticleSystem& system, const void* constants, float dt)
{
    using namespace ParticleDragMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants || system.GetStateSize() < kStateWithVelocity)
        return;
    // The wind belongs to a loaded level's weather; without a level the
    // particles drag toward VOffset alone.
    const CVector3 target = LoadParticleVector(constants, record->Offset(kWindOffset));
    const bool weighed = system.GetStateSize() >= kStateWithMass;
    const float k = LoadParticleFloat(constants, record->Offset(kDragConstant)) * dt;
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        const float a = std::clamp(k * (weighed ? p.m_InverseMass : 1.0f), 0.0f, 1.0f);
        p.m_Velocity.x += a * (p.m_Velocity.x - target.x);
        p.m_Velocity.y += a * (p.m_Velocity.y - target.y);
    }
}
