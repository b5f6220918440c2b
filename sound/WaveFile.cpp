/*
 * Parses RIFF WAVE images into one block of PCM samples and makes sounds that play it. Load reads
 * the bytes and hands them to ParseWave, which checks the chunks and copies the samples; SetPcm16
 * fills the same fields from samples already decoded. CreateSound needs those samples: it gets the
 * shared device buffer, made on demand, and gives each new sound its own source over it. Because
 * the sounds play from that buffer, the destructor and Unload release them before it goes.
 */
#include "sound/WaveFile.h"

#include "core/Files.h"
#include "platform/Audio.h"
#include "platform/DebugPrint.h"
#include "sound/ActiveSound.h"
#include "sound/SoundManDX8.h"

#include <algorithm>
#include <cstring>

namespace
{
// Assembles the bytes lowest first, whatever the host's byte order or the pointer's alignment: 10
// 27 00 00 in hex gives 10000. The caller checks that four bytes are there.
uint32_t ReadU32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint16_t ReadU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// Packs the characters in the order ReadU32 reads them, so a tag compares as one integer; "RIFF"
// is 0x46464952. The array size of 5, terminator included, rejects tags of another length at
// compile time.
constexpr uint32_t Tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}
} // namespace

CWaveFile::~CWaveFile()
{
    // The sounds play from the device buffer; they go first.
    ReleaseActiveSounds();
}

bool CWaveFile::Load(const char* path)
{
    uint32_t size = 0;
    uint8_t* bytes = LoadFile(path, &size);
    if (!bytes)
        return false;
    const bool ok = ParseWave(bytes, size, path);
    FreeFileBuffer(bytes);
    return ok;
}

bool CWaveFile::ParseWave(const uint8_t* bytes, size_t size, const char* path)
{
    m_Samples.reset();
    m_DeviceBuffer.reset();
    m_DataSize = 0;
    if (!path)
        path = "";
    if (!bytes || size < 12 || ReadU32(bytes) != Tag("RIFF") || ReadU32(bytes + 8) != Tag("WAVE"))
    {
        DebugPrintf("CWaveFile: %s is not a wave file\n", path);
        return false;
    }
    m_RiffTag = ReadU32(bytes);
    m_RiffSize = ReadU32(bytes + 4);
    m_WaveTag = ReadU32(bytes + 8);

    bool haveFormat = false;
    size_t at = 12;
    while (true)
    {
        // `at` never exceeds `size`: it starts at 12 in an image of at least 12 bytes and is
        // clamped below, so this unsigned subtraction cannot wrap.
        if (size - at < 8)
        {
            DebugPrintf("CWaveFile: %s has no %s chunk\n", path, haveFormat ? "data" : "fmt ");
            return false;
        }
        const uint32_t tag = ReadU32(bytes + at);
        const uint32_t chunkSize = ReadU32(bytes + at + 4);
        const size_t body = at + 8;
        const size_t available = size - body;
        if (tag == Tag("data"))
        {
            if (!haveFormat)
            {
                DebugPrintf("CWaveFile: %s has data before its format\n", path);
                return false;
            }
            m_DataTag = tag;
            m_DataSize = chunkSize;
            if (chunkSize > available)
            {
                DebugPrintf("CWaveFile: Bad Header Length in file %s! (header:%d bytes, "
                            "actual: %d bytes)\n",
                            path, static_cast<int>(chunkSize), static_cast<int>(available));
                m_DataSize = static_cast<uint32_t>(available);
            }
            // Leaves `at` on the data chunk's header, which is why the copy after the loop starts
            // at at + 8. Chunks after the data are not read.
            break;
        }
        if (chunkSize > available)
        {
            DebugPrintf("CWaveFile: %s has a chunk longer than the file\n", path);
            return false;
        }
        if (tag == Tag("fmt "))
        {
            if (chunkSize < 16)
            {
                DebugPrintf("CWaveFile: %s has a short format chunk\n", path);
                return false;
            }
            m_FmtTag = tag;
            m_FmtSize = chunkSize;
            m_FormatTag = ReadU16(bytes + body);
            m_Channels = ReadU16(bytes + body + 2);
            m_SampleRate = ReadU32(bytes + body + 4);
            m_ByteRate = ReadU32(bytes + body + 8);
            m_BlockAlign = ReadU16(bytes + body + 12);
            m_BitsPerSample = ReadU16(bytes + body + 14);
            haveFormat = true;
        }
        // Chunks are padded to an even length.
        const size_t next = body + chunkSize + (chunkSize & 1);
        // An odd last chunk may lack its pad byte: 5 bytes at the very end put `next` one past the
        // size. Clamped, the next turn reports the missing chunk instead.
        if (next > size)
            at = size;
        else
            at = next;
    }

    const bool pcm = m_FormatTag == 1 && (m_Channels == 1 || m_Channels == 2) &&
                     (m_BitsPerSample == 8 || m_BitsPerSample == 16) && m_SampleRate > 0 &&
                     m_BlockAlign == m_Channels * m_BitsPerSample / 8;
    if (!pcm)
    {
        DebugPrintf("CWaveFile: %s is not 8- or 16-bit PCM in one or two channels\n", path);
        m_DataSize = 0;
        return false;
    }
    // At least one byte is allocated, so an empty data chunk still leaves m_Samples non-null;
    // GetDeviceBuffer tests m_DataSize too and makes no buffer for it.
    m_Samples.reset(new uint8_t[std::max<uint32_t>(m_DataSize, 1)]);
    std::memcpy(m_Samples.get(), bytes + at + 8, m_DataSize);
    return true;
}

