// Playing cues and the per-tick upkeep of playing sounds.
#include "core/Profiler.h"
#include "platform/Audio.h"
#include "platform/DebugPrint.h"
#include "sound/ActiveSound.h"
#include "sound/SoundBank.h"
#include "sound/SoundFile.h"
#include "sound/SoundManDX8.h"

#include <algorithm>
#include <cmath>

namespace
{
// In hundredths of a decibel: a voice keeps its volume until the computed one differs by more than
// this.
constexpr int kVolumeChangeThreshold = 5;
constexpr float kFadeOutEnd = 0.001f;
} // namespace

int32_t CSoundManDX8::PlayCue(int32_t cue, uint32_t emitter, int32_t owner, int32_t unusedA,
                              int32_t unusedB)
{
    // The place defaults to the world origin, so a non-looping 3D cue with a real emitter is
    // range-checked from there.
    return PlayCueAt(cue, emitter, CVector3{0.0f, 0.0f, 0.0f}, owner, unusedA, unusedB);
}

int32_t CSoundManDX8::PlayCueAt(int32_t cue, uint32_t emitter, const CVector3& position,
                                int32_t owner, int32_t /*unusedA*/, int32_t /*unusedB*/)
{
    if (!m_Device || cue == -1)
        return -1;
    const SoundCueInfo* info = GetCueInfo(cue);
    if (!info || m_CategoryVolume[info->category] == 0.0f)
        return -1;
    // The upper bits of a cue pick the bank and the lower 16 the cue within it: 0x00020005 is cue
    // 5 of bank 2.
    CSoundBank* bank = GetBank(cue >> 16);
    const char* path = bank->ChooseCueFile(cue & 0xFFFF);
    if (!path)
        return -1;
    CSoundFile* file = bank->GetSoundFile(path);
    if (!file)
        return -1;

    ActiveSoundDesc desc(nullptr, nullptr, false, 50.0f, 0, 1.0f, 0, false, false);
    desc.m_Owner = owner;
    // A looping cue is also persistent, which exempts it from the instance limit below and lets
    // MaintainSound restart it.
    desc.m_bLooping = desc.m_bPersistent = info->looping;
    desc.m_Category = info->category;
    // Emitter 0xFFFFFFFF stands for none: even a 3D cue then plays without a place.
    if (info->is3D && emitter != 0xFFFFFFFFu)
    {
        desc.Set3D(true);
        desc.SetPosition3D(position);
        desc.SetDistances(info->minRangePercent * info->maxRange, info->maxRange);
        desc.SetCone(CVector3{0.0f, 0.0f, 1.0f}, static_cast<int32_t>(info->minConeAngle),
                     static_cast<int32_t>(info->maxConeAngle), 0.0f);
    }
    else
        desc.Set3D(false);

    // A one-shot that starts out of range is refused. A loop is created anyway, because
    // MaintainSound can start it once the listener comes near.
    if (desc.m_b3D && !desc.m_bLooping)
    {
        const float d2 = (m_ListenerXForm.position - position).LengthSquared();
        const float m = desc.m_Params.maxDistance;
        if (d2 > m * m)
            return -1;
    }
    desc.m_Cue = cue;
    CActiveSound* sound = file->CreateSound(desc, this);
    if (!sound)
        return -1;
    // This must come before the limit check, which compares the m_AppliedVolume worked out here.
    ModifySound(sound->m_Desc, false);

    // A one-shot is refused when kInstanceLimit sounds of its cue are at least as loud. Quieter
    // ones do not count, so a near shot still gets through a crowd of distant ones.
    if (!sound->m_Desc.m_bPersistent && m_Sounds.size() > static_cast<size_t>(kInstanceLimit))
    {
        int count = 0;
        for (auto& [handle, other] : m_Sounds)
        {
            if (count >= kInstanceLimit)
                break;
            if (other->m_Desc.m_Cue == cue &&
                other->m_Desc.m_AppliedVolume >= sound->m_Desc.m_AppliedVolume)
                ++count;
        }
        if (count >= kInstanceLimit)
        {
            // The table does not hold this sound yet, so it is released and deleted here and not
            // through RemoveSound.
            sound->ReleaseBuffer();
            delete sound;
            return -1;
        }
    }

    // Sounds already on the same layer fade out while the new one fades in, each by its own cue's
    // time. The new sound must enter the table after this loop, or it would match its own layer
    // and be faded out too.
    if (info->layerID != -1)
    {
        for (auto& [handle, other] : m_Sounds)
        {
            const SoundCueInfo* otherInfo = GetCueInfo(other->m_Desc.m_Cue);
            if (!otherInfo || otherInfo->layerID != info->layerID)
                continue;
            DebugPrintf("Sound %s crossfading to %s (out:%f, in:%f)!\n", otherInfo->name.c_str(),
                        info->name.c_str(), static_cast<double>(otherInfo->fadeOutTime),
                        static_cast<double>(info->fadeInTime));
            other->m_Desc.SetFade(0.0f, -otherInfo->fadeOutTime, -1.0f);
            sound->m_Desc.SetFade(1.0f, info->fadeInTime, 0.0f);
            ModifySound(sound->m_Desc, false);
        }
    }

    const int32_t handle = AddActiveSound(sound, emitter);
    sound->Play();
    sound->m_Desc.m_DirtyFlags = ActiveSoundDesc::kDirtyAll;
    ModifySound(sound->m_Desc, true);
    // Marked again after the send, so the next update also starts with everything dirty.
    sound->m_Desc.m_DirtyFlags = ActiveSoundDesc::kDirtyAll;
    return handle;
}

