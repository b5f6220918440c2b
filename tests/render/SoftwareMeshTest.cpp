#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "core/math/Vector2.h"
#include "lighting/MeshLayer.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkeletonData.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/UVSet.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/render/TestLightSource.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

using testing_support::CRecordingRasterizer;

namespace
{
// The mesh tool's quad (a unit square on z = 0 centred on (0.5, 0.5) whose
// faces wind clockwise seen from -z, its front) seen by a 90-degree camera
// five units in front of or behind its centre, over
// an 800 x 600 viewport: focal length 400, so the quad spans 80 pixels
// around the centre (400, 300).
class SoftwareMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
        m_Instance.Init(m_Mesh.get(), nullptr, nullptr);
        m_Instance.EnableVertexState(true);
        m_Context.Init(&m_Rasterizer, nullptr);
        LookAtQuad(true);
        m_Context.BeginPass(&m_Viewport, nullptr, true);
        m_Rasterizer.TakeLog();
    }
    void TearDown() override { m_Context.EndPass(); }
    // The screen vertices of the instance's two faces drawn now, as bytes.
    std::vector<uint8_t> DrawnBytes(CMeshInstance& instance)
    {
        m_Rasterizer.m_Vertices.clear();
        m_Context.BeginInstance(&instance);
        const CRenderContext::FaceRange range{0, 2};
        m_Context.DrawMeshFaces(&instance, &range, 1, true);
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_Rasterizer.m_Vertices.data());
        return std::vector<uint8_t>(bytes,
                                    bytes + m_Rasterizer.m_Vertices.size() * sizeof(CScreenVertex));
    }

    void LookAtQuad(bool fromFront)
    {
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        const float side = fromFront ? -1.0f : 1.0f;
        camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, -side};
        camera.m_XForm.orientation.row[1] = {0.0f, 1.0f, 0.0f};
        camera.m_XForm.orientation.row[2] = {side, 0.0f, 0.0f};
        camera.m_XForm.position = {0.5f, 0.5f, 5.0f * side};
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(4.0f / 3.0f);
        camera.m_Near = 1.0f;
        camera.m_Far = 101.0f;
        m_Context.SetCameraAndViewport(camera, &m_Viewport);
    }

    CMeshGeometry& Geometry() { return *m_Mesh->GetGeometry(); }
    CMeshInstanceVertexState& State() { return *m_Instance.m_pVertexState; }

    int32_t DrawQuad(bool drawNow)
    {
        m_Context.BeginInstance(&m_Instance);
        const CRenderContext::FaceRange range{0, 2};
        return m_Context.DrawMeshFaces(&m_Instance, &range, 1, drawNow);
    }

    CBox m_Viewport = {{0.0f, 0.0f, 0.25f}, {800.0f, 600.0f, 1.0f}};
    CRecordingRasterizer m_Rasterizer;
    CRenderContext m_Context;
    std::unique_ptr<CShadedMesh> m_Mesh;
    CMeshInstance m_Instance;
};
} // namespace

// Drawn now, the quad's four corners reach the rasterizer once each, at the
// expected place with their texture coordinates, in one batch of two.
TEST_F(SoftwareMeshTest, QuadDrawsAtItsPlaceWithItsTextureCoordinates)
{
    ASSERT_NE(m_Instance.m_pVertexState, nullptr);
    EXPECT_EQ(DrawQuad(true), 0);
    const std::vector<std::string> log = m_Rasterizer.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawTriangles 2"), log.end());
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
    {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        EXPECT_TRUE(v.u0 == 0.0f || v.u0 == 1.0f);
        EXPECT_TRUE(v.v0 == 0.0f || v.v0 == 1.0f);
        EXPECT_EQ(v.u1, 0.0f) << "no lightmap set";
    }
    EXPECT_NEAR(minX, 360.0f, 0.01f);
    EXPECT_NEAR(maxX, 440.0f, 0.01f);
    EXPECT_NEAR(minY, 260.0f, 0.01f);
    EXPECT_NEAR(maxY, 340.0f, 0.01f);
    EXPECT_EQ(m_Context.GetTriangleCount(), 0);
    EXPECT_EQ(m_Context.GetScreenVertexCount(), 0);
}

// The instance's texture matrix for the material moves the coordinates of
// set 0: u' = u r0.x + v r0.y + t.x, v' = u r1.x + v r1.y + t.y.
TEST_F(SoftwareMeshTest, TextureMatrixMovesTheCoordinates)
{
    CXForm matrix;
    matrix.SetIdentity();
    matrix.orientation.row[0] = {0.0f, 2.0f, 0.0f};
    matrix.orientation.row[1] = {1.0f, 0.0f, 0.0f};
    matrix.position = {0.5f, 0.25f, 0.0f};
    m_Instance.SetTextureMatrix(0, matrix);
    ASSERT_NE(m_Instance.GetTextureMatrix(0), nullptr);
    EXPECT_EQ(DrawQuad(true), 0);
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    std::vector<std::pair<float, float>> seen;
    for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
        seen.emplace_back(v.u0, v.v0);
    std::sort(seen.begin(), seen.end());
    // (u, v) of (0, 0), (1, 0), (1, 1), (0, 1).
    const std::vector<std::pair<float, float>> expected = {
        {0.5f, 0.25f}, {0.5f, 1.25f}, {2.5f, 0.25f}, {2.5f, 1.25f}};
    EXPECT_EQ(seen, expected);
}

