#pragma once

#include "platform/Audio.h"
#include "sound/SoundFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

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

protected:
    // Holds decoded 16-bit PCM samples as if read from a wave file.
    void SetPcm16(uint16_t channels, uint32_t sampleRate, const uint8_t* samples, size_t bytes);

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
