#include "core/math/Color.h"
#include "mesh/Material.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <set>

using testing_support::CRecordingRasterizer;
using Log = std::vector<std::string>;

namespace
{
constexpr float kHalfTurn = std::numbers::pi_v<float>;

// A 90-degree camera at the origin looking along x, near 1 and far 101, over
// an 800 x 600 viewport whose depth range starts at 0.25: focal length 400,
// centre (400, 300).
class SoftwareRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), &m_Viewport);
        m_Context.BeginPass(&m_Viewport, nullptr, true);
        m_Rasterizer.TakeLog();
    }
    void TearDown() override
    {
        m_Context.EndPass();
        m_Context.SetEnvironmentContext(nullptr);
    }

    // A view vertex with its screen vertex, as mesh drawing makes them.
    int32_t Corner(const CVector3& view, float u = 0.0f, float v = 0.0f,
                   uint32_t color = 0xFFFFFFFF)
    {
        const int32_t index = m_Context.AddViewVertex();
        m_Context.SetViewVertex(index, view, 0xFF000000u);
        const int32_t screen = m_Context.AddScreenVertex();
        m_Context.CopyToScreenVertex(screen, index);
        CScreenVertex& vertex = m_Context.GetScreenVertex(screen);
        vertex.color = color;
        vertex.u0 = vertex.u1 = u;
        vertex.v0 = vertex.v1 = v;
        return index;
    }

    // Twice the signed screen area of a pending triangle.
    float ScreenArea(int32_t triangle)
    {
        const uint16_t* t = m_Context.GetTriangle(triangle);
        const CScreenVertex& a = m_Context.GetScreenVertex(t[0]);
        const CScreenVertex& b = m_Context.GetScreenVertex(t[1]);
        const CScreenVertex& c = m_Context.GetScreenVertex(t[2]);
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }

    void UseFog(float distance)
    {
        m_Environment.CreateEnvironment(false);
        m_Context.SetEnvironmentContext(&m_Environment);
        CFogParams fog;
        fog.SetDefaults();
        fog.m_FogDistance = distance;
        m_Context.SetFogParameters(fog);
    }

    CRecordingRasterizer m_Rasterizer{800, 600};
    CEnvironmentContext m_Environment;
    CRenderContext m_Context;
    const CBox m_Viewport = {{0.0f, 0.0f, 0.25f}, {800.0f, 600.0f, 1.0f}};
};
} // namespace

TEST_F(SoftwareRoadTest, ViewVerticesProjectAndCopyToTheScreen)
{
    const int32_t index = Corner({50.0f, 10.0f, -5.0f});
    const CRenderContext::ViewVertex& view = m_Context.GetViewVertex(index);
    EXPECT_EQ(view.screenIndex, 0);
    const CScreenVertex& screen = m_Context.GetScreenVertex(0);
    EXPECT_FLOAT_EQ(screen.x, 320.0f); // 10 to the left at depth 50
    EXPECT_FLOAT_EQ(screen.y, 340.0f);
    EXPECT_FLOAT_EQ(screen.rhw, 1.0f / 50.0f);
    EXPECT_EQ(screen.fogColor, 0xFF000000u);

    // At the near distance a point counts as behind the camera.
    const int32_t behind = Corner({1.0f, 0.0f, 0.0f});
    EXPECT_EQ(m_Context.GetViewVertex(behind).projected.w, -FLT_MAX);
    EXPECT_EQ(m_Context.GetViewVertex(behind).projected.z, FLT_MIN);
}

