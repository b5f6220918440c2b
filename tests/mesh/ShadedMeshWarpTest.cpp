/*
 * Checks how ComputeWarpAttributes turns a node's attach points into one colour per vertex and one
 * set of wave parameters. A point with the word "warp" in its text is a volume that gives amounts
 * for x, y and z, stored in the red, green and blue bytes; a point with "wavewarp" describes the
 * wave and may lock the amounts near or away from the open border. The top byte of a colour grows
 * with the distance from that border and is 0 on it. Geometry, parent links and attach points must
 * be in place before the call, since the results are worked out then and read back afterwards.
 */
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A node whose geometry is a point cloud without faces: no vertex lies on an
// open border.
std::unique_ptr<CShadedMesh> PointNode(const std::vector<CVector3>& points)
{
    const int32_t n = int32_t(points.size());
    auto g = std::make_unique<CMeshGeometry>(nullptr, n, 0, 1, 0);
    g->m_Positions = points;
    auto node = std::make_unique<CShadedMesh>();
    // release() ends the unique_ptr's hold because the geometry passes to the node here; keeping
    // both would free it twice.
    node->SetGeometryBuffer(g.release(), true);
    // The box is set by hand since the default wave is derived from the root's bounds, and this
    // node is its own root.
    node->m_BoundingBox = {{-5, -5, -5}, {5, 5, 5}};
    return node;
}

// A closed tetrahedron.
std::unique_ptr<CShadedMesh> Tetrahedron()
{
    auto g = std::make_unique<CMeshGeometry>(nullptr, 4, 4, 1, 0);
    g->m_Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each of the six edges is used by two faces in opposite directions, such as 0 -> 2 in the
    // first face and 2 -> 0 in the third, which is what makes the surface closed.
    g->m_FaceIndices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    auto node = std::make_unique<CShadedMesh>();
    node->SetGeometryBuffer(g.release(), true);
    return node;
}

// A flat 3 x 3 grid of unit spacing: vertex 4 in the middle, the others on
// the open rim.
std::unique_ptr<CShadedMesh> Grid()
{
    auto g = std::make_unique<CMeshGeometry>(nullptr, 9, 8, 1, 0);
    // Vertex v stands in column v % 3 and row v / 3, so vertex 5 is at (2, 1, 0).
    for (int32_t v = 0; v < 9; ++v)
        g->m_Positions[size_t(v)] = {float(v % 3), float(v / 3), 0.0f};
    // The loop below appends its indices, so whatever the constructor put there has to go first.
    // Four cells of two triangles give the 8 faces announced above.
    g->m_FaceIndices.clear();
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            // The corners run around the cell: for x = 1, y = 1 they are 4, 5, 8 and 7, giving the
            // triangles 4 5 8 and 4 8 7. These use the diagonal in opposite directions, so it does
            // not count as border.
            const uint16_t a = uint16_t(y * 3 + x), b = uint16_t(a + 1), c = uint16_t(a + 4),
                           d = uint16_t(a + 3);
            for (uint16_t i : {a, b, c, a, c, d})
                g->m_FaceIndices.push_back(i);
        }
    auto node = std::make_unique<CShadedMesh>();
    node->SetGeometryBuffer(g.release(), true);
    return node;
}

// The cast needs a type whose object derives from CStringAttach; the tests pass string, sphere,
// box, cylinder and cone. The position is set after SetIdentity, which would otherwise wipe it.
CAttachPoint* Volume(int32_t type, const char* text, const CVector3& at = {0, 0, 0})
{
    CAttachPoint* point = CreateAttachPoint(type);
    static_cast<CStringAttach*>(point)->m_Text = text;
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = at;
    return point;
}

CAttachPoint* Sphere(const char* text, float radius, const CVector3& at = {0, 0, 0})
{
    CAttachPoint* point = Volume(AttachTypes::kSphere, text, at);
    static_cast<CSphereAttachment*>(point)->m_Radius = radius;
    return point;
}

uint32_t Colour(CShadedMesh& node, int32_t vertex)
{
    return node.GetGeometry()->GetVertexColour(vertex);
}

// The top byte stays 0, so comparing a whole colour with a plain Rgb value also checks that its
// alpha is 0.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r << 16 | g << 8 | b;
}
} // namespace

