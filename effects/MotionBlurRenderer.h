#pragma once

#include "effects/ParticleModule.h"

#include <vector>

class CCameraView;

// Draws each particle with a trail: a beam from where it was StreakDelay
// ago (or from its birth position with LockTailPos), or a row of
// billboards spaced along its recent positions. Every system has its own
// copy, which keeps the recent positions of every particle slot.
class CMotionBlurRenderer : public CParticleModule
{
public:
    // The trail is at most this many frames long and has at most this many
    // billboards, whatever the constants ask: a stored effect cannot make a
    // trail that exhausts memory or time.
    static constexpr uint32_t kMaxHistory = 1024;
    static constexpr int32_t kMaxPoints = 1024;

    const char* GetTypeName() const override { return "MotionBlurRenderer"; }
    uint32_t GetFlags() const override { return 0x17; }
    uint32_t GetStateSize() const override { return 32; }
    CParticleModule* CreateInstance() const override;
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("MotionBlurRenderer"); }
    void StartForSystem(const void* constants, CParticleSystem& system) override;
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    void Render(CParticleSystem& system, const void* constants, CRenderContext& context) override;
    bool ReservedQuery() const override { return false; }

    uint32_t GetHistoryLength() const { return m_HistoryLength; }

private:
    // The camera whose view space the history is kept in: with CameraBlur
    // the level's active camera (so a turning camera streaks); null (the
    // world) otherwise.
    const CCameraView* BlurCamera(const void* constants);

    // Positions in the world, or in the camera's view space while
    // m_bViewSpace (CameraBlur with a level's camera).
    std::vector<std::vector<CVector3>> m_History; // per particle slot
    bool m_bViewSpace = false;
    uint32_t m_HistoryLength = 1;
    uint32_t m_Current = 0;
    std::vector<CVector3> m_Points;
};
