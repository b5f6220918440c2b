#pragma once

#include "platform/movie/MovieWriter.h"

#include <cstdint>
#include <vector>

namespace testing_support
{

// A clip whose frames are each filled with one 0xAARRGGBB colour, made by
// the platform's writer; empty when the writer refuses. With sound, the
// clip carries soundFrames of a steady tone level per channel.
inline std::vector<uint8_t> WriteSolidClip(platform::MovieCodec codec, uint32_t width,
                                           uint32_t height, const std::vector<uint32_t>& colors,
                                           uint32_t rate = 30, bool alpha = false,
                                           int soundChannels = 0, int soundFrames = 0)
{
    platform::MovieWriterOptions options;
    options.codec = codec;
    options.width = width;
    options.height = height;
    options.rateNumerator = rate;
    options.alpha = alpha;
    options.soundChannels = soundChannels;
    options.soundRate = soundChannels ? 22050 : 0;
    auto writer = platform::MovieWriter::Create(options);
    if (!writer)
        return {};
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t color : colors)
    {
        pixels.assign(pixels.size(), color);
        if (!writer->AddFrame(pixels.data(), width * 4))
            return {};
    }
    if (soundChannels)
    {
        std::vector<int16_t> sound(size_t(soundFrames) * size_t(soundChannels));
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = int16_t((i / size_t(soundChannels)) % 50 < 25 ? 8000 : -8000);
        writer->AddSound(sound.data(), soundFrames);
    }
    std::vector<uint8_t> bytes;
    if (!writer->Finish(bytes))
        return {};
    return bytes;
}

} // namespace testing_support
