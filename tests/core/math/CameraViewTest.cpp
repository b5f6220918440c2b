/*
 * Checks the camera's geometry: plane corners, projection to screen and texture, the matrices, the
 * change stamp and the frustum polyhedra. In view space x runs forward, y to the left and z up,
 * and most expected numbers follow from the default 120 degree horizontal field of view and 4:3
 * aspect ratio. Several tests send the same corners through two different paths, so the corner
 * functions and the matrices must agree. The polyhedra are built on request and kept by the view,
 * and the change stamp shows when the volume has moved.
 */
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// World point -> renderer clip space -> (x/w, y/w, z/w).
CVector3 ToNdc(const CCameraView& view, const CVector3& world)
{
    CMatrix4 viewMatrix, viewProj;
    view.m_XForm.GetViewMatrix4(viewMatrix);
    // The result goes into the middle argument. The view matrix is applied first and the
    // projection second.
    MultiplyMatrix4x4(viewMatrix, viewProj, view.GetProjectionMatrix());
    CVector4 clip;
    CVector4{world.x, world.y, world.z, 1.0f}.TransformByMatrix4(viewProj, clip);
    // The division by w gives the perspective its foreshortening; without it only orthographic
    // results would match.
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

// Uses the texture matrix as the view holds it, so UpdateTextureProjection has to run after the
// camera is placed.
CVector3 ToTexture(const CCameraView& view, const CVector3& world)
{
    CVector4 t;
    CVector4{world.x, world.y, world.z, 1.0f}.TransformByMatrix4(view.GetTextureProjectionMatrix(),
                                                                 t);
    return {t.x / t.w, t.y / t.w, t.z / t.w};
}

// The camera is off the origin and tilted, so an error in the translation or rotation cannot hide
// behind an identity transform.
CCameraView MovedView()
{
    CCameraView view;
    view.m_XForm.position = {5, -3, 2};
    view.m_XForm.LookAt(V(5, 10, 4), V(0, 0, 1));
    return view;
}

} // namespace

TEST(CameraView, Defaults)
{
    const CCameraView view;
    EXPECT_FLOAT_EQ(view.m_Near, 0.3f);
    EXPECT_FLOAT_EQ(view.m_Far, 1000.0f);
    EXPECT_FLOAT_EQ(view.GetFieldOfView(), 2.0943952f);
    EXPECT_FLOAT_EQ(view.GetAspectRatio(), 1.3333334f);
    EXPECT_NEAR(view.GetTanHalfFov(), std::sqrt(3.0f), 1e-5f);
    // The vertical angle comes from the horizontal tangent divided by the aspect ratio: 1.732 *
    // 0.75 = 1.299, about 105 degrees in full.
    EXPECT_NEAR(view.GetVerticalFieldOfView(), 2.0f * std::atan(std::sqrt(3.0f) * 0.75f), 1e-6f);
    EXPECT_FALSE(view.IsOrthographic());
    EXPECT_FLOAT_EQ(view.GetOrthographicWidth(), 100.0f);
    EXPECT_TRUE(view.m_XForm.IsIdentity(0.0f));
    EXPECT_EQ(view.GetFrustumPolyhedron(), nullptr);
}

