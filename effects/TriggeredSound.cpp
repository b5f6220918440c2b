/*
 * Plays a list of sound cues at an attach point while a trigger is above zero, one cue at a time.
 * Init resolves the names to cue IDs, and Tick then runs a small state machine on m_Elapsed and
 * m_PlayingHandle. A negative m_Elapsed means idle, a valid handle means playing, and a handle of
 * -1 with m_Elapsed at 0 or more means waiting out the entry's delay. A cue range above zero makes
 * the sound positional, which also governs the bounds and the debug view.
 */
#include "effects/TriggeredSound.h"

#include "core/DebugSwitches.h"
#include "core/GameObject.h"
#include "core/Random.h"
#include "effects/TriggeredSoundConstants.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/MeshInstance.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "render/DebugDrawing.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"

#include <algorithm>
#include <atomic>

namespace
{
// Emitter keys of triggered sounds: one per object, never -1.
uint32_t NextTriggeredSoundEmitterKey()
{
    // Atomic, so objects created on different threads draw different keys. When the counter
    // reaches 0xFFFFFFFF, the value Tick passes for sounds without a position, the next number is
    // taken, which is 0 after the wrap.
    static std::atomic<uint32_t> next{0x7E000000u};
    uint32_t key = next++;
    if (key == 0xFFFFFFFFu)
        key = next++;
    return key;
}
// The debug view's key and colours.
constexpr int kDebugViewKey = 'S';
constexpr uint32_t kMinRadiusColor = 0xFF00FF00u;
constexpr uint32_t kMaxRadiusColor = 0xFFFF0000u;
constexpr uint32_t kHeightColor = 0xFF7F007Fu;
} // namespace

CTriggeredSound::CTriggeredSound() : m_EmitterKey(NextTriggeredSoundEmitterKey()) {}

CTriggeredSound::~CTriggeredSound()
{
    if (m_PlayingHandle != -1)
        if (CSoundMan* sounds = GetSoundMan())
            sounds->StopSound(m_PlayingHandle);
}

void CTriggeredSound::Init(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                           int32_t attachIndex, CAttachObjectSourceData* data)
{
    m_pCarrier = carrier;
    m_pInstance = instance;
    m_AttachIndex = attachIndex;
    // Source data of another kind gives null here, and the other methods then do nothing or report
    // an empty box.
    m_pConstants = dynamic_cast<CTriggeredSoundConstants*>(data);
    m_CueIds.clear();
    m_Elapsed = -1.0f;
    m_PlayCount = 0;
    m_PlayingHandle = -1;
    m_CurrentEntry = -1;
    m_bHasLastPosition = false;
    if (!m_pConstants)
        return;
    CSoundMan* sounds = GetSoundMan();
    // The radius follows the cues found: positional means a found cue has
    // a range. The constants are shared by every instance of the point.
    m_pConstants->m_MaxRadius = 0.0f;
    for (const CTriggeredSoundConstants::FileEntry& entry : m_pConstants->m_Files)
    {
        const int32_t cue = sounds ? sounds->FindCue(entry.m_Name.c_str()) : -1;
        if (cue == -1)
        {
            if (sounds)
                DebugPrintf("Sound File %s in attach effect not found!\n", entry.m_Name.c_str());
        }
        else
            m_pConstants->m_MaxRadius =
                std::max(m_pConstants->m_MaxRadius, sounds->GetCueRange(cue));
        // Missing cues are stored as -1 to keep m_CueIds parallel to m_Files; Tick uses one index
        // for both.
        m_CueIds.push_back(cue);
    }
}

// Needs m_pConstants; callers test it first.
bool CTriggeredSound::IsPositional() const
{
    return m_pConstants->m_MaxRadius > 0.0f;
}

void CTriggeredSound::Stop()
{
    if (CSoundMan* sounds = GetSoundMan())
        sounds->StopSound(m_PlayingHandle);
    // Zero rather than -1 starts the entry's delay, so the next play has to wait for it.
    m_Elapsed = 0.0f;
    m_PlayingHandle = -1;
    m_bHasLastPosition = false;
}

