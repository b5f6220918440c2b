#include "core/math/Color.h"
#include "mesh/Material.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>

using testing_support::CRecordingRasterizer;
using Log = std::vector<std::string>;
using Point = CRenderContext::ScreenPolygonPoint;

namespace
{
// A context in a pass with a 90-degree camera at the origin looking along x
// (near 1, far 101) over 800 x 600.
class PrimitivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        m_Context.BeginPass(nullptr, nullptr, true);
        m_Sorted.m_RenderFlags = 0x300 | CMaterial::kBlendMode300;
        m_Rasterizer.TakeLog();
    }

    void TearDown() override { m_Context.DetachRasterizer(); }

    CRecordingRasterizer m_Rasterizer;
    CRenderContext m_Context;
    CMaterial m_Sorted;
};

// A square of 100 pixels with the texture's full rectangle, and a fifth
// point closing it into a pentagon.
const Point kPentagon[5] = {{100, 100, 0, 0, 0, 0, 0xFFFFFFFF},
                            {200, 100, 1, 0, 1, 0, 0xFFFFFFFF},
                            {250, 150, 1, 0.5f, 1, 0.5f, 0xFFFFFFFF},
                            {200, 200, 1, 1, 1, 1, 0xFFFFFFFF},
                            {100, 200, 0, 1, 0, 1, 0xFFFFFFFF}};
} // namespace

// Screen polygons fan around their last point; fewer than three points draw
// nothing. The texture is asked for the largest screen step per texel step.
TEST_F(PrimitivesTest, ScreenPolygonsFanAroundTheirLastPoint)
{
    struct Case
    {
        int32_t count;
        Log log;
        std::vector<uint16_t> indices;
    };
    const Case cases[] = {
        {2, {}, {}},
        {3, {"DrawTriangles 1"}, {2, 0, 1}},
        {5, {"DrawTriangles 3"}, {4, 2, 3, 4, 1, 2, 4, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        m_Rasterizer.m_Indices.clear();
        EXPECT_EQ(m_Context.DrawScreenPolygon(kPentagon, nullptr, c.count, nullptr),
                  int32_t(c.indices.size() / 3));
        EXPECT_EQ(m_Rasterizer.TakeLog(), c.log);
        EXPECT_EQ(m_Rasterizer.m_Indices, c.indices);
        EXPECT_EQ(m_Context.GetScreenVertexCount(), 0);
        EXPECT_EQ(m_Context.GetTriangleCount(), 0);
    }
    const CScreenVertex& vertex = m_Rasterizer.m_Vertices[4];
    EXPECT_EQ(vertex.x, 100.0f);
    EXPECT_EQ(vertex.z, 0.0f);
    EXPECT_EQ(vertex.rhw, m_Context.GetInvNear());
    EXPECT_EQ(vertex.fogColor, 0xFF000000u);
    EXPECT_EQ(vertex.color, g_pColorCompress(0xFFFFFFFF));
    EXPECT_EQ(m_Context.DrawScreenPolygon(nullptr, nullptr, 5, nullptr), 0);
}

TEST_F(PrimitivesTest, ScreenPolygonsAskTheTextureForTheirTexelDensity)
{
    const uint32_t pixels[16] = {};
    CMaterial material;
    material.InitFromPixels(pixels, 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "white");
    Point flat[4];
    for (int k = 0; k < 4; ++k)
    {
        flat[k] = kPentagon[k == 3 ? 4 : k];
        flat[k].u0 = flat[k].v0 = 0.5f;
    }
    m_Context.DrawScreenPolygon(flat, &material, 4, nullptr);
    m_Context.DrawScreenPolygon(kPentagon, &material, 5, nullptr);
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (Log{"MakeMaterialResident", "DrawTriangles 2", "DrawTriangles 3"}));
    // Identical coordinates ask for 0; the pentagon's slanted edges cover
    // 100 pixels per half texel, more than its straight sides.
    EXPECT_EQ(m_Rasterizer.m_Record.m_Requests, (std::vector<float>{0.0f, 200.0f}));
}

// Quads of a sorted material wait in the render list as quad items, carried
// into the world; while the list is flushed they are drawn at once.
TEST_F(PrimitivesTest, SortedQuadsWaitInTheRenderListUntilItIsFlushed)
{
    m_Rasterizer.m_bHardwareTransform = true;
    CXForm moved;
    moved.SetIdentity();
    moved.position = {10.0f, 0.0f, 0.0f};
    m_Context.SetWorldTransform(&moved);
    m_Rasterizer.TakeLog();
    CQuadVertex quad[4] = {};
    const float ys[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float zs[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k)
        quad[k] = {0.0f, ys[k], zs[k], 0x80404040u, 0.0f, 0.0f, 0.0f, 0.0f};

    m_Context.DrawQuad(quad, &m_Sorted, nullptr, true);
    m_Context.DrawQuad(quad, nullptr, nullptr, true);
    EXPECT_EQ(m_Rasterizer.TakeLog(), Log{"DrawQuad"}) << "only the unsorted quad is queued";
    ASSERT_EQ(m_Context.GetRenderList().size(), 1u);
    const CRenderContext::RenderItem& item = m_Context.GetRenderList()[0];
    EXPECT_EQ(item.m_Kind, CRenderContext::kItemQuad);
    EXPECT_EQ(item.m_pMaterial, &m_Sorted);
    EXPECT_FLOAT_EQ(item.m_Key, 100.0f);
    ASSERT_EQ(m_Context.GetSavedQuadVertices().size(), 4u);
    EXPECT_EQ(m_Context.GetSavedQuadVertices()[2].x, 10.0f);

    m_Context.SetWorldTransform(nullptr);
    m_Context.FlushRenderLists();
    const Log log = m_Rasterizer.TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "DrawQuad"), 1);
    EXPECT_EQ(m_Rasterizer.m_QuadVertices[0].x, 10.0f);
    EXPECT_TRUE(m_Context.GetRenderList().empty());

    // Without hardware transform the same quad goes the software road, its
    // colours converted once, and its two triangles wait as triangle items.
    m_Rasterizer.m_bHardwareTransform = false;
    m_Context.SetWorldTransform(&moved);
    m_Context.DrawQuad(quad, nullptr, nullptr, true);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"SetWorldMatrix xform", "DrawTriangles 2"}));
    EXPECT_EQ(m_Rasterizer.m_Vertices[0].color, 0x80404040u);
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[0].rhw, 0.1f);
    m_Context.DrawQuad(quad, &m_Sorted, nullptr, true);
    ASSERT_EQ(m_Context.GetRenderList().size(), 2u);
    EXPECT_EQ(m_Context.GetRenderList()[0].m_Kind, CRenderContext::kItemScreenTriangle);
    EXPECT_EQ(m_Context.GetScreenVertexCount(), 0);
    m_Context.SetWorldTransform(nullptr);
}