// Seen from behind the quad's faces are dropped before any vertex is
// transformed; a two-sided material, or a rasterizer with culling off,
// keeps them.
TEST_F(SoftwareMeshTest, BackFacesAreCulledUnlessTwoSidedOrCullingIsOff)
{
    CMaterial* material = m_Instance.GetMaterial(0);
    ASSERT_NE(material, nullptr);
    const uint32_t flags = material->m_MaterialFlags;
    struct Case
    {
        const char* name;
        bool fromFront;
        bool twoSided;
        bool cullMode;
        int32_t triangles;
    } cases[] = {
        {"front", true, false, true, 2},
        {"back", false, false, true, 0},
        {"back, two-sided", false, true, true, 2},
        {"back, culling off", false, false, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LookAtQuad(c.fromFront);
        material->m_MaterialFlags =
            c.twoSided ? flags | CMaterial::kTwoSided : flags & ~CMaterial::kTwoSided;
        m_Rasterizer.m_bCullMode = c.cullMode;
        const int32_t viewsBefore = m_Context.GetViewVertexCount();
        EXPECT_EQ(DrawQuad(false), c.triangles);
        EXPECT_EQ(m_Context.GetViewVertexCount() - viewsBefore, c.triangles ? 4 : 0);
        m_Context.DrawPendingTriangles(nullptr, nullptr);
    }
    material->m_MaterialFlags = flags;
}

// Within one instance draw each vertex is transformed once; a second range
// over the same faces reuses the view vertices but copies them to the screen
// again. The next draw of the instance transforms them anew.
TEST_F(SoftwareMeshTest, VerticesAreTransformedOncePerInstanceDraw)
{
    m_Context.BeginInstance(&m_Instance);
    const CRenderContext::FaceRange ranges[2] = {{0, 2}, {0, 2}};
    EXPECT_EQ(m_Context.DrawMeshFaces(&m_Instance, ranges, 2, false), 4);
    EXPECT_EQ(m_Context.GetViewVertexCount(), 4);
    EXPECT_EQ(m_Context.GetScreenVertexCount(), 8);

    m_Context.DrawPendingTriangles(nullptr, nullptr);
    EXPECT_EQ(DrawQuad(false), 2);
    EXPECT_EQ(m_Context.GetViewVertexCount(), 8);
    EXPECT_EQ(m_Context.GetScreenVertexCount(), 4);
}

// A kept draw asks for its texture at the size the computed draw asked for,
// which its nearest vertex decides (not the far distance).
TEST_F(SoftwareMeshTest, AKeptDrawAsksForTheTextureSizeTheComputedOneAskedFor)
{
    const std::vector<float>& requests = m_Rasterizer.m_Record.m_Requests;
    DrawnBytes(m_Instance);
    ASSERT_EQ(requests.size(), 1u);
    DrawnBytes(m_Instance);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], requests[0]);
}

// A kept draw left pending (as the sorted list takes it) leaves the screen
// vertices and triangles the computed draw left, with the corner colours as
// they are now, and transforms no vertex.
TEST_F(SoftwareMeshTest, AKeptDrawLeftPendingLeavesWhatTheComputedOneLeft)
{
    const auto pending = [&]
    {
        EXPECT_EQ(DrawQuad(false), 2);
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < m_Context.GetScreenVertexCount(); ++i)
        {
            const auto* vertex = reinterpret_cast<const uint8_t*>(&m_Context.GetScreenVertex(i));
            bytes.insert(bytes.end(), vertex, vertex + sizeof(CScreenVertex));
        }
        const auto* triangles = reinterpret_cast<const uint8_t*>(m_Context.GetTriangle(0));
        bytes.insert(bytes.end(), triangles, triangles + 6 * sizeof(uint16_t));
        m_Context.DrawPendingTriangles(nullptr, nullptr);
        return bytes;
    };
    const auto first = pending();
    ASSERT_EQ(first.size(), 4 * sizeof(CScreenVertex) + 6 * sizeof(uint16_t));
    const int32_t views = m_Context.GetViewVertexCount();
    EXPECT_EQ(pending(), first);
    EXPECT_EQ(m_Context.GetViewVertexCount(), views) << "no vertex transformed again";

    for (uint32_t& corner : State().m_CornerColours)
        corner = 0xFF405060u;
    EXPECT_EQ(DrawQuad(false), 2);
    for (int32_t i = 0; i < m_Context.GetScreenVertexCount(); ++i)
        EXPECT_EQ(m_Context.GetScreenVertex(i).color, 0xFF405060u) << i;
}

// The instance's space follows it from draw to draw: moved, it draws where
// an instance made there draws; turned away from the camera, its faces are
// culled; put back, it draws as at first.
TEST_F(SoftwareMeshTest, AMovedInstanceDrawsAtItsNewPlace)
{
    const auto screenOf = [&](CMeshInstance& instance)
    {
        m_Rasterizer.m_Vertices.clear();
        m_Context.BeginInstance(&instance);
        const CRenderContext::FaceRange range{0, 2};
        m_Context.DrawMeshFaces(&instance, &range, 1, true);
        std::vector<std::pair<float, float>> corners;
        for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
            corners.emplace_back(v.x, v.y);
        std::sort(corners.begin(), corners.end());
        return corners;
    };
    const auto first = screenOf(m_Instance);
    ASSERT_EQ(first.size(), 4u);

    CXForm moved;
    moved.SetIdentity();
    moved.position = {0.75f, -0.5f, 1.0f};
    m_Instance.SetLocalMatrix(moved);
    CMeshInstance there;
    there.Init(m_Mesh.get(), nullptr, nullptr);
    there.EnableVertexState(true);
    there.SetLocalMatrix(moved);
    const auto expected = screenOf(there);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_NE(expected, first);
    EXPECT_EQ(screenOf(m_Instance), expected);

    // Half a turn about the quad's vertical centre line: its back faces
    // the camera.
    CXForm turned;
    turned.SetIdentity();
    turned.orientation.row[0] = {-1.0f, 0.0f, 0.0f};
    turned.orientation.row[2] = {0.0f, 0.0f, -1.0f};
    turned.position = {1.0f, 0.0f, 0.0f};
    m_Instance.SetLocalMatrix(turned);
    EXPECT_EQ(DrawQuad(false), 0);

    CXForm home;
    home.SetIdentity();
    m_Instance.SetLocalMatrix(home);
    EXPECT_EQ(screenOf(m_Instance), first);
}

