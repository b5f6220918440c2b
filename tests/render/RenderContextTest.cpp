/*
 * Checks the render context's projection values, its caches for the world matrix and the clip
 * planes, its passes and its triangle drawing by reading what a recording rasterizer was told. The
 * fixture binds one rasterizer of 800 by 600 to one context and empties the log, so that a test
 * starts without the calls of the set-up. TakeLog returns the entries and clears them, so each
 * check covers the calls since the last one, and the order of checks matters. The tests that need
 * fog bring an environment of their own and detach it from the context before it is destroyed.
 */
#include "render/RenderContext.h"

#include "core/math/Polyhedron.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "tests/render/RecordingRasterizer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

using testing_support::CRecordingRasterizer;
using Log = std::vector<std::string>;

namespace
{
// With the identity transform the camera sits at the origin and looks along +x, with +y to the
// left and +z up. The aspect ratio of 4:3 matches a viewport of 800 by 600, so pixels come out
// square. The field of view is in radians.
CCameraView Perspective(float fov, float nearDistance, float farDistance)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.SetFieldOfView(fov);
    camera.SetAspectRatio(4.0f / 3.0f);
    camera.m_Near = nearDistance;
    camera.m_Far = farDistance;
    return camera;
}

class RenderContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        // Init already sends calls to the rasterizer; they are dropped here.
        m_Rasterizer.TakeLog();
    }

    // Declared before the context, so it is destroyed after it.
    CRecordingRasterizer m_Rasterizer{800, 600};
    CRenderContext m_Context;
};
} // namespace

TEST_F(RenderContextTest, InitBindsTheRasterizerAndSetsUpTheOwnCamera)
{
    // A size other than the fixture's, so the width and height checked below can come from this
    // rasterizer alone.
    CRecordingRasterizer rasterizer(1024, 768);
    CRenderContext context;
    EXPECT_EQ(context.GetRasterizer(), nullptr);
    EXPECT_TRUE(context.Init(&rasterizer, nullptr));
    EXPECT_EQ(context.GetRasterizer(), &rasterizer);
    EXPECT_EQ(rasterizer.m_Environment, nullptr);
    EXPECT_EQ(context.m_ContextFlags, CRenderContext::kDeferTranslucent);
    // Without a viewport the whole surface is used.
    EXPECT_EQ(context.GetWidth(), 1024.0f);
    EXPECT_EQ(context.GetHeight(), 768.0f);
    EXPECT_EQ(context.GetViewport().max.z, 1.0f);
    // The addresses are compared: the rasterizer is handed the context's own camera and not a
    // temporary copy.
    EXPECT_EQ(rasterizer.m_LastCamera, &context.GetCamera());
}

