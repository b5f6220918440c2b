#pragma once

#include "sound/ActiveSoundDesc.h"

#include <cstdint>
#include <memory>

namespace platform
{
class AudioBuffer;
class AudioSource;
} // namespace platform

class CSoundFile;

// One playing instance of a cue: its description and the voice that plays
// it. The voice is owned here; the file that made the sound is linked.
class CActiveSound
{
public:
    explicit CActiveSound(const ActiveSoundDesc& desc);
    virtual ~CActiveSound();
    CActiveSound(const CActiveSound&) = delete;
    CActiveSound& operator=(const CActiveSound&) = delete;

    // Takes ownership of the voice and records it in the description.
    void SetBuffer(std::unique_ptr<platform::AudioSource> buffer);
    // The same for a voice over samples of its own, released after it.
    void SetBuffer(std::unique_ptr<platform::AudioSource> buffer,
                   std::unique_ptr<platform::AudioBuffer> samples);

    virtual void Pause();
    virtual void Resume();
    virtual bool IsPaused() const { return m_Desc.m_bPaused; }
    virtual void Play();
    virtual void Stop();
    virtual void ReleaseBuffer();
    virtual bool IsPlaying() const;
    virtual bool IsActive() const { return IsPlaying() || IsPaused(); }
    virtual bool IsTerminated() const { return false; }
    virtual float GetPosition() const;
    virtual bool SetPosition(float seconds);
    // The device keeps its voices; they are never lost.
    virtual bool IsBufferLost() const { return false; }
    virtual bool Restore();

    ActiveSoundDesc m_Desc;
    CSoundFile* m_pSourceFile = nullptr;
    uint32_t m_Emitter = 0xFFFFFFFFu;
    int32_t m_Handle = -1;

private:
    std::unique_ptr<platform::AudioSource> m_Buffer;
    std::unique_ptr<platform::AudioBuffer> m_OwnSamples;
};
