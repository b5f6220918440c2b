#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

class CActiveSound;
class CSoundManDX8;
struct ActiveSoundDesc;

// The samples of one file that cues refer to. It makes the active sounds
// that play it and keeps them listed until they are removed; deleting the
// file deletes its sounds.
class CSoundFile
{
public:
    CSoundFile() = default;
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;

    virtual void AddActiveSound(CActiveSound* sound);
    // Has the manager forget every listed sound, then deletes them.
    virtual void ReleaseActiveSounds();
    virtual ~CSoundFile();
    virtual CActiveSound* CreateSound(const ActiveSoundDesc& desc, CSoundManDX8* manager);
    virtual void Unload();
    virtual bool RefillBuffer(CActiveSound* sound);

    // Takes the sound off the list; whether it was listed.
    bool RemoveActiveSound(CActiveSound* sound);
    size_t CountActiveSounds() const { return m_ActiveSounds.size(); }

protected:
    std::list<CActiveSound*> m_ActiveSounds;
    uint32_t m_Reserved = 0;
};

// Makes the sound file for a path that is not a wave file (an Ogg file or
// an entry of the Ogg sound cache); null when it cannot. The bank asks it
// for every ".ogg" and ".cgg" path and for ".wav" paths that hold no wave.
using SoundFileReader = CSoundFile* (*)(const char* path);
// Installs the reader (null for none) and returns the previous one.
SoundFileReader SetCompressedSoundReader(SoundFileReader reader);
SoundFileReader GetCompressedSoundReader();
