#pragma once

#include "platform/gfx/GfxTypes.h"
#include "render/RenderTargetSetup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
class CGfxDevice;
}
class CBox;

// The rasterizer's graphics device: the device on the game window, how it
// was presented, the back buffer and depth surface it draws into by default,
// the target it draws into now, and the copy of its capabilities that every
// capability test of the renderer reads (and that start-up may correct).
class CD3DDevice
{
public:
    CD3DDevice();
    ~CD3DDevice();
    CD3DDevice(const CD3DDevice&) = delete;
    CD3DDevice& operator=(const CD3DDevice&) = delete;

    // Creates the device on `window` (the native window), full screen in
    // `mode` or in a window at its client size. False with the reason in
    // errorText.
    bool CreateDevice(void* window, bool fullScreen, const platform::GfxDisplayMode& mode,
                      uint32_t adapter, std::string& errorText);
    // A small windowed device without depth buffer, for measuring what the
    // machine offers.
    bool CreateProbeDevice(void* window);
    // Gives up the surfaces and the device. True when nothing was left
    // referenced.
    bool Release(bool releaseDirect3D);
    // Applies the stored presentation again after the device asked for it.
    bool Reset();

    // Draws into the setup's surfaces with its viewport. Leaving the back
    // buffer remembers its viewport, which RestoreBackBuffer sets again.
    bool SetRenderTarget(const CRenderTargetSetup& setup);
    // Draws into the default target (the back buffer) again.
    bool RestoreBackBuffer();
    // A box (min x, y, z to max x, y, z) as the viewport; null: the whole
    // current colour target, depth 0 to 1.
    bool SetViewport(const CBox* box);
    void GetViewport(CBox& box) const;
    bool Present();

    platform::CGfxDevice* GetDevice() const { return m_pDevice.get(); }
    bool IsFullScreen() const { return m_bFullScreen != 0; }
    bool IsMixedVertexProcessing() const { return m_bMixedVertexProcessing != 0; }
    const platform::GfxPresentParams& GetPresentParams() const { return m_PresentParams; }

    CRenderTargetSetup m_DefaultTarget; // holds a reference to each surface
    CRenderTargetSetup m_CurrentTarget;
    platform::GfxCaps m_Caps;

private:
    bool ReadDefaultTarget();
    void ReleaseDefaultTarget();

    void* m_pWindow = nullptr;
    uint8_t m_bFullScreen = 0;
    std::unique_ptr<platform::CGfxDevice> m_pDevice;
    platform::GfxPresentParams m_PresentParams;
    uint8_t m_bMixedVertexProcessing = 0;
};

// The depth formats tried with a display format, in order: the 32-bit group
// (D32, D24X8, D24S8, D24X4S4) first for displays of more than two bytes per
// pixel, else the 16-bit group (D16, D16_LOCKABLE, D15S1) first.
void GetDepthFormatOrder(platform::GfxFormat displayFormat,
                         std::vector<platform::GfxFormat>& formats);
// The first of those the device can use with the display format; Unknown
// when none.
platform::GfxFormat ChooseDepthFormat(platform::GfxFormat displayFormat);