// A draw whose deciding values did not change gives what the last one gave
// without transforming a vertex; after a change (moved, texture matrix
// animated, the camera moved or turned) it gives, byte for byte, what an instance drawn for the
// first time in that state gives, and recoloured corners show at once.
TEST_F(SoftwareMeshTest, AnUnchangedDrawRepeatsAndAChangedOneIsComputedAgain)
{
    const auto first = DrawnBytes(m_Instance);
    ASSERT_EQ(first.size(), 4 * sizeof(CScreenVertex));
    const int32_t views = m_Context.GetViewVertexCount();
    EXPECT_EQ(DrawnBytes(m_Instance), first);
    EXPECT_EQ(m_Context.GetViewVertexCount(), views) << "no vertex transformed again";

    CXForm moved;
    moved.SetIdentity();
    moved.position = {0.25f, -0.5f, 2.0f};
    CXForm textureMatrix;
    textureMatrix.SetIdentity();
    textureMatrix.position = {0.5f, 0.25f, 0.0f};
    // The camera moved aside, then rolled about its forward axis (its place
    // and that axis stay: only the view matrix shows the roll).
    CCameraView aside = m_Context.GetCamera();
    aside.m_XForm.position = aside.m_XForm.position + CVector3{0.0f, 0.25f, 0.0f};
    CCameraView rolled = aside;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    rolled.m_XForm.orientation.row[1] = aside.m_XForm.Row(1) * c + aside.m_XForm.Row(2) * s;
    rolled.m_XForm.orientation.row[2] = aside.m_XForm.Row(2) * c - aside.m_XForm.Row(1) * s;
    const struct
    {
        const char* name;
        std::function<void(CMeshInstance&)> change;
    } steps[] = {
        {"moved", [&](CMeshInstance& instance) { instance.SetLocalMatrix(moved); }},
        {"texture matrix",
         [&](CMeshInstance& instance) { instance.SetTextureMatrix(0, textureMatrix); }},
        {"camera moved",
         [&](CMeshInstance&) { m_Context.SetCameraAndViewport(aside, &m_Viewport); }},
        {"camera rolled",
         [&](CMeshInstance&) { m_Context.SetCameraAndViewport(rolled, &m_Viewport); }},
    };
    std::vector<std::function<void(CMeshInstance&)>> done;
    std::vector<uint8_t> last = first;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change(m_Instance);
        done.push_back(step.change);
        CMeshInstance fresh;
        fresh.Init(m_Mesh.get(), nullptr, nullptr);
        fresh.EnableVertexState(true);
        for (const auto& change : done)
            change(fresh);
        const auto expected = DrawnBytes(fresh);
        EXPECT_NE(expected, last);
        last = expected;
        EXPECT_EQ(DrawnBytes(m_Instance), expected);
        EXPECT_EQ(DrawnBytes(m_Instance), expected) << "drawn again unchanged";
    }

    // Corner colours written between draws (as a relight writes them).
    std::vector<uint32_t>& corners = State().m_CornerColours;
    ASSERT_GE(corners.size(), 6u);
    for (size_t i = 0; i < corners.size(); ++i)
        corners[i] = 0xFF102030u + uint32_t(i);
    DrawnBytes(m_Instance);
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
        EXPECT_EQ(v.color & 0xFFFFFFF0u, 0xFF102030u) << std::hex << v.color;
}

// Every call of an instance draw keeps its own output: an instance drawn in
// three calls (one face, the other, both) repeats each call's output with no
// vertex transformed again, and once moved gives what an instance drawn for
// the first time there gives, drawn again unchanged too.
TEST_F(SoftwareMeshTest, EachCallOfAnInstanceDrawKeepsItsOwnOutput)
{
    // The screen vertices of the three calls, one after the other, as bytes.
    const auto drawInCalls = [&](CMeshInstance& instance)
    {
        std::vector<uint8_t> drawn;
        m_Context.BeginInstance(&instance);
        const CRenderContext::FaceRange calls[] = {{1, 2}, {0, 1}, {0, 2}};
        for (const CRenderContext::FaceRange& range : calls)
        {
            m_Rasterizer.m_Vertices.clear();
            m_Context.DrawMeshFaces(&instance, &range, 1, true);
            const auto* bytes = reinterpret_cast<const uint8_t*>(m_Rasterizer.m_Vertices.data());
            drawn.insert(drawn.end(), bytes,
                         bytes + m_Rasterizer.m_Vertices.size() * sizeof(CScreenVertex));
        }
        return drawn;
    };
    const auto first = drawInCalls(m_Instance);
    ASSERT_EQ(first.size(), (3 + 3 + 4) * sizeof(CScreenVertex));
    const int32_t views = m_Context.GetViewVertexCount();
    EXPECT_EQ(drawInCalls(m_Instance), first);
    EXPECT_EQ(m_Context.GetViewVertexCount(), views) << "no vertex transformed again";

    CXForm moved;
    moved.SetIdentity();
    moved.position = {0.25f, -0.5f, 2.0f};
    m_Instance.SetLocalMatrix(moved);
    CMeshInstance fresh;
    fresh.Init(m_Mesh.get(), nullptr, nullptr);
    fresh.EnableVertexState(true);
    fresh.SetLocalMatrix(moved);
    const auto expected = drawInCalls(fresh);
    EXPECT_NE(expected, first);
    EXPECT_EQ(drawInCalls(m_Instance), expected);
    EXPECT_EQ(drawInCalls(m_Instance), expected) << "drawn again unchanged";
}