// The software road of the centred quads: behind the near plane nothing;
// sorted materials wait as screen-quad items keyed by the centre's distance.
TEST_F(PrimitivesTest, CentredQuadsOnTheSoftwareRoad)
{
    m_Context.DrawBillboard({0.5f, 0.0f, 0.0f}, 0.25f, nullptr, 0xFFFFFFFF);
    m_Context.DrawCameraPlaneQuad({-5.0f, 0.0f, 0.0f}, {1, 0}, {0, 1}, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(m_Rasterizer.TakeLog(), Log{});
    // A quad reaching behind the near plane is left out whole.
    m_Context.DrawViewAlignedQuad({2.0f, 0.0f, 0.0f}, {1.5f, 0, 0}, {0, 0, 1}, nullptr, 0xFFFFFFFF);
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());

    // 90 degrees over 800 pixels: 400 pixels per unit at depth 1.
    m_Context.DrawBillboard({10.0f, 0.0f, 0.0f}, 1.0f, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(m_Rasterizer.TakeLog(), Log{"DrawTriangles 2"});
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    const CScreenVertex* v = m_Rasterizer.m_Vertices.data();
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 80.0f);
    EXPECT_FLOAT_EQ(v[0].y - v[2].y, 80.0f);
    EXPECT_EQ(v[3].u0, 1.0f);
    EXPECT_EQ(v[3].v0, 1.0f);
    EXPECT_EQ(v[0].fogColor, 0xFF000000u);

    // The camera-plane quad covers the same square: its corners, in zigzag
    // order, span the same screen rectangle.
    m_Context.DrawCameraPlaneQuad({10.0f, 0.0f, 0.0f}, {1, 0}, {0, 1}, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(m_Rasterizer.TakeLog(), Log{"DrawTriangles 2"});
    std::vector<uint16_t> indices = m_Rasterizer.m_Indices;
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 1, 2, 2, 3}));
    // Corners 0 and 3 sit on opposite corners of the square, so the two
    // triangles (0, 1, 2) and (1, 2, 3) cover it whole.
    EXPECT_FLOAT_EQ(std::fabs(m_Rasterizer.m_Vertices[0].x - m_Rasterizer.m_Vertices[3].x), 80.0f);
    EXPECT_FLOAT_EQ(std::fabs(m_Rasterizer.m_Vertices[0].y - m_Rasterizer.m_Vertices[3].y), 80.0f);

    m_Context.DrawBillboard({3.0f, 4.0f, 0.0f}, 1.0f, &m_Sorted, 0xFFFFFFFF);
    EXPECT_EQ(m_Rasterizer.TakeLog(), Log{"MakeMaterialResident"}) << "nothing drawn yet";
    ASSERT_EQ(m_Context.GetRenderList().size(), 1u);
    EXPECT_EQ(m_Context.GetRenderList()[0].m_Kind, CRenderContext::kItemScreenQuad);
    EXPECT_FLOAT_EQ(m_Context.GetRenderList()[0].m_Key, 25.0f);
    EXPECT_EQ(m_Context.GetSavedScreenVertices().size(), 4u);
}

