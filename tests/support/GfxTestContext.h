#pragma once

#include "platform/gfx/GfxDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Window;

namespace testing_support
{

// A hidden SDL window (SDL_VIDEODRIVER=offscreen in tests) with a graphics
// device on it, and pixel read-back of its back buffer.
class CGfxTestContext
{
public:
    explicit CGfxTestContext(uint32_t width = 64, uint32_t height = 64,
                             const platform::GfxDeviceOptions& options = {});
    ~CGfxTestContext();
    CGfxTestContext(const CGfxTestContext&) = delete;
    CGfxTestContext& operator=(const CGfxTestContext&) = delete;

    platform::CGfxDevice* Device() { return m_Device.get(); }
    platform::CGfxDevice* operator->() { return m_Device.get(); }
    SDL_Window* Window() { return m_Window; }

    // The back buffer as 0xAARRGGBB words, top row first.
    std::vector<uint32_t> ReadBackBuffer();
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }

private:
    SDL_Window* m_Window = nullptr;
    std::unique_ptr<platform::CGfxDevice> m_Device;
    uint32_t m_Width;
    uint32_t m_Height;
};

// Colour channel distance: the largest difference of the four bytes.
int ColorDistance(uint32_t a, uint32_t b);

} // namespace testing_support