// What a kept draw holds of the camera in the instance's space and of the
// projection follows each of them alone: with the transformation to the
// view held the same, a camera moved behind the quad, the quad turned away
// from it, or another depth range each give what an instance drawn for the
// first time there gives. The instances have no render vector, so that
// turning them leaves it as it was.
TEST_F(SoftwareMeshTest, AKeptDrawFollowsTheLocalCameraAndTheProjection)
{
    m_Instance.m_RenderVector = {0.0f, 0.0f, 0.0f};
    // The instance's draw with the transformation to the view it had at
    // first, whatever the instance and camera are now.
    m_Context.BeginInstance(&m_Instance);
    const CMatrix4 toView = m_Context.GetInstanceToViewMatrix();
    const auto drawnWithView = [&](CMeshInstance& instance)
    {
        m_Rasterizer.m_Vertices.clear();
        m_Context.BeginInstance(&instance);
        m_Context.SetInstanceToViewMatrix(toView);
        const CRenderContext::FaceRange range{0, 2};
        m_Context.DrawMeshFaces(&instance, &range, 1, true);
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_Rasterizer.m_Vertices.data());
        return std::vector<uint8_t>(bytes,
                                    bytes + m_Rasterizer.m_Vertices.size() * sizeof(CScreenVertex));
    };
    CXForm turned;
    turned.SetIdentity();
    turned.orientation.row[0] = {-1.0f, 0.0f, 0.0f};
    turned.orientation.row[2] = {0.0f, 0.0f, -1.0f};
    turned.position = {1.0f, 0.0f, 0.0f};
    const struct
    {
        const char* name;
        std::function<void(CMeshInstance&)> change;
    } cases[] = {
        {"camera behind", [&](CMeshInstance&) { LookAtQuad(false); }},
        {"turned away", [&](CMeshInstance& instance) { instance.SetLocalMatrix(turned); }},
        {"depth range", [&](CMeshInstance&) { m_Context.SetDepthRange(0.5f, 0.75f); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CXForm identity;
        identity.SetIdentity();
        m_Instance.SetLocalMatrix(identity);
        LookAtQuad(true);
        const auto before = drawnWithView(m_Instance);
        ASSERT_EQ(before.size(), 4 * sizeof(CScreenVertex));
        EXPECT_EQ(drawnWithView(m_Instance), before);

        c.change(m_Instance);
        CMeshInstance fresh;
        fresh.Init(m_Mesh.get(), nullptr, nullptr);
        fresh.EnableVertexState(true);
        fresh.m_RenderVector = m_Instance.m_RenderVector;
        c.change(fresh);
        const auto expected = drawnWithView(fresh);
        EXPECT_NE(expected, before);
        EXPECT_EQ(drawnWithView(m_Instance), expected);
        EXPECT_EQ(drawnWithView(m_Instance), expected) << "drawn again unchanged";
    }
}

// A morphing instance's vertices move with its frame weights, which no key
// holds: each draw gives what an instance drawn for the first time with
// those weights gives, drawn again unchanged too.
TEST_F(SoftwareMeshTest, AMorphingInstanceFollowsItsWeightsAtEachDraw)
{
    // Frame 1: the quad half a unit along x.
    CMeshGeometry& geometry = Geometry();
    const size_t vertices = size_t(geometry.GetVertexCount());
    ASSERT_EQ(geometry.m_Positions.size(), vertices);
    for (size_t v = 0; v < vertices; ++v)
        geometry.m_Positions.push_back(geometry.m_Positions[v] + CVector3{0.5f, 0.0f, 0.0f});
    geometry.m_FrameCount = 2;
    const auto morphed = [&](CMeshInstance& instance, float weight)
    {
        CRenderableInstance::CMorphRecord& morph = *instance.m_pMorph;
        morph.m_Frames[0] = 0;
        morph.m_Frames[1] = 1;
        morph.m_Weights[0] = 1.0f - weight;
        morph.m_Weights[1] = weight;
    };
    CMeshInstance instance;
    instance.Init(m_Mesh.get(), nullptr, nullptr);
    instance.EnableVertexState(true);
    ASSERT_NE(instance.m_pMorph, nullptr);
    std::vector<uint8_t> last;
    for (const float weight : {0.0f, 0.5f, 1.0f, 0.25f})
    {
        SCOPED_TRACE(weight);
        CMeshInstance fresh;
        fresh.Init(m_Mesh.get(), nullptr, nullptr);
        fresh.EnableVertexState(true);
        morphed(fresh, weight);
        const auto expected = DrawnBytes(fresh);
        ASSERT_EQ(expected.size(), 4 * sizeof(CScreenVertex));
        EXPECT_NE(expected, last) << "the weights move the quad";
        morphed(instance, weight);
        EXPECT_EQ(DrawnBytes(instance), expected);
        EXPECT_EQ(DrawnBytes(instance), expected) << "drawn again unchanged";
        last = expected;
    }
}

// One instance drawn by two contexts in turn (a scene pass and a cube-map
// pass, say): the second transforms the vertices into its own lists, however
// far the first context's stamps ran ahead of its own.
TEST_F(SoftwareMeshTest, AnotherContextDrawsTheInstanceWithItsOwnVertices)
{
    for (int i = 0; i < 8; ++i)
        DrawQuad(true);
    CRecordingRasterizer rasterizer;
    CRenderContext second;
    second.Init(&rasterizer, nullptr);
    second.SetCameraAndViewport(m_Context.GetCamera(), &m_Viewport);
    ASSERT_TRUE(second.BeginPass(&m_Viewport, nullptr, true));
    rasterizer.TakeLog();
    second.BeginInstance(&m_Instance);
    const CRenderContext::FaceRange range{0, 2};
    EXPECT_EQ(second.DrawMeshFaces(&m_Instance, &range, 1, false), 2);
    EXPECT_EQ(second.GetViewVertexCount(), 4) << "the vertices are its own";
    second.DrawPendingTriangles(nullptr, nullptr);
    ASSERT_EQ(rasterizer.m_Vertices.size(), 4u);
    for (const CScreenVertex& v : rasterizer.m_Vertices)
    {
        EXPECT_TRUE(std::abs(v.x - 360.0f) < 0.01f || std::abs(v.x - 440.0f) < 0.01f) << v.x;
        EXPECT_TRUE(std::abs(v.y - 260.0f) < 0.01f || std::abs(v.y - 340.0f) < 0.01f) << v.y;
    }
    second.EndPass();
}

// Relit corners take the lighting times the instance colour in the light
// multiplier's range (half until the lighting code installs another), with
// the opacity as alpha. The refresh waits for
// the lighting interval.
TEST_F(SoftwareMeshTest, RelightingColoursTheCorners)
{
    ASSERT_NE(m_Instance.m_pLighting, nullptr);
    m_Instance.m_pLighting->m_AmbientColor = {1.0f, 0.5f, 0.5f};
    m_Instance.m_Colour[0] = 1.0f;
    m_Instance.m_Colour[1] = 1.0f;
    m_Instance.m_Colour[2] = 0.5f;
    m_Instance.m_Colour[3] = 0.5f;
    ASSERT_EQ(g_ColorLightScale, 0.5f);
    m_Context.m_LightingTime = 10.0f;
    EXPECT_EQ(DrawQuad(true), 0);
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
        EXPECT_EQ(v.color, 0x7F7F3F1Fu) << std::hex << v.color;

    // Within the interval the colours stay as they were.
    m_Instance.m_pLighting->m_AmbientColor = {0.0f, 0.0f, 0.0f};
    m_Context.m_LightingTime = 10.0f + State().m_CurrentLevel * 0.5f;
    EXPECT_EQ(DrawQuad(true), 0);
    for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
        EXPECT_EQ(v.color, 0x7F7F3F1Fu) << std::hex << v.color;
    m_Context.m_LightingTime = 10.0f + State().m_CurrentLevel;
    EXPECT_EQ(DrawQuad(true), 0);
    for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
        EXPECT_EQ(v.color, 0x7F000000u) << std::hex << v.color;
}

// A draw the lighting refresh computed again is kept as any other: the
// next unchanged draw repeats it without transforming a vertex, in the
// colours the refresh gave its corners.
TEST_F(SoftwareMeshTest, ARelitDrawIsKeptForTheNextOne)
{
    ASSERT_NE(m_Instance.m_pLighting, nullptr);
    m_Instance.m_pLighting->m_AmbientColor = {1.0f, 0.5f, 0.5f};
    m_Context.m_LightingTime = 10.0f;
    DrawQuad(true);
    // Another instance drawn in between, elsewhere.
    CMeshInstance other;
    other.Init(m_Mesh.get(), nullptr, nullptr);
    other.EnableVertexState(true);
    CXForm moved;
    moved.SetIdentity();
    moved.position = {0.25f, -0.5f, 2.0f};
    other.SetLocalMatrix(moved);
    m_Context.BeginInstance(&other);
    const CRenderContext::FaceRange range{0, 2};
    m_Context.DrawMeshFaces(&other, &range, 1, true);

    m_Instance.m_pLighting->m_AmbientColor = {0.0f, 0.0f, 0.0f};
    m_Context.m_LightingTime = 10.0f + State().m_CurrentLevel;
    DrawQuad(true);
    const int32_t views = m_Context.GetViewVertexCount();
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    const std::vector<CScreenVertex> relit = m_Rasterizer.m_Vertices;
    DrawQuad(true);
    EXPECT_EQ(m_Context.GetViewVertexCount(), views) << "no vertex transformed again";
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    for (size_t i = 0; i < relit.size(); ++i)
        EXPECT_EQ(std::memcmp(&m_Rasterizer.m_Vertices[i], &relit[i], sizeof(CScreenVertex)), 0)
            << i;
    for (const CScreenVertex& v : relit)
        EXPECT_EQ(v.color & 0x00FFFFFFu, 0u) << std::hex << v.color;
}

// Lightmap coordinates elsewhere in the mesh tree leave a kept draw as it
// is: its vertices due for a refresh are stamped, not relit (the lightmaps
// light the tree), until the coordinates go.
TEST_F(SoftwareMeshTest, LightmapCoordinatesInTheTreeStampDueVerticesWithoutRelighting)
{
    ASSERT_NE(m_Instance.m_pLighting, nullptr);
    m_Instance.m_pLighting->m_AmbientColor = {1.0f, 0.5f, 0.5f};
    m_Context.m_LightingTime = 10.0f;
    DrawQuad(true);
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    const std::vector<CScreenVertex> lit = m_Rasterizer.m_Vertices;
    const int32_t views = m_Context.GetViewVertexCount();

    // A child node of the mesh (which owns it) whose geometry alone has
    // lightmap coordinates.
    auto* child = new CShadedMesh();
    auto* childGeometry = new CMeshGeometry(child, 3, 1, 1, 0);
    child->SetGeometryBuffer(childGeometry, true);
    childGeometry->AddUVSet(2, CUVSet::kFormatFloat, 2, 3);
    m_Mesh->AddChild(child, 0);
    ASSERT_TRUE(m_Instance.HasLightmapUVs());
    m_Instance.m_pLighting->m_AmbientColor = {0.0f, 0.0f, 0.0f};
    const float level = State().m_CurrentLevel;
    m_Context.m_LightingTime = 10.0f + level;
    DrawQuad(true);
    EXPECT_EQ(m_Context.GetViewVertexCount(), views) << "no vertex transformed again";
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    for (size_t i = 0; i < lit.size(); ++i)
        EXPECT_EQ(m_Rasterizer.m_Vertices[i].color, lit[i].color) << i;

    childGeometry->RemoveUVSet(2);
    m_Context.m_LightingTime = 10.0f + 2.0f * level;
    DrawQuad(true);
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
        EXPECT_EQ(v.color & 0x00FFFFFFu, 0u) << std::hex << v.color;
}

// Whether the mesh has lightmap coordinates is asked again at each instance
// draw: coordinates added or taken away between draws light the corners
// accordingly.
TEST_F(SoftwareMeshTest, LightmapCoordinatesAreLookedForAtEachInstanceDraw)
{
    ASSERT_NE(m_Instance.m_pLighting, nullptr);
    m_Instance.m_pLighting->m_AmbientColor = {0.0f, 0.0f, 0.0f};
    const auto relitCorner = [&]
    {
        m_Context.BeginInstance(&m_Instance);
        State().m_CornerColours.assign(6, 0u);
        m_Context.RelightVertex(&m_Instance, 0, false);
        const int32_t ref = Geometry().m_CornerRefs[size_t(Geometry().m_NormalRecords[0].m_First)];
        return State().m_CornerColours[size_t(ref / 4 * 3 + ref % 4)];
    };
    const struct
    {
        bool lightmapped;
        uint32_t colour;
    } steps[] = {{false, 0xFF000000u}, {true, 0xFFFFFFFFu}, {false, 0xFF000000u}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.lightmapped);
        if (step.lightmapped)
            Geometry().AddUVSet(2, CUVSet::kFormatFloat, 2, Geometry().GetVertexCount());
        else if (Geometry().HasUVSet(2))
            Geometry().RemoveUVSet(2);
        EXPECT_EQ(relitCorner(), step.colour) << std::hex << relitCorner();
    }
}

