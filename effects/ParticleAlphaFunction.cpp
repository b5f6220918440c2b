#include "effects/ParticleAlphaFunction.h"

#include "assets/FunctionNodeParamDef.h"
#include "effects/ParticleSystem.h"

namespace
{
// The function value as an alpha byte: only the low 8 bits of the whole
// value are kept (1.2 gives 306, stored as 50), as stored effects expect.
uint8_t AlphaByteFromFunction(float value)
{
    return uint8_t(uint32_t(int64_t(value * 255.0f)) & 0xFFu);
}
} // namespace

void CParticleAlphaFunction::InitParticle(CParticleSystem&, const void* constants,
                                          ParticleState& particle, int32_t, const CXForm&,
                                          const CVector3&, void*)
{
    if (constants)
        particle.m_Color.a = AlphaByteFromFunction(EvaluateFunctionNode(constants, 0.0f));
}

void CParticleAlphaFunction::Update(CParticleSystem& system, const void* constants, float)
{
    if (!constants)
        return;
    const CParticleFunction f(constants);
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        p.m_Color.a = AlphaByteFromFunction(f(ParticleAge(p)));
    }
}