TEST_F(PrimitivesTest, BeamsAndLines)
{
    // Both ends within the width of the near plane: nothing on the software
    // road.
    m_Context.DrawBeam({1.5f, -1.0f, 0.0f}, {1.5f, 1.0f, 0.0f}, 1.0f, nullptr, 0xFFFFFFFF,
                       0xFFFFFFFF, 0, 0, 1, 1);
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());
    m_Context.DrawBeam({10.0f, -1.0f, 0.0f}, {10.0f, 1.0f, 0.0f}, 0.5f, nullptr, 0xFFFFFFFF,
                       0xFFFFFFFF, 0, 0, 1, 1);
    EXPECT_EQ(m_Rasterizer.TakeLog(), Log{"DrawTriangles 2"});

    // A beam pointing at the camera or with coinciding ends is a quad of no
    // width, never a division by zero.
    m_Rasterizer.m_bHardwareTransform = true;
    for (const CVector3& to : {CVector3{20.0f, 0.0f, 0.0f}, CVector3{10.0f, 0.0f, 0.0f}})
    {
        m_Context.DrawBeam({10.0f, 0.0f, 0.0f}, to, 1.0f, nullptr, 0xFFFFFFFF, 0xFF000000, 0, 0, 1,
                           1);
        EXPECT_EQ(m_Rasterizer.TakeLog(), Log{"DrawQuad"});
        for (const CQuadVertex& vertex : m_Rasterizer.m_QuadVertices)
        {
            EXPECT_EQ(vertex.y, 0.0f);
            EXPECT_FALSE(std::isnan(vertex.x));
        }
        // The `from` end takes the second colour.
        EXPECT_EQ(m_Rasterizer.m_QuadVertices[0].color, g_pColorCompress(0xFF000000));
        EXPECT_EQ(m_Rasterizer.m_QuadVertices[3].color, g_pColorCompress(0xFFFFFFFF));
    }

    // Lines reach the rasterizer in the light multiplier's range on both
    // roads: 0xFF808080 at multiplier 2 is 0xFF404040.
    ASSERT_EQ(g_pColorCompress, &ColorHalveRGB);
    m_Context.DrawLine({10, 0, 0}, {10, 1, 0}, 0xFF808080);
    EXPECT_EQ(m_Rasterizer.m_LineColors[0].GetWord(), 0xFF404040u);
    EXPECT_EQ(m_Rasterizer.m_LineColors[1].GetWord(), 0xFF404040u);
    m_Rasterizer.m_bHardwareTransform = false;
    m_Context.DrawLine({10, 0, 0}, {10, 1, 0}, 0xFF808080);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"DrawLine", "DrawLines"}));
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[0].x - m_Rasterizer.m_Vertices[1].x, 40.0f);
    EXPECT_EQ(m_Rasterizer.m_Vertices[0].color, 0xFF404040u);
    EXPECT_EQ(m_Rasterizer.m_Vertices[1].color, 0xFF404040u);
}

