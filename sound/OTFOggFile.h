#pragma once

#include "sound/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A wave sound that may be kept on disc as a ".cgg" file: the audio pages
// of an Ogg Vorbis stream whose header pages live once, shared, in the
// cache's index. A ".cgg" file is 4 bytes of magic (0xB0E5011D), a flag
// byte (0), the 32-bit key of its header pages in the index, then the
// audio pages. Loaded, it is decoded whole and plays as a wave.
class COTFOggFile : public CWaveFile
{
public:
    static constexpr uint32_t kMagic = 0xB0E5011D;

    // Opens the shared header cache when there is none yet.
    COTFOggFile();

    // A name holding ".cgg" loads that cache file; any other name is a
    // wave whose cache file (the name with ".cgg" for its extension) is
    // used when it is newer than the wave. A cache file that does not load
    // falls back to its wave, which is encoded again. With createCache a
    // wave that has no cache file gets one.
    bool Load(const char* name, bool createCache);
    // Loads the wave; with a cache path also writes its cache file.
    bool LoadWaveAndCache(const char* path, const char* cachePath);
    bool LoadCacheFile(const char* path);
    // The same over a ".cgg" image in memory.
    bool LoadCacheBytes(const uint8_t* bytes, size_t size, const char* name);
    // Encodes the held samples and writes the cache file and the index;
    // false, writing nothing, when the samples cannot be encoded.
    bool SaveCacheFile(const char* path);
    // The ".cgg" image of the held samples (adding its header to the
    // cache); false, out empty, when they cannot be encoded.
    bool WriteCacheFile(std::vector<uint8_t>& out);
};

// Encodes PCM samples (8-bit unsigned or 16-bit signed) to Ogg Vorbis at
// quality 0.4: the pages of the three header packets, and the audio pages.
// False, both empty, when the encoder cannot be set up for the format.
bool EncodeOggVorbis(const uint8_t* samples, size_t bytes, int bitsPerSample, int channels,
                     int sampleRate, std::vector<uint8_t>& header, std::vector<uint8_t>& audio);

// The reader the sound banks use for ".ogg" and ".cgg" paths and for waves
// the wave reader refused.
CSoundFile* ReadCompressedSoundFile(const char* path);
