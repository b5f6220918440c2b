#pragma once

#include <cstdint>
#include <set>

class CAttachObjectCarrier;
class CBipedAnimController;
class CIOStream;
class CMeshInstance;

// The biped controller of the creature a carrier belongs to (its owner
// answering the creature interface); null for any other carrier and for a
// creature without one.
const CBipedAnimController* CreatureControllerOf(const CAttachObjectCarrier* carrier);

// How strongly an effect on an effect attach point acts this frame: a
// trigger of its carrier (local trigger ID) times a scalar channel of the
// mesh's current animation (animation trigger ID). The first member of the
// constants of every effect kind; 24 bytes when stored.
struct CTriggerRecord
{
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kStoredSize = 24;

    uint32_t m_TriggerID = 0; // stored only
    uint32_t m_LocalTriggerID = 0;
    uint32_t m_AnimTriggerID = 0;
    int32_t m_Version = kVersion;
    uint32_t m_Reserved[2] = {0, 0};

    // The trigger value: the effect acts while it is above 0.
    float EvaluateTrigger(const CAttachObjectCarrier* carrier, CMeshInstance* instance) const;
    // "eventType", "globalTriggerID"/"triggerID"/"trigger", "localTriggerID"
    // (over "eventType") and "animTriggerID", numbers truncated.
    void ReadTriggerProperties(const char* text);
    bool Serialize(CIOStream& stream, bool write);
    void CollectTriggerIDs(std::set<uint32_t>& ids) const
    {
        if (m_LocalTriggerID != 0)
            ids.insert(m_LocalTriggerID);
    }
};
