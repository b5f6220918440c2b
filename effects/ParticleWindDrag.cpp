#include "effects/ParticleWindDrag.h"

#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "render/WeatherManager.h"

#include <algorithm>

void CParticleWindDrag::Update(CParticleSystem& system, const void* constants, float dt)
{
    using namespace ParticleDragMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants || system.GetStateSize() < kStateWithVelocity)
        return;
    // Toward the loaded level's wind; without a level toward VOffset alone.
    CVector3 target = LoadParticleVector(constants, record->Offset(kWindOffset));
    IGameLevel* level = GetCurrentLevel();
    if (const CWeatherManager* weather = level ? level->GetWeatherManager() : nullptr)
    {
        target.x += weather->GetWind().x;
        target.y += weather->GetWind().y;
    }
    const bool weighed = system.GetStateSize() >= kStateWithMass;
    const float k = LoadParticleFloat(constants, record->Offset(kDragConstant)) * dt;
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        // A negative constant draws the velocity toward the wind (as far as
        // the wind itself at -1), a positive one pushes it further away.
        const float a = std::clamp(k * (weighed ? p.m_InverseMass : 1.0f), -1.0f, 1.0f);
        p.m_Velocity.x += a * (p.m_Velocity.x - target.x);
        p.m_Velocity.y += a * (p.m_Velocity.y - target.y);
    }
}
