#pragma once

#include "sound/SoundFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// An Ogg Vorbis file. A short one (at most kStreamBufferBytes of decoded
// 16-bit samples) plays from a sample buffer decoded whole; a longer one
// streams through a CVorbisActiveSound. The file's bytes are shared with the
// streams that read them, so a stream outlives the file safely.
class COggFile : public CSoundFile
{
public:
    // The decoded size up to which a file plays from one buffer, and the
    // size of a stream's three queued blocks together.
    static constexpr uint32_t kStreamBufferBytes = 0x18000;

    COggFile() = default;
    ~COggFile() override;

    // Reads the file and its stream headers; false (after a line naming it)
    // when the file cannot be read or holds no Vorbis stream.
    bool MapFile(const char* path);
    // The same over bytes in memory.
    bool MapBytes(std::vector<uint8_t> bytes, const char* name);

    void AddActiveSound(CActiveSound*) override {}
    CActiveSound* CreateSound(const ActiveSoundDesc& desc, CSoundManDX8* manager) override;
    void Unload() override;
    bool RefillBuffer(CActiveSound* sound) override;

    // Decodes the whole stream to interleaved little-endian 16-bit samples;
    // false when the stream cannot be opened.
    bool DecodeAll(std::vector<uint8_t>& out) const;

    int GetChannels() const { return m_Channels; }
    int GetSampleRate() const { return m_SampleRate; }
    int64_t GetTotalSamples() const { return m_TotalSamples; }
    // Decoded bytes of the whole stream.
    uint64_t GetDecodedSize() const;
    bool IsMapped() const { return m_Data != nullptr; }

private:
    CActiveSound* CreateDecodedSound(const ActiveSoundDesc& desc, CSoundManDX8* manager);

    std::shared_ptr<const std::vector<uint8_t>> m_Data;
    int m_Channels = 0;
    int m_SampleRate = 0;
    int64_t m_TotalSamples = 0;
};
