/*
 * Adapts a particle system to the interface the weather drives: strength, transform, update and
 * render calls go straight to the system held inside. The constructor starts it with no node, an
 * identity transform and an emit rate scale of 0, so its generators stay idle until SetStrength
 * raises it.
 */
#include "effects/ParticlePrecipitation.h"

#include "effects/ParticleSystem.h"

namespace
{
class CParticlePrecipitation : public IPrecipitation
{
public:
    explicit CParticlePrecipitation(int32_t slot)
    {
        CXForm identity;
        identity.SetIdentity();
        m_System.StartByIndex(slot, nullptr, identity, 0.0f, true);
    }

    void SetStrength(float strength) override { m_System.SetEmitRateScale(strength); }
    float GetStrength() const override { return m_System.GetEmitRateScale(); }
    void SetEmitterXform(const CXForm& xform) override { m_System.SetEmitterXform(xform); }
    const CXForm& GetEmitterXform() const override { return m_System.GetEmitterXform(); }
    void Update(float dt) override { m_System.Update(dt); }
    void Render(CRenderContext& context) override { m_System.Render(context); }

private:
    CParticleSystem m_System;
};
} // namespace

std::unique_ptr<IPrecipitation> MakeParticlePrecipitation(int32_t slot)
{
    return std::make_unique<CParticlePrecipitation>(slot);
}
