#include "sound/OggFile.h"

#include "core/Files.h"
#include "core/RunningMD5Sum.h"
#include "platform/Audio.h"
#include "platform/DebugPrint.h"
#include "sound/ActiveSound.h"
#include "sound/OggMemoryReader.h"
#include "sound/SoundManDX8.h"
#include "sound/VorbisActiveSound.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <utility>

namespace
{
// The sound category of music cues.
constexpr int32_t kMusicCategory = 1;

// What opening a stream found out, kept for the process under a digest of
// the stream's bytes: the same bytes mapped again (a bank loaded again, the
// game started again in one process, one recording under several names)
// are not parsed again. Opening a stream parses its codebooks and finds its
// length, most of what loading a bank costs. Only streams that mapped are
// kept, so a refused one is refused, and logged, each time.
struct StreamFacts
{
    int channels = 0;
    int sampleRate = 0;
    int64_t totalSamples = 0;
};

class CStreamFactsCache
{
public:
    using Key = std::pair<size_t, std::array<uint8_t, 16>>;

    static Key KeyOf(const std::vector<uint8_t>& bytes)
    {
        CRunningMD5Sum digest;
        digest.Restart();
        // Update takes an int count: large streams go in pieces.
        constexpr size_t kPiece = size_t(1) << 30;
        for (size_t at = 0; at < bytes.size(); at += kPiece)
            digest.Update(bytes.data() + at, int(std::min(kPiece, bytes.size() - at)));
        digest.Finish();
        Key key{bytes.size(), {}};
        std::copy_n(digest.GetDigestBytes(), key.second.size(), key.second.begin());
        return key;
    }

    bool Find(const Key& key, StreamFacts& facts) const
    {
        std::scoped_lock lock(m_Lock);
        auto found = m_Facts.find(key);
        if (found == m_Facts.end())
            return false;
        facts = found->second;
        return true;
    }

    void Add(const Key& key, const StreamFacts& facts)
    {
        std::scoped_lock lock(m_Lock);
        // Bounded: a program reading endless distinct streams starts over.
        if (m_Facts.size() >= kMaxEntries)
            m_Facts.clear();
        m_Facts.emplace(key, facts);
    }

private:
    static constexpr size_t kMaxEntries = 8192;
    mutable std::mutex m_Lock; // the main and the preload thread map files
    std::map<Key, StreamFacts> m_Facts;
};

CStreamFactsCache& StreamFactsCache()
{
    // Never destroyed: a program that exits without ending its world (its
    // display gone, say) runs the statics' destructors while the preload
    // task's thread may still be reading a sound through the cache.
    static CStreamFactsCache* const cache = new CStreamFactsCache;
    return *cache;
}
} // namespace

COggFile::~COggFile()
{
    ReleaseActiveSounds();
}

bool COggFile::MapFile(const char* path)
{
    if (m_Data)
        Unload();
    m_Data.reset();
    uint32_t size = 0;
    uint8_t* bytes = LoadFile(path, &size);
    if (!bytes)
    {
        DebugPrintf("COggFile: %s cannot be read\n", path ? path : "");
        return false;
    }
    std::vector<uint8_t> data(bytes, bytes + size);
    FreeFileBuffer(bytes);
    return MapBytes(std::move(data), path);
}

bool COggFile::MapBytes(std::vector<uint8_t> bytes, const char* name)
{
    m_Data.reset();
    m_Channels = m_SampleRate = 0;
    m_TotalSamples = 0;
    const CStreamFactsCache::Key key = CStreamFactsCache::KeyOf(bytes);
    if (StreamFacts known; StreamFactsCache().Find(key, known))
    {
        m_Channels = known.channels;
        m_SampleRate = known.sampleRate;
        m_TotalSamples = known.totalSamples;
        m_Data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        return true;
    }
    auto data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    OggMemoryReader reader;
    reader.data = data->data();
    reader.size = data->size();
    OggVorbis_File decoder;
    if (!reader.Open(decoder))
    {
        DebugPrintf("COggFile: %s holds no Vorbis stream\n", name ? name : "");
        return false;
    }
    const vorbis_info* info = ov_info(&decoder, -1);
    const ogg_int64_t total = ov_pcm_total(&decoder, -1);
    // The samples of every link go to one buffer in one format: a chain
    // whose links differ in channels or rate cannot be played as one sound.
    const long links = ov_streams(&decoder);
    for (long link = 1; info && link < links; ++link)
    {
        const vorbis_info* other = ov_info(&decoder, static_cast<int>(link));
        if (!other || other->channels != info->channels || other->rate != info->rate)
        {
            DebugPrintf("COggFile: %s chains links of different formats (%d channels at %ld Hz, "
                        "then %d at %ld Hz)\n",
                        name ? name : "", info->channels, info->rate, other ? other->channels : 0,
                        other ? other->rate : 0L);
            ov_clear(&decoder);
            return false;
        }
    }
    const bool usable = info && (info->channels == 1 || info->channels == 2) && info->rate > 0 &&
                        info->rate <= 200000 && total >= 0;
    if (usable)
    {
        m_Channels = info->channels;
        m_SampleRate = static_cast<int>(info->rate);
        m_TotalSamples = total;
    }
    ov_clear(&decoder);
    if (!usable)
    {
        DebugPrintf("COggFile: %s is not a mono or stereo stream of known length\n",
                    name ? name : "");
        return false;
    }
    StreamFactsCache().Add(key, {m_Channels, m_SampleRate, m_TotalSamples});
    m_Data = std::move(data);
    return true;
}