TEST(CameraView, PlaneCorners)
{
    struct Case
    {
        const char* name;
        float left, top, right, bottom;
        // Bit 0 of the corner picks right over left and bit 1 bottom over top. At distance 1000
        // the half-width is 1000 * 1.73205 and the half-height three quarters of that.
        int corner;
        CVector3 expected;
    } cases[] = {
        {"far corner 0", 0, 0, 1, 1, 0, {1000, 1732.05f, 1299.04f}},
        {"far corner 1", 0, 0, 1, 1, 1, {1000, -1732.05f, 1299.04f}},
        {"far corner 2", 0, 0, 1, 1, 2, {1000, 1732.05f, -1299.04f}},
        {"far corner 3", 0, 0, 1, 1, 3, {1000, -1732.05f, -1299.04f}},
        {"middle half, left", 0.25f, 0, 0.75f, 1, 0, {1000, 866.03f, 1299.04f}},
        {"middle half, right", 0.25f, 0, 0.75f, 1, 3, {1000, -866.03f, -1299.04f}},
        {"top half, bottom", 0, 0, 1, 0.5f, 2, {1000, 1732.05f, 0}},
    };
    for (const Case& c : cases)
    {
        CCameraView view;
        // Viewport fractions run from left to right and top to bottom. A left edge of 0.25 lies
        // halfway to the middle, so y falls from 1732.05 to 866.03.
        view.m_ViewportLeft = c.left;
        view.m_ViewportTop = c.top;
        view.m_ViewportRight = c.right;
        view.m_ViewportBottom = c.bottom;
        EXPECT_VEC3_NEAR(view.GetFarPlaneCorner(c.corner), c.expected, 0.01f) << c.name;
    }

    CCameraView ortho;
    ortho.EnableOrthographic();
    ortho.SetOrthographicWidth(40.0f);
    // A width of 40 gives a half-width of 20 and, at 4:3, a half-height of 15. Both planes share
    // them, as nothing widens with distance.
    EXPECT_VEC3_NEAR(ortho.GetNearPlaneCorner(1), V(0.3f, -20, 15), 1e-4f);
    EXPECT_VEC3_NEAR(ortho.GetFarPlaneCorner(1), V(1000, -20, 15), 1e-3f);
}

TEST(CameraView, ViewportPointsRunRightToLeftAndBottomToTop)
{
    const CCameraView view;
    // The first component is depth, 0 at the near plane and 1 at the far one. The second is 1 at
    // the left edge and the third 1 at the top.
    EXPECT_VEC3_NEAR(view.ViewportPointToView(V(0, 1, 1)), view.GetNearPlaneCorner(0), 1e-5f);
    EXPECT_VEC3_NEAR(view.ViewportPointToView(V(1, 0, 0)), view.GetFarPlaneCorner(3), 1e-2f);
    // Depth is a linear mix of the planes: (0.3 + 1000) / 2 = 500.15.
    EXPECT_VEC3_NEAR(view.ViewportPointToView(V(0.5f, 0.5f, 0.5f)), V(500.15f, 0, 0), 1e-2f);

    const CCameraView moved = MovedView();
    const CVector3 world = moved.ViewportPointToWorld(V(0, 0.5f, 0.5f));
    EXPECT_VEC3_NEAR(world, moved.m_XForm.TransformPoint(V(0.3f, 0, 0)), 1e-5f);
}

TEST(CameraView, ProjectToScreen)
{
    const CCameraView view;
    struct Case
    {
        const char* name;
        CVector3 p, expected;
    } cases[] = {
        {"straight ahead", {10, 0, 0}, {400, 300, 0.970291f}},
        {"left edge", {10, 17.320508f, 0}, {0, 300, 0.970291f}},
        {"top edge", {10, 0, 12.990381f}, {400, 0, 0.970291f}},
        {"at the far distance", {1000, 0, 0}, {400, 300, 1}},
    };
    // Depth is far / (far - near) * (1 - near / x), so at x = 10 it is 1.0003 * 0.97 = 0.970291,
    // already close to 1.
    for (const Case& c : cases)
        EXPECT_VEC3_NEAR(view.ProjectToScreen(c.p, 800, 600), c.expected, 1e-3f) << c.name;
    EXPECT_LT(view.ProjectToScreen(V(10, 1, 0), 800, 600).x, 400.0f) << "left of the camera";
    EXPECT_LT(view.ProjectToScreen(V(10, 0, 1), 800, 600).y, 300.0f) << "above the camera";

    const CBox rect = {{100, 50, 0}, {300, 250, 1}};
    // Points at the near plane or behind it give four zeros, and the first one lies exactly on the
    // plane. A caller can tell them by w being 0.
    for (const CVector3& behind : {V(0.3f, 0, 0), V(0.1f, 5, 0), V(-10, 0, 0)})
    {
        const CVector4 r = view.ProjectToRect(behind, rect);
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.z, 0.0f);
        EXPECT_EQ(r.w, 0.0f);
    }
    const CVector4 r = view.ProjectToRect(V(4, 0, 0), rect);
    EXPECT_FLOAT_EQ(r.x, 200.0f);
    EXPECT_FLOAT_EQ(r.y, 150.0f);
    // w is the reciprocal of the forward distance, here 1 / 4.
    EXPECT_FLOAT_EQ(r.w, 0.25f);

    CCameraView ortho;
    ortho.EnableOrthographic();
    ortho.SetOrthographicWidth(20.0f);
    // Orthographic depth is linear, so the point midway between the planes gives 0.5. With a width
    // of 20, y = 10 is the left edge.
    EXPECT_VEC3_NEAR(ortho.ProjectToScreen(V(500.15f, 10, 0), 800, 600), V(0, 300, 0.5f), 1e-3f);
}

