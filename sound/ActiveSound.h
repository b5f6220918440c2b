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

    // The sound's length in seconds, once through; negative when unknown.
    // While the engine's clock paces sounds (a test's hand-moved clock), a
    // sound with a length that does not loop plays for exactly that long of
    // the clock's time, paused time left out, whatever the device has
    // played: the device mixes in real time, which runs apart from it.
    void SetLength(double seconds) { m_LengthSeconds = seconds; }
    double GetLength() const { return m_LengthSeconds; }

    ActiveSoundDesc m_Desc;
    CSoundFile* m_pSourceFile = nullptr;
    uint32_t m_Emitter = 0xFFFFFFFFu;
    int32_t m_Handle = -1;

protected:
    // Whether the clock, not the device, says when the sound ends.
    bool IsPacedByClock() const;
    // Played, not paused, and short of its length on the clock.
    bool IsPlayingByClock() const;
    // The sound's time on the clock: (re)started at a place, moved to a
    // place (running or not as it was), paused, resumed, stopped.
    void StartClockTime(double fromSeconds);
    void SeekClockTime(double seconds);
    void PauseClockTime();
    void ResumeClockTime();
    void StopClockTime() { m_bClockRunning = false; }

private:
    double ClockSecondsPlayed() const;

    std::unique_ptr<platform::AudioSource> m_Buffer;
    std::unique_ptr<platform::AudioBuffer> m_OwnSamples;
    double m_LengthSeconds = -1.0;
    double m_ClockSeconds = 0.0; // played on the clock before m_ClockResumedMs
    uint32_t m_ClockResumedMs = 0;
    bool m_bClockRunning = false;
};
