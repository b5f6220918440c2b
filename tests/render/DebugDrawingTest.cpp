#include "render/DebugDrawing.h"
#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/XForm.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/render/TestGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
// Keeps every line's ends and every quad's corners, on the hardware road
// so that they arrive in world space.
class CDebugLineRasterizer : public testing_support::CRecordingRasterizer
{
public:
    CDebugLineRasterizer() { m_bHardwareTransform = true; }
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                  const CColor& toColor) override
    {
        m_Lines.push_back({from, to});
        CRecordingRasterizer::DrawLine(from, to, fromColor, toColor);
    }
    void DrawQuadEx(const CVector3* positions, const CColor* colors, CMaterial* material,
                    CMaterial* second, const CVector2* uv0, const CVector2* uv1) override
    {
        m_Quads.push_back({positions[0], positions[1], positions[2], positions[3]});
        CRecordingRasterizer::DrawQuadEx(positions, colors, material, second, uv0, uv1);
    }
    std::vector<std::pair<CVector3, CVector3>> m_Lines;
    std::vector<std::vector<CVector3>> m_Quads;
};

class DebugDrawingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    }
    void TearDown() override { m_Context.DetachRasterizer(); }

    bool Near(const CVector3& a, const CVector3& b, float tolerance = 1e-4f)
    {
        return (a - b).Length() < tolerance;
    }

    CDebugLineRasterizer m_Rasterizer;
    CRenderContext m_Context;
};

// A corner table whose second corner of every face has no normal.
class CPartlyNormalGeometry : public testing_support::CTestGeometry
{
public:
    CPartlyNormalGeometry() : CTestGeometry(4, 2) {}
    int32_t GetFaceNormal(int32_t face, int32_t corner) override
    {
        return corner == 1 ? 0xFFFF : GetFaceVertex(face, corner);
    }
};
} // namespace

// Steps of at most 0.2 (a float just above it, so a span of 1.0 takes
// four), never fewer than two; an empty or non-finite span draws nothing.
TEST_F(DebugDrawingTest, ArcDrawsItsStepsAlongTheCircle)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float start, end;
        size_t lines;
    } cases[] = {{0.0f, 0.3f, 2}, {0.0f, 1.1f, 5}, {0.0f, 1.0f, 4}, {0.5f, 0.5f, 0},
                 {1.0f, 0.0f, 0}, {0.0f, inf, 0},  {-inf, 0.0f, 0}, {0.0f, nan, 0}};
    const CVector3 centre = {5.0f, 1.0f, 2.0f};
    const CVector3 u = {1.0f, 0.0f, 0.0f};
    const CVector3 v = {0.0f, 0.0f, 1.0f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        m_Rasterizer.m_Lines.clear();
        DrawDebugArc(m_Context, centre, u, v, 2.0f, c.start, c.end, 0xFFFFFFFF);
        ASSERT_EQ(m_Rasterizer.m_Lines.size(), c.lines);
        for (size_t i = 0; i < c.lines; ++i)
        {
            EXPECT_NEAR((m_Rasterizer.m_Lines[i].first - centre).Length(), 2.0f, 1e-4f);
            if (i > 0)
            {
                EXPECT_TRUE(
                    Near(m_Rasterizer.m_Lines[i].first, m_Rasterizer.m_Lines[i - 1].second));
            }
        }
        if (c.lines)
        {
            EXPECT_TRUE(Near(m_Rasterizer.m_Lines.front().first,
                             centre + (u * std::cos(c.start) + v * std::sin(c.start)) * 2.0f));
            EXPECT_TRUE(Near(m_Rasterizer.m_Lines.back().second,
                             centre + (u * std::cos(c.end) + v * std::sin(c.end)) * 2.0f));
        }
    }
}

