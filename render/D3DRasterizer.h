#pragma once

#include "render/RasterizerInterface.h"

#include <cstdint>
#include <string>

namespace platform
{
class Window;
}
struct CLockedSurfaceInfo;
struct CRenderOptions;

// The rasterizer over the graphics device. This build has no device: Init
// records its arguments and answers true, GetD3DDevice() stays null, and
// every device operation does nothing, so the program runs without drawing.
class CD3DRasterizer : public CRasterizerInterface
{
public:
    CD3DRasterizer();
    ~CD3DRasterizer() override;

    // requestedSize: null or (width, height). True whenever it returns.
    bool Init(platform::Window* window, CRenderOptions* renderOptions, bool wantExtraTargets,
              bool acceptInexactMode, const int32_t* requestedSize);

    // False while there is no drawing surface; `out` is then cleared.
    bool GetLockedSurfaceInfo(CLockedSurfaceInfo& out);
    void ResetTextureCache();
    void RecreateDeviceResources();
    void ClearAndPresent();
    void ShowCursor(bool show);
    // Shows the finished frame; a capture file name asked for before is
    // written with this frame's image, then forgotten.
    void Present();
    void UnlockBackBuffer();
    // The frame shown by the next Present goes to this file too (".dds" or,
    // for any other ending, ".bmp").
    void SetCaptureFileName(const char* fileName);
    const std::string& GetCaptureFileName() const { return m_CaptureFileName; }
    // True unless the window covers the screen.
    bool IsWindowed() const;

    platform::Window* GetWindow() const { return m_pWindow; }
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }

private:
    platform::Window* m_pWindow = nullptr;
    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
    std::string m_CaptureFileName;
};

// The one rasterizer and its device (null while there is none).
CD3DRasterizer* GetD3DRasterizer();
void* GetD3DDevice();
