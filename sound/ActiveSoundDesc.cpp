/*
 * Keeps the wanted state of a sound apart from the voice that plays it. The 3D setters store their
 * values, with vectors turned to the device's frame, and mark the changed group in m_DirtyFlags;
 * Apply3D later sends the marked groups and clears the marks. Whether a sound is 3D can change
 * only while no voice is attached, because a voice is created either positional or flat. Fades are
 * stepped here too, by the caller's elapsed seconds.
 */
#include "sound/ActiveSoundDesc.h"

#include "platform/Audio.h"
#include "sound/SoundManDX8.h"

#include <algorithm>

namespace
{
// Flipping y is its own inverse, which is how GetEnginePosition gets the engine's vector back.
CVector3 ToDevice(const CVector3& v)
{
    return {v.x, -v.y, v.z};
}

platform::AudioVector ToAudio(const CVector3& v)
{
    return {v.x, v.y, v.z};
}
} // namespace

ActiveSoundDesc::ActiveSoundDesc(const CVector3* positionSource, const CVector3* velocitySource,
                                 bool looping, float range, int32_t frequency, float volume,
                                 int32_t category, bool pitchControl, bool persistent)
{
    m_EmitterXForm.SetIdentity();
    m_EmitterBox.min = m_EmitterBox.max = {0.0f, 0.0f, 0.0f};
    // Marks all groups dirty, so the first Apply3D sends everything, defaults included.
    ResetBufferParameters();
    m_Frequency = frequency;
    m_bLooping = looping;
    m_bPersistent = persistent;
    m_pPositionSource = positionSource;
    m_pVelocitySource = velocitySource;
    m_bPitchControl = pitchControl;
    m_Owner = -1;
    if (positionSource)
    {
        m_Params.position = ToDevice(*positionSource);
        m_Params.mode = kMode3DNormal;
        m_DirtyFlags |= kDirtyPosition;
        m_b3D = true;
    }
    if (velocitySource)
    {
        m_Params.velocity = ToDevice(*velocitySource);
        m_Params.mode = kMode3DNormal;
        m_DirtyFlags |= kDirtyVelocity;
        m_b3D = true;
    }
    // Comes after the sources have set the mode, so a range of 0 or less disables 3D mode even for
    // a sound that has them.
    SetRange(range, -1.0f);
    m_Volume = volume;
    m_Category = category;
    m_bDecodedOgg = m_bStopping = m_bPaused = false;
    // Comes last to override what the sources and arguments asked for.
    if (!CSoundManDX8::GetDeviceManager())
        m_b3D = m_bPitchControl = false;
}

// The assignment also clears m_pBuffer; that only drops the link, since the active sound owns the
// voice.
void ActiveSoundDesc::Reset()
{
    *this = ActiveSoundDesc(nullptr, nullptr, false, 0.0f, 0, 1.0f, 0, false, false);
    m_pPositionSource = m_pVelocitySource = m_pConeSource = nullptr;
    m_Cue = -1;
    m_Volume = 1.0f;
    // Undoes what the constructor's range of 0 left behind: the mode goes from disabled back to
    // normal and the minimum distance from 3 to 1.
    ResetBufferParameters();
}

void ActiveSoundDesc::ResetBufferParameters()
{
    m_Params = SoundBuffer3DParams{};
    m_PositionMode = 0;
    m_b3D = false;
    m_DirtyFlags = kDirtyAll;
}

void ActiveSoundDesc::SetPosition3D(const CVector3& position)
{
    m_Params.position = ToDevice(position);
    m_DirtyFlags |= kDirtyPosition;
    if (!m_pBuffer)
        m_b3D = true;
}

void ActiveSoundDesc::SetVelocity3D(const CVector3& velocity)
{
    m_Params.velocity = ToDevice(velocity);
    m_DirtyFlags |= kDirtyVelocity;
    if (!m_pBuffer)
        m_b3D = true;
}

void ActiveSoundDesc::SetConeOrientation3D(const CVector3& orientation)
{
    m_Params.coneOrientation = ToDevice(orientation);
    m_PositionMode = 1;
    m_DirtyFlags |= kDirtyCone;
    if (!m_pBuffer)
        m_b3D = true;
}

