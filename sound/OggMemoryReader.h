#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>

// Read callbacks that serve Vorbis decoding from bytes in memory.
struct OggMemoryReader
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    // Opens the decoder on the bytes, at their first sample (the first
    // link's, in a chain); false (nothing to clear) when they hold no Vorbis
    // stream, or a chain that cannot be set at its start.
    bool Open(OggVorbis_File& file);
};
