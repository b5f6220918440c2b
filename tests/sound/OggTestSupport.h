#pragma once

#include "sound/OTFOggFile.h"
#include "tests/sound/SoundTestSupport.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace sound_test
{

// frames of a sine tone, every channel the same; 8-bit samples are
// unsigned around 128.
inline std::vector<uint8_t> SineSamples(int frames, int channels, int rate, double frequency,
                                        double amplitude, int bits = 16)
{
    std::vector<uint8_t> out;
    for (int f = 0; f < frames; ++f)
    {
        const double value = amplitude * std::sin(2.0 * M_PI * frequency * f / rate);
        for (int c = 0; c < channels; ++c)
        {
            if (bits == 8)
                out.push_back(static_cast<uint8_t>(128 + std::lround(value / 256.0)));
            else
                PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))));
        }
    }
    return out;
}

// A whole Ogg Vorbis file of the samples, made by the cache's encoder.
inline std::vector<uint8_t> MakeOgg(const WaveSpec& spec)
{
    std::vector<uint8_t> header, audio;
    EncodeOggVorbis(spec.samples.data(), spec.samples.size(), spec.bits, spec.channels,
                    static_cast<int>(spec.rate), header, audio);
    header.insert(header.end(), audio.begin(), audio.end());
    return header;
}

// Root mean square of little-endian 16-bit samples.
inline double Rms16(const uint8_t* bytes, size_t size)
{
    double sum = 0;
    const size_t count = size / 2;
    for (size_t i = 0; i < count; ++i)
    {
        const double v = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        sum += v * v;
    }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

} // namespace sound_test
