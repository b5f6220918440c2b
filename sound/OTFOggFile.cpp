/*
 * Turns PCM waves into Ogg Vorbis cache files and back. Encoding yields header pages and audio
 * pages apart: the header goes into the shared header cache, and the file keeps its key and the
 * audio. Loading looks the header up by that key, joins the two, decodes the whole stream and
 * holds it as 16-bit samples, so that it plays like any wave. Load chooses between cache file and
 * wave by which exist and which is newer. The header cache has to be open before a cache file is
 * read or written, so the constructor opens it.
 */
#include "sound/OTFOggFile.h"

#include "core/Files.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "sound/OggFile.h"
#include "sound/OggHeaderCache.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <strings.h>

namespace
{
constexpr float kQuality = 0.4f;
// Each Ogg page carries the serial number of its stream. A fixed one lets header pages stored by
// one encoding be joined to the audio pages of another with the same settings.
constexpr int kSerialNumber = 0x0B0E0B0E;
constexpr size_t kHeaderBytes = 9;

// Copies the page at once, because it points into the Ogg library's own memory, which later calls
// on the stream may overwrite.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// The audio part of a cache file is whole pages ending in the stream's last
// one; a file cut short or padded is refused rather than half played.
bool AudioPagesComplete(const uint8_t* bytes, size_t size)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(size));
    if (size)
        std::memcpy(buffer, bytes, size);
    ogg_sync_wrote(&sync, static_cast<long>(size));
    ogg_page page;
    size_t used = 0;
    bool sawEnd = false;
    bool ok = size > 0;
    while (ok)
    {
        const int result = ogg_sync_pageout(&sync, &page);
        // No further whole page: either the bytes are used up or the rest is a fragment. The count
        // of used bytes tells the two apart below.
        if (result == 0)
            break;
        // A negative result means bytes that belong to no page were skipped. A page after the
        // stream's last one is refused as well.
        if (result < 0 || sawEnd)
        {
            ok = false;
            break;
        }
        used += static_cast<size_t>(page.header_len + page.body_len);
        sawEnd = ogg_page_eos(&page) != 0;
    }
    ogg_sync_clear(&sync);
    // With 4000 bytes of pages and 10 bytes of padding, used is 4000 but size is 4010, so the file
    // is refused.
    return ok && sawEnd && used == size;
}

// A time that cannot be read comes back as the smallest file time instead of an exception, so that
// file counts as the older one.
std::filesystem::file_time_type WriteTime(const std::string& path)
{
    std::error_code error;
    std::string resolved;
    platform::ResolvePath(path.c_str(), resolved);
    return std::filesystem::last_write_time(resolved, error);
}

// Finds the letters anywhere in the name, in either case, not just at its end.
bool HasCgg(const char* name)
{
    for (const char* at = name; *at; ++at)
        if (strncasecmp(at, ".cgg", 4) == 0)
            return true;
    return false;
}
} // namespace

bool EncodeOggVorbis(const uint8_t* samples, size_t bytes, int bitsPerSample, int channels,
                     int sampleRate, std::vector<uint8_t>& header, std::vector<uint8_t>& audio)
{
    // Emptied before the first check, so that each failing return leaves both empty.
    header.clear();
    audio.clear();
    if ((bitsPerSample != 8 && bitsPerSample != 16) || channels <= 0)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, sampleRate, kQuality) != 0)
    {
        vorbis_info_clear(&info);
        DebugPrintf("COTFOggFile: the encoder takes no %d-channel stream at %d Hz\n", channels,
                    sampleRate);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "OMV (libVorbis 1.1.0)");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSerialNumber);

    ogg_packet packets[3];
    vorbis_analysis_headerout(&dsp, &comment, &packets[0], &packets[1], &packets[2]);
    for (ogg_packet& packet : packets)
        ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    // Flushing forces the header packets out even when they do not fill a page. The audio then
    // begins on a page of its own, and this is what allows the stream to be cut in two here.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(header, page);

    const size_t sampleBytes = static_cast<size_t>(bitsPerSample / 8);
    const size_t blockAlign = sampleBytes * static_cast<size_t>(channels);
    // Bytes short of a whole frame at the end are dropped: 4099 bytes of 16-bit stereo, at 4 bytes
    // a frame, give 1024 frames. Null samples count as no frames.
    size_t frameCount = samples ? bytes / blockAlign : 0;
    const uint8_t* at = samples;
    bool ended = false;
    while (!ended)
    {
        // 2500 frames go in as 1024, 1024 and 452, and then a turn of 0 follows.
        const int frames = static_cast<int>(std::min<size_t>(frameCount, 1024));
        float** buffer = vorbis_analysis_buffer(&dsp, 1024);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
            {
                // The samples come interleaved and the encoder wants one array per channel. Both
                // formats are scaled so that their lowest value, 0 or -32768, becomes -1.0.
                const uint8_t* sample =
                    at + static_cast<size_t>(f) * blockAlign + static_cast<size_t>(c) * sampleBytes;
                // 8-bit samples are unsigned around 128.
                buffer[c][f] =
                    bitsPerSample == 8
                        ? (static_cast<float>(sample[0]) - 128.0f) / 128.0f
                        : static_cast<float>(static_cast<int16_t>(sample[0] | sample[1] << 8)) /
                              32768.0f;
            }
        // Writing 0 frames tells the encoder that the input has ended, so the empty last turn must
        // not be skipped; it makes the encoder mark its last packet as the end of the stream.
        vorbis_analysis_wrote(&dsp, frames);
        at += static_cast<size_t>(frames) * blockAlign;
        frameCount -= static_cast<size_t>(frames);
        // The encoder holds samples back until it has enough for a block, so one turn may yield no
        // block or several.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (!ended && ogg_stream_pageout(&stream, &page) != 0)
                {
                    AppendPage(audio, page);
                    ended = ogg_page_eos(&page) != 0;
                }
            }
        }
        if (frames == 0 && !ended)
        {
            // Everything written and analysed: the last page may still wait.
            while (ogg_stream_flush(&stream, &page) != 0)
            {
                AppendPage(audio, page);
                ended = ended || ogg_page_eos(&page) != 0;
            }
            // Set even if no page carried the end mark; otherwise the loop would keep writing 0
            // frames without end.
            ended = true;
        }
    }

    // The info is cleared last because the encoder state was set up from it and still points to
    // it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