void CTriggeredSound::Tick(float dt)
{
    CSoundMan* sounds = GetSoundMan();
    if (!sounds || !m_pConstants)
        return;
    const CTriggeredSoundConstants& c = *m_pConstants;
    const bool positional = IsPositional();
    const uint32_t emitter = positional ? m_EmitterKey : 0xFFFFFFFFu;
    const int32_t fileCount = int32_t(c.m_Files.size());

    // Idle with plays left. A play is counted only once the trigger is above zero, so m_MaxCount
    // limits starts, not ticks.
    if (m_Elapsed < 0.0f && m_PlayCount < c.m_MaxCount)
    {
        const float v = c.m_Trigger.EvaluateTrigger(m_pCarrier, m_pInstance) * c.m_Volume;
        // The negated test also keeps a NaN volume from starting a sound.
        if (!(v > 0.0f))
            return;
        ++m_PlayCount;
        if (c.m_bRandom)
        {
            // Picks an entry by weight: the first whose running sum exceeds r wins. With weights 1
            // and 3, a total of 4 and r at 2.5, the sums are 1 and 4, so entry 1 is chosen. If no
            // sum exceeds r, the index stays at fileCount and fails the range test below.
            const float r = float(EngineRand()) / float(kEngineRandMax) * c.m_TotalProbability;
            float sum = 0.0f;
            m_CurrentEntry = fileCount;
            for (int32_t i = 0; i < fileCount; ++i)
            {
                sum += c.m_Files[size_t(i)].m_Probability;
                if (sum > r)
                {
                    m_CurrentEntry = i;
                    break;
                }
            }
        }
        else if (++m_CurrentEntry >= fileCount)
            m_CurrentEntry = 0;
        // If the entry has no cue, m_Elapsed stays negative and the next tick tries again, though
        // this attempt has used up a play.
        if (m_CurrentEntry >= 0 && m_CurrentEntry < int32_t(m_CueIds.size()) &&
            m_CueIds[size_t(m_CurrentEntry)] != -1)
        {
            const int32_t cue = m_CueIds[size_t(m_CurrentEntry)];
            m_Elapsed = 0.0f;
            CGameObject* owner = m_pCarrier ? m_pCarrier->GetOwnerObject() : nullptr;
            const int32_t player = owner ? owner->GetOwnerPlayerIndex() : -1;
            if (!positional)
            {
                m_PlayingHandle = sounds->PlayCue(cue, 0xFFFFFFFFu, player, 0, 0);
                m_bHasLastPosition = false;
            }
            else
            {
                CXForm world;
                world.SetIdentity();
                if (m_pInstance)
                    m_pInstance->GetAttachPointWorldMatrix(m_AttachIndex, world);
                m_PlayingHandle = sounds->PlayCueAt(cue, emitter, world.position, player, 0, 0);
                sounds->SetSoundVolume(m_PlayingHandle, v);
                if (c.m_Height <= 0.0f)
                    sounds->SetEmitterCone(emitter, world.position, world.Row(0),
                                           {0.0f, 0.0f, 0.0f});
                // Remembered so that the next tick can work out a velocity.
                m_LastPosition = world.position;
                m_bHasLastPosition = true;
            }
        }
        return;
    }
    if (m_PlayingHandle == -1)
    {
        m_bHasLastPosition = false;
        if (m_Elapsed < 0.0f)
            return; // idle with no plays left
        // Here m_Elapsed counts the delay since the last sound ended. With a delay of 2 and ticks
        // of 0.5, the fourth tick returns to idle and the trigger is looked at again on the fifth.
        m_Elapsed += dt;
        // No entry chosen (no plays allowed, or a random draw that matched
        // none) has no delay to wait for: the effect goes back to idle.
        if (m_CurrentEntry < 0 || m_CurrentEntry >= fileCount ||
            m_Elapsed >= c.m_Files[size_t(m_CurrentEntry)].m_Delay)
            m_Elapsed = -1.0f;
        return;
    }
    m_Elapsed += dt;
    // A positive play time cuts the sound off, after which the delay begins.
    if (c.m_PlayTime > 0.0f && m_Elapsed > c.m_PlayTime)
    {
        Stop();
        return;
    }
    // The sound ended by itself, so there is nothing to stop; the timer restarts at 0 to measure
    // the delay.
    if (!sounds->IsSoundAlive(m_PlayingHandle))
    {
        m_Elapsed = 0.0f;
        m_PlayingHandle = -1;
        m_bHasLastPosition = false;
        return;
    }
    const float v = c.m_Trigger.EvaluateTrigger(m_pCarrier, m_pInstance) * c.m_Volume;
    // A trigger at zero ends the sound only when no play time is set. With one, the sound goes on
    // at volume 0 and can be heard again if the trigger rises before the time is up.
    if (v == 0.0f && c.m_PlayTime <= 0.0f)
    {
        Stop();
        return;
    }
    sounds->SetSoundVolume(m_PlayingHandle, v);
    if (!positional)
        return;
    CXForm world;
    world.SetIdentity();
    if (m_pInstance)
        m_pInstance->GetAttachPointWorldMatrix(m_AttachIndex, world);
    // Velocity is the movement since the last tick: 0.5 units in 0.1 seconds gives 5 per second.
    // The first position after a start and a dt of 0 both give zero, which avoids a false jump and
    // a division by zero.
    const CVector3 velocity = m_bHasLastPosition && dt > 0.0f
                                  ? (world.position - m_LastPosition) * (1.0f / dt)
                                  : CVector3{0.0f, 0.0f, 0.0f};
    if (c.m_Height <= 0.0f)
        sounds->SetEmitterCone(emitter, world.position, world.Row(0), velocity);
    m_LastPosition = world.position;
    m_bHasLastPosition = true;
}

