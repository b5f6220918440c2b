// Unwrapping meshes into charts, and packing charts into lightmap textures.
#include "LightmapFixtures.h"

#include "lighting/lightmaps/MeshUnwrapper.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace lightmap_testing;

namespace
{
// Sorted extents of a chart.
std::pair<float, float> Extents(const CUnwrapGroup& group)
{
    // Which axis a chart's long side runs along depends on its projection and turning, so tests
    // compare the smaller and larger extent.
    return {std::min(group.m_Extent[0], group.m_Extent[1]),
            std::max(group.m_Extent[0], group.m_Extent[1])};
}

CUnwrapGroup Sized(int32_t w, int32_t h)
{
    // Only the pixel size is set, which is all that packing needs; the metric extents are left
    // alone.
    CUnwrapGroup group;
    group.m_PixelWidth = w;
    group.m_PixelHeight = h;
    return group;
}

// n separate small triangles, each a chart of its own.
std::unique_ptr<CShadedMesh> Scatter(int n, float size)
{
    std::vector<CVector3> positions;
    std::vector<Triangle> faces;
    for (int i = 0; i < n; ++i)
    {
        // Triangles start 3 apart and share no vertices, so a size below 3 keeps them separate.
        const float x = float(i) * 3.0f;
        const uint16_t first = uint16_t(positions.size());
        positions.insert(positions.end(), {{x, 0, 0}, {x + size, 0, 0}, {x, size, 0}});
        faces.push_back({first, uint16_t(first + 1), uint16_t(first + 2)});
    }
    return MakeMesh(positions, faces);
}
} // namespace

TEST(MeshUnwrapper, BoxGivesOneChartPerSideInMetres)
{
    auto box = MakeBox({0, 0, 0}, {2, 3, 4});
    auto instance = Instance(*box);
    CMeshUnwrapper unwrapper(1.0f, 256, 16, false, nullptr, true, true);
    // The result is reached through the unwrapper and never deleted by the tests, so the unwrapper
    // has to stay alive while nodes and groups are read.
    CUnwrapResult* result = unwrapper.Unwrap(instance.get());
    ASSERT_EQ(result->m_Nodes.size(), 1u);
    const CUnwrapNode& node = *result->m_Nodes[0];
    ASSERT_EQ(node.m_Groups.size(), 6u);
    std::set<int> projections;
    // A multiset, because opposite sides have equal extents and a plain set would merge each pair
    // into one.
    std::multiset<std::pair<float, float>> extents;
    for (const CUnwrapGroup& group : node.m_Groups)
    {
        ASSERT_EQ(group.m_Faces.size(), 2u);
        const int16_t projection = node.m_Faces[size_t(group.m_Faces[0])].m_Projection;
        EXPECT_EQ(node.m_Faces[size_t(group.m_Faces[1])].m_Projection, projection);
        projections.insert(projection);
        const auto e = Extents(group);
        // Rounded to thousandths so that the float extents compare exactly with the whole numbers
        // expected below.
        extents.insert({std::round(e.first * 1000) / 1000, std::round(e.second * 1000) / 1000});
    }
    // Six different projections for six charts: no two sides, not even opposite ones, share a
    // frame.
    EXPECT_EQ(projections.size(), 6u);
    const std::multiset<std::pair<float, float>> expected = {{3, 4}, {3, 4}, {2, 4},
                                                             {2, 4}, {2, 3}, {2, 3}};
    EXPECT_EQ(extents, expected);
    // One texture; every coordinate within it.
    ASSERT_EQ(result->m_Textures.size(), 1u);
    for (const CUnwrapFace& face : node.m_Faces)
        for (const auto& uv : face.m_UV)
        {
            EXPECT_GE(uv[0], 0.0f);
            EXPECT_LE(uv[0], 1.0f);
        }
}

TEST(MeshUnwrapper, ProjectionTiesGoToTheEarlierFrame)
{
    // Normal (1, -1, 0) / sqrt 2, or its opposite for the other winding:
    // between +X and -Y, or -X and +Y.
    for (bool flip : {false, true})
    {
        // Edges (1, 1, 0) and (0, 0, 1) have the cross product (1, -1, 0), equally far from two
        // axes. Swapping the last two indices negates it.
        auto mesh = MakeMesh({{0, 0, 0}, {1, 1, 0}, {0, 0, 1}},
                             {flip ? Triangle{0, 2, 1} : Triangle{0, 1, 2}});
        auto instance = Instance(*mesh);
        CMeshUnwrapper unwrapper(1.0f, 256, 16, false, nullptr, true, true);
        CUnwrapResult* result = unwrapper.Unwrap(instance.get());
        const CUnwrapFace& face = result->m_Nodes[0]->m_Faces[0];
        // Row 0 is the axis the frame projects along, so an x of 1 or -1 confirms that the tie
        // went to an X frame.
        const CVector3& frame = unwrapper.GetFrames()[size_t(face.m_Projection)].Row(0);
        // +X (0) against -Y (3), or -X (1) against +Y (2).
        EXPECT_TRUE(face.m_Projection == 0 || face.m_Projection == 1) << face.m_Projection;
        EXPECT_NEAR(std::fabs(frame.x), 1.0f, 1e-6f);
    }
}

