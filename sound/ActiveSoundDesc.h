#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>

namespace platform
{
class AudioSource;
}

// The 3D parameters of a sound as the device takes them. Vectors are kept in
// the device's frame: an engine vector (x, y, z) is stored as (x, -y, z).
struct SoundBuffer3DParams
{
    CVector3 position{0.0f, 0.0f, 0.0f};
    CVector3 velocity{0.0f, 0.0f, 0.0f};
    int32_t insideConeAngle = 360;
    int32_t outsideConeAngle = 360;
    CVector3 coneOrientation{1.0f, 0.0f, 0.0f};
    int32_t coneOutsideVolume = 0;
    float minDistance = 1.0f;
    float maxDistance = 50.0f;
    int32_t mode = 0; // kMode3DNormal or kMode3DDisable
};

// How a playing sound should sound, and which of its 3D parameters have
// changed since they last reached the device.
struct ActiveSoundDesc
{
    static constexpr uint8_t kDirtyPosition = 1;
    static constexpr uint8_t kDirtyVelocity = 2;
    static constexpr uint8_t kDirtyCone = 4;
    static constexpr uint8_t kDirtyDistances = 8;
    static constexpr uint8_t kDirtyMode = 16;
    static constexpr uint8_t kDirtyAll = 255;
    static constexpr int32_t kMode3DNormal = 0;
    static constexpr int32_t kMode3DDisable = 2;

    ActiveSoundDesc(const CVector3* positionSource, const CVector3* velocitySource, bool looping,
                    float range, int32_t frequency, float volume, int32_t category,
                    bool pitchControl, bool persistent);
    ActiveSoundDesc(const ActiveSoundDesc&) = default;
    ActiveSoundDesc& operator=(const ActiveSoundDesc&) = default;
    virtual ~ActiveSoundDesc() = default;

    virtual void Reset();
    virtual void SetPositionSource(const CVector3* source) { m_pPositionSource = source; }

    void ResetBufferParameters();
    // Engine vectors; stored in the device's frame.
    void SetPosition3D(const CVector3& position);
    void SetVelocity3D(const CVector3& velocity);
    void SetConeOrientation3D(const CVector3& orientation);
    void SetCone(const CVector3& orientation, int32_t insideAngle, int32_t outsideAngle,
                 float outsideVolume);
    void SetDistances(float minimum, float maximum);
    void SetVolumeEmitter(const CXForm& xform, const CBox& box);
    void Set3D(bool is3D);
    void SetRange(float range, float minimum);
    void SetFade(float target, float time, float start);
    // True when the level has reached 0 and is not rising.
    bool StepFade(float seconds);
    // Sends the changed 3D parameters to the voice and clears the flags.
    bool Apply3D(platform::AudioSource& source);
    // The stored position, back in engine axes.
    CVector3 GetEnginePosition() const;

    int32_t m_PositionMode = 0; // 0 point, 1 point with a cone, 2 volume emitter
    bool m_b3D = false;
    bool m_bPitchControl = false;
    CXForm m_EmitterXForm;
    CBox m_EmitterBox;
    uint8_t m_DirtyFlags = kDirtyAll;
    SoundBuffer3DParams m_Params;
    platform::AudioSource* m_pBuffer = nullptr; // owned by the active sound
    // The voice takes a pan: every voice not placed in 3D but a streamed
    // music one. Only such a voice imitates the place of a 3D cue.
    bool m_bPanControl = false;
    int32_t m_AppliedVolume = 0;
    float m_Volume = 1.0f;
    int32_t m_Owner = -1;
    float m_FadeTarget = 1.0f;
    float m_FadeLevel = 1.0f;
    float m_FadeRate = 0.0f;
    int32_t m_Frequency = 0;
    float m_PitchFactor = 1.0f;
    bool m_bDecodedOgg = false;
    bool m_bStopping = false;
    bool m_bLooping = false;
    bool m_bPersistent = false;
    int32_t m_PlayPriority = 0;
    const CVector3* m_pPositionSource = nullptr;
    const CVector3* m_pVelocitySource = nullptr;
    const CVector3* m_pConeSource = nullptr;
    int32_t m_Category = 0;
    int32_t m_Cue = -1;
    bool m_bPaused = false;
};
