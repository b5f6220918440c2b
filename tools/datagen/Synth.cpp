#include "tools/datagen/Synth.h"

#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "sound/OTFOggFile.h"
#include "sound/SoundBankDefs.h"

#include <algorithm>
#include <cmath>

namespace datagen
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// A small generator of its own, so that no engine state (and no library
// generator) reaches the sound.
class CNoise
{
public:
    explicit CNoise(uint32_t seed) : m_State(seed * 2654435761u + 1u) {}
    // -1 .. 1.
    double Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return double(m_State) / 2147483648.0 - 1.0;
    }

private:
    uint32_t m_State;
};

// Attack and release of 10 ms (looping phrases keep their ends whole).
double Envelope(size_t i, size_t count, bool looping)
{
    if (looping)
        return 1.0;
    const double ramp = 0.01 * kSampleRate;
    const double in = std::min(1.0, double(i) / ramp);
    const double out = std::min(1.0, double(count - i) / ramp);
    return std::min(in, out);
}

double Tone(double phase)
{
    // A soft square: the fundamental with a little of its third.
    return std::sin(phase) + 0.2 * std::sin(3.0 * phase);
}
} // namespace

double LoudestStretchLevel(const double* wave, size_t count)
{
    const size_t window = size_t(kLoudnessWindowSeconds * kSampleRate);
    if (count == 0)
        return 0.0;
    if (count <= window)
    {
        double sum = 0.0;
        for (size_t i = 0; i < count; ++i)
            sum += wave[i] * wave[i];
        return std::sqrt(sum / double(count));
    }
    // A running sum over the window, taken at every sample.
    double sum = 0.0, loudest = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        sum += wave[i] * wave[i];
        if (i >= window)
            sum -= wave[i - window] * wave[i - window];
        if (i + 1 >= window)
            loudest = std::max(loudest, sum);
    }
    return std::sqrt(std::max(0.0, loudest) / double(window));
}

std::vector<int16_t> SynthesizeSamples(const CCue& cue)
{
    const size_t count = size_t(std::max(0.02f, cue.seconds) * kSampleRate);
    std::vector<double> wave(count, 0.0);
    CNoise noise(cue.seed);
    switch (cue.sound)
    {
    case CCue::ESound::kClick:
        for (size_t i = 0; i < count; ++i)
            wave[i] = std::sin(2.0 * kPi * cue.frequency * double(i) / kSampleRate) *
                      std::exp(-double(i) / (0.01 * kSampleRate));
        break;
    case CCue::ESound::kTone:
        for (size_t i = 0; i < count; ++i)
            wave[i] = Tone(2.0 * kPi * cue.frequency * double(i) / kSampleRate) *
                      (1.0 - 0.5 * double(i) / double(count));
        break;
    case CCue::ESound::kChirp:
    {
        double phase = 0.0;
        for (size_t i = 0; i < count; ++i)
        {
            const double t = double(i) / double(count);
            const double f = cue.frequency + (cue.frequency2 - cue.frequency) * t;
            phase += 2.0 * kPi * f / kSampleRate;
            wave[i] = Tone(phase);
        }
        break;
    }
    case CCue::ESound::kNoise:
    {
        // Noise through a one-pole low pass whose corner is the frequency,
        // swelling and fading like a crowd.
        const double a = std::exp(-2.0 * kPi * cue.frequency / kSampleRate);
        double low = 0.0;
        for (size_t i = 0; i < count; ++i)
        {
            low = a * low + (1.0 - a) * noise.Next();
            const double t = double(i) / double(count);
            wave[i] = 3.0 * low * (cue.looping ? 1.0 : std::sin(kPi * t));
        }
        break;
    }
    case CCue::ESound::kPhrase:
    {
        // Eight notes of a pentatonic scale picked by the seed, repeated.
        static const double kScale[] = {1.0, 9.0 / 8.0, 5.0 / 4.0, 3.0 / 2.0, 5.0 / 3.0, 2.0};
        const size_t notes = 8;
        const size_t noteLength = std::max<size_t>(1, count / notes);
        double phase = 0.0, bass = 0.0;
        double f = cue.frequency;
        for (size_t i = 0; i < count; ++i)
        {
            const size_t within = i % noteLength;
            if (within == 0)
                f = cue.frequency * kScale[size_t(noise.Next() * 2.99 + 3.0) % 6];
            phase += 2.0 * kPi * f / kSampleRate;
            bass += 2.0 * kPi * cue.frequency * 0.5 / kSampleRate;
            const double decay = std::exp(-double(within) / (0.4 * double(noteLength)));
            wave[i] = 0.7 * std::sin(phase) * decay + 0.3 * std::sin(bass);
        }
        break;
    }
    }
    for (size_t i = 0; i < count; ++i)
        wave[i] *= Envelope(i, count, cue.looping);
    // Levelled: every cue and tune is as loud as the others, so that no
    // screen plays louder than another at the same volume settings, and the
    // peaks stay under the ceiling even where that makes a cue quieter.
    double peak = 0.0;
    for (double v : wave)
        peak = std::max(peak, std::fabs(v));
    const double level = LoudestStretchLevel(wave.data(), wave.size());
    double gain = level > 0.0 ? kCueLoudness / level : 0.0;
    if (peak * gain > kCuePeak)
        gain = kCuePeak / peak;
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(std::clamp(wave[i] * gain, -1.0, 1.0) * 32767.0));
    return samples;
}