COTFOggFile::COTFOggFile()
{
    if (!GetHeaderCache())
        OpenHeaderCache();
}

bool COTFOggFile::Load(const char* name, bool createCache)
{
    if (!name)
        return false;
    const std::string path = name;
    if (HasCgg(name))
    {
        if (LoadCacheFile(name))
            return true;
        // One encoded again earlier is kept in the user's cache.
        const std::string kept = GetOggCacheWritePath(path);
        if (FileExists(kept.c_str()) && LoadCacheFile(kept.c_str()))
            return true;
        // The wave it was made from: "x.wav.cgg" or "x.cgg" beside "x.wav".
        std::string wave = path.size() > 4 ? path.substr(0, path.size() - 4) : std::string();
        // Cutting four characters from "x.wav.cgg" leaves "x.wav", which is kept; "x.cgg" leaves
        // "x", which needs the extension added.
        if (wave.size() <= 4 || strcasecmp(wave.c_str() + wave.size() - 4, ".wav") != 0)
            wave += ".wav";
        if (!FileExists(wave.c_str()))
            return false;
        DebugPrintf("COTFOggFile: %s does not load; encoding %s again\n", name, wave.c_str());
        // The new cache file goes to the write path, not over the one that failed, and the next
        // Load finds it there as the kept copy. It is written whatever createCache says.
        return LoadWaveAndCache(wave.c_str(), GetOggCacheWritePath(path).c_str());
    }
    if (path.size() <= 4)
        return false;
    const std::string cacheName = path.substr(0, path.size() - 4) + ".cgg";
    const std::string cache = FindOggCacheFile(cacheName);
    const bool haveWave = FileExists(name);
    const std::string writeTo = GetOggCacheWritePath(cacheName);
    if (haveWave && !cache.empty())
    {
        // Equal times count as out of date, so the wave is encoded again when in doubt.
        if (WriteTime(path) >= WriteTime(cache))
            return LoadWaveAndCache(name, writeTo.c_str());
        if (LoadCacheFile(cache.c_str()))
            return true;
        DebugPrintf("COTFOggFile: %s does not load; encoding %s again\n", cache.c_str(), name);
        return LoadWaveAndCache(name, writeTo.c_str());
    }
    // createCache matters only here, where the wave has no cache file yet.
    if (haveWave)
        return LoadWaveAndCache(name, createCache ? writeTo.c_str() : nullptr);
    if (!cache.empty())
        return LoadCacheFile(cache.c_str());
    return false;
}

bool COTFOggFile::LoadWaveAndCache(const char* path, const char* cachePath)
{
    Unload();
    // The base class is named because this class's own Load hides the one that reads waves.
    if (!CWaveFile::Load(path))
        return false;
    // The result is not passed on: the wave is loaded and usable even if its cache file could not
    // be written.
    if (cachePath)
        SaveCacheFile(cachePath);
    return true;
}