// A screen rectangle lands just in front of the camera, covering the given
// pixels (to the fraction that standing off the near plane costs).
TEST_F(PrimitivesTest, ScreenRectanglesCoverTheirPixels)
{
    m_Context.DrawScreenRect(100, 50, 300, 250, 0, 0, 1, 1, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(m_Rasterizer.TakeLog(), Log{"DrawTriangles 2"});
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const CScreenVertex& vertex : m_Rasterizer.m_Vertices)
    {
        minX = std::min(minX, vertex.x);
        maxX = std::max(maxX, vertex.x);
        minY = std::min(minY, vertex.y);
        maxY = std::max(maxY, vertex.y);
    }
    EXPECT_NEAR(minX, 100.0f, 0.5f);
    EXPECT_NEAR(maxX, 300.0f, 0.5f);
    EXPECT_NEAR(minY, 50.0f, 0.5f);
    EXPECT_NEAR(maxY, 250.0f, 0.5f);
}

// On the software road the enabled user planes cut quads and triangles; a
// plane through the forward axis keeps the right half of the picture.
TEST_F(PrimitivesTest, UserPlanesCutSoftwareQuadsAndTriangles)
{
    m_Context.AddClipPlane({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}); // keeps y < 0
    m_Context.SetClipPlaneMask(1);
    m_Rasterizer.TakeLog();
    const CVector3 square[4] = {{10, -1, -1}, {10, 1, -1}, {10, 1, 1}, {10, -1, 1}};
    const std::function<void()> draws[2] = {
        [&] { m_Context.DrawQuadFullUV(square, 0xFFFFFFFF, nullptr, nullptr, true); },
        [&] { m_Context.DrawTriangle(square[1], square[2], square[3], 0xFFFFFFFF, nullptr); }};
    const Log logs[2] = {{"DrawTriangles 3"}, {"DrawTriangles 1"}};
    for (int i = 0; i < 2; ++i)
    {
        draws[i]();
        EXPECT_EQ(m_Rasterizer.TakeLog(), logs[i]);
        // Corners cut away stay in the array, but no triangle uses them.
        for (uint16_t index : m_Rasterizer.m_Indices)
            EXPECT_GE(m_Rasterizer.m_Vertices[index].x, 400.0f - 1e-3f);
    }
    m_Context.SetClipPlaneMask(0);
    m_Context.DrawQuadFullUV(square, 0xFFFFFFFF, nullptr, nullptr, true);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"SetClipPlaneMask 0", "DrawTriangles 2"}));
    m_Context.ClearClipPlanes();
}

// An oriented box is its twelve edges carried by the transform: every
// corner ends three of them.
TEST_F(PrimitivesTest, OrientedDebugBoxDrawsTheTransformedEdges)
{
    m_Rasterizer.m_bHardwareTransform = true;
    CXForm xform;
    xform.SetIdentity();
    xform.orientation.row[0] = {0.0f, 1.0f, 0.0f};
    xform.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    xform.position = {10.0f, 2.0f, 3.0f};
    const CBox box = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}};
    m_Rasterizer.m_LineEnds.clear();
    m_Context.DrawDebugOrientedBox(box, xform, 0xFF00FF00u);
    ASSERT_EQ(m_Rasterizer.m_LineEnds.size(), 24u);
    for (float x : {0.0f, 1.0f})
        for (float y : {0.0f, 2.0f})
            for (float z : {0.0f, 3.0f})
            {
                const CVector3 corner = xform.TransformPoint({x, y, z});
                const auto ends = std::count_if(
                    m_Rasterizer.m_LineEnds.begin(), m_Rasterizer.m_LineEnds.end(),
                    [&](const CVector3& end) { return (end - corner).Length() < 1e-5f; });
                EXPECT_EQ(ends, 3) << x << " " << y << " " << z;
            }
    // Every edge runs along one of the box's transformed axes.
    for (size_t i = 0; i < 24; i += 2)
    {
        const CVector3 edge = m_Rasterizer.m_LineEnds[i + 1] - m_Rasterizer.m_LineEnds[i];
        const float length = edge.Length();
        EXPECT_TRUE(std::fabs(length - 1.0f) < 1e-5f || std::fabs(length - 2.0f) < 1e-5f ||
                    std::fabs(length - 3.0f) < 1e-5f)
            << length;
    }
}

namespace
{
// Keeps the ends of every line on the hardware road.
class CLineRasterizer : public CRecordingRasterizer
{
public:
    CLineRasterizer() { m_bHardwareTransform = true; }
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                  const CColor& toColor) override
    {
        m_Lines.push_back({from, to});
        CRecordingRasterizer::DrawLine(from, to, fromColor, toColor);
    }
    std::vector<std::pair<CVector3, CVector3>> m_Lines;
};
} // namespace