TEST(ShadedMeshWarp, DefaultWaveFollowsTheRootsWidth)
{
    // Widths 10 and 4 give a period of 1.5 times the width. Width 2 would give 3 by that rule but
    // gets 6, together with the smaller slope.
    const struct
    {
        float width, period, slope;
    } cases[] = {{2.0f, 6.0f, 0.05f}, {10.0f, 15.0f, 0.13f}, {4.0f, 6.0f, 0.13f}};
    for (const auto& c : cases)
    {
        CShadedMesh root;
        root.m_BoundingBox = {{-1, 0, 0}, {c.width - 1, 1, 1}};
        // The child reads its root's bounds, not its own.
        auto* child = new CShadedMesh;
        child->SetGeometryBuffer(new CMeshGeometry(child, 1, 0, 1, 0), true);
        child->m_BoundingBox = {{0, 0, 0}, {100, 0, 0}};
        // The link has to exist before the computation. A node without a parent is its own root,
        // and the child's own box, 100 wide, would then set the period.
        root.AddChild(child, 0);
        child->AddAttachPoint(Volume(AttachTypes::kString, "warp in=1"), false, -1);
        child->ComputeWarpAttributes();
        const CWarpParameters* w = child->GetWarpParameters();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(child->m_pParams, w->AsFloats());
        EXPECT_FLOAT_EQ(w->m_WavePeriod, c.period) << c.width;
        EXPECT_FLOAT_EQ(w->m_InvWavePeriod, 1.0f / c.period);
        EXPECT_FLOAT_EQ(w->m_MaxSlope, c.slope) << c.width;
        EXPECT_EQ(w->m_WaveSpeed, 4.0f);
        EXPECT_EQ(w->m_Direction1.x, 1.0f);
        EXPECT_EQ(w->m_Direction2.y, 1.0f);
        EXPECT_EQ(w->m_ColourScale, 1.0f);
        EXPECT_EQ(w->m_InvColourScale, 1.0f);
        EXPECT_EQ(w->m_ChannelScale[2], 1.0f);
        EXPECT_EQ(w->m_Spare[0], 0.0f);
        EXPECT_NE(child->m_nFlags & CShadedMesh::kNodeHasWarp, 0u);
    }
}