TEST_F(RenderContextTest, ProjectionValuesOfPerspectiveAndOrthographicCameras)
{
    const CBox viewport = {{0.0f, 0.0f, 0.0f}, {800.0f, 600.0f, 1.0f}};
    m_Context.SetCameraAndViewport(Perspective(std::numbers::pi_v<float> / 2.0f, 1.0f, 1001.0f),
                                   &viewport);
    // Half the width over the tangent of half the angle: 400 / tan(45 degrees) = 400. The size
    // scale is twice that.
    EXPECT_NEAR(m_Context.GetFocalLength(), 400.0f, 1e-3f);
    EXPECT_NEAR(m_Context.GetSizeScale(), 800.0f, 1e-3f);
    EXPECT_NEAR(m_Context.GetNearPlaneScale(), 400.0f, 1e-3f);
    // One over the distance from near to far: 1 / (1001 - 1).
    EXPECT_FLOAT_EQ(m_Context.GetDepthScale(), 1.0f / 1000.0f);
    EXPECT_FLOAT_EQ(m_Context.GetCentreX(), 400.0f);
    EXPECT_FLOAT_EQ(m_Context.GetCentreY(), 300.0f);
    EXPECT_FLOAT_EQ(m_Context.GetPixelAspect(), 1.0f);

    CCameraView ortho = Perspective(1.0f, 0.0f, 100.0f);
    ortho.EnableOrthographic();
    ortho.SetOrthographicWidth(100.0f);
    m_Context.SetCameraAndViewport(ortho, &viewport);
    // 800 pixels across 100 units give 8 pixels a unit, so the inverse square is 1/64 and the size
    // scale, again twice the value, is 16.
    EXPECT_FLOAT_EQ(m_Context.GetPixelsPerUnit(), 8.0f);
    EXPECT_FLOAT_EQ(m_Context.GetInvPixelsPerUnitSquared(), 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(m_Context.GetSizeScale(), 16.0f);
    // Near 0: no reciprocal.
    EXPECT_EQ(m_Context.GetInvNear(), 0.0f);

    // Far and near 0: reciprocals and depth scale are 0, nothing infinite.
    m_Context.SetCameraAndViewport(Perspective(1.0f, 0.0f, 0.0f), &viewport);
    EXPECT_EQ(m_Context.GetInvFar(), 0.0f);
    EXPECT_EQ(m_Context.GetInvNear(), 0.0f);
    EXPECT_EQ(m_Context.GetDepthScale(), 0.0f);
    EXPECT_TRUE(std::isfinite(m_Context.GetNearPlaneScale()));
}

TEST_F(RenderContextTest, ProjectToScreenMapsViewSpaceOntoTheViewport)
{
    const CBox viewport = {{0.0f, 0.0f, 0.0f}, {800.0f, 600.0f, 1.0f}};
    m_Context.SetCameraAndViewport(Perspective(std::numbers::pi_v<float> / 2.0f, 1.0f, 101.0f),
                                   &viewport);
    CVector4 out;
    // A point on the view axis lands in the centre of the viewport, and w is one over its depth of
    // 10.
    m_Context.ProjectToScreen({10.0f, 0.0f, 0.0f}, out);
    EXPECT_FLOAT_EQ(out.x, 400.0f);
    EXPECT_FLOAT_EQ(out.y, 300.0f);
    EXPECT_FLOAT_EQ(out.w, 0.1f);
    // Left and up in view space go to screen left and up.
    m_Context.ProjectToScreen({10.0f, 10.0f, 5.0f}, out);
    // 400 - 400 * 10 / 10 = 0 across, and 300 - 400 * 5 / 10 = 100 down. Both are subtracted, as
    // screen x grows to the right and screen y grows downwards.
    EXPECT_NEAR(out.x, 0.0f, 1e-3f);
    EXPECT_NEAR(out.y, 100.0f, 1e-3f);
    // Depth runs from 0 at the near distance to 1 at the far one.
    m_Context.ProjectToScreen({101.0f, 0.0f, 0.0f}, out);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);
    // Just beyond the near distance, because a point exactly on it gives the marker tested next.
    m_Context.ProjectToScreen({1.0001f, 0.0f, 0.0f}, out);
    EXPECT_NEAR(out.z, 0.0f, 1e-3f);
    // At the near distance: the marker result.
    m_Context.ProjectToScreen({1.0f, 3.0f, 4.0f}, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.z, FLT_MIN);
    // The w of a point in front of the camera is one over its depth and so positive; a negative
    // one marks a result that must not be drawn.
    EXPECT_EQ(out.w, -FLT_MAX);
}

TEST_F(RenderContextTest, WorldTransformsAreSentOnlyWhenTheyChange)
{
    // The cache starts as the identity.
    m_Context.SetWorldTransform(nullptr);
    // A null transform stands for the identity, which is why neither call sends anything.
    m_Context.SetWorldTransform(nullptr);
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());

    CXForm moved;
    moved.SetIdentity();
    moved.position = {1.0f, 2.0f, 3.0f};
    m_Context.SetWorldTransform(&moved);
    // A second object with equal contents: the cache has to compare values, as comparing addresses
    // would send the matrix again.
    CXForm same = moved;
    m_Context.SetWorldTransform(&same);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"SetWorldMatrix xform"}));

    m_Context.SetWorldTransform(nullptr);
    m_Context.SetWorldTransform(nullptr);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"SetWorldMatrix null"}));

    // An explicit identity after null is already what the device has.
    CXForm identity;
    // Null and an explicit identity count as the same transform, although the log names them
    // differently when they are sent.
    identity.SetIdentity();
    m_Context.SetWorldTransform(&identity);
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());
}