TEST_F(SoftwareRoadTest, LitViewVerticesGoThroughTheInstanceMatrixAndTheFog)
{
    CMatrix4 toView;
    toView.SetIdentity();
    toView.m[3][0] = 5.0f; // the instance stands 5 ahead of the camera
    m_Context.SetInstanceToViewMatrix(toView);

    // Without a fog state there is no fog.
    int32_t index = m_Context.AddViewVertex();
    m_Context.SetLitViewVertex(index, {45.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_FLOAT_EQ(m_Context.GetViewVertex(index).position.x, 50.0f);
    EXPECT_EQ(m_Context.GetViewVertex(index).screenIndex, -1);
    EXPECT_FLOAT_EQ(m_Context.GetViewVertex(index).projected.x, 400.0f);
    EXPECT_EQ(m_Context.GetViewVertex(index).fogColor, 0xFF000000u);

    // Half way to the fog distance: half the fog.
    UseFog(100.0f);
    index = m_Context.AddViewVertex();
    m_Context.SetLitViewVertex(index, {45.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(m_Context.GetViewVertex(index).fogColor, 127u << 24);
}

// A triangle reaching behind the near plane is cut into what lies in front:
// one corner behind gives two triangles, two give one, three none. The
// pieces keep the triangle's winding and never use a vertex behind the
// camera.
TEST_F(SoftwareRoadTest, TrianglesAreCutAtTheNearPlane)
{
    struct Case
    {
        float depths[3];
        int32_t triangles;
        int32_t nearVertices;
    };
    const Case cases[] = {
        {{5, 5, 5}, 1, 0},  {{0, 5, 5}, 2, 2}, {{5, 0, 5}, 2, 2}, {{5, 5, 0}, 2, 2},
        {{0, 0, 5}, 1, 2},  {{0, 5, 0}, 1, 2}, {{5, 0, 0}, 1, 2}, {{0, 0, 0}, 0, 0},
        {{1, 5, 5}, 2, 2}, // exactly at the near distance counts as behind
        {{-3, 1, 8}, 1, 2},
    };
    const float yz[3][2] = {{0.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};

    // The winding of the whole triangle in front of the camera.
    for (int k = 0; k < 3; ++k)
        Corner({5.0f, yz[k][0], yz[k][1]});
    m_Context.AddClippedTriangle(0, 1, 2);
    const bool clockwise = ScreenArea(0) > 0.0f;
    m_Context.DrawPendingTriangles(nullptr, nullptr);

    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.depths[0] << ", " << c.depths[1] << ", " << c.depths[2]);
        int32_t corners[3];
        for (int k = 0; k < 3; ++k)
            corners[k] = Corner({c.depths[k], yz[k][0], yz[k][1]});
        EXPECT_TRUE(m_Context.AddClippedTriangle(corners[0], corners[1], corners[2]));
        ASSERT_EQ(m_Context.GetTriangleCount(), c.triangles);
        std::set<uint16_t> nearVertices;
        for (int32_t t = 0; t < c.triangles; ++t)
        {
            const uint16_t* triangle = m_Context.GetTriangle(t);
            for (int k = 0; k < 3; ++k)
            {
                ASSERT_LT(triangle[k], m_Context.GetScreenVertexCount());
                const CScreenVertex& vertex = m_Context.GetScreenVertex(triangle[k]);
                EXPECT_GT(vertex.rhw, 0.0f) << "a vertex behind the camera is drawn";
                if (vertex.rhw == 1.0f)
                    nearVertices.insert(triangle[k]);
            }
            const float area = ScreenArea(t);
            if (std::fabs(area) > 1e-3f)
            {
                EXPECT_EQ(area > 0.0f, clockwise) << "triangle " << t;
            }
        }
        EXPECT_EQ(int32_t(nearVertices.size()), c.nearVertices);
        EXPECT_EQ(m_Context.DrawPendingTriangles(nullptr, nullptr), c.triangles);
        EXPECT_EQ(m_Context.GetTriangleCount(), 0);
        EXPECT_EQ(m_Context.GetScreenVertexCount(), 0);
    }
}

TEST_F(SoftwareRoadTest, NearPlaneVerticesTakeTheNearDepthAndInterpolateTheirEdge)
{
    UseFog(5.0f);
    // Behind at depth 0; both edges cross the near plane (depth 1) half way.
    const int32_t behind = Corner({0.0f, 2.0f, 0.0f}, 0.0f, 0.0f, 0xFF000000);
    const int32_t a = Corner({2.0f, 2.0f, 0.0f}, 1.0f, 0.0f, 0xFFC8C8C8);
    const int32_t b = Corner({2.0f, 0.0f, 2.0f}, 1.0f, 1.0f, 0xFFC8C8C8);
    m_Context.AddClippedTriangle(behind, a, b);
    ASSERT_EQ(m_Context.GetTriangleCount(), 2);
    ASSERT_EQ(m_Context.GetScreenVertexCount(), 5);

    // Towards a: the point (1, 2, 0).
    const CScreenVertex& e = m_Context.GetScreenVertex(3);
    EXPECT_FLOAT_EQ(e.z, 0.25f) << "the viewport's minimum depth";
    EXPECT_FLOAT_EQ(e.rhw, 1.0f);
    EXPECT_FLOAT_EQ(e.x, 400.0f - 400.0f * 2.0f);
    EXPECT_FLOAT_EQ(e.y, 300.0f);
    EXPECT_FLOAT_EQ(e.u0, 0.5f);
    EXPECT_FLOAT_EQ(e.v0, 0.0f);
    EXPECT_FLOAT_EQ(e.u1, 0.5f);
    EXPECT_EQ(e.color, 0xFF646464u);
    // Its fog comes from its own distance (about 2.25 of 5), not from the
    // fogless ends.
    EXPECT_EQ(e.fogColor, 140u << 24);

    // Towards b: the point (1, 1, 1).
    const CScreenVertex& f = m_Context.GetScreenVertex(4);
    EXPECT_FLOAT_EQ(f.x, 0.0f);
    EXPECT_FLOAT_EQ(f.y, -100.0f);
    EXPECT_FLOAT_EQ(f.u0, 0.5f);
    EXPECT_FLOAT_EQ(f.v0, 0.5f);
    EXPECT_EQ(f.fogColor >> 24, 178u); // about 1.5 of 5

    // The pieces (b, f, a) and (a, f, e).
    const uint16_t* first = m_Context.GetTriangle(0);
    const uint16_t* second = m_Context.GetTriangle(1);
    EXPECT_EQ((std::vector<uint16_t>{first[0], first[1], first[2]}),
              (std::vector<uint16_t>{2, 4, 1}));
    EXPECT_EQ((std::vector<uint16_t>{second[0], second[1], second[2]}),
              (std::vector<uint16_t>{1, 4, 3}));
}

// One pass per plane keeps the side with negative distances; a polygon
// with nothing left gives no list.
TEST_F(SoftwareRoadTest, PolygonsAreClippedAgainstUserPlanes)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<CVector3, CVector3>> planes; // point, normal
        int32_t count;
    };
    // The triangle (10, 0, 0), (10, 4, 0), (10, 0, 4).
    const std::vector<Case> cases = {
        {"no planes", {}, 3},
        {"all inside", {{{0, 5, 0}, {0, 1, 0}}}, 3},
        {"one corner cut", {{{0, 2, 0}, {0, 1, 0}}}, 4},
        {"two corners cut", {{{0, 0.5f, 0}, {0, -1, 0}}}, 3},
        {"all outside", {{{0, -1, 0}, {0, 1, 0}}}, 0},
        // Each alone keeps a part, together nothing.
        {"two planes leave nothing", {{{0, 1, 0}, {0, 1, 0}}, {{0, 2, 0}, {0, -1, 0}}}, 0},
        {"two planes cut a corner each", {{{0, 3, 0}, {0, 1, 0}}, {{0, 0, 3}, {0, 0, 1}}}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Context.ClearClipPlanes();
        for (const auto& [point, normal] : c.planes)
            m_Context.AddClipPlane(point, normal);
        const uint32_t polygon[3] = {uint32_t(Corner({10, 0, 0}, 0.0f, 0.0f)),
                                     uint32_t(Corner({10, 4, 0}, 1.0f, 0.0f)),
                                     uint32_t(Corner({10, 0, 4}, 0.0f, 1.0f))};
        int32_t count = -1;
        const uint32_t* clipped = m_Context.ClipPolygonAgainstPlanes(polygon, 3, count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(clipped == nullptr, c.count == 0);
        for (int32_t i = 0; i < count; ++i)
        {
            const CRenderContext::ViewVertex& vertex = m_Context.GetViewVertex(int32_t(clipped[i]));
            for (const CRenderContext::ClipPlane& plane : m_Context.GetClipPlanes())
                EXPECT_LE(Vec3Dot(plane.normal, vertex.position) + plane.distance, 1e-5f);
            // The texture coordinates are linear in the position, and stay so.
            const CScreenVertex& screen = m_Context.GetScreenVertex(vertex.screenIndex);
            EXPECT_NEAR(screen.u0, vertex.position.y / 4.0f, 1e-5f);
            EXPECT_NEAR(screen.v1, vertex.position.z / 4.0f, 1e-5f);
        }
        m_Context.DrawPendingTriangles(nullptr, nullptr);
    }
    // A polygon of fewer than three vertices is never clipped.
    const uint32_t line[2] = {0, 1};
    int32_t count = -1;
    EXPECT_EQ(m_Context.ClipPolygonAgainstPlanes(line, 2, count), nullptr);
    EXPECT_EQ(count, 0);
    m_Context.ClearClipPlanes();
}

// The worst case: each plane shaves the newest corner off a right-angled
// corner of the triangle, so every plane adds one vertex and n planes leave
// n + 3. Far beyond any fixed buffer of a few dozen entries, the clipped
// polygon stays whole and inside every plane, and fans into n + 1
// triangles.
TEST_F(SoftwareRoadTest, ManyPlanesOnOnePolygonStayWithinBounds)
{
    const int32_t planeCounts[] = {1, 2, 36, 37, 38, 64, 300};
    const float radius = 1.0f;
    const CVector3 centre = {10.0f, 1.0f, 1.0f};
    for (int32_t planes : planeCounts)
    {
        SCOPED_TRACE(planes);
        m_Context.ClearClipPlanes();
        const float step = (kHalfTurn / 2.0f) / float(planes);
        for (int32_t k = 0; k < planes; ++k)
        {
            const float angle = kHalfTurn + (float(k) + 0.5f) * step;
            const CVector3 normal = {0.0f, std::cos(angle), std::sin(angle)};
            m_Context.AddClipPlane(centre + normal * radius, normal);
        }
        const uint32_t polygon[3] = {uint32_t(Corner({10, 0, 0}, 0.0f, 0.0f)),
                                     uint32_t(Corner({10, 100, 0}, 1.0f, 0.0f)),
                                     uint32_t(Corner({10, 0, 100}, 0.0f, 1.0f))};
        int32_t count = 0;
        const uint32_t* clipped = m_Context.ClipPolygonAgainstPlanes(polygon, 3, count);
        ASSERT_NE(clipped, nullptr);
        ASSERT_EQ(count, planes + 3);
        const std::vector<uint32_t> result(clipped, clipped + count);
        // The far corners stay; the rest lie on the rounded corner.
        EXPECT_EQ(std::count(result.begin(), result.end(), polygon[0]), 0);
        EXPECT_EQ(std::count(result.begin(), result.end(), polygon[1]), 1);
        EXPECT_EQ(std::count(result.begin(), result.end(), polygon[2]), 1);
        for (uint32_t index : result)
        {
            ASSERT_LT(index, uint32_t(m_Context.GetViewVertexCount()));
            const CRenderContext::ViewVertex& vertex = m_Context.GetViewVertex(int32_t(index));
            for (const CRenderContext::ClipPlane& plane : m_Context.GetClipPlanes())
                EXPECT_LE(Vec3Dot(plane.normal, vertex.position) + plane.distance, 1e-3f);
            if (index == polygon[1] || index == polygon[2])
                continue;
            const float fromCentre = (vertex.position - centre).Length();
            EXPECT_GE(fromCentre, radius - 1e-3f);
            EXPECT_LE(fromCentre, radius / std::cos(step / 2.0f) + 1e-3f);
            const CScreenVertex& screen = m_Context.GetScreenVertex(vertex.screenIndex);
            EXPECT_NEAR(screen.u0, vertex.position.y / 100.0f, 1e-4f);
            EXPECT_NEAR(screen.v0, vertex.position.z / 100.0f, 1e-4f);
        }

        // Fanned from the first vertex, as mesh drawing does.
        for (int32_t i = 2; i < count; ++i)
            m_Context.AddClippedTriangle(int32_t(result[0]), int32_t(result[size_t(i) - 1]),
                                         int32_t(result[size_t(i)]));
        m_Rasterizer.TakeLog();
        EXPECT_EQ(m_Context.DrawPendingTriangles(nullptr, nullptr), planes + 1);
        EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"DrawTriangles " + std::to_string(planes + 1)}));
    }
    m_Context.ClearClipPlanes();
}