TEST(ShadedMeshWarp, VolumeShapesGiveAmountsAlongTheirParameter)
{
    // Each case: one volume and the colours of the vertices, alpha 0 (the
    // points have no border).
    const struct
    {
        const char* name;
        // A function rather than a finished point, so that a point is created only when its case
        // runs and goes straight to the node that takes it over.
        CAttachPoint* (*make)();
        std::vector<CVector3> points;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"sphere at its centre, half radius and outside",
         [] {
             // The amount goes from "in" at the centre to "out" at the surface. One unit from the
             // centre is half of radius 2, and 0.5 x 255 = 127.5 is cut to 127. The last vertex is
             // 2.5 away and thus outside.
             return Sphere("warp in=0 out=1 tangent=0", 2.0f, {5, 0, 0});
         },
         {{5, 0, 0}, {6, 0, 0}, {5, 0, -1}, {7.5f, 0, 0}},
         {0, Rgb(127, 127, 127), Rgb(127, 127, 127), 0}},
        {"sphere with tangent: the direction's axis keeps the base only",
         [] { return Sphere("warp in=1 out=1 tangent=1", 2.0f); },
         {{1, 0, 0}, {0, 0, 1}},
         {Rgb(127, 255, 255), Rgb(255, 255, 127)}},
        {"turned sphere turns its direction",
         []
         {
             // Row 0 points the sphere's own x axis along the node's y. The vertex lies one unit
             // from the centre along y, which is x in the sphere's space, yet green must be the
             // lowered channel: the direction has to be turned back into the node's space, or red
             // would drop instead.
             CAttachPoint* p = Sphere("warp in=1 out=1 tangent=1", 2.0f, {5, 0, 0});
             p->m_Matrix.orientation.row[0] = {0, 1, 0};
             p->m_Matrix.orientation.row[1] = {-1, 0, 0};
             return p;
         },
         {{5, 1, 0}},
         {Rgb(255, 127, 255)}},
        {"box along its height; signs of in and out dropped",
         []
         {
             // At z = 1, a quarter of the height, 0.5 + 0.25 x (2 - 0.5) = 0.875, and 0.875 x 255
             // is cut to 223. "out" must not be clamped before this step: with 1 in place of 2 the
             // result would be 0.625.
             CAttachPoint* p = Volume(AttachTypes::kBox, "warp in=-0.5 out=-2");
             static_cast<CBoxAttachment*>(p)->m_Box = {{0, 0, 0}, {1, 1, 4}};
             return p;
         },
         {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 4}, {2, 0.5f, 1}},
         // 0.5, 0.875, 2 clamped to 1, outside.
         {Rgb(127, 127, 127), Rgb(223, 223, 223), Rgb(255, 255, 255), 0}},
        {"in above 1 is taken as 1",
         []
         {
             // Unlike "out", "in" is clamped before the interpolation. Halfway up, 1 going to 0
             // gives 0.5 and so 127; an unclamped 2 would give 1 and so 255.
             CAttachPoint* p = Volume(AttachTypes::kBox, "warp in=-2 out=0");
             static_cast<CBoxAttachment*>(p)->m_Box = {{0, 0, 0}, {1, 1, 4}};
             return p;
         },
         {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 2}},
         {Rgb(255, 255, 255), Rgb(127, 127, 127)}},
        {"cylinder across its radius and within its height",
         []
         {
             // The cylinder stands on its position and reaches from z = 0 to 3. The vertex (0, -2,
             // 3) is on the rim and the top at once and still counts as inside. The last one is
             // about 2.24 from the axis, beyond the radius of 2.
             CAttachPoint* p = Volume(AttachTypes::kCylinder, "warp in=0 out=1");
             static_cast<CCylinderAttachment*>(p)->m_Radius = 2.0f;
             static_cast<CCylinderAttachment*>(p)->m_Height = 3.0f;
             return p;
         },
         {{0, 0, 1}, {1, 0, 1}, {0, -2, 3}, {1, 0, -0.5f}, {1, 0, 3.5f}, {2, 1, 1}},
         {0, Rgb(127, 127, 127), Rgb(255, 255, 255), 0, 0, 0}},
        {"cone never reaches",
         []
         {
             // Radius and height are far larger than the vertex's distance of 1, so the expected 0
             // is not a matter of size.
             CAttachPoint* p = Volume(AttachTypes::kCone, "warp in=1 out=1");
             static_cast<CConeAttachment*>(p)->m_Radius = 100.0f;
             static_cast<CConeAttachment*>(p)->m_Height = 100.0f;
             return p;
         },
         {{0, 0, 1}},
         {0}},
        {"plain text reaches everything at its inner amount",
         [] { return Volume(AttachTypes::kString, "warp in=0.4 out=1"); },
         {{0, 0, 0}, {100, -3, 7}},
         {Rgb(102, 102, 102), Rgb(102, 102, 102)}},
        {"a flat matrix encloses nothing",
         []
         {
             // With a zero row the matrix has no inverse, so a vertex cannot be brought into the
             // sphere's space. The vertex sits at the very centre, where a sound matrix would give
             // the full amount.
             CAttachPoint* p = Sphere("warp in=1 out=1", 2.0f);
             p->m_Matrix.orientation.row[2] = {0, 0, 0};
             return p;
         },
         {{0, 0, 0}},
         {0}},
    };
    for (const auto& c : cases)
    {
        auto node = PointNode(c.points);
        node->AddAttachPoint(c.make(), false, -1);
        testing_support::LogCapture log;
        node->ComputeWarpAttributes();
        // This must stop the test, since the loop below reads one colour for each point.
        ASSERT_EQ(node->GetGeometry()->m_Colours.size(), c.points.size()) << c.name;
        for (size_t v = 0; v < c.points.size(); ++v)
            EXPECT_EQ(Colour(*node, int32_t(v)), c.expected[v]) << c.name << ", vertex " << v;
    }
}

TEST(ShadedMeshWarp, OverlappingVolumesTakeTheSmallerPerChannel)
{
    auto node = PointNode({{1, 0, 0}, {0, 0, 1}, {9, 9, 9}});
    // The sphere gives (0.5, 1, 1) at vertex 0 and (1, 1, 0.5) at vertex 1;
    // the plain volume 0.75 everywhere.
    node->AddAttachPoint(Sphere("warp in=1 out=1 tangent=1", 2.0f), false, -1);
    // 0.75 x 255 = 191.25 is cut to 191. At vertex 0 red takes the sphere's 0.5 and so 127, while
    // green and blue take 0.75 from this volume, as the sphere's 1 is larger.
    node->AddAttachPoint(Volume(AttachTypes::kString, "warp in=0.75"), false, -1);
    // Not a warp volume: "warp" is not a whole word of its text.
    node->AddAttachPoint(Volume(AttachTypes::kString, "warped in=0"), false, -1);
    node->ComputeWarpAttributes();
    EXPECT_EQ(Colour(*node, 0), Rgb(127, 191, 191));
    EXPECT_EQ(Colour(*node, 1), Rgb(191, 191, 127));
    // Vertex 2 is outside the sphere, and a volume that does not hold a vertex has no say there;
    // counted as 0 it would win the minimum. The "warped" point would do the same at each vertex
    // with its in=0.
    EXPECT_EQ(Colour(*node, 2), Rgb(191, 191, 191));
}