// A debug box is its twelve edges, each drawn once in the box's colour;
// a flat box still draws all twelve (four of no length).
TEST(DebugBoxTest, DrawsTheTwelveEdgesOfTheBox)
{
    CLineRasterizer rasterizer;
    CRenderContext context;
    context.Init(&rasterizer, nullptr);
    context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));

    const CBox box = {{1.0f, -2.0f, 3.0f}, {4.0f, 5.0f, 7.0f}};
    context.DrawDebugBox(box, 0xFF808080);
    ASSERT_EQ(rasterizer.m_Lines.size(), 12u);
    std::vector<std::pair<std::array<int, 3>, std::array<int, 3>>> edges;
    int perAxis[3] = {};
    for (const auto& [from, to] : rasterizer.m_Lines)
    {
        // Every end is a corner of the box.
        for (const CVector3& end : {from, to})
        {
            EXPECT_TRUE(end.x == box.min.x || end.x == box.max.x);
            EXPECT_TRUE(end.y == box.min.y || end.y == box.max.y);
            EXPECT_TRUE(end.z == box.min.z || end.z == box.max.z);
        }
        const int changed = (from.x != to.x) + (from.y != to.y) + (from.z != to.z);
        ASSERT_EQ(changed, 1) << "an edge runs along one axis";
        perAxis[from.x != to.x ? 0 : from.y != to.y ? 1 : 2]++;
        std::array<int, 3> a = {from.x == box.max.x, from.y == box.max.y, from.z == box.max.z};
        std::array<int, 3> b = {to.x == box.max.x, to.y == box.max.y, to.z == box.max.z};
        edges.push_back(std::minmax(a, b));
    }
    EXPECT_EQ(perAxis[0], 4);
    EXPECT_EQ(perAxis[1], 4);
    EXPECT_EQ(perAxis[2], 4);
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(std::adjacent_find(edges.begin(), edges.end()), edges.end()) << "no edge twice";
    EXPECT_EQ(rasterizer.m_LineColors[0].GetWord(), g_pColorCompress(0xFF808080));

    rasterizer.m_Lines.clear();
    context.DrawDebugBox({{0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 2.0f}}, 0xFFFFFFFF);
    EXPECT_EQ(rasterizer.m_Lines.size(), 12u);
    context.DetachRasterizer();
}

