#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A movie clip decoded from a block of memory: its picture frame by frame
// against a clock kept from the frame rate, and its sound through a stream
// voice of the current audio device. The container and codecs are found
// from the bytes, never from a file name. Every read stays inside the block.
namespace platform
{

class AudioSource;
struct MovieClipState;

// Where a frame is copied: pixels, size and pitch of a locked surface.
struct MovieSurface
{
    void* bits = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0; // bytes from one row to the next
};

// The pixel layouts a frame can be copied in (little-endian words named
// from the high bits down; YUY2 and UYVY are packed 4:2:2).
enum class MoviePixelFormat
{
    RGB24,    // B, G, R bytes
    XRGB32,   // 0xFFRRGGBB
    ARGB32,   // 0xAARRGGBB
    ARGB4444, // 0xARGB
    XRGB1555, // 0x8000 | 5:5:5
    RGB565,
    YUY2,
    UYVY,
};

// Loads the decoder libraries (platform/movie/FFmpegLibrary.h) and sends
// their errors to the engine's log, once per process; false when they
// cannot be loaded.
bool InstallMovieLog();

// Bytes of one pixel of a format (2 for the packed 4:2:2 ones).
uint32_t MoviePixelBytes(MoviePixelFormat format);

class MovieClip
{
public:
    ~MovieClip();
    MovieClip(const MovieClip&) = delete;
    MovieClip& operator=(const MovieClip&) = delete;

    // Opens a clip from size bytes at data, which must outlive the clip.
    // decodeAlpha keeps the clip's alpha plane. Null, with a log line, when
    // the bytes hold no clip with a picture this layer can decode.
    static std::unique_ptr<MovieClip> OpenMemory(const void* data, size_t size, bool decodeAlpha);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    // The frame the next decode gives, 1-based; it stands on the frame
    // decoded last until NextFrame moves it.
    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    // Frames per second as numerator / divisor.
    uint32_t GetFrameRateNumerator() const { return m_RateNumerator; }
    uint32_t GetFrameRateDivisor() const { return m_RateDivisor; }
    bool HasAlpha() const { return m_bHasAlpha; }
    bool HasSound() const;

    // Stops or resumes the clip's clock and sound. A clip opens paused.
    void Pause(bool paused);
    bool IsPaused() const { return m_bPaused; }
    // False when the current frame is due by the clock.
    bool Wait();
    // True while the clock is more than a frame ahead of the current frame.
    bool ShouldSkip();
    // Decodes the current frame (and queues the sound up to it). False when
    // the frame cannot be decoded; the last picture stays.
    bool DoFrame();
    // Moves to the next frame, to frame 1 after the last.
    void NextFrame();
    // Positions the clip on a frame (1-based, clamped to the clip) and
    // restarts the clock there; the next DoFrame decodes it.
    bool Goto(uint32_t frame);

    // Copies the top-left width x height of the last decoded picture (whole
    // when 0, 0) into the surface in the given format. The copy never goes
    // beyond the surface's width, height and pitch. False without a decoded
    // picture or for a surface that cannot take a pixel.
    bool CopyToSurface(const MovieSurface& surface, MoviePixelFormat format, uint32_t width = 0,
                       uint32_t height = 0);

    // The clip's sound: a stream voice on the current audio device, made by
    // EnableSound (false without a device or sound track).
    bool EnableSound();
    // Volume of the clip's sound, 0..32768 (full).
    void SetVolume(int32_t volume);
    int32_t GetVolume() const { return m_Volume; }
    AudioSource* GetVoice() const;

private:
    MovieClip();

    double GetClockSeconds() const;
    void SetClockSeconds(double seconds);
    // When a frame (1-based) is due on the clock.
    double GetFrameTime(uint32_t frame) const;
    // Back to frame 1 with nothing decoded.
    bool Rewind();
    // Positions the decoder at the key frame before a frame.
    bool SeekTo(uint32_t frame);
    // The 1-based frame shown at a time stamp of the picture stream.
    uint32_t FrameOfPts(int64_t pts) const;
    bool DecodeNextPicture();

    std::unique_ptr<MovieClipState> m_State;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_FrameCount = 0;
    uint32_t m_CurrentFrame = 1;
    uint32_t m_RateNumerator = 0;
    uint32_t m_RateDivisor = 1;
    bool m_bHasAlpha = false;
    bool m_bPaused = true;
    int32_t m_Volume = -1;
};

} // namespace platform
