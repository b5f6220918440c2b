/*
 * Plays a mesh's sound triggers as its animations pass their trigger times, and follows the sounds
 * until they end. Create makes one entry for each file record of the instance's mesh. Tick sorts
 * the entries into those whose animation is playing and those that only have sounds left over, and
 * does so again when the operation stack or the sequence a creature shows has changed. UpdateEntry
 * then tends the running sounds, starts new ones on a crossing and ends those tied to an animation
 * that no longer contributes. Render only notes the time, by which Tick notices a group that is no
 * longer drawn.
 */
#include "effects/SoundTriggerGroup.h"

#include "core/GameClock.h"
#include "effects/SoundTriggerFile.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/BipedAnimController.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "mesh/XFormBlendOperations.h"
#include "physics/objects/Creature.h"
#include "sound/SoundMan.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// Emitter keys of sound-trigger entries: one per entry, never -1.
uint32_t NextSoundTriggerEmitterKey()
{
    // Atomic, so entries made on different threads at the same time still draw different keys.
    static std::atomic<uint32_t> next{0x7F000000u};
    uint32_t key = next++;
    if (key == 0xFFFFFFFFu)
        key = next++;
    return key;
}

// The instance of the tree made for that mesh node, or null.
CMeshInstance* FindInstanceOfNode(CMeshInstance* instance, const CShadedMesh* node)
{
    if (!instance)
        return nullptr;
    if (instance->m_pSourceMesh == node)
        return instance;
    // Searches depth first, and the first match ends the search.
    for (const CMeshInstance::ChildEntry& child : instance->m_Children)
        if (CMeshInstance* found = FindInstanceOfNode(child.m_pInstance, node))
            return found;
    return nullptr;
}

// The key sequence a sequence operation of the stack stands for: its own,
// or for a creature the one its biped controller shows, which stands in for
// each. Null for other operations and for no sequence.
const CKeySequenceXForm* PlayedBy(const OpStackEntry& e, const CBipedAnimController* controller)
{
    if (!e.m_pOp || e.m_pOp->m_Type != CXFormControlOp::kKeySequence)
        return nullptr;
    // A controller that shows no sequence gives null here; the operation's own sequence is not
    // used in its place.
    const CKeySequenceXForm* keys = controller ? controller->GetCurrentSequence()
                                               : static_cast<const CKeySequenceXForm*>(e.m_pOp);
    return keys && keys->m_pSequence ? keys : nullptr;
}
} // namespace

// Only looping sounds and those bound to their animation are stopped; other sounds are left to
// play out after the group is gone.
CSoundTriggerGroup::~CSoundTriggerGroup()
{
    CSoundMan* sounds = GetSoundMan();
    for (const auto& entry : m_AllEntries)
        if (entry->m_pRecord->m_bLooping || entry->m_pRecord->m_bEndWithAnimation)
            StopAll(*entry, sounds);
}

CAttachObject* CSoundTriggerGroup::Create(CAttachObjectCarrier& carrier, CMeshInstance& instance)
{
    const CShadedMesh* mesh = instance.m_pSourceMesh;
    if (!mesh || mesh->m_SoundTriggers.empty())
        return nullptr;
    auto* group = new CSoundTriggerGroup();
    group->Init(&carrier, &instance, -1, nullptr);
    // Records of another type are passed over, so a group may come out with fewer entries than the
    // mesh has triggers, or with none.
    for (const auto& record : mesh->m_SoundTriggers)
        if (const auto* read = dynamic_cast<const CSoundTriggerFileRecord*>(record.get()))
            group->AddEntry(new TriggerEntry(read));
    return group;
}

void CSoundTriggerGroup::Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t,
                              CAttachObjectSourceData*)
{
    m_pCarrier = carrier;
    m_pInstance = instance;
    // Counts as a first render, so a new group is not taken for an undrawn one before Render has
    // been called.
    m_LastRenderTime = GetCurrentGameTime();
}

void CSoundTriggerGroup::AddEntry(TriggerEntry* entry)
{
    if (!entry)
        return;
    entry->m_pGroup = this;
    entry->m_EmitterKey = NextSoundTriggerEmitterKey();
    m_AllEntries.emplace_back(entry);
    // With the stamp at 0, a nonzero change count makes the next Tick rebuild the lists and so
    // take in the new entry.
    m_AnimationStamp = 0;
}

