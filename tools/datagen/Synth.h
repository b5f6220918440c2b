#pragma once

#include "tools/datagen/DataGen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datagen
{

// The samples of a cue: 16-bit mono at kSampleRate, the same for the same
// recipe (the noise comes from the recipe's seed).
constexpr int kSampleRate = 22050;
// Every cue is levelled to one loudness: the root mean square of its
// loudest stretch of kLoudnessWindowSeconds (of the whole cue when shorter)
// is kCueLoudness of full scale (-18 dB), and no sample goes above kCuePeak
// (-6 dB), which leaves room for the encoder's overshoot and for a few cues
// sounding at once.
constexpr double kLoudnessWindowSeconds = 0.1;
constexpr double kCueLoudness = 0.125;
constexpr double kCuePeak = 0.5;
// That loudness of samples in -1 .. 1.
double LoudestStretchLevel(const double* wave, size_t count);
std::vector<int16_t> SynthesizeSamples(const CCue& cue);
// The cue's samples as a whole Ogg Vorbis file; false when the encoder
// refused them.
bool SynthesizeCue(const CCue& cue, std::vector<uint8_t>& ogg);

struct SynthBankEntry
{
    std::string name;
    std::string file;
    bool looping = false;
    bool music = false;
    int category = -1; // below 0: music or effects by the music flag
};

// The "SoundBank" parameter text of the cues, as the sound manager reads a
// bank: one file entry each, music in the music category.
std::string MakeBankText(const std::vector<SynthBankEntry>& entries);

} // namespace datagen
