#pragma once

#include "core/Settings.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace testing_support
{

// Opens an offscreen window of the size (Mesa's software GL) and starts a
// windowed rasterizer (a CD3DRasterizer or one derived from it) covering the
// whole of it with the settings' render options; a fatal failure when either
// does not come.
template <typename Rasterizer>
void StartWindowedRasterizer(const char* title, int width, int height, platform::Window& window,
                             CSettings& settings, std::unique_ptr<Rasterizer>& rasterizer)
{
    platform::WindowDesc desc;
    desc.title = title;
    desc.width = width;
    desc.height = height;
    ASSERT_TRUE(window.Create(desc, platform::DefaultWindowProcedure));
    settings.m_RenderOptions.m_bFullScreen = 0;
    settings.m_RenderOptions.m_Width = width;
    settings.m_RenderOptions.m_Height = height;
    rasterizer = std::make_unique<Rasterizer>();
    ASSERT_TRUE(rasterizer->Init(&window, &settings.m_RenderOptions, false, true, nullptr));
}

// A pixel of the rasterizer's picture, 0x00RRGGBB.
inline uint32_t PicturePixel(CD3DRasterizer& rasterizer, int32_t x, int32_t y)
{
    uint32_t value = 0;
    const platform::GfxRect rect{x, y, x + 1, y + 1};
    EXPECT_TRUE(rasterizer.GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
        rect, reinterpret_cast<uint8_t*>(&value), 4));
    return value & 0x00FFFFFFu;
}

} // namespace testing_support