// Every call draws the same 24 lines: three closed circles of eight, each
// point at the radius from the transform's position.
TEST_F(DebugDrawingTest, SphereIsTwentyFourLinesOnEveryCall)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = {10.0f, -3.0f, 4.0f};
    for (int call = 0; call < 3; ++call)
    {
        m_Rasterizer.m_Lines.clear();
        DrawDebugSphere(m_Context, xform, 1.5f, 0xFF00FF00u);
        ASSERT_EQ(m_Rasterizer.m_Lines.size(), 24u);
        for (size_t i = 0; i < 24; ++i)
        {
            const auto& [from, to] = m_Rasterizer.m_Lines[i];
            EXPECT_NEAR((from - xform.position).Length(), 1.5f, 1e-4f);
            // Each circle closes: its eighth line ends where its first began.
            if (i % 8 == 7)
            {
                EXPECT_TRUE(Near(to, m_Rasterizer.m_Lines[i - 7].first));
            }
        }
        // Circle 0 lies in x-y, circle 1 in y-z, circle 2 in z-x.
        EXPECT_NEAR(m_Rasterizer.m_Lines[3].first.z, xform.position.z, 1e-5f);
        EXPECT_NEAR(m_Rasterizer.m_Lines[11].first.x, xform.position.x, 1e-5f);
        EXPECT_NEAR(m_Rasterizer.m_Lines[19].first.y, xform.position.y, 1e-5f);
    }
}

// The shaft runs |direction| x length; the barbs reach back a sixth of the
// length and out a twelfth to either side.
TEST_F(DebugDrawingTest, ArrowIsAShaftAndTwoBarbs)
{
    const CVector3 origin = {2.0f, 1.0f, 0.0f};
    DrawDebugArrow(m_Context, origin, {0.0f, 2.0f, 0.0f}, 3.0f, 0xFFFF0000u);
    ASSERT_EQ(m_Rasterizer.m_Lines.size(), 3u);
    const CVector3 tip = {2.0f, 7.0f, 0.0f};
    EXPECT_TRUE(Near(m_Rasterizer.m_Lines[0].first, origin));
    EXPECT_TRUE(Near(m_Rasterizer.m_Lines[0].second, tip));
    for (size_t barb : {1u, 2u})
    {
        const auto& [from, to] = m_Rasterizer.m_Lines[barb];
        EXPECT_TRUE(Near(from, tip));
        EXPECT_NEAR(tip.y - to.y, 0.5f, 1e-5f);
        EXPECT_NEAR((to - tip - CVector3{0.0f, -0.5f, 0.0f}).Length(), 0.25f, 1e-5f);
    }
    EXPECT_FALSE(Near(m_Rasterizer.m_Lines[1].second, m_Rasterizer.m_Lines[2].second));
}