// Category volume, own volume and fade level are multiplied, then reduced by distance; a product
// of 0.5 becomes -1250. The audible switch comes last so that it overrides every other result. The
// defer argument changes nothing.
void CSoundManDX8::ModifySound(ActiveSoundDesc& desc, bool /*defer*/)
{
    platform::AudioSource* buffer = desc.m_pBuffer;
    if (!buffer)
        return;
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("SoundMan_ModifySound", kProfileSound);
    const int category = std::clamp(desc.m_Category, 0, kCategoryCount - 1);
    const float volume = m_CategoryVolume[category] * desc.m_Volume * desc.m_FadeLevel;
    int32_t vol = VolumeToDirectSound(volume);

    if (desc.m_bPitchControl && desc.m_Frequency > 0)
    {
        // The voice takes a ratio, but the limits are in hertz: at 44100 Hz a factor of 0.5 gives
        // 22050 and pitch 0.5, while a factor of 10 is held to 200000.
        const int32_t frequency = std::clamp(
            static_cast<int32_t>(desc.m_PitchFactor * static_cast<float>(desc.m_Frequency)), 100,
            200000);
        buffer->SetPitch(static_cast<float>(frequency) / static_cast<float>(desc.m_Frequency));
    }

    const CVector3 listener = m_ListenerXForm.position;
    if (buffer->IsPositional())
    {
        const CVector3 position = desc.GetEnginePosition();
        const float d2 = (listener - position).LengthSquared();
        const float m = desc.m_Params.maxDistance;
        const float n = desc.m_Params.minDistance;
        if (d2 >= m * m)
        {
            // Beyond its range a sound is silent, not merely quiet.
            buffer->Stop();
            vol = platform::kAudioVolumeSilent;
        }
        else
        {
            const float d = std::sqrt(d2);
            // Full volume up to the near distance, then a quadratic fall to zero at the far one.
            // With n = 100, m = 500 and d = 300, x is 0.5 and the factor 0.75. The n < m test also
            // keeps the division from meeting zero.
            if (d > n && n < m)
            {
                const float x = (d - n) / (m - n);
                vol = VolumeToDirectSound(volume * (1.0f - x * x));
            }
        }
        if (m_bListenerOrthographic && position.x != 0.0f)
            desc.SetPosition3D(CVector3{0.0f, position.y, position.z});
        // Linked sources are read on each call, and before Apply3D, so that the voice gets their
        // current values.
        if (desc.m_pVelocitySource)
            desc.SetVelocity3D(*desc.m_pVelocitySource);
        if (desc.m_pConeSource)
            desc.SetConeOrientation3D(*desc.m_pConeSource);
        desc.Apply3D(*buffer);
    }
    else if (desc.m_b3D && desc.m_bPanControl)
    {
        // A stereo file on a 3D cue: its place sets the pan and the volume.
        CVector3 p = m_ListenerXForm.WorldToLocal(desc.GetEnginePosition());
        if (m_bListenerOrthographic)
            p.x = 0.0f;
        const float d2 = p.LengthSquared();
        const float m = desc.m_Params.maxDistance;
        const float n = desc.m_Params.minDistance;
        if (d2 > m * m || desc.m_Volume == 0.0f)
        {
            buffer->Stop();
            vol = platform::kAudioVolumeSilent;
        }
        else
        {
            const float d = std::sqrt(d2);
            if (category != 1)
            {
                int pan = 1;
                // Within one unit of the listener on both axes the direction means little, so the
                // pan stays near the centre.
                if (std::fabs(p.x) > 1.0f || std::fabs(p.y) > 1.0f)
                {
                    const float t = m_ListenerHalfAngleTangent;
                    const float s = std::fabs(t) > 0.0001f ? d * t : d;
                    const float q = std::clamp(-p.y / s, -1.0f, 1.0f);
                    // The pan grows by powers of two towards the sides: q = 0.5 gives 64, q = 1
                    // gives 8192, and negative q mirrors this.
                    if (q >= 0.0f)
                        pan = 1 << static_cast<int>(13.0f * q);
                    else
                        pan = -(1 << static_cast<int>(-13.0f * q));
                }
                buffer->SetPan(std::clamp(pan, -8192, 8192));
            }
            if (d2 > n * n && m > n)
            {
                const float x = d - n;
                const float r = m - n;
                // Here the near-to-actual distance ratio, at least 0.1, is applied on top of the
                // quadratic fall: n = 100, m = 500 and d = 300 give 1/3 * 0.75 = 0.25.
                const float k = std::max(n / d, 0.1f);
                vol = VolumeToDirectSound(volume * k * (1.0f - x * x / (r * r)));
            }
        }
    }

    // A deactivated window keeps every sound silent until it comes back.
    if (!m_bAudible)
        vol = platform::kAudioVolumeSilent;
    // The comparison is with the voice's own volume, not the last computed one, so small steps of
    // a slow fade add up until they are sent.
    if (std::abs(buffer->GetVolume() - vol) > kVolumeChangeThreshold)
        buffer->SetVolume(vol);
    desc.m_AppliedVolume = vol;
    profiler.EndSection("SoundMan_ModifySound", kProfileSound);
}