TEST(MeshUnwrapper, LongChartsAreCutAndTiltedOnesTurned)
{
    // 100 m along x in 1 m quads, L = 64: the cut at 100 - 60.8 = 39.2
    // keeps 39 quads on one side.
    auto strip = MakeStrip(100.0f, 1.0f, 100);
    auto instance = Instance(*strip);
    CMeshUnwrapper unwrapper(1.0f, 256, 16, false, nullptr, true, true);
    // The cut position worked out above rests on this limit, so it is checked first.
    EXPECT_FLOAT_EQ(unwrapper.GetChartLimit(), 64.0f);
    const CUnwrapNode& node = *unwrapper.Unwrap(instance.get())->m_Nodes[0];
    ASSERT_EQ(node.m_Groups.size(), 2u);
    std::vector<float> lengths;
    for (const CUnwrapGroup& group : node.m_Groups)
        lengths.push_back(std::round(Extents(group).second * 100) / 100);
    std::sort(lengths.begin(), lengths.end());
    // The cut at 39.2 falls inside the quad from 39 to 40. That quad goes whole to the longer
    // side, giving 39 and 61 and not 39.2 and 60.8.
    EXPECT_EQ(lengths, (std::vector<float>{39.0f, 61.0f}));

    // A 4 x 2 rectangle turned by 30 degrees: its chart is 4 x 2, not its
    // tilted bounds.
    const float c = std::cos(0.5236f), s = std::sin(0.5236f);
    auto at = [&](float x, float y) { return CVector3{x * c - y * s, x * s + y * c, 0.0f}; };
    auto tilted = MakeMesh({at(0, 0), at(4, 0), at(4, 2), at(0, 2)}, {{0, 1, 2}, {0, 2, 3}});
    auto tiltedInstance = Instance(*tilted);
    CMeshUnwrapper turner(1.0f, 256, 16, false, nullptr, true, true);
    const CUnwrapNode& turned = *turner.Unwrap(tiltedInstance.get())->m_Nodes[0];
    ASSERT_EQ(turned.m_Groups.size(), 1u);
    EXPECT_NEAR(Extents(turned.m_Groups[0]).first, 2.0f, 1e-3f);
    EXPECT_NEAR(Extents(turned.m_Groups[0]).second, 4.0f, 1e-3f);
}

TEST(MeshUnwrapper, DegenerateChartsCollapseAndScalarsAreHeld)
{
    // Three points on one line: the triangle has no area and so no normal to choose a projection
    // by.
    auto line = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
    auto instance = Instance(*line);
    testing_support::LogCapture log;
    CMeshUnwrapper unwrapper(1.0f, 256, 16, false, nullptr, true, true);
    const CUnwrapNode& node = *unwrapper.Unwrap(instance.get())->m_Nodes[0];
    EXPECT_TRUE(log.Contains("Degenerate Triangles, set of 1 starting at face 0!\n"));
    ASSERT_EQ(node.m_Groups.size(), 1u);
    // Compared exactly, and zero on both axes although the line is 2 m long: the chart is
    // collapsed, not merely measured as thin.
    EXPECT_EQ(node.m_Groups[0].m_Extent[0], 0.0f);
    EXPECT_EQ(node.m_Groups[0].m_Extent[1], 0.0f);

    struct Case
    {
        const char* text;
        // Expected side of a 1 m quad once the scalar is held to the range 0.01 to 100: 1000
        // becomes 100, 0 becomes 0.01, and 3 passes unchanged.
        float side;
    } cases[] = {{"lightmap_scalar = 1000", 100.0f},
                 {"lightmap_scalar = 0", 0.01f},
                 {"lightmap_scalar = 3", 3.0f}};
    for (const Case& c : cases)
    {
        auto quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
        auto* point = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
        point->m_Text = c.text;
        // The scalar travels as text on the mesh, so the point is attached before the instance is
        // made and unwrapped.
        quad->AddAttachPoint(point, false, -1);
        auto quadInstance = Instance(*quad);
        // The 4.0 here must not show in the extents: a scalar of 3 still gives a side of 3, as
        // extents are in scaled metres and not in texels.
        CMeshUnwrapper scaled(4.0f, 256, 16, false, nullptr, true, true);
        const CUnwrapNode& scaledNode = *scaled.Unwrap(quadInstance.get())->m_Nodes[0];
        ASSERT_EQ(scaledNode.m_Groups.size(), 1u) << c.text;
        // The tolerance grows with the side, from 1e-6 at 0.01 to 0.01 at 100; a fixed one would
        // be too loose for the small case or too tight for the large.
        EXPECT_NEAR(Extents(scaledNode.m_Groups[0]).second, c.side, c.side * 1e-4f) << c.text;
        // The node's own placement is back as it was.
        EXPECT_TRUE(quadInstance->GetLocalMatrix().IsIdentity(0.0f));
    }
}