bool SynthesizeCue(const CCue& cue, std::vector<uint8_t>& ogg)
{
    const std::vector<int16_t> samples = SynthesizeSamples(cue);
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples)
    {
        bytes.push_back(uint8_t(uint16_t(s) & 0xFF));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    std::vector<uint8_t> header, audio;
    if (!EncodeOggVorbis(bytes.data(), bytes.size(), 16, 1, kSampleRate, header, audio))
        return false;
    ogg = std::move(header);
    ogg.insert(ogg.end(), audio.begin(), audio.end());
    return true;
}

std::string MakeBankText(const std::vector<SynthBankEntry>& entries)
{
    CParamManager manager;
    CParamDef* bankDef = RegisterSoundBankTypes(manager);
    void* bank = bankDef->CreateValue();
    auto* soundsDef = static_cast<CVectorParamDef*>(bankDef->GetMemberDef(bank, 0));
    void* sounds = bankDef->GetMemberData(bank, 0);
    auto* cueDef = static_cast<CMultiParamDef*>(soundsDef->GetElementDef());
    for (const SynthBankEntry& entry : entries)
    {
        const uint32_t index = CVectorParamDef::GetCount(sounds);
        soundsDef->InsertElement(sounds, index);
        void* cue = soundsDef->GetElement(sounds, index);
        CStringParamDef::SetText(cueDef->GetMemberData(cue, kCueName), entry.name.c_str());
        // Categories: 0 effects, 1 music, 2 audience, 3 voice.
        const int32_t category = entry.category >= 0 ? entry.category : entry.music ? 1 : 0;
        ParamStore(cueDef->GetMemberData(cue, kCueCategory), category);
        ParamStore(cueDef->GetMemberData(cue, kCueLooping), int32_t(entry.looping ? 1 : 0));
        auto* filesDef = static_cast<CVectorParamDef*>(cueDef->GetMemberDef(cue, kCueFiles));
        void* files = cueDef->GetMemberData(cue, kCueFiles);
        filesDef->InsertElement(files, 0);
        void* file = filesDef->GetElement(files, 0);
        auto* fileDef = static_cast<CMultiParamDef*>(filesDef->GetElementDef());
        CStringParamDef::SetText(fileDef->GetMemberData(file, 0), entry.file.c_str());
    }
    // The bank is looked up by halving, so its cues go in name order.
    soundsDef->Sort(sounds);
    std::string text;
    WriteParameterText(bankDef, bank, text);
    bankDef->DeleteValue(bank);
    return text;
}

} // namespace datagen
