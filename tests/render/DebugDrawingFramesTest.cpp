#include "core/math/XForm.h"
#include "render/D3DRasterizer.h"
#include "render/DebugDrawing.h"
#include "render/RenderContext.h"
#include "tests/render/RasterizerFixture.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace
{
class DebugDrawingFrames : public testing_support::RasterizerFixture
{
};
} // namespace

// The axes drawn on Mesa come out in their colours where they point: the
// first row runs across the picture in red, the second up in green and the
// third down in blue, on both roads.
TEST_F(DebugDrawingFrames, AxesShowRedGreenAndBlue)
{
    StartWindowed();
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    context.SetCameraAndViewport(CameraAlongX(std::numbers::pi_v<float> / 2.0f, 1.0f, 100.0f),
                                 nullptr);
    CXForm axes;
    axes.SetIdentity();
    axes.orientation.row[0] = {0.0f, 1.0f, 0.0f};
    axes.orientation.row[1] = {0.0f, 0.0f, 1.0f};
    axes.orientation.row[2] = {0.0f, 0.0f, -1.0f};
    axes.position = {10.0f, 0.0f, 0.0f};
    for (bool software : {false, true})
    {
        SCOPED_TRACE(software ? "software road" : "hardware road");
        m_Rasterizer->ForceSoftwareVertexProcessing(software);
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        DrawDebugAxes(context, axes, 4.0f);
        context.EndPass();
        const std::vector<uint32_t> frame = ReadBackBuffer();
        ASSERT_FALSE(frame.empty());
        // Per colour: pixels found, and the extremes of where they lie.
        struct Seen
        {
            int count = 0;
            uint32_t minX = kWindowWidth, maxX = 0, minY = kWindowHeight, maxY = 0;
        } seen[3];
        for (uint32_t y = 0; y < kWindowHeight; ++y)
            for (uint32_t x = 0; x < kWindowWidth; ++x)
            {
                const uint32_t p = frame[size_t(y) * kWindowWidth + x];
                const uint32_t channel[3] = {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF};
                for (int c = 0; c < 3; ++c)
                    if (channel[c] >= 0xC0 && channel[(c + 1) % 3] < 0x40 &&
                        channel[(c + 2) % 3] < 0x40)
                    {
                        Seen& s = seen[c];
                        ++s.count;
                        s.minX = std::min(s.minX, x);
                        s.maxX = std::max(s.maxX, x);
                        s.minY = std::min(s.minY, y);
                        s.maxY = std::max(s.maxY, y);
                    }
            }
        // Four units at depth 10 are 64 pixels; the barbs add a few rows.
        const char* names[3] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c)
        {
            SCOPED_TRACE(names[c]);
            EXPECT_GE(seen[c].count, 40);
        }
        EXPECT_GE(seen[0].maxX - seen[0].minX, 55u);
        EXPECT_LE(seen[0].maxY - seen[0].minY, 16u);
        EXPECT_LE(seen[1].maxY, 101u);
        EXPECT_GE(seen[1].maxY - seen[1].minY, 55u);
        EXPECT_GE(seen[2].minY, 99u);
        EXPECT_GE(seen[2].maxY - seen[2].minY, 55u);
    }
    context.DetachRasterizer();
}
