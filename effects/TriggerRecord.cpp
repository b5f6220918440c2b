/*
 * Reads, stores and evaluates the trigger that decides how strongly an effect acts.
 * ReadTriggerProperties takes the IDs from property text, and EvaluateTrigger later multiplies the
 * carrier's value for the local ID by an animation channel. An ID of 0 leaves its factor out, so a
 * record with neither ID evaluates to 1.
 */
#include "effects/TriggerRecord.h"

#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/BipedAnimController.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "physics/objects/Creature.h"

#include <cmath>

namespace
{
// Property numbers are read as floats and truncated; out-of-range values
// give 0 rather than an undefined conversion.
uint32_t TriggerIdFromFloat(float value)
{
    const double t = std::trunc(double(value));
    // Written as a negated range test so that NaN also gives 0.
    if (!(t >= -2147483648.0 && t <= 4294967295.0))
        return 0;
    // Negative numbers pass through int32 and keep their bit pattern: -1.9 truncates to -1 and
    // becomes 0xFFFFFFFF.
    return t < 0.0 ? uint32_t(int32_t(t)) : uint32_t(t);
}
} // namespace

const CBipedAnimController* CreatureControllerOf(const CAttachObjectCarrier* carrier)
{
    CGameObject* owner = carrier ? carrier->GetOwnerObject() : nullptr;
    const auto* creature =
        owner ? dynamic_cast<CCreature*>(owner->GetInterface(CAIGameObject::kInterfaceCreature))
              : nullptr;
    return creature ? creature->GetAnimController() : nullptr;
}

float CTriggerRecord::EvaluateTrigger(const CAttachObjectCarrier* carrier,
                                      CMeshInstance* instance) const
{
    // Without a carrier ID 0 counts as fully on and other IDs as off.
    const auto carrierValue = [&](uint32_t id)
    { return carrier ? carrier->GetTriggerValue(id) : (id == 0 ? 1.0f : 0.0f); };
    // Records of another version use the local trigger alone; their animation ID is ignored.
    if (m_Version != kVersion)
        return m_LocalTriggerID != 0 ? carrierValue(m_LocalTriggerID) : 1.0f;
    float value = 1.0f;
    if (m_LocalTriggerID != 0)
    {
        value = carrierValue(m_LocalTriggerID);
        // Zero cannot be raised by the second factor, so the animation lookup is skipped.
        if (value == 0.0f)
            return 0.0f;
    }
    if (m_AnimTriggerID == 0)
        return value;
    // A creature's walk plays through its biped controller: the sequence it
    // shows carries the channel.
    if (const CBipedAnimController* controller = CreatureControllerOf(carrier))
    {
        const CKeySequenceXForm* sequence = controller->GetCurrentSequence();
        // A creature showing no sequence gives 0; it does not fall back to the mesh instance's
        // channel.
        return sequence ? value * sequence->IsEventActive(int(m_AnimTriggerID)) : 0.0f;
    }
    // A carrier value of 0.5 and a channel of 0.5 give 0.25.
    return instance ? value * instance->GetCurrentScalarChannel(int(m_AnimTriggerID)) : 0.0f;
}

void CTriggerRecord::ReadTriggerProperties(const char* text)
{
    m_LocalTriggerID = HasPropertyKeyword(text, "eventType")
                           ? TriggerIdFromFloat(ReadPropertyFloat(text, "eventType", 0.0f))
                           : 0;
    m_AnimTriggerID = 0;
    m_TriggerID = TriggerIdFromFloat(ReadPropertyFloat(text, "globalTriggerID", 0.0f));
    // The older spellings are tried in turn while the ID is still 0, so an explicit 0 counts as
    // absent here.
    if (m_TriggerID == 0)
        m_TriggerID = TriggerIdFromFloat(ReadPropertyFloat(text, "triggerID", 0.0f));
    if (m_TriggerID == 0)
        m_TriggerID = TriggerIdFromFloat(ReadPropertyFloat(text, "trigger", 0.0f));
    // Presence decides here, not the value: "eventType" 5 with "localTriggerID" 0 ends as 0, which
    // removes the carrier factor.
    if (HasPropertyKeyword(text, "localTriggerID"))
        m_LocalTriggerID = TriggerIdFromFloat(ReadPropertyFloat(text, "localTriggerID", 0.0f));
    if (HasPropertyKeyword(text, "animTriggerID"))
        m_AnimTriggerID = TriggerIdFromFloat(ReadPropertyFloat(text, "animTriggerID", 0.0f));
    // EvaluateTrigger honours the animation ID only under this version.
    m_Version = kVersion;
    m_Reserved[0] = m_Reserved[1] = 0;
}

bool CTriggerRecord::Serialize(CIOStream& stream, bool write)
{
    return SerializeUInt32(&m_TriggerID, stream, write) &&
           SerializeUInt32(&m_LocalTriggerID, stream, write) &&
           SerializeUInt32(&m_AnimTriggerID, stream, write) &&
           SerializeInt32(&m_Version, stream, write) &&
           SerializeUInt32Array(m_Reserved, 2, stream, write);
}
