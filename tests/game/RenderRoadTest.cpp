// The game started as the program starts it, drawing through the render
// context: layers draw their passes, the world presents, and a screenshot
// request writes the frame.
#include "platform/gfx/GfxGlDebug.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "tests/world/StartedApp.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
constexpr uint32_t kBackground = 0xFF204060;
constexpr uint32_t kTriangle = 0xFF808080;
constexpr uint32_t kWritten = 0xFFE0C0A0;

// A layer with an environment of its own that clears the picture and draws
// one triangle over its centre in one pass.
class CTriangleLayer : public CGameActionLayer
{
public:
    CTriangleLayer() { m_Environment.CreateEnvironment(false); }
    void Render(CRenderContext* context, CLockedSurfaceInfo** backBufferLock) override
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

        // Pixels straight into the back buffer: the lock is left for the
        // world to close before the frame is shown.
        if (m_bWritePixels && backBufferLock)
        {
            CLockedSurfaceInfo* info = context->GetRasterizer()->LockBackBuffer();
            if (info && info->m_Bits)
            {
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x)
                        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info->m_Bits) +
                                                    y * info->m_Pitch)[x] = kWritten;
                *backBufferLock = info;
            }
        }
    }

    CEnvironmentContext m_Environment;
    int m_Passes = 0;
    bool m_bWritePixels = false;
};

// Started and initialized beside the generated data set.
class RenderRoad : public testing_support::StartedAppFixture
{
protected:
    RenderRoad() : StartedAppFixture({.ownWorkingFolder = false}) {}
    // A frame of the world alone: no events are handed on.
    void Frame()
    {
        Advance(40);
        m_App->RunFrame();
    }
};
} // namespace

TEST_F(RenderRoad, LayersDrawThroughTheRenderContextAndAScreenshotKeepsTheFrame)
{
    CGameWorld* world = GetAppWorld();
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    ASSERT_NE(rasterizer, nullptr);
    CRenderContext* context = world->GetRenderContext();
    ASSERT_EQ(context->GetRasterizer(), rasterizer);
    // Without its movies the splash hands over to the menu at its first
    // tick, emptying the stack: the test's layer draws alone.
    world->RemoveAllLayers(true);
    auto* layer = new CTriangleLayer();
    world->PushLayer(layer);

    const uint32_t presents = rasterizer->GetPresentCount();
    const uint32_t passes = context->m_PassCounter;
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(layer->m_Passes, 3);
    // Two passes a frame: the black clear every frame starts with, then the layer.
    EXPECT_EQ(context->m_PassCounter, passes + 6);
    EXPECT_EQ(rasterizer->GetPresentCount(), presents + 3);
    // Each frame the rasterizer began took the render context's frame number.
    EXPECT_EQ(rasterizer->GetWorldFrameStamp(), context->m_PassCounter - 1);

    // A screenshot: the world names the file, and the next present writes
    // the frame that asked for it.
    layer->m_bWritePixels = true;
    world->SetCaptureMode(CGameWorld::kCaptureBmp);
    Frame();
    const std::filesystem::path shot = world->GetCaptureFileName();
    ASSERT_FALSE(shot.empty());
    EXPECT_FALSE(std::filesystem::exists(shot));
    Frame();
    world->SetCaptureMode(CGameWorld::kCaptureOff);
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(platform::GfxDecodeImageFile(bytes.data(), bytes.size(), width, height, argb));
    ASSERT_GT(width, 8u);
    ASSERT_GT(height, 8u);
    auto at = [&](const int32_t point[2])
    {
        int32_t screen[2] = {};
        rasterizer->ScreenToViewport(screen, point, false);
        return argb[uint32_t(screen[1]) * width + uint32_t(screen[0])];
    };
    // The picture is centred in the image (letterboxed or not).
    EXPECT_EQ(argb[(height / 2) * width + width / 2], kTriangle);
    const int32_t written[2] = {3, 3};
    const int32_t cleared[2] = {6, 6};
    EXPECT_EQ(at(written), kWritten); // the lock was written back before the present
    EXPECT_EQ(at(cleared), kBackground);
    EXPECT_EQ(rasterizer->GetLockedSurfaceInfo()->m_Bits, nullptr);
}

namespace
{
// The game started on a debug GL context that counts the driver's errors.
class RenderRoadGlDebug : public RenderRoad
{
protected:
    void SetUp() override
    {
        platform::GfxEnableGlDebug(true);
        platform::GfxResetGlDebugErrorCount();
        RenderRoad::SetUp();
    }
    void TearDown() override
    {
        RenderRoad::TearDown();
        platform::GfxEnableGlDebug(false);
    }
};
} // namespace

// The game's own frame (its stack of screens, the line and quad pools, the
// frame's end) draws without a single error, before and after the device
// resources are made again.
TEST_F(RenderRoadGlDebug, TheGameFrameMakesNoGlErrors)
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    ASSERT_NE(rasterizer, nullptr);
    const uint32_t before = rasterizer->GetPresentCount();
    for (int i = 0; i < 3; ++i)
        Frame();
    rasterizer->RecreateDeviceResources();
    Frame();
    EXPECT_EQ(rasterizer->GetPresentCount(), before + 4);
    EXPECT_EQ(platform::GfxGlDebugErrorCount(), 0u);
}
