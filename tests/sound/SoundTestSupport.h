/*
 * Builds the input that sound tests feed to the engine: WAVE images assembled byte by byte, and
 * bank files in text form. MakeWave turns a WaveSpec into bytes through the little-endian Put
 * helpers, and WriteTestWave puts such an image on disk; BankText and WriteBank do the same for a
 * list of cues. No state is kept between calls: a helper appends to the caller's vector, returns a
 * new value or writes a file.
 */
#pragma once

#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sound_test
{

// The emitter of a cue played at no object.
constexpr uint32_t kNoEmitter = 0xFFFFFFFFu;

// Shifting fixes the order at low byte first, as RIFF needs, whatever the host's own order: 16
// becomes 10 00 00 00 in hex.
inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Copies four characters and no terminator, so tag must hold at least four.
inline void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

// The samples are raw bytes already laid out as channels and bits say; MakeWave neither converts
// nor checks them.
struct WaveSpec
{
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t rate = 22050;
    std::vector<uint8_t> samples;
    std::vector<uint8_t> listChunk; // written between "fmt " and "data" when not empty
};

// A RIFF WAVE image of PCM samples.
inline std::vector<uint8_t> MakeWave(const WaveSpec& spec)
{
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // Holds the place of the RIFF size at offset 4, which is filled in once the whole length is
    // known.
    PutU32(out, 0);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, spec.channels);
    PutU32(out, spec.rate);
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400.
    const uint16_t align = static_cast<uint16_t>(spec.channels * spec.bits / 8);
    PutU32(out, spec.rate * align);
    PutU16(out, align);
    PutU16(out, spec.bits);
    if (!spec.listChunk.empty())
    {
        PutTag(out, "LIST");
        PutU32(out, static_cast<uint32_t>(spec.listChunk.size()));
        out.insert(out.end(), spec.listChunk.begin(), spec.listChunk.end());
        // A RIFF chunk starts at an even offset, but the pad byte is not counted in the chunk's
        // size: a 5-byte list states 5 and takes up 6.
        if (spec.listChunk.size() & 1)
            out.push_back(0);
    }
    PutTag(out, "data");
    PutU32(out, static_cast<uint32_t>(spec.samples.size()));
    out.insert(out.end(), spec.samples.begin(), spec.samples.end());
    // The RIFF size leaves out its own tag and size field, 8 bytes in all. With 128 bytes of
    // samples and no list the image has 172 bytes and states 164.
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riffSize >> (8 * i));
    return out;
}

// frames of 16-bit samples, every channel holding value.
inline std::vector<uint8_t> ConstantSamples(int frames, int channels, int16_t value)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < frames * channels; ++i)
        PutU16(out, static_cast<uint16_t>(value));
    return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// One cue of a bank file, written in the parameter text form.
struct CueSpec
{
    std::string name;
    std::vector<std::pair<std::string, float>> files; // file name, weight
    std::string extra;                                // further member lines
};

// The reader gets the element count ahead of the elements, which are numbered from Elem0 without
// gaps. Names go in unescaped, and extra is inserted as it stands, so it has to bring its own line
// ends.
inline std::string BankText(const std::vector<CueSpec>& cues)
{
    std::string text =
        "SoundBank = {\n\tSounds = {\n\t\tNumElements = " + std::to_string(cues.size()) + "\n";
    for (size_t i = 0; i < cues.size(); ++i)
    {
        const CueSpec& cue = cues[i];
        text += "\t\tElem" + std::to_string(i) + " = {\n";
        text += "\t\t\tCueName = \"" + cue.name + "\"\n";
        text += "\t\t\tFiles = {\n\t\t\t\tNumElements = " + std::to_string(cue.files.size()) + "\n";
        for (size_t f = 0; f < cue.files.size(); ++f)
            text += "\t\t\t\tElem" + std::to_string(f) + " = {\n\t\t\t\t\tFilename = \"" +
                    cue.files[f].first +
                    "\"\n\t\t\t\t\tWeight = " + std::to_string(cue.files[f].second) +
                    "\n\t\t\t\t}\n";
        text += "\t\t\t}\n" + cue.extra + "\t\t}\n";
    }
    text += "\t}\n}\n";
    return text;
}

// Tests run inside their own temporary folder, where "data/sounds" lives.
using testing_support::ScopedWorkingDir;

// A short mono wave at root/path.
inline void WriteTestWave(const std::filesystem::path& root, const std::string& path)
{
    WaveSpec spec;
    // 64 mono frames of 16 bits make 128 bytes, about 3 ms at the default rate.
    spec.samples = ConstantSamples(64, 1, 100);
    WriteBytes(root / path, MakeWave(spec));
}

// The bank file "data/sounds/<name>.ini" under root.
inline void WriteBank(const std::filesystem::path& root, const std::string& name,
                      const std::vector<CueSpec>& cues)
{
    WriteText(root / "data/sounds" / (name + ".ini"), BankText(cues));
}

} // namespace sound_test