// The line counts of the simple shapes, and where the brackets and the
// segment ends stop.
TEST_F(DebugDrawingTest, SimpleShapesDrawTheirLines)
{
    DrawDebugCross(m_Context, {1.0f, 2.0f, 3.0f}, 0.5f, 0xFFFFFFFF);
    ASSERT_EQ(m_Rasterizer.m_Lines.size(), 3u);
    EXPECT_TRUE(Near(m_Rasterizer.m_Lines[1].first, {1.0f, 1.5f, 3.0f}));
    EXPECT_TRUE(Near(m_Rasterizer.m_Lines[1].second, {1.0f, 2.5f, 3.0f}));

    m_Rasterizer.m_Lines.clear();
    DrawDebugSegmentEnds(m_Context, {0.0f, 0.0f, 0.0f}, {8.0f, 0.0f, 0.0f}, 0xFFFFFFFF, 0.25f);
    ASSERT_EQ(m_Rasterizer.m_Lines.size(), 2u);
    EXPECT_TRUE(Near(m_Rasterizer.m_Lines[0].second, {2.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(m_Rasterizer.m_Lines[1].first, {6.0f, 0.0f, 0.0f}));

    CXForm xform;
    xform.SetIdentity();
    xform.position = {20.0f, 0.0f, 0.0f};
    m_Rasterizer.m_Lines.clear();
    DrawDebugBoxCorners(m_Context, {{0.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f}}, xform, 0xFFFFFFFF);
    ASSERT_EQ(m_Rasterizer.m_Lines.size(), 24u);
    for (const auto& [from, to] : m_Rasterizer.m_Lines)
        EXPECT_NEAR((to - from).Length(), 1.0f, 1e-5f);

    m_Rasterizer.m_Lines.clear();
    DrawDebugFrustum(m_Context, testing_support::MakeTestCamera(), 0xFFFFFFFF);
    ASSERT_EQ(m_Rasterizer.m_Lines.size(), 12u);
    // Four edges join the near plane (x = 1) to the far plane (x = 101).
    int joining = 0;
    for (const auto& [from, to] : m_Rasterizer.m_Lines)
        joining += std::fabs(from.x - to.x) > 50.0f;
    EXPECT_EQ(joining, 4);

    m_Rasterizer.m_Lines.clear();
    DrawDebugAxes(m_Context, xform, 2.0f);
    EXPECT_EQ(m_Rasterizer.m_Lines.size(), 9u);
}

// Each arrow starts at its corner's vertex; corners without a normal and a
// node without geometry draw nothing.
TEST_F(DebugDrawingTest, NormalsStartAtTheirVerticesAndSkipCornersWithout)
{
    CRenderableSource node;
    DrawDebugNormals(m_Context, &node, 1.0f, 0xFFFFFFFF);
    DrawDebugNormals(m_Context, nullptr, 1.0f, 0xFFFFFFFF);
    EXPECT_TRUE(m_Rasterizer.m_Lines.empty());

    auto* geometry = new CPartlyNormalGeometry;
    node.SetGeometryBuffer(geometry, true);
    DrawDebugNormals(m_Context, &node, 2.0f, 0xFFFFFFFF);
    // Two faces, two corners with a normal each, three lines an arrow.
    ASSERT_EQ(m_Rasterizer.m_Lines.size(), 12u);
    for (size_t arrow = 0; arrow < 4; ++arrow)
    {
        const int32_t face = int32_t(arrow / 2);
        const int32_t corner = arrow % 2 ? 2 : 0;
        const int32_t vertex = geometry->GetFaceVertex(face, corner);
        CVector3 start;
        CVector3 normal;
        geometry->GetPosition(vertex, start);
        geometry->GetNormal(vertex, normal);
        EXPECT_TRUE(Near(m_Rasterizer.m_Lines[3 * arrow].first, start));
        EXPECT_TRUE(Near(m_Rasterizer.m_Lines[3 * arrow].second, start + normal * 2.0f));
    }
}

// Steep and downward surfaces get no quad; on a slope the corners stay on
// the plane, lifted by the offset and drawn toward the camera (which looks
// along x).
TEST_F(DebugDrawingTest, ShadowQuadLiesOnTheSurface)
{
    const CVector3 point = {10.0f, 1.0f, -2.0f};
    for (const CVector3& normal :
         {CVector3{0.0f, 0.99875f, 0.05f}, CVector3{0.0f, 0.0f, -1.0f}, CVector3{1.0f, 0.0f, 0.0f}})
        DrawShadowQuad(m_Context, point, normal, nullptr, 1.0f, 0xFF404040u, 0.1f);
    EXPECT_TRUE(m_Rasterizer.m_Quads.empty());

    CVector3 slope = {0.0f, 0.6f, 0.8f};
    DrawShadowQuad(m_Context, point, slope, nullptr, 2.0f, 0xFF404040u, 0.1f);
    ASSERT_EQ(m_Rasterizer.m_Quads.size(), 1u);
    const float sides[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (size_t k = 0; k < 4; ++k)
    {
        const CVector3 lift = {-0.5f, 0.0f, 0.1f};
        const CVector3 onPlane = m_Rasterizer.m_Quads[0][k] - lift;
        EXPECT_NEAR(onPlane.x - point.x, sides[k][0], 1e-5f);
        EXPECT_NEAR(onPlane.y - point.y, sides[k][1], 1e-5f);
        EXPECT_NEAR(Vec3Dot(onPlane - point, slope), 0.0f, 1e-5f) << k;
    }
}