// A run of billboards does what one DrawBillboard for each point would, on
// every road: the same rasterizer calls, and in the sorted lists the same
// items with the same keys and the same saved corners, bit for bit, in a
// group or not, under a world transform or not, and while the lists are
// flushed. The texture is asked for the same sizes.
TEST_F(PrimitivesTest, ABillboardRunDrawsAsOneBillboardForEachPoint)
{
    using BillboardPoint = CRenderContext::BillboardPoint;
    std::vector<BillboardPoint> points = {{{10.0f, 1.0f, -2.0f}, 0.5f, 0xFF336699u},
                                          {{20.0f, -3.0f, 0.25f}, 1.5f, 0x80FFFFFFu},
                                          {{12.5f, 0.1f, 0.3f}, 0.0f, 0x00000000u},
                                          {{10.0f, 1.0f, -2.0f}, 0.5f, 0xFF336699u}};
    // Many more of every size and place: a key rounds the same for most
    // points whatever order its corners were summed in, but not for all of
    // these.
    uint32_t seed = 7;
    const auto next = [&seed](float scale)
    {
        seed = seed * 1103515245u + 12345u;
        return scale * (float(seed >> 8 & 0xFFFF) / 65536.0f - 0.25f);
    };
    for (int i = 0; i < 400; ++i)
        points.push_back({{next(80.0f), next(30.0f), next(30.0f)}, next(8.0f) + 2.0f, seed});
    // A camera turned about two axes and moved, so that every corner and
    // key takes all of its terms.
    CCameraView camera = testing_support::MakeTestCamera();
    camera.m_XForm.orientation.RotateAboutAxis({0, 0, 1}, 0.3f);
    camera.m_XForm.orientation.RotateAboutAxis({0, 1, 0}, -0.2f);
    camera.m_XForm.position = {-1.0f, 0.5f, 0.25f};
    CXForm moved;
    moved.SetIdentity();
    moved.orientation.RotateAboutAxis({1, 0, 0}, 0.7f);
    moved.position = {2.0f, -1.0f, 0.5f};
    enum MaterialKind
    {
        kNone,
        kUnsorted,
        kSorted
    };
    const uint32_t pixels[16] = {};
    struct Side
    {
        CRecordingRasterizer rasterizer;
        CRenderContext context;
        CMaterial material;
    };
    const auto sameItems = [](const std::vector<CRenderContext::RenderItem>& got, const Side& run,
                              const std::vector<CRenderContext::RenderItem>& want,
                              const Side& single)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].m_Kind, want[i].m_Kind);
            EXPECT_EQ(std::bit_cast<uint32_t>(got[i].m_Key),
                      std::bit_cast<uint32_t>(want[i].m_Key));
            EXPECT_EQ(got[i].m_ClipMask, want[i].m_ClipMask);
            EXPECT_EQ(got[i].m_First, want[i].m_First);
            EXPECT_EQ(got[i].m_End, want[i].m_End);
            EXPECT_EQ(got[i].m_bSort, want[i].m_bSort);
            EXPECT_EQ(got[i].m_pMaterial == &run.material, want[i].m_pMaterial == &single.material);
            EXPECT_EQ(got[i].m_pSecondMaterial, want[i].m_pSecondMaterial);
            EXPECT_EQ(got[i].m_pInstance, want[i].m_pInstance);
        }
    };
    const auto sameBytes = [](const auto& got, const auto& want)
    {
        ASSERT_EQ(got.size(), want.size());
        // An empty vector's data may be null, which memcmp must not be given.
        if (!got.empty())
        {
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(got[0])), 0);
        }
    };
    for (const bool hardware : {false, true})
        for (const MaterialKind kind : {kNone, kUnsorted, kSorted})
            for (const bool world : {false, true})
                for (const bool grouped : {false, true})
                    for (const bool flushing : {false, true})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << "hardware " << hardware << ", material " << kind
                                     << ", world " << world << ", grouped " << grouped
                                     << ", flushing " << flushing);
                        Side single;
                        Side run;
                        for (Side* side : {&single, &run})
                        {
                            side->material.InitFromPixels(pixels, 4, 4, 4, 0xFF0000, 0xFF00, 0xFF,
                                                          0xFF000000, 0, "m");
                            if (kind == kSorted)
                                side->material.m_RenderFlags |= 0x300 | CMaterial::kBlendMode300;
                            side->rasterizer.MakeMaterialResident(&side->material);
                            side->rasterizer.m_bHardwareTransform = hardware;
                            CRenderContext& context = side->context;
                            context.Init(&side->rasterizer, nullptr);
                            context.SetCameraAndViewport(camera, nullptr);
                            context.BeginPass(nullptr, nullptr, true);
                            context.SetWorldTransform(world ? &moved : nullptr);
                            if (grouped)
                                context.BeginGroup({}, true);
                            context.m_bFlushing = flushing ? 1 : 0;
                            side->rasterizer.TakeLog();
                        }
                        CMaterial* singleMaterial = kind == kNone ? nullptr : &single.material;
                        for (const BillboardPoint& p : points)
                            single.context.DrawBillboard(p.centre, p.halfSize, singleMaterial,
                                                         p.color);
                        run.context.DrawBillboards(points.data(), points.size(),
                                                   kind == kNone ? nullptr : &run.material);

                        EXPECT_EQ(run.rasterizer.TakeLog(), single.rasterizer.TakeLog());
                        sameBytes(run.rasterizer.m_Vertices, single.rasterizer.m_Vertices);
                        sameBytes(run.rasterizer.m_QuadVertices, single.rasterizer.m_QuadVertices);
                        sameItems(run.context.GetRenderList(), run, single.context.GetRenderList(),
                                  single);
                        sameItems(run.context.GetGroupList(), run, single.context.GetGroupList(),
                                  single);
                        sameBytes(run.context.GetSavedQuadVertices(),
                                  single.context.GetSavedQuadVertices());
                        sameBytes(run.context.GetSavedScreenVertices(),
                                  single.context.GetSavedScreenVertices());
                        // A texture keeps the largest size it was asked for:
                        // asking once for each size is asking as often.
                        const std::vector<float>& asked = run.rasterizer.m_Record.m_Requests;
                        const std::vector<float>& want = single.rasterizer.m_Record.m_Requests;
                        EXPECT_EQ(std::set<float>(asked.begin(), asked.end()),
                                  std::set<float>(want.begin(), want.end()));
                        for (Side* side : {&single, &run})
                        {
                            side->context.m_bFlushing = 0;
                            side->context.EndGroup();
                            side->context.SetWorldTransform(nullptr);
                            side->context.EndPass();
                            side->context.DetachRasterizer();
                        }
                    }
}
