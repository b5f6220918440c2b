/*
 * Supplies what the modules share: finding or building their constants types, checking that a
 * record is usable, drawing random numbers, and evaluating function constants cheaply over many
 * particles.
 */
#include "effects/ParticleModule.h"

#include "assets/FunctionNodeParamDef.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "core/Random.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"

CParamDef* CParticleModule::FindOrRegisterConstants(const char* name)
{
    CParamManager* manager = GetParamManager();
    if (!manager)
        return nullptr;
    if (CParamDef* found = manager->FindParamDef(name))
        return found;
    CParamDef* made = MakeParticleModuleConstants(name);
    // Registration can be refused; the new record is then still owned here, so it is deleted and
    // the caller gets null.
    if (made && !manager->RegisterParamDef(made))
    {
        delete made;
        made = nullptr;
    }
    return made;
}

float ParticleRandom()
{
    return float(EngineRand()) * (1.0f / float(kEngineRandMax));
}

const CParticleConstantsParamDef* CParticleModule::GetRecord() const
{
    const auto* record = dynamic_cast<const CParticleConstantsParamDef*>(m_pConstantsDef);
    return record && record->IsComplete() ? record : nullptr;
}

// m_Value is computed from m_bConstant, so the members must stay declared in this order. A null
// node counts as not constant and goes through Evaluate.
CParticleFunction::CParticleFunction(const void* node)
    : m_pNode(node),
      m_bConstant(node && CPolyParamDef::GetTypeIndex(node) == CFunctionNodeParamDef::kConstant),
      m_Value(m_bConstant ? EvaluateFunctionNode(node, 0.0f) : 0.0f)
{
}

float CParticleFunction::Evaluate(float x) const
{
    return EvaluateFunctionNode(m_pNode, x);
}