void ActiveSoundDesc::SetCone(const CVector3& orientation, int32_t insideAngle,
                              int32_t outsideAngle, float outsideVolume)
{
    m_Params.coneOrientation = ToDevice(orientation);
    m_Params.insideConeAngle = insideAngle;
    m_Params.outsideConeAngle = outsideAngle;
    m_Params.coneOutsideVolume = VolumeToDirectSound(outsideVolume);
    // With both angles at 360 no direction lies outside the cone, so the sound is a plain point.
    m_PositionMode = insideAngle == 360 && outsideAngle == 360 ? 0 : 1;
    m_DirtyFlags |= kDirtyCone;
    if (!m_pBuffer)
        m_b3D = true;
}

void ActiveSoundDesc::SetDistances(float minimum, float maximum)
{
    // The minimum is kept at 1% of the maximum or more: distances of 0.1 and 50 are stored as 0.5
    // and 50.
    m_Params.minDistance = std::max(minimum, maximum * 0.01f);
    m_Params.maxDistance = maximum;
    m_DirtyFlags |= kDirtyDistances;
    if (!m_pBuffer)
        m_b3D = true;
}

void ActiveSoundDesc::SetVolumeEmitter(const CXForm& xform, const CBox& box)
{
    // A box whose corners do not differ has no volume and counts as a point. Either way an earlier
    // cone mode is replaced.
    m_PositionMode = Vec3Differs(box.min, box.max) ? 2 : 0;
    m_EmitterXForm = xform;
    m_EmitterBox = box;
}

void ActiveSoundDesc::Set3D(bool is3D)
{
    if (!m_pBuffer)
        m_b3D = is3D;
}

void ActiveSoundDesc::SetRange(float range, float minimum)
{
    if (range > 0.0f)
    {
        m_Params.maxDistance = range;
        // Without a positive minimum a tenth of the range is used: a range of 200 gives 20.
        m_Params.minDistance = minimum > 0.0f ? minimum : range / 10.0f;
    }
    else
    {
        m_Params.mode = kMode3DDisable;
        m_Params.maxDistance = 50.0f;
        m_Params.minDistance = 3.0f;
    }
}

void ActiveSoundDesc::SetFade(float target, float time, float start)
{
    m_FadeTarget = target;
    if (time == 0.0f)
    {
        m_FadeRate = 0.0f;
        m_FadeLevel = target;
        return;
    }
    // The time is that of a full change of 1, and its sign gives the direction. A target of 0, a
    // time of -2 and a start of 1 give a rate of -0.5, so the level is 0.5 after one second and 0
    // after two.
    m_FadeRate = 1.0f / time;
    // A negative start lets the new fade go on from the present level.
    if (start >= 0.0f)
        m_FadeLevel = start;
}

bool ActiveSoundDesc::StepFade(float seconds)
{
    m_FadeLevel += seconds * m_FadeRate;
    if (m_FadeRate > 0.0f)
        m_FadeLevel = std::min(m_FadeLevel, m_FadeTarget);
    else if (m_FadeRate < 0.0f)
        m_FadeLevel = std::max(m_FadeLevel, m_FadeTarget);
    // The exact comparison works because the clamp stores the target itself. A fade that rises
    // from 0 has a positive rate and so is not reported as ended.
    return m_FadeLevel == 0.0f && m_FadeRate <= 0.0f;
}

bool ActiveSoundDesc::Apply3D(platform::AudioSource& source)
{
    if (m_DirtyFlags & kDirtyPosition)
        source.SetPosition(ToAudio(m_Params.position));
    if (m_DirtyFlags & kDirtyVelocity)
        source.SetVelocity(ToAudio(m_Params.velocity));
    if (m_DirtyFlags & kDirtyCone)
        source.SetCone(ToAudio(m_Params.coneOrientation), m_Params.insideConeAngle,
                       m_Params.outsideConeAngle, m_Params.coneOutsideVolume);
    if (m_DirtyFlags & (kDirtyDistances | kDirtyMode))
        source.SetDistances(m_Params.minDistance, m_Params.maxDistance);
    // The marks belong to the description, not to the voice: another voice given the same
    // description gets nothing until a value is marked again.
    m_DirtyFlags = 0;
    return true;
}

CVector3 ActiveSoundDesc::GetEnginePosition() const
{
    return {m_Params.position.x, -m_Params.position.y, m_Params.position.z};
}
