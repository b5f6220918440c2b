#pragma once

#include "core/math/Vector3.h"
#include "mesh/AttachObject.h"

#include <vector>

class CTriggeredSoundConstants;

// A live "sound" effect. Idle (elapsed -1) until its trigger fires, then
// playing (a handle, elapsed from 0), then waiting (no handle) until the
// entry's delay has passed, then idle again.
class CTriggeredSound : public CAttachObject
{
public:
    CTriggeredSound();
    ~CTriggeredSound() override;

    void Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t attachIndex,
              CAttachObjectSourceData* data) override;
    void Tick(float dt) override;
    // The debug view: with engine debugging on and S held, a positional
    // effect's minimum (green) and maximum (red) radius as wire spheres
    // round its point, and with a height the same at the top and a purple
    // line between.
    void Render(CRenderContext& context) override;
    CBox& GetBounds(CBox& out) override;
    void CollectTriggerIDs(std::set<uint32_t>& ids) override;

    int32_t GetPlayingHandle() const { return m_PlayingHandle; }
    int32_t GetCurrentEntry() const { return m_CurrentEntry; }
    uint32_t GetPlayCount() const { return m_PlayCount; }
    float GetElapsed() const { return m_Elapsed; }
    uint32_t GetEmitterKey() const { return m_EmitterKey; }
    const std::vector<int32_t>& GetCueIds() const { return m_CueIds; }

private:
    bool IsPositional() const;
    void Stop();

    CTriggeredSoundConstants* m_pConstants = nullptr;
    CAttachObjectCarrier* m_pCarrier = nullptr;
    CMeshInstance* m_pInstance = nullptr;
    int32_t m_AttachIndex = -1;
    std::vector<int32_t> m_CueIds;
    CVector3 m_LastPosition = {0.0f, 0.0f, 0.0f};
    bool m_bHasLastPosition = false;
    int32_t m_PlayingHandle = -1;
    int32_t m_CurrentEntry = -1;
    uint32_t m_PlayCount = 0;
    float m_Elapsed = -1.0f;
    // The emitter the effect's positional sounds share, its own.
    uint32_t m_EmitterKey;
};
