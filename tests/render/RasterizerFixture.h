#pragma once

#include "core/Settings.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "render/D3DRasterizer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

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

    LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
};
} // namespace testing_support
