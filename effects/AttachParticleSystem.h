#pragma once

#include "assets/KeptMemberOffset.h"
#include "mesh/AttachObject.h"

#include <memory>

class CParticleEmitterInfo;
class CParticleSystem;

// A live "particlesystem" effect: owns its particle system, started silent
// and driven by the trigger value each tick; a rise of the trigger from 0
// starts the system's time again.
class CAttachParticleSystem : public CAttachObject
{
public:
    CAttachParticleSystem();
    ~CAttachParticleSystem() override;

    void Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t attachIndex,
              CAttachObjectSourceData* data) override;
    void Tick(float dt) override;
    void Render(CRenderContext& context) override;
    CBox& GetBounds(CBox& out) override;
    void CollectTriggerIDs(std::set<uint32_t>& ids) override;
    const char* GetParticleSystemName() const override;
    void RereadDistanceDetail() override;

    CParticleSystem* GetParticleSystem() const { return m_pSystem.get(); }

private:
    void StartSystem(float emitScale);

    CParticleEmitterInfo* m_pConstants = nullptr;
    CAttachObjectCarrier* m_pCarrier = nullptr;
    CMeshInstance* m_pInstance = nullptr;
    int32_t m_AttachIndex = -1;
    std::unique_ptr<CParticleSystem> m_pSystem;
    float m_PreviousValue = 0.0f;
    // Where the definition says whether the emitter's colour shades it, read
    // every tick.
    CKeptMemberOffset m_ShadeOffset;
};
