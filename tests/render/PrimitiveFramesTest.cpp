#include "core/math/CameraView.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/RasterizerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <utility>

namespace
{
class PrimitiveFrames : public testing_support::RasterizerFixture
{
};

struct PixelCheck
{
    int32_t x, y;
    bool white;
};
} // namespace

// Each primitive drawn in white on black through both roads (the rasterizer's
// transform and the context's own) lands on the same pixels. The camera sees
// 16 pixels per unit at depth 10, so a square of half size 2 there spans
// 128..192 across and 68..132 down.
TEST_F(PrimitiveFrames, PrimitivesLandOnTheirPixelsOnBothRoads)
{
    StartWindowed();
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    CCameraView camera = CameraAlongX(std::numbers::pi_v<float> / 2.0f, 1.0f, 100.0f);
    m_Rasterizer->SetCullMode(false);
    // The camera and the scene move together: nothing on screen changes.
    CVector3 offset = {0, 0, 0};
    const auto at = [&](float x, float y, float z) { return CVector3{x, y, z} + offset; };
    CVector3 square[4];
    const auto place = [&](const CVector3& by)
    {
        offset = by;
        camera.m_XForm.position = by;
        context.SetCameraAndViewport(camera, nullptr);
        square[0] = at(10, 2, -2);
        square[1] = at(10, -2, -2);
        square[2] = at(10, -2, 2);
        square[3] = at(10, 2, 2);
    };
    // Inside the square in each quarter, and outside it.
    const std::vector<PixelCheck> squareChecks = {{140, 80, true},   {180, 80, true},
                                                  {140, 120, true},  {180, 120, true},
                                                  {100, 100, false}, {160, 40, false}};
    struct Case
    {
        const char* name;
        std::function<void()> draw;
        std::vector<PixelCheck> checks;
        bool thin = false; // a one-pixel line may fall on the row above
    };
    const Case cases[] = {
        {"line",
         [&] { context.DrawLine(at(10, 5, -0.03f), at(10, -5, -0.03f), 0xFFFFFFFF); },
         {{160, 100, true}, {100, 100, true}, {220, 100, true}, {160, 90, false}, {60, 100, false}},
         true},
        {"quad", [&] { context.DrawQuadFullUV(square, 0xFFFFFFFF, nullptr, nullptr, true); },
         squareChecks},
        {"billboard", [&] { context.DrawBillboard(at(10, 0, 0), 2.0f, nullptr, 0xFFFFFFFF); },
         squareChecks},
        {"camera-plane quad",
         [&] {
             context.DrawCameraPlaneQuad(at(10, 0, 0), {2, 0}, {0, 2}, nullptr, 0xFFFFFFFF);
         },
         squareChecks},
        {"quad under a world transform",
         [&]
         {
             // The square given one unit up, in a space one unit down.
             CXForm down;
             down.SetIdentity();
             down.position = {0, 0, -1};
             context.SetWorldTransform(&down);
             CVector3 raised[4];
             for (int k = 0; k < 4; ++k)
                 raised[k] = square[k] + CVector3{0, 0, 1};
             context.DrawQuadFullUV(raised, 0xFFFFFFFF, nullptr, nullptr, true);
             context.SetWorldTransform(nullptr);
         },
         squareChecks},
        {"screen rectangle",
         [&] { context.DrawScreenRect(128, 68, 192, 132, 0, 0, 1, 1, nullptr, 0xFFFFFFFF); },
         squareChecks},
    };
    for (const auto& [software, by] :
         {std::pair{false, CVector3{0, 0, 0}}, std::pair{true, CVector3{0, 0, 0}},
          std::pair{false, CVector3{3, -4, 5}}, std::pair{true, CVector3{3, -4, 5}}})
    {
        place(by);
        m_Rasterizer->ForceSoftwareVertexProcessing(software);
        ASSERT_EQ(m_Rasterizer->HasHardwareTransform(), !software);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (software ? " on the software road" : "") +
                         (by.x != 0.0f ? ", camera moved" : ""));
            ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
            context.Clear(true, true, 0xFF000000);
            c.draw();
            context.EndPass();
            for (const PixelCheck& check : c.checks)
            {
                const bool white = IsWhite(Pixel(check.x, check.y)) ||
                                   (c.thin && IsWhite(Pixel(check.x, check.y - 1)));
                EXPECT_EQ(white, check.white)
                    << check.x << "," << check.y << " " << std::hex << Pixel(check.x, check.y);
            }
        }
    }
    context.DetachRasterizer();
}