// An instance with lightmap coordinates is lit by its lightmap: its relit
// corners are white with the instance's opacity as alpha.
TEST_F(SoftwareMeshTest, LightmappedInstancesRelightWhite)
{
    Geometry().AddUVSet(2, CUVSet::kFormatFloat, 2, Geometry().GetVertexCount());
    ASSERT_TRUE(m_Instance.HasLightmapUVs());
    m_Instance.m_Colour[2] = 0.25f;
    m_Instance.m_Colour[3] = 0.5f;
    m_Context.BeginInstance(&m_Instance);
    State().m_CornerColours.assign(6, 0u);
    m_Context.RelightVertex(&m_Instance, 0, false);
    const MeshNormalRecord& record = Geometry().m_NormalRecords[0];
    ASSERT_LT(record.m_First, record.m_End);
    for (int32_t i = record.m_First; i < record.m_End; ++i)
    {
        const int32_t ref = Geometry().m_CornerRefs[size_t(i)];
        EXPECT_EQ(State().m_CornerColours[size_t(ref / 4 * 3 + ref % 4)], 0x7FFFFFFFu);
    }
}

// A skinned mesh draws in its joints' pose: raising the root joint by half
// a unit moves every vertex of the strip 40 pixels on screen (80 pixels a
// unit, five units away); raising the tip joint as much moves the column
// it alone weights as far, the column it half weights half as far, and
// the other six vertices not at all.
TEST_F(SoftwareMeshTest, SkinnedVerticesFollowTheirJoints)
{
    std::unique_ptr<CShadedMesh> strip = mesh_tool::BuildShape(mesh_tool::EShape::kSkinnedStrip);
    const auto drawStrip = [&](float rootRise, float tipRise)
    {
        CMeshInstance instance;
        instance.Init(strip.get(), nullptr, nullptr);
        instance.EnableVertexState(true);
        EXPECT_EQ(instance.GetJointCount(), 3);
        const std::vector<SkeletonJoint>& joints = strip->m_pSkeleton->m_Joints;
        for (const auto& [joint, rise] : {std::pair{0, rootRise}, std::pair{2, tipRise}})
        {
            CXForm moved = joints[size_t(joint)].m_LocalBind;
            moved.position.y += rise;
            instance.GetJointInstance(joint)->SetLocalMatrix(moved);
        }
        m_Context.BeginInstance(&instance);
        const CRenderContext::FaceRange range{0, strip->GetGeometry()->GetFaceCount()};
        m_Rasterizer.m_Vertices.clear();
        EXPECT_EQ(m_Context.DrawMeshFaces(&instance, &range, 1, true), 0);
        return m_Rasterizer.m_Vertices;
    };
    // The same faces make their screen vertices in the same order.
    const std::vector<CScreenVertex> rest = drawStrip(0.0f, 0.0f);
    ASSERT_EQ(rest.size(), 10u);
    const auto moves = [&](const std::vector<CScreenVertex>& drawn)
    {
        std::vector<CVector2> out;
        for (size_t i = 0; i < drawn.size() && i < rest.size(); ++i)
            out.push_back({drawn[i].x - rest[i].x, drawn[i].y - rest[i].y});
        return out;
    };

    const std::vector<CVector2> raised = moves(drawStrip(0.5f, 0.0f));
    ASSERT_EQ(raised.size(), rest.size());
    const CVector2 up = raised[0];
    EXPECT_NEAR(std::hypot(up.x, up.y), 40.0f, 0.01f);
    for (const CVector2& move : raised)
    {
        EXPECT_NEAR(move.x, up.x, 0.01f);
        EXPECT_NEAR(move.y, up.y, 0.01f);
    }

    const std::vector<CVector2> bent = moves(drawStrip(0.0f, 0.5f));
    ASSERT_EQ(bent.size(), rest.size());
    std::map<int, int> byFraction; // quarters of the root's move
    for (const CVector2& move : bent)
    {
        const float along = (move.x * up.x + move.y * up.y) / 1600.0f;
        EXPECT_NEAR(std::fabs(move.x * up.y - move.y * up.x), 0.0f, 0.5f) << "along the rise";
        ++byFraction[int(std::lround(along * 4.0f))];
    }
    EXPECT_EQ(byFraction, (std::map<int, int>{{0, 6}, {2, 2}, {4, 2}}));
}

