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

    // Opens the decoder on the bytes; false (decoder untouched) when they
    // hold no Vorbis stream.
    bool Open(OggVorbis_File& file);
};
