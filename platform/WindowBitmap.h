#pragma once

#include <cstdint>

namespace platform
{

class Window;

// Copies a picture of 15-bit pixels (x1R5G5B5, rows of pitch bytes) to the
// window's client area at (0, 0), without a graphics device. Parts of the
// window the picture does not cover keep what they had. False when the
// window has no surface to draw on.
bool ShowBitmapInWindow(Window& window, const uint16_t* pixels, int width, int height, int pitch);

} // namespace platform
