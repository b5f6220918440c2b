/*
 * Holds the state of one running text effect; the settings stay in the source object it points to,
 * which must outlive it.
 */
#pragma once

#include "mesh/AttachObject.h"

class CTriggeredTextConstants;

// A live "text" effect: counts its showings and the time to the next.
class CTriggeredText : public CAttachObject
{
public:
    void Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t attachIndex,
              CAttachObjectSourceData* data) override;
    void Tick(float dt) override;
    void CollectTriggerIDs(std::set<uint32_t>& ids) override;

    uint32_t GetShownCount() const { return m_ShownCount; }
    float GetTimer() const { return m_Timer; }

private:
    CTriggeredTextConstants* m_pConstants = nullptr;
    CAttachObjectCarrier* m_pCarrier = nullptr;
    CMeshInstance* m_pInstance = nullptr;
    uint32_t m_ShownCount = 0;
    // Seconds left until the next showing; at or below zero a showing is allowed.
    float m_Timer = 0.0f;
};
