// The game started as the program starts it, drawing through the render
// context: layers draw their passes, the world presents, and a screenshot
// request writes the frame.
#include "core/GameActionLayer.h"
#include "core/GameWorld.h"
#include "core/WinGameApp.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
class ManualClock : public platform::IClock
{
public:
    int64_t Counter() override { return m_Ms * 1000; }
    int64_t Frequency() override { return 1'000'000; }
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_Ms); }
    int64_t m_Ms = 1'000'000;
};

constexpr uint32_t kBackground = 0xFF204060;
constexpr uint32_t kTriangle = 0xFF808080;

// A layer with an environment of its own that clears the picture and draws
// one triangle over its centre in one pass.
class CTriangleLayer : public CGameActionLayer
{
public:
    CTriangleLayer() { m_Environment.CreateEnvironment(false); }
    void Render(CRenderContext* context, CLockedSurfaceInfo** /*backBufferLock*/) override
    {
        CEnvironmentContext* previous = context->SetEnvironmentContext(&m_Environment);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        context->SetCameraAndViewport(camera, nullptr);
        context->Clear(true, true, kBackground);
        if (context->BeginPass(nullptr, nullptr, true))
        {
            // Clockwise on the screen: not culled.
            context->DrawTriangle({10.0f, 2.0f, 2.0f}, {10.0f, -2.0f, 0.0f}, {10.0f, 2.0f, -2.0f},
                                  kTriangle, nullptr);
            ++m_Passes;
        }
        context->EndPass();
        context->SetEnvironmentContext(previous);
    }

    CEnvironmentContext m_Environment;
    int m_Passes = 0;
};

class RenderRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", m_Dir.Path().c_str(), 1);
        platform::WindowMessage stale;
        while (platform::PeekMessage(stale, nullptr))
        {
        }
        platform::SetClock(&m_Clock);
        m_App = new CWinGameApp();
        SetWinGameApp(m_App);
        m_App->CreateSettings();
        ASSERT_TRUE(m_App->RegisterWindowClass());
        ASSERT_TRUE(m_App->CreateMainWindow(true));
        ASSERT_TRUE(m_App->Initialize());
    }
    void TearDown() override
    {
        m_App->Quit();
        SetWinGameApp(nullptr);
        delete m_App;
        platform::SetClock(nullptr);
    }
    void Frame()
    {
        m_Clock.m_Ms += 40;
        m_App->RunFrame();
    }

    testing_support::TempDir m_Dir;
    ManualClock m_Clock;
    CWinGameApp* m_App = nullptr;
};
} // namespace

TEST_F(RenderRoad, LayersDrawThroughTheRenderContextAndAScreenshotKeepsTheFrame)
{
    CGameWorld* world = GetAppWorld();
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    ASSERT_NE(rasterizer, nullptr);
    CRenderContext* context = world->GetRenderContext();
    ASSERT_EQ(context->GetRasterizer(), rasterizer);
    auto* layer = new CTriangleLayer();
    world->PushLayer(layer);

    const uint32_t presents = rasterizer->GetPresentCount();
    const uint32_t passes = context->m_PassCounter;
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(layer->m_Passes, 3);
    EXPECT_EQ(context->m_PassCounter, passes + 3);
    EXPECT_EQ(rasterizer->GetPresentCount(), presents + 3);
    // Each frame the rasterizer began took the render context's frame number.
    EXPECT_EQ(rasterizer->GetWorldFrameStamp(), context->m_PassCounter - 1);

    const std::filesystem::path shot = m_Dir.Path() / "Scr00001.bmp";
    rasterizer->SetCaptureFileName(shot.c_str());
    Frame();
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(platform::GfxDecodeImageFile(bytes.data(), bytes.size(), width, height, argb));
    ASSERT_GT(width, 4u);
    ASSERT_GT(height, 4u);
    // The picture is centred in the image (letterboxed or not).
    EXPECT_EQ(argb[(height / 2) * width + width / 2], kTriangle);
    int32_t corner[2] = {};
    const int32_t inside[2] = {2, 2};
    rasterizer->ScreenToViewport(corner, inside, false);
    EXPECT_EQ(argb[uint32_t(corner[1]) * width + uint32_t(corner[0])], kBackground);
}