TEST(ChartPacking, PlacesSizesAndBuildsTextures)
{
    CMeshUnwrapper unwrapper(1.0f, 256, 16, false, nullptr, true, true);
    int32_t w = 0, h = 0;
    CUnwrapGroup one = Sized(10, 3);
    std::vector<CUnwrapGroup*> single = {&one};
    unwrapper.PackRects(single, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(10, 8));
    // A placement holds the first and last texel on each axis, both included: 10 x 3 texels at the
    // origin end at 9 and 2.
    EXPECT_EQ(std::vector<int32_t>(one.m_Placement, one.m_Placement + 4),
              (std::vector<int32_t>{0, 0, 9, 2}));

    CUnwrapGroup a = Sized(4, 4), b = Sized(4, 4);
    std::vector<CUnwrapGroup*> two = {&a, &b};
    unwrapper.PackRects(two, w, h);
    EXPECT_EQ(std::vector<int32_t>(a.m_Placement, a.m_Placement + 2), (std::vector<int32_t>{0, 0}));
    // The second chart goes next to the first along v, starting at 4, the first free row after
    // rows 0 to 3.
    EXPECT_EQ(std::vector<int32_t>(b.m_Placement, b.m_Placement + 2), (std::vector<int32_t>{0, 4}));

    // Sizing: the chart limit M = 64, at least 2, fixed charts 2 x 2, and
    // no scale at all (every chart collapsed) gives 2 x 2 without dividing.
    CUnwrapGroup large, fixed, tiny;
    large.m_Extent[0] = 100.0f, large.m_Extent[1] = 20.0f;
    fixed.m_Extent[0] = 50.0f, fixed.m_Extent[1] = 50.0f, fixed.m_bFixedSize = true;
    tiny.m_Extent[0] = 0.2f, tiny.m_Extent[1] = 0.0f;
    unwrapper.SizeGroups({&large, &fixed, &tiny}, 1.0f, 64);
    // At a scale of 1 the 100 is held to 64 while the 20 stays as it is: each axis is limited by
    // itself, so the chart's proportions may change.
    EXPECT_EQ(std::make_pair(large.m_PixelWidth, large.m_PixelHeight), std::make_pair(64, 20));
    EXPECT_EQ(std::make_pair(fixed.m_PixelWidth, fixed.m_PixelHeight), std::make_pair(2, 2));
    // 0.2 and 0 are both below the minimum, so each axis is raised to 2.
    EXPECT_EQ(std::make_pair(tiny.m_PixelWidth, tiny.m_PixelHeight), std::make_pair(2, 2));
    unwrapper.SizeGroups({&large}, 0.0f, 64);
    // The same group is sized again, so this also shows that the earlier 64 x 20 is overwritten.
    EXPECT_EQ(std::make_pair(large.m_PixelWidth, large.m_PixelHeight), std::make_pair(2, 2));

    // Texture sides: next power of two, at least the minimum size.
    CUnwrapGroup placed = Sized(2, 2);
    // The longer side decides: 100 rounds up to 128, and the 40 plays no part. In the next call 8
    // is already a power of two but is raised to the minimum of 16.
    unwrapper.BuildTexture({&placed}, 100, 40);
    unwrapper.BuildTexture({&placed}, 8, 8);
    // Each BuildTexture call appends one texture to the unwrapper's result, in call order.
    const auto& textures = unwrapper.GetResult()->m_Textures;
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].m_Size, 128u);
    EXPECT_EQ(textures[1].m_Size, 16u);
}