TEST_F(RenderContextTest, ClipPlaneMasksAreSentOnlyWhenTheyChange)
{
    m_Context.EnableAllClipPlanes(true); // empty list, cached 0
    m_Context.SetClipPlaneMask(0);
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());

    // Three planes take bits 0 to 2, so enabling them together gives the mask 7.
    for (int i = 0; i < 3; ++i)
        m_Context.AddClipPlane({float(i), 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty()); // adding sends nothing
    m_Context.EnableAllClipPlanes(true);
    m_Context.EnableAllClipPlanes(true);
    // Setting the mask directly goes through the same cache as EnableAllClipPlanes, so an equal
    // value is not sent a second time.
    m_Context.SetClipPlaneMask(7);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"SetClipPlaneMask 7"}));
    m_Context.EnableAllClipPlanes(false);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"SetClipPlaneMask 0"}));

    // Clearing always tells the rasterizer.
    m_Context.ClearClipPlanes();
    // The mask was 0 already, so this entry shows that clearing goes past the cache.
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"SetClipPlaneMask 0"}));
    EXPECT_TRUE(m_Context.GetClipPlanes().empty());
}

TEST_F(RenderContextTest, ClipPlanesAreKeptInViewSpace)
{
    // Camera at (10, 0, 0) looking along world y: its left axis is -x.
    CCameraView camera = Perspective(1.0f, 1.0f, 100.0f);
    // The rows are the camera's forward, left and up axes in world space.
    camera.m_XForm.orientation.row[0] = {0.0f, 1.0f, 0.0f};
    camera.m_XForm.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    camera.m_XForm.orientation.row[2] = {0.0f, 0.0f, 1.0f};
    camera.m_XForm.position = {10.0f, 0.0f, 0.0f};
    m_Context.SetCameraAndViewport(camera, nullptr);
    // Planes are converted with the camera that is current when they are added, so the camera is
    // set first. The point is (0, 5, 0) from the camera, which is 5 ahead in view space.
    m_Context.AddClipPlane({10.0f, 5.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    ASSERT_EQ(m_Context.GetClipPlanes().size(), 1u);
    const CRenderContext::ClipPlane& plane = m_Context.GetClipPlanes()[0];
    EXPECT_FLOAT_EQ(plane.normal.x, 1.0f);
    EXPECT_FLOAT_EQ(plane.normal.y, 0.0f);
    // The distance is minus the normal times the point, -(1 * 5), so points on the plane give 0
    // when the normal's product and the distance are added.
    EXPECT_FLOAT_EQ(plane.distance, -5.0f);
}

// The view matrix is the camera's inverse for whatever camera was set last:
// set again unchanged, moved, turned, and back.
TEST_F(RenderContextTest, TheViewMatrixFollowsEveryCameraSet)
{
    CCameraView camera = Perspective(1.0f, 1.0f, 100.0f);
    const auto expectInverseOf = [this](const CCameraView& set)
    {
        CMatrix4 inverse;
        set.m_XForm.GetInverseMatrix4(inverse);
        // Compared byte for byte, so even a small difference from the camera's own inverse fails.
        EXPECT_EQ(std::memcmp(&m_Context.GetViewMatrix(), &inverse, sizeof(CMatrix4)), 0);
    };
    // The view is taken by value, so turning it leaves the camera passed in as it was.
    const auto turned = [](CCameraView view)
    {
        view.m_XForm.orientation.row[0] = {0.0f, 1.0f, 0.0f};
        view.m_XForm.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
        return view;
    };
    CCameraView moved = camera;
    moved.m_XForm.position = {10.0f, -2.0f, 3.0f};
    // Consecutive cameras differ in nothing, then in position, then in orientation, then in
    // orientation and position again on the way back. A cache that looked at just one of the two
    // would keep a stale matrix at one of these steps.
    for (const CCameraView& set : {camera, camera, moved, turned(moved), moved, camera})
    {
        m_Context.SetCameraAndViewport(set, nullptr);
        expectInverseOf(set);
    }
}

TEST_F(RenderContextTest, PolyhedronFacesBecomeClipPlanes)
{
    CCameraView camera = Perspective(1.0f, 1.0f, 100.0f);
    CPolyhedron frustum;
    ASSERT_TRUE(frustum.BuildFromShape(camera, true));
    m_Context.SetCameraAndViewport(camera, nullptr);
    // The camera call is dropped from the log, so the count below covers the planes alone.
    m_Rasterizer.TakeLog();
    const int faces = m_Context.SetClipPlanesFromPolyhedron(frustum, nullptr);
    EXPECT_EQ(faces, frustum.GetFaceCount());
    EXPECT_EQ(int(m_Context.GetClipPlanes().size()), faces);
    Log log = m_Rasterizer.TakeLog();
    // One entry for the clearing of the old planes, then one for each face. AddClipPlane by itself
    // sends nothing, but this call passes the planes on at once.
    ASSERT_EQ(int(log.size()), faces + 1);
    EXPECT_EQ(log.front(), "SetClipPlaneMask 0");
    EXPECT_EQ(log.back(), "SetClipPlane " + std::to_string(faces - 1));
    // Normals point out of the polyhedron: a point ahead inside the view
    // lies behind every plane, one beyond the far plane in front of one.
    int outside = 0;
    for (const CRenderContext::ClipPlane& plane : m_Context.GetClipPlanes())
    {
        EXPECT_LT(Vec3Dot(plane.normal, CVector3{10.0f, 0.0f, 0.0f}) + plane.distance, 0.0f);
        // The comparison adds 1 for each plane that has the point in front of it. At depth 200 on
        // the view axis the point is past the far distance of 100 but within the sides, so the sum
        // must be 1.
        outside += Vec3Dot(plane.normal, CVector3{200.0f, 0.0f, 0.0f}) + plane.distance > 0.0f;
    }
    EXPECT_EQ(outside, 1);
    m_Context.EnableAllClipPlanes(true);
    // A bit for each face: six faces, for example, would give 63.
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (Log{"SetClipPlaneMask " + std::to_string((1u << faces) - 1u)}));
}

TEST_F(RenderContextTest, PassesOpenAndCloseTheRasterizersFrame)
{
    const uint32_t counter = m_Context.m_PassCounter;
    // Cleared so that the pointer checked below must have been set by BeginPass and not by the
    // set-up.
    m_Rasterizer.m_LastCamera = nullptr;
    EXPECT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    EXPECT_TRUE(m_Context.IsInPass());
    EXPECT_TRUE(m_Rasterizer.m_bInFrame);
    EXPECT_EQ(m_Rasterizer.m_LastCamera, &m_Context.GetCamera()) << "the pass draws its camera";
    m_Context.Clear(true, false, 0xFF102030);
    // The two digits are the depth and target flags, and the number is 0xFF102030 in decimal.
    EXPECT_EQ(m_Rasterizer.TakeLog().back(), "Clear 10 4279246896"); // depth only
    EXPECT_TRUE(m_Context.EndPass());
    EXPECT_FALSE(m_Rasterizer.m_bInFrame);
    EXPECT_EQ(m_Rasterizer.m_FramesEnded, 1);
    // Opening and closing a pass together advance the counter by one.
    EXPECT_EQ(m_Context.m_PassCounter, counter + 1);
    EXPECT_FALSE(m_Context.IsInPass());

    // The rasterizer's answer is the pass's.
    m_Rasterizer.m_bBeginFrameResult = false;
    EXPECT_FALSE(m_Context.BeginPass(nullptr, nullptr, true));
    // The pass is closed even though its frame failed to begin, so the next one starts from a
    // closed state.
    m_Context.EndPass();

    // Another rasterizer for one pass, then the default again.
    CRecordingRasterizer other;
    // The other rasterizer is in force until EndPass, which closes the frame on it before the
    // default one returns.
    m_Context.BeginPass(nullptr, &other, true);
    EXPECT_EQ(m_Context.GetRasterizer(), &other);
    m_Context.EndPass();
    EXPECT_EQ(m_Context.GetRasterizer(), &m_Rasterizer);
    EXPECT_EQ(other.m_FramesEnded, 1);
    EXPECT_FALSE(other.m_bInFrame);
}

// A pass opened with its camera leaves the context as setting the camera and
// then opening the pass does, and sends the camera once through the pass's
// rasterizer; a pass through another rasterizer leaves the current one with
// the camera too.
TEST_F(RenderContextTest, APassOpenedWithItsCameraSendsItOnce)
{
    CCameraView camera = Perspective(1.1f, 2.0f, 60.0f);
    camera.m_XForm.position = {3.0f, -4.0f, 5.0f};
    // The box is 400 by 300 and starts at (10, 20), so a viewport that fell back to the full
    // surface or lost its offset would be noticed.
    const CBox box = {{10.0f, 20.0f, 0.0f}, {410.0f, 320.0f, 1.0f}};
    const CVector3 point = {30.0f, 2.0f, -1.0f};

    // This context makes the two separate calls and serves as the model for the combined one.
    CRecordingRasterizer twoCalls(800, 600);
    CRenderContext reference;
    reference.Init(&twoCalls, nullptr);
    twoCalls.TakeLog();
    reference.SetCameraAndViewport(camera, &box);
    ASSERT_TRUE(reference.BeginPass(&box, nullptr, true));
    // The camera is sent twice here, by SetCameraAndViewport and again by BeginPass; the combined
    // call has to manage with one.
    EXPECT_EQ(twoCalls.TakeLog(),
              (Log{"SetCamera box", "SetCamera box", "SetEnvironmentContext", "BeginFrame"}));
    CVector4 expected;
    reference.ProjectToScreen(point, expected);

    ASSERT_TRUE(m_Context.BeginPass(camera, &box, nullptr, true));
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (Log{"SetCamera box", "SetEnvironmentContext", "BeginFrame"}));
    EXPECT_EQ(m_Rasterizer.m_LastCamera, &m_Context.GetCamera());
    EXPECT_EQ(std::memcmp(&m_Context.GetCamera().m_XForm, &camera.m_XForm, sizeof(CXForm)), 0);
    EXPECT_EQ(std::memcmp(&m_Context.GetViewport(), &reference.GetViewport(), sizeof(CBox)), 0);
    CVector4 projected;
    m_Context.ProjectToScreen(point, projected);
    // A projected point depends on the camera and the viewport together, so equal bytes show that
    // the derived values agree too.
    EXPECT_EQ(std::memcmp(&projected, &expected, sizeof(CVector4)), 0);
    m_Context.EndPass();
    reference.EndPass();

    // Through another rasterizer: the current one is told of the camera
    // first, as the two calls tell it.
    CRecordingRasterizer other(800, 600);
    m_Rasterizer.TakeLog();
    m_Rasterizer.m_LastCamera = nullptr;
    // The camera is moved so that the position check below cannot pass with the camera of the pass
    // before.
    camera.m_XForm.position = {-1.0f, 0.0f, 2.0f};
    ASSERT_TRUE(m_Context.BeginPass(camera, nullptr, &other, true));
    // The current rasterizer gets the camera and nothing else: the frame is begun on the other
    // one.
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"SetCamera null"}));
    EXPECT_EQ(m_Rasterizer.m_LastCamera, &m_Context.GetCamera());
    EXPECT_EQ(other.m_LastCamera, &m_Context.GetCamera());
    EXPECT_EQ(m_Context.GetCamera().m_XForm.position.x, -1.0f);
    m_Context.EndPass();
}

