#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Writes short clips in memory: pictures as MPEG-4 Part 2 (or FFV1, which
// keeps every pixel), optional 16-bit sound as PCM, in Matroska. The
// encoders run bit-exact, so the same input gives the same bytes.
namespace platform
{

struct MovieWriterState;

enum class MovieCodec
{
    Mpeg4,
    Ffv1,
};

struct MovieWriterOptions
{
    MovieCodec codec = MovieCodec::Mpeg4;
    uint32_t width = 0;
    uint32_t height = 0;
    // Frames per second as numerator / divisor.
    uint32_t rateNumerator = 30;
    uint32_t rateDivisor = 1;
    // Keeps an alpha plane (FFV1 only).
    bool alpha = false;
    // Sound: 1 or 2 channels at a rate; 0 channels writes none.
    int soundChannels = 0;
    int soundRate = 0;
};

class MovieWriter
{
public:
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Null, with a log line, for a size, rate or codec the encoders refuse.
    static std::unique_ptr<MovieWriter> Create(const MovieWriterOptions& options);

    // One picture of width x height 0xAARRGGBB words, pitch bytes apart.
    bool AddFrame(const uint32_t* pixels, uint32_t pitch);
    // Interleaved 16-bit frames of sound, after any given before.
    bool AddSound(const int16_t* interleaved, int frames);
    // Ends the clip and hands its bytes over; the writer is spent.
    bool Finish(std::vector<uint8_t>& out);

private:
    MovieWriter();
    std::unique_ptr<MovieWriterState> m_State;
};

} // namespace platform
