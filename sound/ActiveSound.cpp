#include "sound/ActiveSound.h"

#include "platform/Audio.h"
#include "sound/SoundFile.h"

CActiveSound::CActiveSound(const ActiveSoundDesc& desc) : m_Desc(desc)
{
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
    SetBuffer(std::move(buffer));
    m_OwnSamples = std::move(samples);
}

void CActiveSound::Pause()
{
    if (m_Desc.m_bPaused)
        return;
    m_Desc.m_bPaused = true;
    if (m_Buffer)
        m_Buffer->Pause();
}

void CActiveSound::Resume()
{
    if (!m_Desc.m_bPaused)
        return;
    m_Desc.m_bPaused = false;
    if (m_Buffer)
        m_Buffer->Resume(m_Desc.m_bLooping);
}

void CActiveSound::Play()
{
    if (m_Buffer)
        m_Buffer->Play(m_Desc.m_bLooping);
}

void CActiveSound::Stop()
{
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
        m_pSourceFile = nullptr;
        file->RemoveActiveSound(this);
    }
}

bool CActiveSound::IsPlaying() const
{
    return m_Buffer && m_Buffer->IsPlaying();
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
    return false;
}

bool CActiveSound::Restore()
{
    return false;
}