// A corner without a normal, or a normal index outside the geometry, has
// nothing to light: the corner keeps its colour and nothing is read past
// the normal lists.
TEST_F(SoftwareMeshTest, CornersWithoutNormalsAreNotRelit)
{
    ASSERT_NE(m_Instance.m_pLighting, nullptr);
    m_Instance.m_pLighting->m_AmbientColor = {0.0f, 0.0f, 0.0f};
    const int32_t normals = Geometry().GetNormalCount();
    ASSERT_GT(normals, 0);
    m_Context.BeginInstance(&m_Instance);
    State().m_CornerColours.assign(6, 0x12345678u);
    for (int32_t normal : {-1, normals, int32_t(CMeshGeometry::kNoNormal)})
    {
        SCOPED_TRACE(normal);
        m_Context.RelightVertex(&m_Instance, normal, false);
        for (uint32_t colour : State().m_CornerColours)
            EXPECT_EQ(colour, 0x12345678u);
    }

    std::fill(Geometry().m_CornerNormals.begin(), Geometry().m_CornerNormals.end(),
              CMeshGeometry::kNoNormal);
    m_Context.m_LightingTime = 10.0f;
    EXPECT_EQ(DrawQuad(true), 0);
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
        EXPECT_EQ(v.color, 0x12345678u) << std::hex << v.color;
}

