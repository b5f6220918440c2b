#pragma once

#include "assets/ArtSetWriter.h"

#include <cstdint>
#include <vector>

namespace art_fixtures
{

// 5-5-5 colours of the fixtures.
constexpr uint16_t kRed555 = 0x7C00;
constexpr uint16_t kGreen555 = 0x03E0;
constexpr uint16_t kBlue555 = 0x001F;

// A file of one sprite "Box" with one frame: the whole of one solid
// width x height bitmap at layer offset (x, y).
inline std::vector<uint8_t> SolidSpriteArt(int width, int height, uint16_t colour, int x = 0,
                                           int y = 0)
{
    CArtSetWriter writer;
    const int bitmap = writer.AddBitmap(CArtSetWriter::SolidPicture(width, height, colour));
    writer.AddSprite({"Box", {CArtSetWriter::WholeBitmapFrame(bitmap, width, height, x, y)}});
    return writer.Write();
}

// A sprite "Frames" of the given frame durations, each frame showing one
// 4 x 4 bitmap.
inline std::vector<uint8_t> TimedSpriteArt(const std::vector<float>& durations)
{
    CArtSetWriter writer;
    const int bitmap = writer.AddBitmap(CArtSetWriter::SolidPicture(4, 4, kGreen555));
    CArtSetWriter::Sprite sprite{"Frames", {}};
    for (float duration : durations)
        sprite.frames.push_back(CArtSetWriter::WholeBitmapFrame(bitmap, 4, 4, 0, 0, duration));
    writer.AddSprite(sprite);
    return writer.Write();
}

} // namespace art_fixtures
