/*
 * Writes the stretch field from the function: its value at 0 when a particle is made, then its
 * value at the particle's age on each update. Both methods do nothing without constants or when
 * the system's records are too short for that field.
 */
#include "effects/ParticleSquashAndStretch.h"

#include "assets/FunctionNodeParamDef.h"
#include "effects/ParticleSystem.h"

void CParticleSquashAndStretch::InitParticle(CParticleSystem& system, const void* constants,
                                             ParticleState& particle, int32_t, const CXForm&,
                                             const CVector3&, void*)
{
    if (constants && system.GetStateSize() >= kStateWithStretch)
        particle.m_Stretch = EvaluateFunctionNode(constants, 0.0f);
}

void CParticleSquashAndStretch::Update(CParticleSystem& system, const void* constants, float)
{
    if (!constants || system.GetStateSize() < kStateWithStretch)
        return;
    const CParticleFunction f(constants);
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        p.m_Stretch = f(ParticleAge(p));
    }
}
