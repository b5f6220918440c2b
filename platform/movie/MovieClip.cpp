#include "platform/movie/MovieClip.h"

#include "platform/Audio.h"

namespace platform
{

struct MovieClipState
{
};

uint32_t MoviePixelBytes(MoviePixelFormat format)
{
    switch (format)
    {
    case MoviePixelFormat::RGB24:
        return 3;
    case MoviePixelFormat::XRGB32:
    case MoviePixelFormat::ARGB32:
        return 4;
    default:
        return 2;
    }
}

MovieClip::MovieClip() = default;
MovieClip::~MovieClip() = default;

std::unique_ptr<MovieClip> MovieClip::OpenMemory(const void*, size_t, bool)
{
    return nullptr;
}

bool MovieClip::HasSound() const
{
    return false;
}
void MovieClip::Pause(bool paused)
{
    m_bPaused = paused;
}
bool MovieClip::Wait()
{
    return true;
}
bool MovieClip::ShouldSkip()
{
    return false;
}
bool MovieClip::DoFrame()
{
    return false;
}
void MovieClip::NextFrame() {}
bool MovieClip::Goto(uint32_t)
{
    return false;
}
bool MovieClip::CopyToSurface(const MovieSurface&, MoviePixelFormat, uint32_t, uint32_t)
{
    return false;
}
bool MovieClip::EnableSound()
{
    return false;
}
void MovieClip::SetVolume(int32_t volume)
{
    m_Volume = volume;
}
AudioSource* MovieClip::GetVoice() const
{
    return nullptr;
}

} // namespace platform