TEST_F(SoftwareRoadTest, DepthBiasPullsDepthsTowardTheViewer)
{
    const float depths[] = {0.5f, 1.0f, 0.0f};
    for (float depth : depths)
        m_Context.GetScreenVertex(m_Context.AddScreenVertex()).z = depth;
    m_Context.ApplyDepthBias(0.0036f);
    EXPECT_FLOAT_EQ(m_Context.GetScreenVertex(0).z, 0.4982f);
    EXPECT_FLOAT_EQ(m_Context.GetScreenVertex(1).z, 1.0f);
    EXPECT_FLOAT_EQ(m_Context.GetScreenVertex(2).z, -0.0036f);

    // Orthographic depths are linear: every one moves by a hundredth of the
    // amount.
    CCameraView ortho = m_Context.GetCamera();
    ortho.EnableOrthographic();
    ortho.SetOrthographicWidth(100.0f);
    m_Context.SetCameraAndViewport(ortho, &m_Viewport);
    m_Context.ApplyDepthBias(0.0036f);
    EXPECT_FLOAT_EQ(m_Context.GetScreenVertex(0).z, 0.4982f - 0.000036f);
}

TEST_F(SoftwareRoadTest, PendingTrianglesAreDrawnOnceAndEmptied)
{
    EXPECT_EQ(m_Context.DrawPendingTriangles(nullptr, nullptr), 0);
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty()) << "nothing to draw, no call";
    const int32_t a = Corner({10, 0, 0}, 0, 0, 0xFF102030);
    const int32_t b = Corner({10, 1, 0});
    const int32_t c = Corner({10, 0, 1});
    m_Context.AddClippedTriangle(a, b, c);
    m_Context.AddClippedTriangle(c, b, a);
    EXPECT_EQ(m_Context.DrawPendingTriangles(nullptr, nullptr), 2);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"DrawTriangles 2"}));
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 3u);
    EXPECT_EQ(m_Rasterizer.m_Vertices[0].color, 0xFF102030u);
    EXPECT_EQ(m_Context.GetTriangleCount(), 0);
    EXPECT_EQ(m_Context.GetScreenVertexCount(), 0);
}