void CSoundTriggerGroup::Render(CRenderContext&)
{
    m_LastRenderTime = GetCurrentGameTime();
}

void CSoundTriggerGroup::CollectTriggerIDs(std::set<uint32_t>& ids)
{
    // An event id of 0 stands for no event and is not reported.
    for (const auto& entry : m_AllEntries)
        if (entry->m_pRecord->m_EventID != 0)
            ids.insert(uint32_t(entry->m_pRecord->m_EventID));
}

// The handles are forgotten even when there is no sound manager to stop them.
void CSoundTriggerGroup::StopAll(TriggerEntry& entry, CSoundMan* sounds)
{
    if (sounds)
        for (int32_t handle : entry.m_Playing)
            sounds->StopSound(handle);
    entry.m_Playing.clear();
}

void CSoundTriggerGroup::CollectPlaying(std::vector<Playing>& out) const
{
    out.clear();
    // Walks from the top of the stack down. For a creature each sequence operation yields the
    // controller's sequence, so the same one can appear more than once. The times are raw;
    // UpdateEntry turns them into local ones.
    const std::vector<OpStackEntry>& stack = m_pInstance->m_OpStack;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (const CKeySequenceXForm* keys = PlayedBy(*it, m_pController))
            out.push_back({keys->m_pSequence, keys->m_Time});
}

const CKeySequenceXForm* CSoundTriggerGroup::ShownSequence() const
{
    // Null without a controller, so for other carriers only the stack's change count can cause a
    // rebuild.
    return m_pController ? m_pController->GetCurrentSequence() : nullptr;
}

void CSoundTriggerGroup::RebuildLists()
{
    // Both stamps are taken before sorting, as Tick compares them to decide on the next rebuild.
    // An entry that is neither played nor still sounding lands in no list and costs nothing until
    // then.
    m_AnimationStamp = m_pInstance->GetOpStackChangeCount();
    m_pStampSequence = ShownSequence();
    m_Active.clear();
    m_Finishing.clear();
    std::vector<Playing> playing;
    CollectPlaying(playing);
    for (const auto& entry : m_AllEntries)
    {
        const bool played = std::any_of(
            playing.begin(), playing.end(),
            [&](const Playing& p)
            { return std::strcmp(p.m_pSequence->m_Name, entry->m_pRecord->m_AnimationName) == 0; });
        if (played)
            m_Active.push_back(entry.get());
        else if (!entry->m_Playing.empty())
            m_Finishing.push_back(entry.get());
    }
}

void CSoundTriggerGroup::GetRecordWorldMatrix(const CSoundTriggerFileRecord& record,
                                              CXForm& out) const
{
    // If the instance tree holds no instance of the record's node, the root stands in for it.
    CMeshInstance* holder = FindInstanceOfNode(m_pInstance, record.m_pNode);
    if (!holder)
        holder = m_pInstance;
    if (holder->m_pSourceMesh == record.m_pNode)
        holder->GetAttachPointWorldMatrix(record.m_AttachIndex, out);
    else
    {
        out = holder->GetWorldXForm();
        out.position = out.TransformPoint(record.m_AttachPosition);
    }
}

// Tells whether the step from the previous local time to t passes the trigger, and stores t for
// the next step. A sequence of another name returns before the stored time is touched, so it does
// not disturb this entry's progress.
bool CSoundTriggerGroup::Crosses(TriggerEntry& entry, const CAnimationSequence& sequence,
                                 float t) const
{
    const CSoundTriggerFileRecord& record = *entry.m_pRecord;
    if (std::strncmp(sequence.m_Name, record.m_AnimationName, CAnimationSequence::kNameSize) != 0)
        return false;
    float& p = entry.m_PreviousTime;
    // Only a stackable sound that does not loop may start while an earlier one is still playing.
    // Time is advanced all the same, so a trigger passed meanwhile is not made up for later.
    if (!((record.m_bStackablePlayedSound && !record.m_bLooping) || entry.m_Playing.empty()))
    {
        p = t;
        return false;
    }
    const float trigger = record.m_LocalAnimationTriggerTime;
    bool crossed;
    if (sequence.m_Mode == CAnimationSequence::kModeReverseLoop ||
        sequence.m_Mode == CAnimationSequence::kModeReverseOnce)
    {
        // Played in reverse, a jump forward of more than 0.1 s is the wrap. The stored time
        // becomes a value far past the end, so the next frame can reach triggers near the end. A
        // stored -1 takes this path too when t is 0 or more.
        if (t > p && t - p > 0.1f)
        {
            p = 10000000.0f;
            return false;
        }
        crossed = t <= trigger && trigger < p;
    }
    else
    {
        // A step back of more than 0.1 s is the sequence wrapping: the frame
        // fires nothing, and the next cycle starts from before the start.
        if (t < p && p - t > 0.1f)
        {
            p = -1.0f;
            return false;
        }
        // The interval includes its start but not its end, so a trigger exactly on a frame time
        // fires once: for 0.50, the step 0.48 to 0.50 does not fire and the step 0.50 to 0.52
        // does.
        crossed = p <= trigger && trigger < t;
    }
    p = t;
    return crossed;
}