TEST(ShadedMeshWarp, WithoutVolumesTheNodeKeepsNothing)
{
    auto node = PointNode({{0, 0, 0}});
    node->AddAttachPoint(Volume(AttachTypes::kString, "wavewarp wavespeed=2"), false, -1);
    // The flag, the parameters and a colour are planted as if left by an earlier run, so the test
    // sees them removed and not merely never created.
    node->m_nFlags |= CShadedMesh::kNodeHasWarp;
    node->SetWarpParameters(std::make_unique<CWarpParameters>());
    node->GetGeometry()->m_Colours = {0x12345678};
    node->ComputeWarpAttributes();
    EXPECT_EQ(node->m_nFlags & CShadedMesh::kNodeHasWarp, 0u);
    EXPECT_EQ(node->GetWarpParameters(), nullptr);
    EXPECT_EQ(node->m_pParams, nullptr);
    EXPECT_TRUE(node->GetGeometry()->m_Colours.empty());
}

TEST(ShadedMeshWarp, WaveDescriptionOverridesTheDefaults)
{
    auto node = PointNode({{0, 0, 0}});
    node->AddAttachPoint(Volume(AttachTypes::kString, "warp in=1"), false, -1);
    // The keys stand on lines of their own with spaces around the equals sign, and the heading
    // differs in case from the "wavewarp" used elsewhere; the parser has to accept both.
    node->AddAttachPoint(Volume(AttachTypes::kString,
                                "WaveWarp\nwavespeed = 2.5\ndefault_period = 8\n"
                                "max_slope = 0.2\nwarp_direction1 = 0, 3, 4\n"),
                         false, -1);
    node->ComputeWarpAttributes();
    const CWarpParameters* w = node->GetWarpParameters();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->m_WaveSpeed, 2.5f);
    EXPECT_FLOAT_EQ(w->m_WavePeriod, 8.0f);
    EXPECT_FLOAT_EQ(w->m_InvWavePeriod, 0.125f);
    EXPECT_FLOAT_EQ(w->m_MaxSlope, 0.2f);
    // The direction (0, 3, 4) has length 5, so normalising gives (0, 0.6, 0.8).
    EXPECT_FLOAT_EQ(w->m_Direction1.y, 0.6f);
    EXPECT_FLOAT_EQ(w->m_Direction1.z, 0.8f);
    // A missing direction normalises to x.
    EXPECT_EQ(w->m_Direction2.x, 1.0f);

    // Missing keys give 0, and a period of 0 no reciprocal.
    auto bare = PointNode({{0, 0, 0}});
    bare->AddAttachPoint(Volume(AttachTypes::kString, "warp in=1"), false, -1);
    bare->AddAttachPoint(Volume(AttachTypes::kString, "wavewarp"), false, -1);
    bare->ComputeWarpAttributes();
    w = bare->GetWarpParameters();
    // A wave description replaces the defaults as a whole: the default speed of 4 does not step in
    // for a missing key.
    EXPECT_EQ(w->m_WaveSpeed, 0.0f);
    EXPECT_EQ(w->m_WavePeriod, 0.0f);
    EXPECT_EQ(w->m_InvWavePeriod, 0.0f);
    EXPECT_EQ(w->m_MaxSlope, 0.0f);
}