TEST_F(RenderContextTest, PassWithoutRasterizerDrawsNothingUntilItEnds)
{
    m_Rasterizer.TakeLog();
    // With false as the last argument the pass runs without a rasterizer, and the calls below must
    // cope with none being current.
    EXPECT_TRUE(m_Context.BeginPass(nullptr, nullptr, false));
    EXPECT_EQ(m_Context.GetRasterizer(), nullptr);
    m_Context.Clear(true, true, 0);
    m_Context.SetWorldTransform(nullptr);
    m_Context.DrawTriangle({10, 0, 0}, {10, 1, 0}, {10, 0, 1}, 0xFFFFFFFF, nullptr);
    // The surface still gives the viewport.
    EXPECT_EQ(m_Context.GetWidth(), 800.0f);
    // Replacing the rasterizer is refused while none is current.
    m_Context.SetRasterizer(nullptr);
    EXPECT_TRUE(m_Context.EndPass());
    // The log covers the whole pass, its end included, so not even the frame calls reached the
    // default rasterizer.
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());
    EXPECT_EQ(m_Context.GetRasterizer(), &m_Rasterizer);

    // Detaching drops the default as well as the current rasterizer, whereas a pass without one
    // gives it back at the end.
    m_Context.DetachRasterizer();
    EXPECT_EQ(m_Context.GetRasterizer(), nullptr);
    EXPECT_EQ(m_Context.GetDefaultRasterizer(), nullptr);
}

