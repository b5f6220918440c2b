// The platform's movie clips opened from arbitrary bytes in memory: the
// first frames decoded and copied in each pixel format.

#include "platform/movie/MovieClip.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The clip reads the bytes in place: give it a block of exactly this size.
    std::vector<uint8_t> block(data, data + size);
    auto clip = platform::MovieClip::OpenMemory(block.data(), block.size(), true);
    if (!clip)
        return 0;
    std::vector<uint8_t> pixels(64 * 48 * 4);
    const platform::MoviePixelFormat formats[] = {
        platform::MoviePixelFormat::ARGB32, platform::MoviePixelFormat::RGB24,
        platform::MoviePixelFormat::UYVY, platform::MoviePixelFormat::ARGB4444};
    for (uint32_t frame = 0; frame < 4 && frame < clip->GetFrameCount(); ++frame)
    {
        if (clip->DoFrame())
            clip->CopyToSurface({pixels.data(), 64, 48, 64 * 4}, formats[frame]);
        clip->NextFrame();
    }
    clip->Goto(clip->GetFrameCount());
    clip->DoFrame();
    return 0;
}