void CWaveFile::SetPcm16(uint16_t channels, uint32_t sampleRate, const uint8_t* samples,
                         size_t bytes)
{
    m_DeviceBuffer.reset();
    m_RiffTag = Tag("RIFF");
    m_WaveTag = Tag("WAVE");
    m_FmtTag = Tag("fmt ");
    m_FmtSize = 16;
    m_FormatTag = 1;
    m_Channels = channels;
    m_SampleRate = sampleRate;
    m_BlockAlign = static_cast<uint16_t>(channels * 2);
    m_ByteRate = m_BlockAlign * sampleRate;
    m_BitsPerSample = 16;
    m_DataTag = Tag("data");
    m_DataSize = static_cast<uint32_t>(bytes);
    // The RIFF size leaves out its own 8-byte header: 4 for the WAVE tag, 24 for the format chunk
    // with its header and 8 for the data header make 36.
    m_RiffSize = m_DataSize + 36;
    m_Samples.reset(new uint8_t[std::max<size_t>(bytes, 1)]);
    if (bytes)
        std::memcpy(m_Samples.get(), samples, bytes);
}

const platform::AudioBuffer* CWaveFile::GetDeviceBuffer()
{
    if (!m_DeviceBuffer && m_Samples && m_DataSize > 0)
        m_DeviceBuffer = platform::AudioBuffer::Create(m_Channels, m_BitsPerSample,
                                                       static_cast<int>(m_SampleRate),
                                                       m_Samples.get(), m_DataSize);
    return m_DeviceBuffer.get();
}

CActiveSound* CWaveFile::CreateSound(const ActiveSoundDesc& desc, CSoundManDX8* manager)
{
    if (!manager || !m_Samples)
        return nullptr;
    const platform::AudioBuffer* buffer = GetDeviceBuffer();
    // Only mono sounds are placed in 3D; a stereo file on a 3D cue plays
    // as a 2D sound whose pan follows its place.
    std::unique_ptr<platform::AudioSource> source =
        buffer ? platform::AudioSource::Create(buffer, desc.m_b3D && m_Channels == 1) : nullptr;
    if (!source)
    {
        DebugPrintf("Failed to create sound buffer.\n");
        return nullptr;
    }
    auto* sound = new CActiveSound(desc);
    if (sound->m_Desc.m_Frequency == 0)
        sound->m_Desc.m_Frequency = static_cast<int32_t>(m_SampleRate);
    sound->m_Desc.m_bDecodedOgg = false;
    // Integer division counts whole frames only: 88200 bytes in 4-byte frames are 22050 frames,
    // 0.5 s at 44100 Hz.
    if (m_BlockAlign > 0 && m_SampleRate > 0)
        sound->SetLength(static_cast<double>(m_DataSize / m_BlockAlign) / m_SampleRate);
    sound->SetBuffer(std::move(source));
    manager->ModifySound(sound->m_Desc, false);
    AddActiveSound(sound);
    return sound;
}

// The format fields and m_DataSize keep their values, but CreateSound returns null until samples
// are loaded again.
void CWaveFile::Unload()
{
    ReleaseActiveSounds();
    m_DeviceBuffer.reset();
    m_Samples.reset();
}

bool CWaveFile::RefillBuffer(CActiveSound* sound)
{
    // No samples are copied: they already sit in the shared device buffer, so this only tells
    // whether the sound has a buffer.
    return sound && sound->m_Desc.m_pBuffer;
}