uint64_t COggFile::GetDecodedSize() const
{
    return static_cast<uint64_t>(m_Channels) * 2 * static_cast<uint64_t>(m_TotalSamples);
}

bool COggFile::DecodeAll(std::vector<uint8_t>& out) const
{
    out.clear();
    if (!m_Data)
        return false;
    OggMemoryReader reader;
    reader.data = m_Data->data();
    reader.size = m_Data->size();
    OggVorbis_File decoder;
    if (!reader.Open(decoder))
        return false;
    // The stated length bounds the samples kept, whatever the pages hold.
    const size_t expected = static_cast<size_t>(GetDecodedSize());
    // The stated length is the data's word, not a size to trust up front.
    out.reserve(std::min<size_t>(expected, 16u << 20));
    char chunk[4096];
    size_t fill = 0;
    int errors = 0;
    while (fill < expected)
    {
        int section = 0;
        const long got =
            ov_read(&decoder, chunk, static_cast<int>(std::min<size_t>(expected - fill, 4096)), 0,
                    2, 1, &section);
        if (got > 0)
        {
            out.insert(out.end(), chunk, chunk + got);
            fill += static_cast<size_t>(got);
            errors = 0;
        }
        else if (got == OV_HOLE && ++errors <= CVorbisActiveSound::kMaxDecoderErrors)
            continue;
        else
            break;
    }
    ov_clear(&decoder);
    return true;
}

CActiveSound* COggFile::CreateSound(const ActiveSoundDesc& desc, CSoundManDX8* manager)
{
    if (!manager || !m_Data)
        return nullptr;
    if (GetDecodedSize() <= kStreamBufferBytes)
        return CreateDecodedSound(desc, manager);
    // Streamed sounds are never placed in 3D; their pan follows their place.
    std::unique_ptr<platform::AudioSource> voice =
        platform::AudioSource::CreateStream(m_Channels, m_SampleRate);
    if (!voice)
    {
        DebugPrintf("Failed to create sound buffer\n");
        return nullptr;
    }
    auto* sound = new CVorbisActiveSound(desc);
    if (sound->m_Desc.m_Frequency == 0)
        sound->m_Desc.m_Frequency = m_SampleRate;
    sound->m_Desc.m_bDecodedOgg = false;
    sound->SetLength(static_cast<double>(GetDecodedSize() / (uint64_t(m_Channels) * 2)) /
                     m_SampleRate);
    sound->SetBuffer(std::move(voice));
    // A streamed music voice has no pan: it plays as recorded, wherever
    // its cue is placed.
    sound->m_Desc.m_bPanControl = sound->m_Desc.m_Category != kMusicCategory;
    manager->ModifySound(sound->m_Desc, false);
    sound->StartStream(m_Data, m_Channels, m_SampleRate);
    return sound;
}

CActiveSound* COggFile::CreateDecodedSound(const ActiveSoundDesc& desc, CSoundManDX8* manager)
{
    std::vector<uint8_t> samples;
    DecodeAll(samples);
    std::unique_ptr<platform::AudioBuffer> buffer =
        platform::AudioBuffer::Create(m_Channels, 16, m_SampleRate, samples.data(), samples.size());
    std::unique_ptr<platform::AudioSource> voice =
        buffer ? platform::AudioSource::Create(buffer.get(), desc.m_b3D && m_Channels == 1)
               : nullptr;
    if (!voice)
    {
        DebugPrintf("Failed to create sound buffer.\n");
        return nullptr;
    }
    auto* sound = new CActiveSound(desc);
    if (sound->m_Desc.m_Frequency == 0)
        sound->m_Desc.m_Frequency = m_SampleRate;
    sound->m_Desc.m_bDecodedOgg = true;
    sound->SetLength(static_cast<double>(samples.size() / (size_t(m_Channels) * 2)) / m_SampleRate);
    sound->SetBuffer(std::move(voice), std::move(buffer));
    manager->ModifySound(sound->m_Desc, false);
    return sound;
}

void COggFile::Unload()
{
    ReleaseActiveSounds();
}

bool COggFile::RefillBuffer(CActiveSound* sound)
{
    auto* stream = dynamic_cast<CVorbisActiveSound*>(sound);
    if (!stream)
        return false;
    stream->WakeStream();
    return true;
}
