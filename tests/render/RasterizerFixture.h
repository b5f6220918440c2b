#pragma once

#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace testing_support
{
// The rasterizer on a real device: an offscreen 320 x 200 window with Mesa's
// software GL, the test's own settings made active, and the debug log kept in
// m_Log while the test runs. The test starts the rasterizer itself.
class RasterizerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSettings::SetActive(&m_Settings);
        platform::WindowDesc desc;
        desc.title = "rasterizer";
        desc.width = 320;
        desc.height = 200;
        ASSERT_TRUE(m_Window.Create(desc, platform::DefaultWindowProcedure));
    }

    void TearDown() override
    {
        m_Rasterizer.reset();
        m_Window.Destroy();
        CSettings::SetActive(nullptr);
    }

    // A windowed device covering the whole window.
    void StartWindowed()
    {
        m_Settings.m_RenderOptions.m_bFullScreen = 0;
        m_Settings.m_RenderOptions.m_Width = 320;
        m_Settings.m_RenderOptions.m_Height = 200;
        m_Rasterizer = std::make_unique<CD3DRasterizer>();
        ASSERT_TRUE(
            m_Rasterizer->Init(&m_Window, &m_Settings.m_RenderOptions, false, true, nullptr));
        ASSERT_NE(Device(), nullptr);
    }

    platform::CGfxDevice* Device() { return m_Rasterizer->GetGfxDevice(); }

    // Opens a frame in which positions are clip-space coordinates (identity
    // view, projection and world) over the whole window, cleared to the
    // background.
    bool BeginClipSpaceFrame(uint32_t background)
    {
        if (!m_Rasterizer->BeginFrame())
            return false;
        platform::GfxMatrix identity;
        Device()->SetTransform(platform::GfxTransform::View, identity);
        Device()->SetTransform(platform::GfxTransform::Projection, identity);
        m_Rasterizer->SetWorldMatrix(nullptr);
        m_Rasterizer->SetViewport(nullptr);
        m_Rasterizer->Clear(true, true, background);
        return true;
    }

    // The back buffer, 0xFFRRGGBB per pixel, rows from the top; empty when
    // it cannot be locked.
    std::vector<uint32_t> ReadBackBuffer()
    {
        std::vector<uint32_t> pixels(size_t(kWindowWidth) * kWindowHeight);
        CLockedSurfaceInfo* info = m_Rasterizer->LockBackBuffer();
        if (!info)
            return {};
        for (uint32_t y = 0; y < kWindowHeight; ++y)
            for (uint32_t x = 0; x < kWindowWidth; ++x)
                pixels[size_t(y) * kWindowWidth + x] =
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(info->m_Bits) +
                                                      y * info->m_Pitch)[x] |
                    0xFF000000;
        m_Rasterizer->UnlockBackBuffer();
        return pixels;
    }

    // The pixel of a back-buffer read at clip-space x, y.
    static uint32_t AtClip(const std::vector<uint32_t>& frame, float x, float y)
    {
        const uint32_t px = uint32_t((x + 1.0f) * 0.5f * kWindowWidth);
        const uint32_t py = uint32_t((1.0f - y) * 0.5f * kWindowHeight);
        return frame[size_t(py) * kWindowWidth + px];
    }

    // One pixel of the window's colour target, 0x00RRGGBB.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        uint32_t value = 0;
        const platform::GfxRect rect{x, y, x + 1, y + 1};
        EXPECT_TRUE(m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(&value), 4));
        return value & 0x00FFFFFFu;
    }

    // Every channel of the pixel at least 0xF0.
    static bool IsWhite(uint32_t pixel)
    {
        return (pixel & 0xFF) >= 0xF0 && (pixel >> 8 & 0xFF) >= 0xF0 && (pixel >> 16) >= 0xF0;
    }

    // A camera at the origin looking along x over the window's aspect.
    static CCameraView CameraAlongX(float fieldOfView, float nearDistance, float farDistance)
    {
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.SetFieldOfView(fieldOfView);
        camera.SetAspectRatio(float(kWindowWidth) / float(kWindowHeight));
        camera.m_Near = nearDistance;
        camera.m_Far = farDistance;
        return camera;
    }

    static constexpr uint32_t kWindowWidth = 320;
    static constexpr uint32_t kWindowHeight = 200;

    LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
};
} // namespace testing_support