// Lights reach the relit corners through the instance's own space: the quad
// turned half a turn about x (its front now faces +z, seen from behind) is
// lit by a directional light by the angle between its normal and the
// light's axis, wherever the light's position lies, and a point light whose
// range stops short of the quad adds nothing.
TEST_F(SoftwareMeshTest, LightsReachTheCornersInTheInstancesSpace)
{
    ASSERT_NE(m_Instance.m_pLighting, nullptr);
    m_Instance.m_pLighting->m_AmbientColor = {0.0f, 0.0f, 0.0f};
    // The quad's normals point out of its front (the nearest stored
    // direction to -z).
    Geometry().SetConstantNormal({0.0f, 0.0f, -1.0f});
    CXForm turned;
    turned.SetIdentity();
    turned.orientation.row[1] = {0.0f, -1.0f, 0.0f};
    turned.orientation.row[2] = {0.0f, 0.0f, -1.0f};
    m_Instance.SetLocalMatrix(turned);
    LookAtQuad(false);

    // Shining along -z onto the front from a position off to the side, and
    // along +x across the front from a position right before it.
    CXForm down;
    down.SetIdentity();
    down.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    down.orientation.row[2] = {1.0f, 0.0f, 0.0f};
    down.position = {50.0f, -0.5f, 1.0f};
    CDirectionalLight faceOn({1.0f, 0.5f, 0.25f}, down, CLight::kFlagEnabled, 0, 0, 0, 0);
    CXForm across;
    across.SetIdentity();
    across.position = {0.5f, -0.5f, 10.0f};
    CDirectionalLight edgeOn({1.0f, 1.0f, 1.0f}, across, CLight::kFlagEnabled, 0, 0, 0, 0);
    // Ten units from the quad's centre with a range of 8.
    CPointLight outOfRange({1.0f, 1.0f, 1.0f}, {0.5f, -0.5f, 10.0f},
                           CLight::kFlagEnabled | CLight::kFlagExplicitRanges, 8.0f, 8.0f, 1);

    const struct
    {
        const char* name;
        CLight* light;
        uint32_t expected;
    } cases[] = {
        {"directional face-on", &faceOn, 0xFF7F3F1Fu},
        {"directional edge-on", &edgeOn, 0xFF000000u},
        {"point light out of range", &outOfRange, 0xFF000000u},
    };
    float time = 10.0f;
    render_testing::CTestLightSource source(*m_Instance.m_pLighting);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        source.Set({c.light});
        m_Context.m_LightingTime = time;
        time += 100.0f;
        m_Rasterizer.m_Vertices.clear();
        m_Context.RenderMeshInstanceSoftware(&m_Instance, nullptr);
        ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
        for (const CScreenVertex& v : m_Rasterizer.m_Vertices)
            EXPECT_EQ(v.color, c.expected) << std::hex << v.color;
    }
}

