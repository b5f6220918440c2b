#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/RasterizerFixture.h"

#include <gtest/gtest.h>

#include <numbers>

namespace
{
class SoftwareRoadFrames : public testing_support::RasterizerFixture
{
protected:
    void TearDown() override
    {
        m_Rasterizer.reset();
        RasterizerFixture::TearDown();
    }

    // A white corner of the floor one unit below the eye.
    uint32_t FloorCorner(CRenderContext& context, float depth, float side)
    {
        const int32_t view = context.AddViewVertex();
        context.SetViewVertex(view, {depth, side, -1.0f}, 0xFF000000u);
        const int32_t screen = context.AddScreenVertex();
        context.CopyToScreenVertex(screen, view);
        CScreenVertex& vertex = context.GetScreenVertex(screen);
        vertex.color = g_pColorCompress(0xFFFFFFFF);
        vertex.u0 = vertex.v0 = vertex.u1 = vertex.v1 = 0.0f;
        return uint32_t(view);
    }
};

} // namespace

// A floor triangle reaching from behind the camera to the distance: cut at
// the near plane it covers the lower middle of the picture; a user plane
// through the eye's forward axis then keeps only its right half.
TEST_F(SoftwareRoadFrames, ClippedTrianglesDrawWhatIsLeftOfThem)
{
    StartWindowed();
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    CCameraView camera = CameraAlongX(std::numbers::pi_v<float> / 2.0f, 1.0f, 100.0f);
    context.SetCameraAndViewport(camera, nullptr);
    m_Rasterizer->SetCullMode(false);

    for (const bool halved : {false, true})
    {
        SCOPED_TRACE(halved ? "with the user plane" : "near plane only");
        context.ClearClipPlanes();
        if (halved)
            context.AddClipPlane({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}); // keeps y < 0
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        const uint32_t polygon[3] = {FloorCorner(context, -5.0f, -1.0f),
                                     FloorCorner(context, 10.0f, 10.0f),
                                     FloorCorner(context, 10.0f, -10.0f)};
        int32_t count = 0;
        const uint32_t* clipped = context.ClipPolygonAgainstPlanes(polygon, 3, count);
        ASSERT_EQ(count, halved ? 4 : 3);
        for (int32_t i = 2; i < count; ++i)
            context.AddClippedTriangle(int32_t(clipped[0]), int32_t(clipped[i - 1]),
                                       int32_t(clipped[i]));
        EXPECT_EQ(context.DrawPendingTriangles(nullptr, nullptr), halved ? 3 : 2);
        context.EndPass();

        // Depth 3.2 straight ahead lies 50 pixels below the centre; 0.8 to
        // either side is 40 pixels across.
        EXPECT_TRUE(IsWhite(Pixel(200, 150))) << std::hex << Pixel(200, 150);
        EXPECT_EQ(IsWhite(Pixel(120, 150)), !halved) << std::hex << Pixel(120, 150);
        EXPECT_EQ(Pixel(160, 50), 0u) << "above the horizon";
        EXPECT_TRUE(IsWhite(Pixel(170, 199))) << "the cut part reaches the bottom";
    }
    context.ClearClipPlanes();
    context.DetachRasterizer();
}
