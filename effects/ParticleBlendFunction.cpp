/*
 * Remembers a start and a target colour for each particle slot when a particle is born, then
 * recomputes the particle's colour from that pair on every update. Because each blend begins from
 * the stored pair and not from the current colour, errors do not build up. The timing function is
 * read at the particle's life or at the system's total time, and the two modes blend in opposite
 * directions.
 */
#include "effects/ParticleBlendFunction.h"

#include "assets/FunctionNodeParamDef.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"

CParticleModule* CParticleBlendFunction::CreateInstance() const
{
    auto* copy = new CParticleBlendFunction();
    copy->SetRegisteredConstants(GetRegisteredConstants());
    return copy;
}

void CParticleBlendFunction::InitParticle(CParticleSystem& system, const void* constants,
                                          ParticleState& particle, int32_t index, const CXForm&,
                                          const CVector3&, void*)
{
    using namespace ParticleBlendMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants || index < 0)
        return;
    CColor target = ParamLoad<CColor>(ParamOffset(constants, record->Offset(kBlendColor1)));
    target.Lerp(ParamLoad<CColor>(ParamOffset(constants, record->Offset(kBlendColor2))),
                ParticleRandom());
    // Slots are handed out densely: a new one is the next entry.
    if (size_t(index) >= m_Pairs.size())
        m_Pairs.resize(size_t(index) + 1);
    // The start colour must be saved here, before either branch below overwrites the particle's
    // colour.
    m_Pairs[size_t(index)] = {particle.m_Color, target};
    const void* timing = ParamOffset(constants, record->Offset(kTiming));
    if (LoadParticleInt(constants, record->Offset(kBlendOverLife)))
    {
        // Over life, a function value of 0 gives the target and 1 the start colour; in the other
        // branch 0 gives the start and 1 the target.
        CColor color = target;
        color.Lerp(m_Pairs[size_t(index)].first, EvaluateFunctionNode(timing, 0.0f));
        particle.m_Color = color;
    }
    else
    {
        CColor color = particle.m_Color;
        color.Lerp(target, EvaluateFunctionNode(timing, system.GetTotalTime()));
        particle.m_Color = color;
    }
}

void CParticleBlendFunction::Update(CParticleSystem& system, const void* constants, float)
{
    using namespace ParticleBlendMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants)
        return;
    const void* timing = ParamOffset(constants, record->Offset(kTiming));
    const bool overLife = LoadParticleInt(constants, record->Offset(kBlendOverLife)) != 0;
    // System time is the same for the whole pass, so one evaluation serves all particles.
    const float x = overLife ? 0.0f : EvaluateFunctionNode(timing, system.GetTotalTime());
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        const size_t slot = size_t(index);
        // Step on before the test below, or its continue would repeat the same particle for ever.
        index = p.m_Next;
        if (slot >= m_Pairs.size())
            continue;
        const auto& [start, target] = m_Pairs[slot];
        CColor color = overLife ? target : start;
        color.Lerp(overLife ? start : target,
                   overLife ? EvaluateFunctionNode(timing, p.m_Life) : x);
        p.m_Color = color;
    }
}