bool COTFOggFile::LoadCacheFile(const char* path)
{
    if (!GetHeaderCache() || !path)
        return false;
    uint32_t size = 0;
    uint8_t* bytes = LoadFile(path, &size);
    if (!bytes)
        return false;
    const bool ok = LoadCacheBytes(bytes, size, path);
    FreeFileBuffer(bytes);
    return ok;
}

bool COTFOggFile::LoadCacheBytes(const uint8_t* bytes, size_t size, const char* name)
{
    Unload();
    OggHeaderCache* cache = GetHeaderCache();
    if (!name)
        name = "";
    if (!cache || !bytes || size < kHeaderBytes)
    {
        DebugPrintf("COTFOggFile: %s is too short\n", name);
        return false;
    }
    // Joined lowest byte first, whatever the machine's byte order: the file's bytes 1D 01 E5 B0
    // give 0xB0E5011D.
    const uint32_t magic = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 |
                           static_cast<uint32_t>(bytes[3]) << 24;
    const uint32_t key = static_cast<uint32_t>(bytes[5]) | static_cast<uint32_t>(bytes[6]) << 8 |
                         static_cast<uint32_t>(bytes[7]) << 16 |
                         static_cast<uint32_t>(bytes[8]) << 24;
    std::vector<uint8_t> stream;
    // The lookup runs last and fills stream with the header pages. A key the index does not know
    // refuses the file, so a cache file is of use only together with an index that holds its
    // header.
    if (magic != kMagic || bytes[4] != 0 || !cache->GetHeader(key, stream))
    {
        DebugPrintf("COTFOggFile: %s is not a cache file of this index\n", name);
        return false;
    }
    // Checked before decoding because DecodeAll stops early on a stream that is cut short and
    // still returns true.
    if (!AudioPagesComplete(bytes + kHeaderBytes, size - kHeaderBytes))
    {
        DebugPrintf("COTFOggFile: %s is cut short or damaged\n", name);
        return false;
    }
    // The header pages are already in stream; a decoder needs them ahead of the audio.
    stream.insert(stream.end(), bytes + kHeaderBytes, bytes + size);
    COggFile decoder;
    std::vector<uint8_t> samples;
    // Emptiness is tested apart, since DecodeAll also succeeds when it yields no samples.
    if (!decoder.MapBytes(std::move(stream), name) || !decoder.DecodeAll(samples) ||
        samples.empty())
    {
        DebugPrintf("COTFOggFile: %s decodes to nothing\n", name);
        return false;
    }
    SetPcm16(static_cast<uint16_t>(decoder.GetChannels()),
             static_cast<uint32_t>(decoder.GetSampleRate()), samples.data(), samples.size());
    return true;
}

bool COTFOggFile::WriteCacheFile(std::vector<uint8_t>& out)
{
    out.clear();
    OggHeaderCache* cache = GetHeaderCache();
    std::vector<uint8_t> header, audio;
    if (!cache || !GetSamples() ||
        !EncodeOggVorbis(GetSamples(), GetDataSize(), GetBitsPerSample(), GetChannels(),
                         static_cast<int>(GetSampleRate()), header, audio) ||
        header.empty() || audio.empty())
        return false;
    // Reached only after the encoding has succeeded, so samples that cannot be encoded add no
    // header to the cache.
    const uint32_t key = cache->AddHeader(header);
    for (uint32_t v : {kMagic})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    out.push_back(0);
    // Lowest byte first, as LoadCacheBytes reads it.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(key >> (8 * i)));
    out.insert(out.end(), audio.begin(), audio.end());
    return true;
}

bool COTFOggFile::SaveCacheFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!path || !WriteCacheFile(bytes))
    {
        DebugPrintf("COTFOggFile: %s not written: the samples cannot be encoded\n",
                    path ? path : "");
        return false;
    }
    // The user's cache folder may not be there yet, several levels deep.
    CreateDirectoryPath(path);
    if (!SaveFile(path, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, true))
    {
        DebugPrintf("COTFOggFile: could not write %s\n", path);
        return false;
    }
    // The file holds just the key of its header, so a later run can decode it only if the saved
    // index has that header too.
    SaveHeaderIndex();
    return true;
}

CSoundFile* ReadCompressedSoundFile(const char* path)
{
    if (!path)
        return nullptr;
    const char* extension = GetFileExtension(path);
    if (extension && strcasecmp(extension, "ogg") == 0)
    {
        auto file = std::make_unique<COggFile>();
        return file->MapFile(path) ? file.release() : nullptr;
    }
    // Takes other names, cache files and waves alike. With createCache false, a wave that has no
    // cache file is loaded without writing one. The caller owns the object returned.
    auto file = std::make_unique<COTFOggFile>();
    return file->Load(path, false) ? file.release() : nullptr;
}