namespace
{
// A layer on the quad: one square polygon over it, either at local
// positions or as parameters on its faces.
class SoftwareLayerTest : public SoftwareMeshTest
{
protected:
    void SetUp() override
    {
        SoftwareMeshTest::SetUp();
        m_Layer.m_pReceiver = &m_Instance;
        m_Layer.m_pContext = &m_Context;
    }

    void AddSquare(uint32_t colour)
    {
        const CVector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (const CVector3& corner : corners)
            m_Layer.m_Vertices.push_back({corner, corner.x, corner.y, 0, colour});
        m_Layer.m_Strips.push_back({0, 4});
    }

    CMeshLayer m_Layer;
};
} // namespace

TEST_F(SoftwareLayerTest, HiddenOrForeignLayersDrawNothing)
{
    AddSquare(0xFFFFFFFFu);
    CRenderContext other;
    struct Case
    {
        const char* name;
        float factor;
        const CRenderContext* context;
    } cases[] = {{"opacity 0", 0.0f, &m_Context}, {"another context", 1.0f, &other}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Layer.m_OpacityFactor = c.factor;
        m_Layer.m_pContext = c.context;
        const uint32_t stamp = m_Context.m_StampCounter;
        m_Context.DrawMeshLayer(&m_Layer);
        EXPECT_EQ(m_Context.m_StampCounter, stamp);
        EXPECT_EQ(m_Context.GetViewVertexCount(), 0);
        EXPECT_TRUE(m_Rasterizer.TakeLog().empty());
    }
}

// The polygon is fanned into triangles with the vertex texture coordinates
// on both pairs, its alpha scaled by the opacity factor (clamped, truncated)
// and its colour carried into the light multiplier's range, pulled toward
// the viewer; the arrays are emptied after the draw.
TEST_F(SoftwareLayerTest, PolygonDrawsAsAFanWithScaledAlpha)
{
    struct Case
    {
        uint32_t colour;
        float factor;
        uint32_t expected;
    } cases[] = {
        {0x80FFFFFFu, 0.5f, 0x407F7F7Fu},
        {0x80FFFFFFu, 3.0f, 0xFF7F7F7Fu},
        {0xFF204060u, 0.999f, 0xFE102030u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.factor);
        m_Layer.m_Vertices.clear();
        m_Layer.m_Strips.clear();
        AddSquare(c.colour);
        m_Layer.m_OpacityFactor = c.factor;
        const int32_t firstView = m_Context.GetViewVertexCount();
        m_Context.DrawMeshLayer(&m_Layer);
        const std::vector<std::string> log = m_Rasterizer.TakeLog();
        EXPECT_NE(std::find(log.begin(), log.end(), "DrawTriangles 2"), log.end());
        ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
        for (int32_t i = 0; i < 4; ++i)
        {
            const CScreenVertex& v = m_Rasterizer.m_Vertices[size_t(i)];
            EXPECT_EQ(v.color, c.expected) << std::hex << v.color;
            EXPECT_EQ(v.u0, m_Layer.m_Vertices[size_t(i)].m_U);
            EXPECT_EQ(v.u1, v.u0);
            EXPECT_EQ(v.v1, v.v0);
            EXPECT_LT(v.z, m_Context.GetViewVertex(firstView + i).projected.z);
        }
        EXPECT_EQ(m_Context.GetTriangleCount(), 0);
        EXPECT_EQ(m_Context.GetScreenVertexCount(), 0);
    }
}

// A layer built on faces places its vertices by their parameters on the
// owner's faces: the same picture as the points given directly.
TEST_F(SoftwareLayerTest, LayersOnFacesFollowTheOwnersFaces)
{
    AddSquare(0xFFFFFFFFu);
    m_Context.DrawMeshLayer(&m_Layer);
    const std::vector<CScreenVertex> direct = m_Rasterizer.m_Vertices;
    ASSERT_EQ(direct.size(), 4u);

    // Face 0 is (0, 0), (1, 0), (1, 1); face 1 is (0, 0), (1, 1), (0, 1).
    m_Layer.m_bOnFaces = true;
    m_Layer.m_Vertices[0].m_Position = {0.0f, 0.0f, 0.0f};
    m_Layer.m_Vertices[1].m_Position = {1.0f, 0.0f, 0.0f};
    m_Layer.m_Vertices[2].m_Position = {0.0f, 1.0f, 0.0f};
    m_Layer.m_Vertices[3] = {{0.0f, 1.0f, 0.0f}, 0.0f, 1.0f, 1, 0xFFFFFFFFu};
    m_Context.DrawMeshLayer(&m_Layer);
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(m_Rasterizer.m_Vertices[i].x, direct[i].x, 1e-3f) << i;
        EXPECT_NEAR(m_Rasterizer.m_Vertices[i].y, direct[i].y, 1e-3f) << i;
    }
}
