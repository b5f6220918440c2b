/*
 * Gives graphics tests a device on a hidden window, simple drawing through it and a copy of the
 * resulting pixels. The constructor sets up SDL once per program, then a window and a device for
 * each context; a failed step leaves the later members null instead of throwing. The drawing and
 * reading methods check for a missing device themselves, but code that uses Device() or the arrow
 * operator has to check first.
 */
#include "tests/support/GfxTestContext.h"

#include <epoxy/gl.h>

#include <SDL.h>

#include "platform/gfx/GfxSurface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testing_support
{

CGfxTestContext::CGfxTestContext(uint32_t width, uint32_t height,
                                 const platform::GfxDeviceOptions& options)
    : m_Width(width), m_Height(height)
{
    // SDL's video and GL library stay loaded for the whole test program:
    // unloading the GL driver would leave its own allocations as leaks
    // without a module name to suppress them by.
    static const bool videoReady =
        SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    // The result is computed once, so a failed start of SDL also holds for every later context.
    if (!videoReady)
        return;
    m_Window = SDL_CreateWindow("gfx test", 0, 0, int(width), int(height),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_Window)
        return;
    platform::GfxPresentParams params;
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = platform::GfxFormat::A8R8G8B8;
    params.PresentationInterval = platform::kGfxPresentIntervalImmediate;
    m_Device = platform::CGfxDevice::Create(m_Window, params, options, nullptr);
}

CGfxTestContext::~CGfxTestContext()
{
    // The device was created on the window and must go first; left to the member's own
    // destruction, it would outlive the window.
    m_Device.reset();
    if (m_Window)
        SDL_DestroyWindow(m_Window);
}

// The result is empty when there is no device or back buffer, or when the lock fails.
std::vector<uint32_t> CGfxTestContext::ReadBackBuffer()
{
    std::vector<uint32_t> pixels;
    platform::CGfxSurface* back = m_Device ? m_Device->GetBackBuffer() : nullptr;
    if (!back)
        return pixels;
    platform::GfxLockedRect locked;
    if (back->LockRect(locked, nullptr, platform::kGfxLockReadOnly))
    {
        pixels.resize(size_t(back->GetWidth()) * back->GetHeight());
        // Rows are copied one at a time because Pitch may exceed the width times 4, while the
        // result is packed: at width 64, row 2 starts at element 128.
        for (uint32_t y = 0; y < back->GetHeight(); ++y)
            std::memcpy(&pixels[size_t(y) * back->GetWidth()],
                        static_cast<const uint8_t*>(locked.Bits) + size_t(y) * size_t(locked.Pitch),
                        back->GetWidth() * 4);
        back->UnlockRect();
    }
    // Gives back the reference taken through GetBackBuffer, also after a failed lock.
    back->Release();
    return pixels;
}

bool CGfxTestContext::DrawQuad(float x0, float y0, float x1, float y1, uint32_t color, float u0,
                               float v0, float u1, float v1, float z)
{
    if (!m_Device)
        return false;
    // Both triangles share the diagonal from x0,y0 to x1,y1 and run the same way round, so culling
    // treats them alike. The 1 after z is rhw, which leaves the texture coordinates without
    // perspective.
    const TlVertex v[6] = {{x0, y0, z, 1, color, u0, v0}, {x1, y0, z, 1, color, u1, v0},
                           {x1, y1, z, 1, color, u1, v1}, {x0, y0, z, 1, color, u0, v0},
                           {x1, y1, z, 1, color, u1, v1}, {x0, y1, z, 1, color, u0, v1}};
    return m_Device->SetFVF(kTlFvf) &&
           m_Device->DrawPrimitiveUP(platform::GfxPrimitiveType::TriangleList, 2, v,
                                     sizeof(TlVertex));
}

void CGfxTestContext::SelectStage0(platform::GfxTextureOp op)
{
    if (!m_Device)
        return;
    // Only the operations are set; the stage's arguments stay as the device has them.
    m_Device->SetTextureStageState(0, platform::GfxStageState::ColorOp, uint32_t(op));
    m_Device->SetTextureStageState(0, platform::GfxStageState::AlphaOp, uint32_t(op));
}

// Channels are widened to int before subtracting, so the difference may go below zero. For
// 0xFF102030 and 0xFF152010 the channels differ by 0, 5, 0 and 32, and the result is 32.
int ColorDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

} // namespace testing_support
