/*
 * Keeps the list of active sounds that play one file, and holds the one reader used for compressed
 * files. AddActiveSound lists a sound and points it back at the file; RemoveActiveSound only
 * unlists it, while ReleaseActiveSounds also deletes every listed sound. The base class makes no
 * sounds and refills no buffers.
 */
#include "sound/SoundFile.h"

#include "sound/ActiveSound.h"
#include "sound/SoundManDX8.h"

#include <algorithm>

namespace
{
SoundFileReader g_CompressedReader = nullptr;
} // namespace

SoundFileReader SetCompressedSoundReader(SoundFileReader reader)
{
    SoundFileReader previous = g_CompressedReader;
    g_CompressedReader = reader;
    return previous;
}

SoundFileReader GetCompressedSoundReader()
{
    return g_CompressedReader;
}

CSoundFile::~CSoundFile()
{
    // In a destructor this runs the base version, even if a derived class overrides it.
    ReleaseActiveSounds();
}

void CSoundFile::AddActiveSound(CActiveSound* sound)
{
    if (!sound)
        return;
    m_ActiveSounds.push_back(sound);
    sound->m_pSourceFile = this;
}

void CSoundFile::ReleaseActiveSounds()
{
    std::list<CActiveSound*> sounds;
    // The member list is empty before the first delete, so a change to it meanwhile cannot upset
    // this loop.
    sounds.swap(m_ActiveSounds);
    for (CActiveSound* sound : sounds)
    {
        // Passing false leaves the delete to this loop; true would destroy the sound twice.
        if (CSoundManDX8* manager = CSoundManDX8::GetDeviceManager())
            manager->ForgetSound(sound, false);
        sound->m_pSourceFile = nullptr;
        delete sound;
    }
}

CActiveSound* CSoundFile::CreateSound(const ActiveSoundDesc& /*desc*/, CSoundManDX8* /*manager*/)
{
    return nullptr;
}

void CSoundFile::Unload()
{
    ReleaseActiveSounds();
}

bool CSoundFile::RefillBuffer(CActiveSound* /*sound*/)
{
    return false;
}

bool CSoundFile::RemoveActiveSound(CActiveSound* sound)
{
    auto it = std::find(m_ActiveSounds.begin(), m_ActiveSounds.end(), sound);
    if (it == m_ActiveSounds.end())
        return false;
    m_ActiveSounds.erase(it);
    return true;
}
