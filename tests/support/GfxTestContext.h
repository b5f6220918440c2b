#pragma once

#include "platform/gfx/GfxDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Window;

namespace testing_support
{

// Pre-transformed vertex: screen position, 1/w, colour, one texture set.
struct TlVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kTlFvf =
    platform::kGfxFvfXYZRHW | platform::kGfxFvfDiffuse | platform::GfxFvfTexCount(1);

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
    // Draws the screen rectangle from x0,y0 to x1,y1 in one colour as a
    // list of two triangles, texture coordinates u0,v0 at the first corner
    // and u1,v1 at the opposite one; false when the device refused.
    bool DrawQuad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0,
                  float v0 = 0, float u1 = 1, float v1 = 1, float z = 0.5f);
    // Texture stage 0 takes colour and alpha both from one argument:
    // SelectArg1 (the texture) or SelectArg2 (the vertex colour).
    void SelectStage0(platform::GfxTextureOp op);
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
