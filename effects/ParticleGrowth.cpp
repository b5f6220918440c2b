/*
 * Drives particle size from a function of age in one of three modes picked by the growth type: set
 * it, add to it or scale it. InitParticle handles just the setting mode, at age 0, and Update
 * walks the live list for all three.
 */
#include "effects/ParticleGrowth.h"

#include "assets/FunctionNodeParamDef.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

void CParticleGrowth::InitParticle(CParticleSystem&, const void* constants, ParticleState& particle,
                                   int32_t, const CXForm&, const CVector3&, void*)
{
    using namespace ParticleGrowthMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    // Types 1 and 2 build on the size the particle already has, so it is left alone here.
    if (record && constants && LoadParticleInt(constants, record->Offset(kGrowthType)) == 0)
        particle.m_Size =
            EvaluateFunctionNode(ParamOffset(constants, record->Offset(kTiming)), 0.0f);
}

void CParticleGrowth::Update(CParticleSystem& system, const void* constants, float dt)
{
    using namespace ParticleGrowthMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants)
        return;
    const int32_t type = LoadParticleInt(constants, record->Offset(kGrowthType));
    if (type < 0 || type > 2)
        return;
    const CParticleFunction timing(ParamOffset(constants, record->Offset(kTiming)));
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        const float f = timing(ParticleAge(p));
        // With size 2, f 0.5 and dt 0.1, type 0 gives 0.5, type 1 gives 2.05 and type 2 gives 2.1.
        if (type == 0) // metres
            p.m_Size = f;
        else if (type == 1) // metres per second
            p.m_Size += dt * f;
        else // fraction per second
            p.m_Size *= 1.0f + dt * f;
    }
}
