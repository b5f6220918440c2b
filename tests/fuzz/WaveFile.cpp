// Fuzz target: the wave reader over arbitrary file images.
#include "sound/WaveFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CWaveFile wave;
    if (wave.ParseWave(data, size, "fuzz.wav"))
    {
        // Touch every sample the reader claims to hold.
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < wave.GetDataSize(); ++i)
            sum = sum + wave.GetSamples()[i];
    }
    return 0;
}