TEST_F(SoftwareRoadTest, TextureSizeFollowsTheNearestPendingVertex)
{
    CMaterial material;
    const uint32_t pixels[16] = {};
    material.InitFromPixels(pixels, 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "m");
    Corner({10, 0, 0});
    Corner({4, 0, 0});

    // The first request makes the material resident.
    m_Context.RequestSoftwareTextureSize(&material, 2.0f, 0.01f);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"MakeMaterialResident"}));
    ASSERT_EQ(material.GetDeviceTexture(), &m_Rasterizer.m_Record);
    // Texel scale x size scale (800) x the largest reciprocal depth (1/4),
    // or the given least one when that is larger.
    m_Context.RequestSoftwareTextureSize(&material, 2.0f, 0.5f);
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());
    EXPECT_EQ(m_Rasterizer.m_Record.m_Requests, (std::vector<float>{400.0f, 800.0f}));

    CCameraView ortho = m_Context.GetCamera();
    ortho.EnableOrthographic();
    ortho.SetOrthographicWidth(100.0f);
    m_Context.SetCameraAndViewport(ortho, &m_Viewport);
    m_Context.RequestSoftwareTextureSize(&material, 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Record.m_Requests.back(), 2.0f * 16.0f);

    m_Context.RequestSoftwareTextureSize(nullptr, 2.0f, 0.5f);
    EXPECT_EQ(m_Rasterizer.m_Record.m_Requests.size(), 3u);
    material.GetTextureBitmap()->SetTextureLink(nullptr);
}