TEST_F(RenderContextTest, EnvironmentAndFogReachTheRasterizer)
{
    CEnvironmentContext environment;
    // Creates the fog state that the context gives out once the environment is set.
    environment.CreateEnvironment(false);
    EXPECT_EQ(m_Context.GetFogState(), nullptr);
    // The return value is the environment set before: null here, and this one when it is taken off
    // at the end of the test.
    EXPECT_EQ(m_Context.SetEnvironmentContext(&environment), nullptr);
    EXPECT_EQ(m_Rasterizer.m_Environment, &environment);
    EXPECT_EQ(m_Context.GetFogState(), environment.m_FogState);

    CFogParams fog;
    fog.SetDefaults();
    // The members are in the order blue, green, red, alpha: 30, 20, 10, 255 becomes 0xFF0A141E.
    fog.m_FogColor = {30, 20, 10, 255};
    m_Context.SetFogParameters(fog);
    EXPECT_EQ(m_Rasterizer.m_FogColor, 0xFF0A141Eu);
    EXPECT_TRUE(environment.m_FogState->IsEnabled());

    // A camera change carries the fog along.
    m_Rasterizer.m_FogColor = 0;
    m_Context.SetCameraAndViewport(Perspective(1.0f, 1.0f, 100.0f), nullptr);
    EXPECT_EQ(m_Rasterizer.m_FogColor, 0xFF0A141Eu);

    EXPECT_EQ(m_Context.SetEnvironmentContext(nullptr), &environment);
}