TEST(ChartPacking, TurnedChartsSwapTheirAxes)
{
    // A 10 x 2 m strip placed as 2 x 10 texels: the long world axis runs
    // along v.
    auto strip = MakeStrip(10.0f, 2.0f, 1);
    auto instance = Instance(*strip);
    CMeshUnwrapper unwrapper(1.0f, 16, 16, false, nullptr, true, true);
    // UnwrapNode makes the charts without packing them, which lets the test write a placement of
    // its own below.
    unwrapper.UnwrapNode(instance.get());
    CUnwrapNode& node = *unwrapper.GetResult()->m_Nodes[0];
    ASSERT_EQ(node.m_Groups.size(), 1u);
    CUnwrapGroup& group = node.m_Groups[0];
    // Either axis may come out as the long one, so the test turns whichever it finds.
    const bool longAlongU = group.m_Extent[0] > group.m_Extent[1];
    int32_t* p = group.m_Placement;
    p[0] = 3, p[1] = 1;
    // Both ends count: 3 to 4 by 1 to 10 is 2 x 10 texels, and 3 to 12 by 1 to 2 is 10 x 2. Each
    // has its long side across the chart's own long axis, which is how BuildTexture can tell that
    // the chart is turned.
    p[2] = longAlongU ? 4 : 12, p[3] = longAlongU ? 10 : 2; // turned
    // Writes the faces' final coordinates from the placement, so the placement has to be complete
    // before this call.
    unwrapper.BuildTexture({&group}, 16, 16);
    // Started at the opposite ends of the 0 to 1 range, so the first coordinate replaces them.
    float umin = 1, umax = 0, vmin = 1, vmax = 0;
    for (const CUnwrapFace& face : node.m_Faces)
        for (const auto& uv : face.m_UV)
        {
            umin = std::min(umin, uv[0]), umax = std::max(umax, uv[0]);
            vmin = std::min(vmin, uv[1]), vmax = std::max(vmax, uv[1]);
        }
    // Texel centres of the placement, 16 texels a side.
    EXPECT_NEAR(umin, 3.5f / 16, 1e-5f);
    EXPECT_NEAR(vmin, 1.5f / 16, 1e-5f);
    // Charts run from the centre of their first texel to the centre of their last, so columns 3 to
    // 4 span 3.5 / 16 to 4.5 / 16 and not 3 / 16 to 5 / 16.
    EXPECT_NEAR(umax, (longAlongU ? 4.5f : 12.5f) / 16, 1e-5f);
    EXPECT_NEAR(vmax, (longAlongU ? 10.5f : 2.5f) / 16, 1e-5f);
}

TEST(ChartPacking, FittingLoopsEnd)
{
    // Every chart collapsed: one-texture mode has no area to scale by.
    {
        // Two separate triangles, each with its points on a line, so the total chart area is zero.
        // A fitting loop that never ended would show as a hang here, not as a failed check.
        auto lines = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 5, 0}, {0, 6, 0}, {0, 7, 0}},
                              {{0, 1, 2}, {3, 4, 5}});
        auto instance = Instance(*lines);
        testing_support::LogCapture log;
        // The fourth argument, false in the other tests, asks for one-texture mode.
        CMeshUnwrapper unwrapper(1.0f, 16, 16, true, nullptr, true, true);
        CUnwrapResult* result = unwrapper.Unwrap(instance.get());
        ASSERT_EQ(result->m_Textures.size(), 1u);
        for (const CUnwrapGroup& group : result->m_Nodes[0]->m_Groups)
            EXPECT_EQ(std::make_pair(group.m_PixelWidth, group.m_PixelHeight),
                      std::make_pair(2, 2));
    }
    // Sixteen 2 x 2 charts fill 8 x 8, which one-texture mode (strictly
    // below 8) never accepts: it falls back to several textures.
    {
        // Sides of 0.1 m fall under the two-texel minimum, so each chart takes 2 x 2, and 16 x 4 =
        // 64 texels is the whole of an 8 x 8 texture.
        auto scatter = Scatter(16, 0.1f);
        auto instance = Instance(*scatter);
        testing_support::LogCapture log;
        CMeshUnwrapper unwrapper(1.0f, 8, 8, true, nullptr, true, true);
        CUnwrapResult* result = unwrapper.Unwrap(instance.get());
        EXPECT_TRUE(log.Contains("packing into several")) << log.Text();
        EXPECT_GE(result->m_Textures.size(), 2u);
        // The fallback has to place every chart: no face may end without a texture index.
        for (const CUnwrapFace& face : result->m_Nodes[0]->m_Faces)
            EXPECT_GE(face.m_Texture, 0);
    }
}
