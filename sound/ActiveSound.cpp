/*
 * Passes play, pause, resume and stop both to the voice and to a record of time on the engine's
 * clock, so that IsPlaying can ask whichever of the two paces the sound. The record is the seconds
 * banked so far and the millisecond reading from which the present stretch runs. Pausing banks
 * that stretch; resuming takes a new reading. Until SetBuffer gives a voice, IsPlaying is false
 * whatever the clock says.
 */
#include "sound/ActiveSound.h"

#include "platform/Audio.h"
#include "platform/Time.h"
#include "sound/SoundFile.h"

CActiveSound::CActiveSound(const ActiveSoundDesc& desc) : m_Desc(desc)
{
    // The copied description may still name another sound's voice; this sound has none until
    // SetBuffer.
    m_Desc.m_pBuffer = nullptr;
}

CActiveSound::~CActiveSound()
{
    ReleaseBuffer();
}

void CActiveSound::SetBuffer(std::unique_ptr<platform::AudioSource> buffer)
{
    m_Buffer = std::move(buffer);
    m_Desc.m_pBuffer = m_Buffer.get();
    m_Desc.m_bPanControl = m_Buffer && !m_Buffer->IsPositional();
}

void CActiveSound::SetBuffer(std::unique_ptr<platform::AudioSource> buffer,
                             std::unique_ptr<platform::AudioBuffer> samples)
{
    // The old voice is destroyed here, before the next line frees the samples it may be playing.
    SetBuffer(std::move(buffer));
    m_OwnSamples = std::move(samples);
}

void CActiveSound::Pause()
{
    if (m_Desc.m_bPaused)
        return;
    m_Desc.m_bPaused = true;
    PauseClockTime();
    if (m_Buffer)
        m_Buffer->Pause();
}

void CActiveSound::Resume()
{
    // Without this test a running sound would take a new reading and lose the time since the last
    // one.
    if (!m_Desc.m_bPaused)
        return;
    m_Desc.m_bPaused = false;
    ResumeClockTime();
    if (m_Buffer)
        m_Buffer->Resume(m_Desc.m_bLooping);
}

void CActiveSound::Play()
{
    StartClockTime(0.0);
    if (m_Buffer)
        m_Buffer->Play(m_Desc.m_bLooping);
}

void CActiveSound::Stop()
{
    StopClockTime();
    if (m_Buffer)
        m_Buffer->Stop();
}

void CActiveSound::ReleaseBuffer()
{
    if (m_Buffer)
    {
        m_Buffer->Stop();
        m_Buffer.reset();
        m_Desc.m_pBuffer = nullptr;
    }
    m_OwnSamples.reset();
    if (m_pSourceFile)
    {
        CSoundFile* file = m_pSourceFile;
        // Cleared before the call, so that a ReleaseBuffer reached from inside it does not call
        // the file again.
        m_pSourceFile = nullptr;
        file->RemoveActiveSound(this);
    }
}

bool CActiveSound::IsPlaying() const
{
    if (!m_Buffer)
        return false;
    return IsPacedByClock() ? IsPlayingByClock() : m_Buffer->IsPlaying();
}

float CActiveSound::GetPosition() const
{
    return m_Buffer ? m_Buffer->GetPlaySeconds() : -1.0f;
}

bool CActiveSound::SetPosition(float seconds)
{
    if (!m_Buffer)
        return true;
    m_Buffer->SetPlaySeconds(seconds);
    SeekClockTime(seconds);
    return false;
}

bool CActiveSound::Restore()
{
    return false;
}

bool CActiveSound::IsPacedByClock() const
{
    return m_LengthSeconds >= 0.0 && !m_Desc.m_bLooping && platform::ClockPacesSounds();
}

bool CActiveSound::IsPlayingByClock() const
{
    return m_bClockRunning && ClockSecondsPlayed() < m_LengthSeconds;
}

double CActiveSound::ClockSecondsPlayed() const
{
    if (!m_bClockRunning)
        return m_ClockSeconds;
    // Unsigned, so that the millisecond count's wrap drops out.
    const uint32_t since = platform::Milliseconds() - m_ClockResumedMs;
    // Resumed at 4294967000 and read at 704, the difference is 1000 ms and adds 1.0 s.
    return m_ClockSeconds + since / 1000.0;
}

void CActiveSound::StartClockTime(double fromSeconds)
{
    SeekClockTime(fromSeconds);
    m_bClockRunning = !m_Desc.m_bPaused;
}

void CActiveSound::SeekClockTime(double seconds)
{
    m_ClockSeconds = seconds > 0.0 ? seconds : 0.0;
    m_ClockResumedMs = platform::Milliseconds();
}

void CActiveSound::PauseClockTime()
{
    // Banked before the flag drops, because ClockSecondsPlayed leaves out the running stretch once
    // it is false.
    m_ClockSeconds = ClockSecondsPlayed();
    m_bClockRunning = false;
}

void CActiveSound::ResumeClockTime()
{
    m_ClockResumedMs = platform::Milliseconds();
    m_bClockRunning = true;
}
