#pragma once

#include "platform/Audio.h"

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

// A RIFF WAVE file of PCM samples held in memory.
class CWaveFile : public CSoundFile
{
public:
    CWaveFile() = default;
    ~CWaveFile() override;

    // Reads the file; false (after a line naming it) when it cannot be read
    // or is not a wave file this reader takes.
    bool Load(const char* path);
    // Reads a whole file image. The chunks are walked from the header to
    // "data", skipping any others; every size is checked against the bytes
    // given. A data chunk declared longer than the file is cut to what is
    // there. False, holding nothing, when the image is not a usable wave.
    bool ParseWave(const uint8_t* bytes, size_t size, const char* path);

    CActiveSound* CreateSound(const ActiveSoundDesc& desc, CSoundManDX8* manager) override;
    void Unload() override;
    bool RefillBuffer(CActiveSound* sound) override;

    uint16_t GetFormatTag() const { return m_FormatTag; }
    uint16_t GetChannels() const { return m_Channels; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    uint16_t GetBitsPerSample() const { return m_BitsPerSample; }
    uint16_t GetBlockAlign() const { return m_BlockAlign; }
    uint32_t GetDataSize() const { return m_DataSize; }
    const uint8_t* GetSamples() const { return m_Samples.get(); }

    // The sample buffer the device plays this file's sounds from, made on
    // first use; null without a device or samples.
    const platform::AudioBuffer* GetDeviceBuffer();

private:
    uint32_t m_RiffTag = 0;
    uint32_t m_RiffSize = 0;
    uint32_t m_WaveTag = 0;
    uint32_t m_FmtTag = 0;
    uint32_t m_FmtSize = 0;
    uint16_t m_FormatTag = 0;
    uint16_t m_Channels = 0;
    uint32_t m_SampleRate = 0;
    uint32_t m_ByteRate = 0;
    uint16_t m_BlockAlign = 0;
    uint16_t m_BitsPerSample = 0;
    uint32_t m_DataTag = 0;
    uint32_t m_DataSize = 0;
    std::unique_ptr<uint8_t[]> m_Samples;
    std::unique_ptr<platform::AudioBuffer> m_DeviceBuffer;
};

// Makes the sound file for a path that is not a wave file (an Ogg file or
// an entry of the Ogg sound cache); null when it cannot. The bank asks it
// for every ".ogg" and ".cgg" path and for ".wav" paths that hold no wave.
using SoundFileReader = CSoundFile* (*)(const char* path);
// Installs the reader (null for none) and returns the previous one.
SoundFileReader SetCompressedSoundReader(SoundFileReader reader);
SoundFileReader GetCompressedSoundReader();
