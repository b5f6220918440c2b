#pragma once

#include "assets/ArtSetData.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes 2D art-set files (the data generator's art, the launcher's art and
// test fixtures) in the layout CArtSetData reads.
class CArtSetWriter
{
public:
    // A palettized picture in the bitmap library's plain layout.
    struct Picture
    {
        int width = 0;
        int height = 0;
        std::vector<uint16_t> palette; // x1R5G5B5; entry 0 is transparent
        std::vector<uint8_t> indices;  // width x height
    };
    struct Layer
    {
        CArtSetRect source; // inclusive, in the bitmap
        int x = 0;          // offset in the sprite
        int y = 0;
        int bitmap = 0;      // index into the file's bitmaps
        int32_t rawKey = -1; // when not -1, written as the key as it stands
    };
    struct Frame
    {
        CArtSetRect bounds{-1, 0, 0, 0}; // left -1: none
        float duration = 100.0f;
        bool noBounds = false;
        std::vector<Layer> layers;
    };
    struct Sprite
    {
        std::string name;
        std::vector<Frame> frames;
    };

    // A picture of one colour (palette entry 1) of that size.
    static Picture SolidPicture(int width, int height, uint16_t colour);
    // The image bytes of a picture.
    static std::vector<uint8_t> WritePicture(const Picture& picture);
    // A frame with one layer showing the whole of `bitmap` (width x height)
    // at (x, y), its bounds the layer's rectangle.
    static Frame WholeBitmapFrame(int bitmap, int width, int height, int x = 0, int y = 0,
                                  float duration = 100.0f);

    int AddBitmap(const Picture& picture);
    // Raw image bytes as a bitmap entry (for damaged fixtures).
    int AddBitmapImage(std::vector<uint8_t> image);
    void AddSprite(Sprite sprite);

    std::vector<uint8_t> Write() const;

private:
    std::vector<std::vector<uint8_t>> m_Bitmaps;
    std::vector<Sprite> m_Sprites;
};