TEST(CameraView, AspectRatioChangesOnlyTheVerticalFieldOfView)
{
    CCameraView view;
    const float fov = view.GetFieldOfView();
    const float vertical = view.GetVerticalFieldOfView();
    view.SetAspectRatio(2.0f);
    EXPECT_EQ(view.GetFieldOfView(), fov);
    EXPECT_LT(view.GetVerticalFieldOfView(), vertical);
    EXPECT_NEAR(view.GetVerticalFieldOfView(), 2.0f * std::atan(std::sqrt(3.0f) / 2.0f), 1e-6f);

    view.SetFieldOfViewFromExtent(2.0f, 2.0f);
    // The ratio of the two arguments is the tangent of the half-angle: 2 / 2 = 1 means 45 degrees,
    // or 90 in full.
    EXPECT_NEAR(view.GetFieldOfView(), kPi / 2, 1e-6f);
    EXPECT_NEAR(view.GetSinHalfFov(), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(view.GetCosHalfFov(), std::sqrt(0.5f), 1e-6f);
}

TEST(CameraView, ProjectionAndViewMatricesMapTheCornersToTheClipCube)
{
    for (bool orthographic : {false, true})
    {
        CCameraView view = MovedView();
        view.SetOrthographic(orthographic);
        view.SetOrthographicWidth(30.0f);
        view.m_Near = 1.0f;
        view.m_Far = 50.0f;
        const CXForm& x = view.m_XForm;
        struct Case
        {
            int corner;
            bool far;
            // Clip depth runs from 0 at the near plane to 1 at the far one, while x and y run from
            // -1 to 1 with y up.
            CVector3 ndc;
        } cases[] = {
            {0, true, {-1, 1, 1}},   // left top far
            {3, true, {1, -1, 1}},   // right bottom far
            {1, false, {1, 1, 0}},   // right top near
            {2, false, {-1, -1, 0}}, // left bottom near
        };
        for (const Case& c : cases)
        {
            const CVector3 local =
                c.far ? view.GetFarPlaneCorner(c.corner) : view.GetNearPlaneCorner(c.corner);
            // The corner is in view space and ToNdc expects a world point, so the camera transform
            // has to come first.
            EXPECT_VEC3_NEAR(ToNdc(view, x.TransformPoint(local)), c.ndc, 1e-4f)
                << (orthographic ? "orthographic " : "perspective ") << c.corner;
        }
    }
}

TEST(CameraView, TextureProjectionRunsFromLeftTopToRightBottom)
{
    CCameraView view = MovedView();
    // Has to follow the placing of the camera, or the texture matrix would not belong to the
    // position used below.
    view.UpdateTextureProjection();
    const CXForm& x = view.m_XForm;
    EXPECT_VEC3_NEAR(ToTexture(view, x.TransformPoint(view.GetFarPlaneCorner(0))), V(0, 0, 1),
                     1e-4f);
    EXPECT_VEC3_NEAR(ToTexture(view, x.TransformPoint(view.GetFarPlaneCorner(3))), V(1, 1, 1),
                     1e-4f);
    // A point 7 ahead lands in the middle. Its depth is 1.0003 * (1 - 0.3 / 7) = 0.95743, the same
    // curve as on screen.
    EXPECT_VEC3_NEAR(ToTexture(view, x.TransformPoint(V(7, 0, 0))), V(0.5f, 0.5f, 0.95743f), 1e-4f);
}

TEST(CameraView, ChangeStampFollowsTheViewVolume)
{
    CCameraView view;
    const uint32_t stamp = view.GetChangeStamp();
    // The stamp depends on the view's values and not on the object, so a copy has the same one.
    EXPECT_EQ(CCameraView(view).GetChangeStamp(), stamp);

    CCameraView moved = view;
    moved.m_XForm.position.x = 1.0f;
    EXPECT_NE(moved.GetChangeStamp(), stamp);
    CCameraView ortho = view;
    ortho.EnableOrthographic();
    EXPECT_NE(ortho.GetChangeStamp(), stamp);
    CCameraView narrow = view;
    narrow.SetFieldOfView(1.0f);
    EXPECT_NE(narrow.GetChangeStamp(), stamp);
    CCameraView viewport = view;
    viewport.m_ViewportLeft = 0.5f;
    EXPECT_EQ(viewport.GetChangeStamp(), stamp) << "the viewport fractions are not part of it";
}

TEST(CameraView, FrustumPolyhedra)
{
    CCameraView view = MovedView();
    // The argument asks for a closed volume: false leaves the perspective frustum with five faces,
    // true adds the sixth.
    ASSERT_TRUE(view.UpdateFrustumPolyhedron(false));
    EXPECT_EQ(view.GetFrustumPolyhedron()->GetFaceCount(), 5);
    ASSERT_TRUE(view.UpdateFrustumPolyhedron(true));
    EXPECT_EQ(view.GetFrustumPolyhedron()->GetFaceCount(), 6);
    view.EnableOrthographic();
    ASSERT_TRUE(view.UpdateFrustumPolyhedron(false));
    EXPECT_EQ(view.GetFrustumPolyhedron()->GetFaceCount(), 6) << "orthographic is always closed";

    const CCameraView copy = view;
    EXPECT_EQ(copy.GetFrustumPolyhedron(), nullptr) << "copies do not share the polyhedra";
    view.FreeFrustumPolyhedron();
    EXPECT_EQ(view.GetFrustumPolyhedron(), nullptr);
}

TEST(CameraView, WideFrustumIsRebuiltOnlyWhenTheViewChanges)
{
    CCameraView view = MovedView();
    // These are compared below without a tolerance, so even a value that was changed and then
    // restored with a rounding error would be noticed.
    const float fov = view.GetFieldOfView(), vertical = view.GetVerticalFieldOfView();
    const float tan = view.GetTanHalfFov(), width = view.GetOrthographicWidth();
    const uint32_t stamp = view.GetChangeStamp();

    CPolyhedron* wide = view.GetWideFrustumPolyhedron();
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->GetFaceCount(), 6) << "built closed";
    // Twice the half-angle tangent: the far cap is twice as wide.
    const CVector3 farCorner = view.m_XForm.WorldToLocal(wide->GetVertex(4).m_Position);
    EXPECT_NEAR(farCorner.y, 2.0f * view.GetFarPlaneCorner(0).y, 0.1f);

    // The view itself is unchanged to the bit.
    EXPECT_EQ(view.GetFieldOfView(), fov);
    EXPECT_EQ(view.GetVerticalFieldOfView(), vertical);
    EXPECT_EQ(view.GetTanHalfFov(), tan);
    EXPECT_EQ(view.GetOrthographicWidth(), width);
    EXPECT_EQ(view.GetChangeStamp(), stamp);

    // Emptied by hand, it stays so while the view is unchanged...
    wide->Clear();
    EXPECT_EQ(view.GetWideFrustumPolyhedron(), wide);
    EXPECT_EQ(wide->GetFaceCount(), 0) << "no rebuild without a change";
    // ...and is rebuilt once the camera moves.
    view.m_XForm.position.z += 1.0f;
    // The rebuild fills the same object, so the pointer stays equal while the faces return.
    EXPECT_EQ(view.GetWideFrustumPolyhedron(), wide);
    EXPECT_EQ(wide->GetFaceCount(), 6);

    view.FreeFrustumPolyhedra();
    EXPECT_EQ(view.GetFrustumPolyhedron(), nullptr);
}
