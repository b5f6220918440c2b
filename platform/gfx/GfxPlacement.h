#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace platform
{

// Where the back buffer shows inside the window's drawable area: as large
// as the area allows with its shape kept, centred, the rest left as black
// bars. A window of the back buffer's own size shows it one to one. An empty
// picture or area gives an empty rectangle.
GfxRect GfxPlacePicture(uint32_t pictureWidth, uint32_t pictureHeight, int32_t areaWidth,
                        int32_t areaHeight);

// A point of the area (drawable pixels) in picture pixels through the
// placement, and back. Points on the bars map outside the picture.
void GfxAreaToPicture(const GfxRect& placed, uint32_t pictureWidth, uint32_t pictureHeight,
                      float& x, float& y);
void GfxPictureToArea(const GfxRect& placed, uint32_t pictureWidth, uint32_t pictureHeight,
                      float& x, float& y);

} // namespace platform