TEST_F(SoftwareRoadTest, LinesAreCutAtTheNearPlaneAndLeavePendingTrianglesAlone)
{
    const int32_t a = Corner({10, 0, 0});
    const int32_t b = Corner({10, 1, 0});
    const int32_t c = Corner({10, 0, 1});
    m_Context.AddClippedTriangle(a, b, c);

    m_Context.DrawLineSoftware({50, 10, 0}, {50, 0, 0}, 0xFF808080);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"DrawLines"}));
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 2u);
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[0].x, 320.0f);
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[1].x, 400.0f);
    EXPECT_EQ(m_Rasterizer.m_Vertices[0].color, g_pColorCompress(0xFF808080));
    EXPECT_EQ(m_Rasterizer.m_Vertices[0].fogColor, 0xFF000000u);

    // One end behind: it moves onto the near plane, half way along.
    m_Context.DrawLineSoftware({-1, 2, 0}, {3, 2, 0}, 0xFFFFFFFF);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"DrawLines"}));
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[0].rhw, 1.0f);
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[0].z, 0.25f);
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[0].x, 400.0f - 800.0f);
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[1].rhw, 1.0f / 3.0f);

    // Both behind: nothing.
    m_Context.DrawLineSoftware({-1, 2, 0}, {0.5f, 2, 0}, 0xFFFFFFFF);
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());

    EXPECT_EQ(m_Context.GetScreenVertexCount(), 3);
    EXPECT_EQ(m_Context.GetViewVertexCount(), 3);
    EXPECT_EQ(m_Context.DrawPendingTriangles(nullptr, nullptr), 1);
}