// Walks the stack from the top to find how much the entry's animation contributes under the blends
// above it. The first sequence of that name decides; when none is found the animation has gone and
// the answer is true.
bool CSoundTriggerGroup::ShouldEndWithAnimation(const TriggerEntry& entry) const
{
    std::vector<float> weights;
    std::vector<int> counters;
    int n = 0;
    const std::vector<OpStackEntry>& stack = m_pInstance->m_OpStack;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    {
        const CXFormControlOp* op = it->m_pOp;
        if (!op)
            continue;
        if (op->m_Type == CXFormControlOp::kAutoBlend ||
            op->m_Type == CXFormControlOp::kManualBlend)
        {
            const float weight = op->m_Type == CXFormControlOp::kAutoBlend
                                     ? static_cast<const CXFormAutoBlendOperation*>(op)->m_Weight
                                     : static_cast<const CXFormManualBlendOperation*>(op)->m_Weight;
            weights.push_back(weight);
            // A nested blend counts as an operand of the blend around it.
            if (!counters.empty())
                ++counters.back();
            counters.push_back(0);
            n = 0;
            continue;
        }
        const CKeySequenceXForm* keys = PlayedBy(*it, m_pController);
        if (!keys)
            continue;
        // Each sequence operation is compared with the sequence it stands
        // for.
        if (std::strncmp(keys->m_pSequence->m_Name, entry.m_pRecord->m_AnimationName,
                         CAnimationSequence::kNameSize) == 0)
        {
            // With no blend weight in force the sequence counts in full, so its sounds go on.
            if (weights.empty())
                return false;
            // Multiplies the weights down to the sequence, taking 1 - weight for a nested blend
            // whose first operand has already gone by. With an outer weight of 0.25 and an inner
            // one of 0.4, the inner blend's first sequence gets 0.1 and its second 0.25 * 0.6 =
            // 0.15. Only an exact 0 ends the sounds, so a faint remainder keeps them.
            float contribution = weights[0];
            for (size_t k = 1; k < weights.size(); ++k)
                contribution *= counters[k] != 0 ? 1.0f - weights[k] : weights[k];
            return contribution == 0.0f;
        }
        if (!counters.empty())
            ++counters.back();
        // Counts sequences since the last blend; the second one completes the innermost blend,
        // whose weight is then dropped.
        if (++n == 2)
        {
            if (!weights.empty())
                weights.pop_back();
            n = 0;
            if (!counters.empty())
                counters.pop_back();
            while (!counters.empty() && counters.back() == 2)
                counters.pop_back();
            if (!counters.empty())
                ++counters.back();
        }
    }
    return true;
}