TEST_F(RenderContextTest, DrawTriangleProjectsAndFogsItsCorners)
{
    CEnvironmentContext environment;
    environment.CreateEnvironment(false);
    m_Context.SetEnvironmentContext(&environment);
    CFogParams fog;
    fog.SetDefaults();
    fog.m_FogDistance = 100.0f;
    m_Context.SetFogParameters(fog);
    const CBox viewport = {{0.0f, 0.0f, 0.0f}, {800.0f, 600.0f, 1.0f}};
    // With a right angle of view over 800 pixels the focal length is 400, which the expected
    // corner positions below rest on.
    m_Context.SetCameraAndViewport(Perspective(std::numbers::pi_v<float> / 2.0f, 1.0f, 100.0f),
                                   &viewport);
    m_Context.BeginPass(&viewport, nullptr, true);
    m_Rasterizer.TakeLog();
    m_Context.DrawTriangle({50.0f, 0.0f, 0.0f}, {50.0f, 10.0f, 0.0f}, {100.0f, 0.0f, 10.0f},
                           0xFF808080, nullptr);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"DrawTriangles 1"}));
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 3u);
    // A reference into the rasterizer's list, so it is used up before the second triangle changes
    // that list.
    const CScreenVertex& v0 = m_Rasterizer.m_Vertices[0];
    EXPECT_FLOAT_EQ(v0.x, 400.0f);
    EXPECT_FLOAT_EQ(v0.y, 300.0f);
    // The fog factor sits in the top byte and falls with depth: 1 - 50 / 100 is a half, and 127.5
    // is cut to 127. At depth 100 it reaches 0.
    EXPECT_EQ(v0.fogColor >> 24, 127u); // half way to the fog distance
    EXPECT_EQ(m_Rasterizer.m_Vertices[2].fogColor >> 24, 0u);
    EXPECT_EQ(v0.color, g_pColorCompress(0xFF808080));
    // 400 - 400 * 10 / 50 = 320.
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[1].x, 320.0f); // 10 to the left at depth 50
    // Reaching behind the near plane: cut there, the rest drawn as two
    // triangles whose new corners lie on the near plane.
    m_Context.DrawTriangle({0.5f, 0.0f, 0.0f}, {50.0f, 10.0f, 0.0f}, {50.0f, 0.0f, 10.0f},
                           0xFFFFFFFF, nullptr);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"DrawTriangles 2"}));
    // The three corners given and the two made by the cut. Index 3 is the first new one, and its
    // rhw is one over the near distance.
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 5u);
    EXPECT_EQ(m_Rasterizer.m_Vertices[3].rhw, m_Context.GetInvNear());
    // Both working lists are empty again after a draw, so a triangle does not inherit corners from
    // the one before.
    EXPECT_EQ(m_Context.GetScreenVertexCount(), 0);
    EXPECT_EQ(m_Context.GetViewVertexCount(), 0);
    m_Context.EndPass();
    // Taken off before the local environment is destroyed, as the context would otherwise keep
    // pointing to it.
    m_Context.SetEnvironmentContext(nullptr);
}