void CSoundManDX8::UpdateSounds(float seconds)
{
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("SoundMan_UpdateSounds", kProfileSound);
    // The kept list is the walk's own while it runs and goes back after it.
    std::vector<int32_t> handles;
    // MaintainSound and RemoveSound can erase from m_Sounds, which would break a direct walk over
    // the map, so a copy of the handles is walked instead.
    handles.swap(m_UpdateHandles);
    handles.clear();
    handles.reserve(m_Sounds.size());
    for (auto& [handle, sound] : m_Sounds)
        handles.push_back(handle);
    for (int32_t handle : handles)
    {
        // The count test comes first because MaintainSound looks up with operator[], which would
        // insert an empty entry for a missing handle. A false answer means removed or waiting out
        // of range, and a waiting sound's fade does not advance.
        if (!m_Sounds.count(handle) || !MaintainSound(handle))
            continue;
        CActiveSound* sound = m_Sounds[handle];
        if (sound->m_Desc.StepFade(seconds))
        {
            const char* name = GetCueName(sound->m_Desc.m_Cue);
            DebugPrintf("Killing Crossfade sound %s!\n", name ? name : "NULL");
            RemoveSound(handle);
            continue;
        }
        ModifySound(sound->m_Desc, true);
    }
    handles.clear();
    m_UpdateHandles.swap(handles);
    profiler.EndSection("SoundMan_UpdateSounds", kProfileSound);
}

// True means the sound should be updated in this pass.
bool CSoundManDX8::MaintainSound(int32_t handle)
{
    CActiveSound* sound = m_Sounds[handle];
    if (!sound)
    {
        m_Sounds.erase(handle);
        return false;
    }
    ActiveSoundDesc& desc = sound->m_Desc;
    const bool persistentLooping = desc.m_bPersistent && desc.m_bLooping;
    const bool playing = sound->IsPlaying();
    // The position is refreshed before the range test below, which would otherwise judge by the
    // last pass's place. In mode 2 the box decides, even over a position source.
    if (desc.m_pPositionSource)
        desc.SetPosition3D(*desc.m_pPositionSource);
    if (desc.m_PositionMode == 2)
        desc.SetPosition3D(
            GetVolumeEmitterPosition(desc.m_EmitterXForm, desc.m_EmitterBox, m_ListenerXForm));
    if (playing && desc.m_bStopping && desc.m_FadeLevel <= kFadeOutEnd)
    {
        RemoveSound(handle);
        return false;
    }
    if (!playing && persistentLooping)
    {
        const float d2 = (m_ListenerXForm.position - desc.GetEnginePosition()).LengthSquared();
        const float m = desc.m_Params.maxDistance;
        // Waits, silent, until the listener comes back within range.
        if (desc.m_b3D && d2 > m * m)
            return false;
        if (!sound->IsPaused())
            sound->Play();
        return true;
    }
    // A one-shot that is neither playing nor paused has ended.
    if (!playing && !sound->IsPaused())
    {
        RemoveSound(handle);
        return false;
    }
    if (sound->IsActive() || persistentLooping)
        return true;
    RemoveSound(handle);
    return false;
}

// Places the sound at the point of the box nearest the listener, searched in the box's own space.
// Closer than 2 units the direction becomes unstable, so the point is blended towards one unit
// down the listener's z axis: at d = 0 it is exactly that, at d = 1 halfway, and at d = 2 it meets
// the unblended point without a jump.
CVector3 CSoundManDX8::GetVolumeEmitterPosition(const CXForm& xform, const CBox& box,
                                                const CXForm& listener) const
{
    CVector3 nearest;
    box.ClosestPoint(xform.WorldToLocal(listener.position), nearest);
    const CVector3 p = xform.TransformPoint(nearest);
    const float d2 = (p - listener.position).LengthSquared();
    if (d2 >= 4.0f)
        return p;
    const float d = std::sqrt(d2);
    const CVector3 local = listener.WorldToLocal(p);
    const CVector3 below{0.0f, 0.0f, -1.0f};
    CVector3 blended;
    blended.Lerp(below, local, d / 2.0f);
    return listener.TransformPoint(blended);
}
