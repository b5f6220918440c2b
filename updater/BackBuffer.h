#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace updater
{

// The launcher's picture: 15-bit pixels (x1R5G5B5), drawn in software and
// then shown in the window.
struct CBackBuffer
{
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;

    CBackBuffer(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
    uint16_t* Row(int y) { return pixels.data() + size_t(y) * size_t(width); }
    uint16_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

} // namespace updater