// Works in a fixed order: running sounds are dropped or moved first, so an entry whose last sound
// has just ended can fire again in the same call. Crossings come next, and the animation test
// last, which can also stop a sound begun a moment before.
void CSoundTriggerGroup::UpdateEntry(TriggerEntry& entry, CSoundMan& sounds,
                                     const CVector3& listener)
{
    const CSoundTriggerFileRecord& record = *entry.m_pRecord;
    const auto triggerValue = [&]
    {
        // Without a carrier, entries with no event play at full value and entries that wait for an
        // event stay silent.
        return m_pCarrier ? m_pCarrier->GetTriggerValue(uint32_t(record.m_EventID))
                          : (record.m_EventID == 0 ? 1.0f : 0.0f);
    };
    if (!entry.m_Playing.empty())
    {
        const float value = triggerValue();
        CXForm world;
        GetRecordWorldMatrix(record, world);
        for (auto it = entry.m_Playing.begin(); it != entry.m_Playing.end();)
        {
            const int32_t handle = *it;
            // A trigger value of 0 ends the entry's running sounds as well as preventing new ones.
            bool drop = !sounds.IsSoundAlive(handle) || value == 0.0f;
            if (!drop && record.m_bPositional)
            {
                sounds.SetEmitterPositionVelocity(uint32_t(sounds.GetSoundEmitter(handle)),
                                                  world.position, {0.0f, 0.0f, 0.0f});
                const CVector3 d = world.position - listener;
                const float range = sounds.GetCueRange(sounds.GetSoundCue(handle));
                // Compares squares to avoid a root: with a range of 10, a listener 11 away gives
                // 121 > 100 and the sound is dropped. Looping sounds are kept at any distance.
                drop = Vec3Dot(d, d) > range * range && !record.m_bLooping;
            }
            if (drop)
            {
                sounds.StopSound(handle);
                it = entry.m_Playing.erase(it);
            }
            else
                ++it;
        }
    }

    std::vector<Playing> playing;
    CollectPlaying(playing);
    bool valueKnown = false;
    float value = 0.0f;
    for (const Playing& p : playing)
    {
        const float t = p.m_pSequence->GetLocalTime(p.m_Time);
        if (!Crosses(entry, *p.m_pSequence, t))
            continue;
        // The value is asked for only after a crossing, and once at most for all sequences of this
        // call.
        if (!valueKnown)
        {
            value = triggerValue();
            valueKnown = true;
        }
        const int32_t cue = sounds.FindCue(record.m_WavFilename);
        // Crosses has already moved the stored time, so a trigger refused here is not tried again
        // until the animation passes it anew.
        if (!(record.m_VolumeScalar * value > 0.0f) || cue == -1)
            continue;
        int32_t handle;
        if (record.m_bPositional)
        {
            CXForm world;
            GetRecordWorldMatrix(record, world);
            handle = sounds.PlayCueAt(cue, entry.m_EmitterKey, world.position, -1, 0, 0);
        }
        else
            handle = sounds.PlayCue(cue, 0xFFFFFFFFu, -1, 0, 0);
        // Only a sound that really started is remembered; a failed one would otherwise block
        // entries that may not stack.
        if (handle != -1 && sounds.IsSoundAlive(handle))
            entry.m_Playing.push_back(handle);
    }

    if (!entry.m_Playing.empty() && (record.m_bLooping || record.m_bEndWithAnimation) &&
        ShouldEndWithAnimation(entry))
        StopAll(entry, &sounds);
}

void CSoundTriggerGroup::Tick(float)
{
    CSoundMan* sounds = GetSoundMan();
    if (!m_pInstance || !sounds)
        return;
    // The cast gives null for a null carrier or one that is no creature. The controller must be
    // refreshed before the test below, because ShownSequence and CollectPlaying read it.
    const auto* creature = dynamic_cast<const CCreature*>(m_pCarrier);
    m_pController = creature ? creature->GetAnimController() : nullptr;
    // A creature's controller changes what it shows (a walk for a run) with
    // its stack unchanged: that change counts as one of the stack.
    if (m_pInstance->GetOpStackChangeCount() != m_AnimationStamp ||
        ShownSequence() != m_pStampSequence)
        RebuildLists();
    const bool unrendered = GetCurrentGameTime() - m_LastRenderTime > kUnrenderedSeconds;
    // While this holds, no entry is updated, so the stored times stand still and no trigger fires.
    if ((m_pCarrier && m_pCarrier->IsFinished()) || unrendered)
    {
        for (TriggerEntry* entry : m_Active)
            StopAll(*entry, sounds);
        return;
    }
    const CVector3 listener = sounds->GetListener().position;
    for (TriggerEntry* entry : m_Active)
        UpdateEntry(*entry, *sounds, listener);
    // For these entries the animation is no longer on the stack, so looping sounds and those bound
    // to it are stopped in the first pass. The others are followed until they fall silent.
    for (auto it = m_Finishing.begin(); it != m_Finishing.end();)
    {
        UpdateEntry(**it, *sounds, listener);
        // Once silent, the entry leaves the list with its stored time set before the start, so
        // triggers near the beginning can fire when the animation is next played forward.
        if ((*it)->m_Playing.empty())
        {
            (*it)->m_PreviousTime = -1.0f;
            it = m_Finishing.erase(it);
        }
        else
            ++it;
    }
}
