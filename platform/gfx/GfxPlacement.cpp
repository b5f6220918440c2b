/*
 * Fits a picture into an area at its own aspect ratio, centred, and maps points between the two.
 * The mapping functions take the rectangle the first one returns and change the point in place.
 */
#include "platform/gfx/GfxPlacement.h"

namespace platform
{

// A 1920x1080 picture in a 1000x1000 area keeps the width, gets height 563 and a top of 218. Empty
// input gives a default rectangle.
GfxRect GfxPlacePicture(uint32_t pictureWidth, uint32_t pictureHeight, int32_t areaWidth,
                        int32_t areaHeight)
{
    if (pictureWidth == 0 || pictureHeight == 0 || areaWidth <= 0 || areaHeight <= 0)
        return GfxRect{};
    // Compare w/h ratios in integers: the wider of the two decides which
    // side fills the area.
    const int64_t pictureByArea = int64_t(pictureWidth) * areaHeight;
    const int64_t areaByPicture = int64_t(areaWidth) * pictureHeight;
    int32_t width = areaWidth;
    int32_t height = areaHeight;
    if (pictureByArea > areaByPicture)
        height = int32_t((int64_t(areaWidth) * pictureHeight + pictureWidth / 2) / pictureWidth);
    else if (pictureByArea < areaByPicture)
        width = int32_t((int64_t(areaHeight) * pictureWidth + pictureHeight / 2) / pictureHeight);
    // An odd remainder leaves the extra pixel on the right or bottom.
    const int32_t left = (areaWidth - width) / 2;
    const int32_t top = (areaHeight - height) / 2;
    return GfxRect{left, top, left + width, top + height};
}

void GfxAreaToPicture(const GfxRect& placed, uint32_t pictureWidth, uint32_t pictureHeight,
                      float& x, float& y)
{
    const int32_t width = placed.Right - placed.Left;
    const int32_t height = placed.Bottom - placed.Top;
    // An empty placement would divide by zero, so the point stays unchanged.
    if (width <= 0 || height <= 0)
        return;
    x = (x - float(placed.Left)) * float(pictureWidth) / float(width);
    y = (y - float(placed.Top)) * float(pictureHeight) / float(height);
}

void GfxPictureToArea(const GfxRect& placed, uint32_t pictureWidth, uint32_t pictureHeight,
                      float& x, float& y)
{
    const int32_t width = placed.Right - placed.Left;
    const int32_t height = placed.Bottom - placed.Top;
    // Picture sizes are divisors here, so they are checked too.
    if (width <= 0 || height <= 0 || pictureWidth == 0 || pictureHeight == 0)
        return;
    x = float(placed.Left) + x * float(width) / float(pictureWidth);
    y = float(placed.Top) + y * float(height) / float(pictureHeight);
}

} // namespace platform
