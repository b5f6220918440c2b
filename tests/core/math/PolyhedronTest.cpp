#include "core/math/Polyhedron.h"
#include "core/math/CameraView.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

namespace
{

CCameraView MakeView(bool mirrored, bool orthographic)
{
    CCameraView view;
    view.m_XForm.position = {2, 3, 1};
    view.m_XForm.LookAt(V(12, 8, 3), V(0, 0, 1));
    if (mirrored)
        view.m_XForm.orientation.row[1] = -view.m_XForm.orientation.row[1];
    view.m_Near = 1.0f;
    view.m_Far = 100.0f;
    view.SetOrthographic(orthographic);
    view.SetOrthographicWidth(20.0f);
    return view;
}

// Every face plane passes through its own vertices and has the centroid on
// its inner side.
void ExpectOutwardAndConsistent(const CPolyhedron& poly, const char* name)
{
    for (int f = 0; f < poly.GetFaceCount(); ++f)
    {
        const CPolyhedron::Face& face = poly.GetFace(f);
        EXPECT_LT(PlaneDistance(poly.GetCentroid(), face.m_Plane), 0.0f) << name << " face " << f;
        EXPECT_NEAR(face.m_Normal.Length(), 1.0f, 1e-5f);
        int e = face.m_FirstEdge;
        do
        {
            const CVector3& p = poly.GetVertex(poly.GetHalfEdge(e).m_Vertex).m_Position;
            EXPECT_NEAR(PlaneDistance(p, face.m_Plane), 0.0f, 1e-3f) << name << " face " << f;
            e = poly.GetHalfEdge(e).m_Next;
        } while (e != face.m_FirstEdge);
    }
}

} // namespace

TEST(Polyhedron, PyramidAndFrustumFromAView)
{
    struct Case
    {
        const char* name;
        bool mirrored, orthographic, closed;
        int vertices, halfEdges, faces;
    } cases[] = {
        {"pyramid", false, false, false, 5, 16, 5},
        {"mirrored pyramid", true, false, false, 5, 16, 5},
        {"frustum", false, false, true, 8, 24, 6},
        {"mirrored frustum", true, false, true, 8, 24, 6},
        {"orthographic box", false, true, true, 8, 24, 6},
        {"mirrored orthographic box", true, true, true, 8, 24, 6},
    };
    for (const Case& c : cases)
    {
        const CCameraView view = MakeView(c.mirrored, c.orthographic);
        CPolyhedron poly;
        ASSERT_TRUE(poly.BuildFromShape(view, c.closed)) << c.name;
        EXPECT_EQ(poly.GetVertexCount(), c.vertices) << c.name;
        EXPECT_EQ(poly.GetHalfEdgeCount(), c.halfEdges) << c.name;
        EXPECT_EQ(poly.GetFaceCount(), c.faces) << c.name;
        EXPECT_TRUE(poly.Finalize()) << c.name;
        ExpectOutwardAndConsistent(poly, c.name);

        // A point straight ahead between near and far is inside; behind the
        // camera and beyond the far plane are not.
        const CXForm& x = view.m_XForm;
        EXPECT_TRUE(poly.ContainsPoint(x.TransformPoint(V(50, 0, 0)))) << c.name;
        EXPECT_FALSE(poly.ContainsPoint(x.TransformPoint(V(-1, 0, 0)))) << c.name;
        EXPECT_FALSE(poly.ContainsPoint(x.TransformPoint(V(101, 0, 0)))) << c.name;
    }
}

TEST(Polyhedron, FaceOrderIsFixed)
{
    const CCameraView view = MakeView(false, false);
    CPolyhedron frustum;
    ASSERT_TRUE(frustum.BuildFromShape(view, true));
    const CXForm& x = view.m_XForm;
    // Sides: top, right, bottom, left; then near and far caps.
    const CVector3 outward[6] = {x.Row(2), -x.Row(1), -x.Row(2), x.Row(1), -x.Row(0), x.Row(0)};
    for (int f = 0; f < 6; ++f)
        EXPECT_GT(Vec3Dot(frustum.GetFace(f).m_Normal, outward[f]), 0.3f) << f;
    EXPECT_VEC3_NEAR(frustum.GetFacePoint(4), x.TransformPoint(view.GetNearPlaneCorner(0)), 1e-4f);
}

TEST(Polyhedron, ClassifyBox)
{
    const CCameraView view = MakeView(false, false);
    CPolyhedron frustum;
    ASSERT_TRUE(frustum.BuildFromShape(view, true));
    const CXForm& x = view.m_XForm;
    auto boxAt = [&](const CVector3& local, float half)
    {
        CBox b;
        return b.FromCentreAndRadius(x.TransformPoint(local), half);
    };
    struct Case
    {
        const char* name;
        CBox box;
        int plain, insideOnly;
    } cases[] = {
        {"inside", boxAt(V(50, 0, 0), 1), 1, 1},
        // Beyond the far cap but within the frustum's bounds: proven outside
        // by the far plane, while the inside-only test only knows it is not
        // inside.
        {"beyond the far cap", boxAt(V(101.5f, 0, 0), 1), -1, 0},
        {"beside the bounds", boxAt(V(-20, 0, 0), 1), -1, -1},
        {"across the near plane", boxAt(V(1, 0, 0), 0.2f), 0, 0},
        {"across a side", boxAt(V(50, 86.6f, 0), 3), 0, 0},
        {"enclosing", boxAt(V(50, 0, 0), 500), 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(frustum.ClassifyBox(c.box, false, nullptr), c.plain) << c.name;
        EXPECT_EQ(frustum.ClassifyBox(c.box, true, nullptr), c.insideOnly) << c.name;
    }

    // A hint naming the deciding plane gives the same answer; one at or
    // above the face count is ignored.
    const CBox cut = boxAt(V(1, 0, 0), 0.2f);
    unsigned char hint = 0xFF;
    EXPECT_EQ(frustum.ClassifyBox(cut, true, &hint), 0);
    EXPECT_EQ(hint, 4) << "the near cap decided";
    EXPECT_EQ(frustum.ClassifyBox(cut, true, &hint), 0);
    const CBox inside = boxAt(V(50, 0, 0), 1);
    EXPECT_EQ(frustum.ClassifyBox(inside, true, &hint), 1);
    EXPECT_EQ(hint, 0xFF) << "a hint that decides nothing is dropped";
    hint = 6;
    EXPECT_EQ(frustum.ClassifyBox(inside, false, &hint), 1);

    // Only the near plane's bit for a box straddling it.
    EXPECT_EQ(frustum.ComputeClipFlags(cut), 1u << 4);
    EXPECT_EQ(frustum.ComputeClipFlags(inside), 0u);
}

TEST(Polyhedron, SphereAndPointTests)
{
    const CCameraView view = MakeView(false, false);
    CPolyhedron frustum;
    ASSERT_TRUE(frustum.BuildFromShape(view, true));
    const CXForm& x = view.m_XForm;
    const CVector3 onNear = x.TransformPoint(V(1, 0, 0));
    EXPECT_EQ(frustum.ClassifySphere(onNear, 0.0f), 1);
    EXPECT_TRUE(frustum.ContainsPoint(onNear));
    EXPECT_EQ(frustum.ClassifySphere(onNear, 0.5f), 0);
    EXPECT_EQ(frustum.ClassifySphere(x.TransformPoint(V(-5, 0, 0)), 1.0f), -1);
    EXPECT_NEAR(frustum.GetMaxPlaneDistance(x.TransformPoint(V(110, 0, 0))), 10.0f, 1e-3f);
}
