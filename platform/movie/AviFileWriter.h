#pragma once

#include <cstdint>
#include <memory>

// Writes uncompressed AVI files frame by frame: one raw video stream of 24-
// or 32-bit bottom-up DIB rows, no sound.
namespace platform
{

struct AviFileWriterState;

class AviFileWriter
{
public:
    ~AviFileWriter();
    AviFileWriter(const AviFileWriter&) = delete;
    AviFileWriter& operator=(const AviFileWriter&) = delete;

    // Creates the file. The stream's time base is (1000005 / fps, an integer
    // division) / 1000000, stored in the stream header as those two words
    // (not in lowest terms); the stream is named after the path, cut to 63
    // characters. Null, with a log line, for a size, depth (24 or 32 bits)
    // or rate below 1 it cannot write, or a file it cannot create.
    static std::unique_ptr<AviFileWriter> Open(const char* path, uint32_t width, uint32_t height,
                                               int bits, int framesPerSecond);

    // One frame of height rows, pitch bytes apart, the top row first when
    // topDown, else the bottom row first (a DIB's two layouts). The file
    // keeps the rows bottom-up either way.
    bool WriteFrame(const uint8_t* rows, int32_t pitch, bool topDown);
    // Writes the index and closes the file; false when that fails.
    bool Close();

private:
    AviFileWriter();
    std::unique_ptr<AviFileWriterState> m_State;
};

} // namespace platform
