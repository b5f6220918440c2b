// Fuzz target: the Ogg Vorbis reader over arbitrary file images, decoding
// whatever it accepts.
#include "sound/OggFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    COggFile file;
    if (file.MapBytes(std::vector<uint8_t>(data, data + size), "fuzz.ogg"))
    {
        std::vector<uint8_t> samples;
        file.DecodeAll(samples);
    }
    return 0;
}