TEST(ShadedMeshWarp, ClosedSurfaceHasNoBorder)
{
    for (bool lock : {false, true})
    {
        auto node = Tetrahedron();
        node->AddAttachPoint(Volume(AttachTypes::kString, "warp in=1"), false, -1);
        if (lock)
            node->AddAttachPoint(
                Volume(AttachTypes::kString, "wavewarp\nLockType=edge\nLockAmount=0.5\nLockDist=1"),
                false, -1);
        node->ComputeWarpAttributes();
        // Without a border there is no distance to measure, so the range is 0. Code that divides
        // by it has to allow for that.
        EXPECT_EQ(node->GetWarpParameters()->m_BorderRange, 0.0f);
        // With an edge lock every vertex counts as on the border.
        for (int32_t v = 0; v < 4; ++v)
            EXPECT_EQ(Colour(*node, v), lock ? Rgb(127, 127, 127) : Rgb(255, 255, 255)) << v;
        // The adjacency is needed only during the computation and must not stay behind on the
        // geometry.
        EXPECT_EQ(node->GetGeometry()->GetAdjacency(), nullptr);
    }
}

TEST(ShadedMeshWarp, VerticesTheRepairAddsGetTheirSourcesColours)
{
    // Both faces run along 0 -> 1: the border walk's adjacency moves face 1
    // onto copies 4 and 5 of vertices 0 and 1, and those copies are coloured
    // like any other vertex.
    auto g = std::make_unique<CMeshGeometry>(nullptr, 4, 2, 1, 0);
    g->m_Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, -1, 0}};
    g->m_FaceIndices = {0, 1, 2, 0, 1, 3};
    CShadedMesh node;
    node.SetGeometryBuffer(g.release(), true);
    node.AddAttachPoint(Sphere("warp in=0 out=1", 2.0f), false, -1);
    node.ComputeWarpAttributes();
    CMeshGeometry* geometry = node.GetGeometry();
    // The 4 original vertices plus the 2 copies. The colour array must be sized after the repair,
    // or the copies would have no entry.
    ASSERT_EQ(geometry->GetVertexCount(), 6);
    ASSERT_EQ(geometry->m_Colours.size(), 6u);
    EXPECT_EQ(geometry->m_FaceIndices, (std::vector<uint16_t>{0, 1, 2, 4, 5, 3}));
    // Vertex 1 is one unit from the centre of a sphere of radius 2, so its amount is 0.5. The mask
    // leaves out the alpha, which depends on the border and not on the volume.
    EXPECT_EQ(Colour(node, 1) & 0xFFFFFFu, Rgb(127, 127, 127));
    // Vertex 0 is at the centre with amount 0 and vertex 1 has 0.5, so copies matched to the wrong
    // source would show.
    EXPECT_EQ(Colour(node, 4), Colour(node, 0));
    EXPECT_EQ(Colour(node, 5), Colour(node, 1));
}

TEST(ShadedMeshWarp, LocksScaleByDistanceFromTheBorder)
{
    // The grid's middle vertex is 1 from the rim, the largest distance.
    const struct
    {
        const char* type;
        // One byte value stands for the three colour channels. An edge lock scales the rim, at
        // distance 0, by LockAmount: 1 x 0.5 gives 127, and from LockDist = 1 on the amount is
        // whole. A center lock does the reverse. "Centre" is not a known type and acts like a
        // missing one.
        uint32_t rim, middle;
    } cases[] = {
        {"Edge", 127, 255},   {"edge", 127, 255},   {"EDGE", 127, 255},  {"Center", 255, 127},
        {"center", 255, 127}, {"Centre", 255, 255}, {nullptr, 255, 255},
    };
    for (const auto& c : cases)
    {
        auto node = Grid();
        node->AddAttachPoint(Volume(AttachTypes::kString, "warp in=1"), false, -1);
        std::string wave = "wavewarp\nLockAmount=0.5\nLockDist=1";
        if (c.type != nullptr)
            wave += std::string("\nLockType=") + c.type;
        node->AddAttachPoint(Volume(AttachTypes::kString, wave.c_str()), false, -1);
        node->ComputeWarpAttributes();
        const std::string name = c.type != nullptr ? c.type : "none";
        EXPECT_FLOAT_EQ(node->GetWarpParameters()->m_BorderRange, 1.0f) << name;
        // The top byte is 0xFF at the largest distance and 0 on the rim, whichever lock changes
        // the other three bytes.
        EXPECT_EQ(Colour(*node, 4), 0xFF000000u | Rgb(c.middle, c.middle, c.middle)) << name;
        // Every rim vertex is on the border, whichever of its half-edges the
        // adjacency keeps for it.
        for (int32_t v : {0, 1, 2, 3, 5, 6, 7, 8})
            EXPECT_EQ(Colour(*node, v), Rgb(c.rim, c.rim, c.rim)) << name << ", vertex " << v;
    }
}
