#include "effects/ParticleAlphaFunction.h"

#include "assets/FunctionNodeParamDef.h"
#include "effects/ParticleSystem.h"

#include <cmath>

namespace
{
// The function value as an alpha byte: only the low 8 bits of the whole
// value are kept (1.2 gives 306, stored as 50), as stored effects expect.
// A float of 2^31 or more is a multiple of 256, so its low bits are 0; so
// are a NaN's and an infinity's, which no integer holds.
uint8_t AlphaByteFromFunction(float value)
{
    const float scaled = value * 255.0f;
    if (!(std::fabs(scaled) < 2147483648.0f))
        return 0;
    return uint8_t(uint32_t(int64_t(scaled)) & 0xFFu);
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
