// Seeds for the Ogg readers: Ogg Vorbis files, ".cgg" cache files and the
// cache's index, made by the cache's own encoder and writers.

#include "sound/OTFOggFile.h"
#include "sound/OggHeaderCache.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cmath>

namespace
{

// Synthesises short 440 Hz tones, wraps them as wave files or encodes them as Ogg Vorbis, and
// makes the seeds from the results. Samples and header fields are written through this function,
// which appends a value's low bytes, lowest first, whatever the host's order: 0x1234 in 2 bytes
// gives 0x34, 0x12. The cache file and index seeds share the process's header cache, which is why
// their seed functions reset it before and after use.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// frames of a tone; 8-bit samples are unsigned around 128.
std::vector<uint8_t> Tone(int frames, int channels, int rate, int bits)
{
    std::vector<uint8_t> out;
    for (int f = 0; f < frames; ++f)
    {
        const double v = 10000.0 * std::sin(2.0 * M_PI * 440.0 * f / rate);
        for (int c = 0; c < channels; ++c)
        {
            // The peak is 10000 / 256, rounded to 39, so the samples run from 89 to 167 and fit a
            // byte.
            if (bits == 8)
                out.push_back(static_cast<uint8_t>(128 + std::lround(v / 256.0)));
            else
                Put(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))), 2);
        }
    }
    return out;
}

std::vector<uint8_t> Wave(int frames, int channels, int rate, int bits)
{
    const std::vector<uint8_t> samples = Tone(frames, channels, rate, bits);
    std::vector<uint8_t> out;
    // Bytes in one frame across all channels: 2 for mono 16-bit, 1 for mono 8-bit. Multiplied by
    // the rate it gives the bytes per second.
    const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
    for (const char* tag : {"RIFF"})
        out.insert(out.end(), tag, tag + 4);
    // The RIFF size leaves out its own tag and size field, so it is 36 header bytes plus the
    // samples: 2000 mono 16-bit frames give 4036.
    Put(out, static_cast<uint32_t>(36 + samples.size()), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(channels), 2);
    Put(out, static_cast<uint32_t>(rate), 4);
    Put(out, static_cast<uint32_t>(rate) * align, 4);
    Put(out, align, 2);
    Put(out, static_cast<uint32_t>(bits), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put(out, static_cast<uint32_t>(samples.size()), 4);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// The encoder returns header and audio apart; a playable stream needs the header first, so the
// audio is appended to it.
std::vector<uint8_t> Ogg(int frames, int channels, int rate)
{
    const std::vector<uint8_t> samples = Tone(frames, channels, rate, 16);
    std::vector<uint8_t> header, audio;
    EncodeOggVorbis(samples.data(), samples.size(), 16, channels, rate, header, audio);
    header.insert(header.end(), audio.begin(), audio.end());
    return header;
}

// The cache file of a wave; the header goes into the process's cache.
std::vector<uint8_t> CacheFile(const std::vector<uint8_t>& wave)
{
    COTFOggFile file;
    std::vector<uint8_t> out;
    if (file.ParseWave(wave.data(), wave.size(), "seed.wav"))
        file.WriteCacheFile(out);
    return out;
}

} // namespace

FUZZ_SEEDS(OggFile)
{
    seeds.push_back({"mono.ogg", Ogg(2000, 1, 22050)});
    seeds.push_back({"stereo.ogg", Ogg(1500, 2, 44100)});
}

// The fuzz target's cache holds the header of mono 22050 Hz streams.
FUZZ_SEEDS(OTFOggFile)
{
    ResetHeaderCache(true);
    seeds.push_back({"tone.cgg", CacheFile(Wave(2000, 1, 22050, 16))});
    seeds.push_back({"eight.cgg", CacheFile(Wave(1000, 1, 22050, 8))});
    ResetHeaderCache(false);
}

FUZZ_SEEDS(OggHeaderCache)
{
    ResetHeaderCache(true);
    // Called for its side effect: the wave's header enters the process's cache, where the index is
    // written from on the next line. The returned bytes are dropped.
    CacheFile(Wave(2000, 1, 22050, 16));
    seeds.push_back({"one.dat", GetHeaderCache()->WriteIndexBytes()});
    ResetHeaderCache(false);
    OggHeaderCache two;
    two.AddHeader({1, 2, 3, 4});
    two.AddHeader({5, 6});
    seeds.push_back({"two.dat", two.WriteIndexBytes()});
}