void CTriggeredSound::Render(CRenderContext& context)
{
    if (!GetDebugSwitches().m_bEngineDebugging || !platform::IsKeyDown(kDebugViewKey) ||
        !m_pConstants || !IsPositional())
        return;
    CXForm world;
    world.SetIdentity();
    if (m_pInstance)
        m_pInstance->GetAttachPointWorldMatrix(m_AttachIndex, world);
    DrawDebugSphere(context, world, m_pConstants->m_MinRadius, kMinRadiusColor);
    DrawDebugSphere(context, world, m_pConstants->m_MaxRadius, kMaxRadiusColor);
    if (m_pConstants->m_Height <= 0.0f)
        return;
    CXForm top = world;
    // With a height the range is drawn at both ends of a segment along the attach point's third
    // axis.
    top.position = world.position + world.Row(2) * m_pConstants->m_Height;
    DrawDebugSphere(context, top, m_pConstants->m_MinRadius, kMinRadiusColor);
    DrawDebugSphere(context, top, m_pConstants->m_MaxRadius, kMaxRadiusColor);
    context.DrawLine(world.position, top.position, kHeightColor);
}

// Effects without range return an empty box, which CStaticTerrainAttachment::UpdateBounds skips.
CBox& CTriggeredSound::GetBounds(CBox& out)
{
    out = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    if (!m_pConstants || m_pConstants->m_MaxRadius <= 0.0f)
        return out;
    CXForm world;
    world.SetIdentity();
    if (m_pInstance)
        m_pInstance->GetAttachPointWorldMatrix(m_AttachIndex, world);
    const float r = m_pConstants->m_MaxRadius;
    out = {world.position - CVector3{r, r, r}, world.position + CVector3{r, r, r}};
    if (m_pConstants->m_Height > 0.0f)
    {
        // The range is added beyond the height: with that axis pointing along z, height 10 and
        // range 3 take the box to 13 above the attach point. Min and max are both updated because
        // the axis may point any way.
        const CVector3 top = world.position + world.Row(2) * (m_pConstants->m_Height + r);
        out.min = {std::min(out.min.x, top.x), std::min(out.min.y, top.y),
                   std::min(out.min.z, top.z)};
        out.max = {std::max(out.max.x, top.x), std::max(out.max.y, top.y),
                   std::max(out.max.z, top.z)};
    }
    return out;
}

void CTriggeredSound::CollectTriggerIDs(std::set<uint32_t>& ids)
{
    if (m_pConstants)
        m_pConstants->m_Trigger.CollectTriggerIDs(ids);
}
