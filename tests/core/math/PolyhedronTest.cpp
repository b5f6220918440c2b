/*
 * Tests convex polyhedra built from camera views, clipped boxes and point sets, and the queries
 * that run on them. A face's index ties much of it together: it selects the plane, the clip flag
 * bit and the hint that a box test leaves for the next call. Classification gives 1 for inside, -1
 * for proven outside and 0 for crossing or undecided. Most expectations are worked out in the
 * camera's local frame and carried to the world through its transform, and a brute-force test
 * compares the box answers with corner checks and real intersections.
 */
#include "core/math/Polyhedron.h"
#include "core/math/CameraView.h"
#include "tests/core/math/MathExpect.h"
#include "tests/core/math/PolyhedronShapes.h"

#include <gtest/gtest.h>

namespace
{

// The camera is off the origin and looks along (10, 5, 2), so no face of the resulting shape lines
// up with a world axis and mistakes between local and world space show.
CCameraView MakeView(bool mirrored, bool orthographic)
{
    CCameraView view;
    view.m_XForm.position = {2, 3, 1};
    view.m_XForm.LookAt(V(12, 8, 3), V(0, 0, 1));
    // Negating the left row makes the orientation's determinant -1. That reverses the winding of
    // the corners, so a builder that ignores it would produce normals pointing inward.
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
        // Follows the m_Next links round the face until the first edge comes back; a loop that did
        // not close would not end.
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
        // The pyramid has four triangles and a base, 4 * 3 + 4 = 16 half-edges, with the eye as
        // its fifth vertex. The closed shapes have six quads, 6 * 4 = 24. Mirroring must not alter
        // the counts.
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
    // The side planes lean with the field of view, so their normals only roughly follow the axes.
    // A left side passing through y = 86.6 at x = 50 opens 60 degrees from straight ahead, which
    // makes its dot product 0.5; the limit of 0.3 leaves room for that.
    for (int f = 0; f < 6; ++f)
        EXPECT_GT(Vec3Dot(frustum.GetFace(f).m_Normal, outward[f]), 0.3f) << f;
    // Fixes the near cap's starting vertex as well as its index, with a tolerance for the rounding
    // of world coordinates.
    EXPECT_VEC3_NEAR(frustum.GetFacePoint(4), x.TransformPoint(view.GetNearPlaneCorner(0)), 1e-4f);
}

TEST(Polyhedron, ClassifyBox)
{
    const CCameraView view = MakeView(false, false);
    CPolyhedron frustum;
    ASSERT_TRUE(frustum.BuildFromShape(view, true));
    const CXForm& x = view.m_XForm;
    // Takes the centre in camera space, but the box stays aligned with the world axes. Along the
    // view direction its half-size therefore grows to about half * (0.880 + 0.440 + 0.176), or
    // 1.497 * half.
    auto boxAt = [&](const CVector3& local, float half)
    {
        CBox b;
        return b.FromCentreAndRadius(x.TransformPoint(local), half);
    };
    struct Case
    {
        const char* name;
        CBox box;
        // The expected answers without and with the inside-only flag. For the box beyond the far
        // cap the nearest corner lies at 101.5 - 1.497, about 100.003, just past the plane at 100,
        // so the full test gives -1. An enclosing box is 0 in both modes, because it is neither
        // inside nor apart.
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
    // 0xFF stands for no remembered plane. The call stores the index of the face that decided, and
    // the next call can try that face first.
    unsigned char hint = 0xFF;
    EXPECT_EQ(frustum.ClassifyBox(cut, true, &hint), 0);
    EXPECT_EQ(hint, 4) << "the near cap decided";
    EXPECT_EQ(frustum.ClassifyBox(cut, true, &hint), 0);
    const CBox inside = boxAt(V(50, 0, 0), 1);
    EXPECT_EQ(frustum.ClassifyBox(inside, true, &hint), 1);
    EXPECT_EQ(hint, 0xFF) << "a hint that decides nothing is dropped";
    // The frustum has faces 0 to 5, so 6 is the first index out of range and must not be used to
    // look up a plane.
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
    // A point on a face plane counts as inside, both as a sphere of radius 0 and as a plain point.
    EXPECT_EQ(frustum.ClassifySphere(onNear, 0.0f), 1);
    EXPECT_TRUE(frustum.ContainsPoint(onNear));
    EXPECT_EQ(frustum.ClassifySphere(onNear, 0.5f), 0);
    // The near plane is at x = 1, so this centre is 6 in front of it, more than the radius of 1.
    EXPECT_EQ(frustum.ClassifySphere(x.TransformPoint(V(-5, 0, 0)), 1.0f), -1);
    // The largest signed distance comes from the far cap, 110 - 100 = 10; the point is behind the
    // other planes, where distances are negative.
    EXPECT_NEAR(frustum.GetMaxPlaneDistance(x.TransformPoint(V(110, 0, 0))), 10.0f, 1e-3f);
}

TEST(Polyhedron, DebugDrawGivesOneLinePerHalfEdgeJustOutside)
{
    // The two shapes have 24 and 16 half-edges. An edge shared by two faces is drawn once for each
    // of them.
    for (bool closed : {false, true})
    {
        CPolyhedron poly;
        ASSERT_TRUE(poly.BuildFromShape(MakeView(false, false), closed));
        int lines = 0;
        poly.DebugDraw(
            [&](const CVector3& from, const CVector3& to, const CColor& colour)
            {
                ++lines;
                // The 200 is the third value given to CColor below, so the red member is the third
                // in its order.
                EXPECT_EQ(colour.r, 200);
                // The end points are moved off the surface by more than 0.05, so the lines are not
                // buried in the faces.
                EXPECT_GT(poly.GetMaxPlaneDistance(from), 0.05f);
                EXPECT_GT(poly.GetMaxPlaneDistance(to), 0.05f);
            },
            CColor{0, 0, 200, 255});
        EXPECT_EQ(lines, closed ? 24 : 16);
    }
}

TEST(Polyhedron, CornersOfAxisNormals)
{
    const CPolyhedron cube = MakeBoxPolyhedron(MakeBox({0, 0, 0}, {1, 1, 1}));
    for (int f = 0; f < cube.GetFaceCount(); ++f)
    {
        const CPolyhedron::Face& face = cube.GetFace(f);
        if (Vec3Dot(face.m_Normal, V(0, 0, 1)) > 0.999f)
        {
            // x and y are 0: their bits go to the nearest corner.
            EXPECT_EQ(face.m_FarthestCorner, 4);
            EXPECT_EQ(face.m_NearestCorner, 3);
        }
    }
}

// The solid |x| + |y| + |z| <= 1. Its slanted faces and sharp edges let a box slip past the
// separate plane tests without touching the shape.
CPolyhedron Octahedron()
{
    const CVector3 tips[6] = {V(1, 0, 0),  V(-1, 0, 0), V(0, 1, 0),
                              V(0, -1, 0), V(0, 0, 1),  V(0, 0, -1)};
    CPolyhedron poly;
    EXPECT_TRUE(poly.BuildConvexHull(tips, 6));
    return poly;
}

// Against brute force over random boxes about a frustum and an octahedron:
// 1 exactly when all eight corners are inside; -1 only when the box and the
// shape share no point (their intersection, clipped, is empty).
TEST(Polyhedron, ClassifyBoxAgreesWithBruteForce)
{
    const CCameraView view = MakeView(false, false);
    CPolyhedron frustum;
    ASSERT_TRUE(frustum.BuildFromShape(view, true));
    struct Shape
    {
        const char* name;
        CPolyhedron poly;
        CXForm place;
        // spread is half the width of the cube that box centres are drawn from. size scales the
        // box radius, which runs from 0.05 to 1.05 times it: 1 to 21 for the frustum, 0.025 to
        // 0.525 for the octahedron.
        float spread, size;
    } shapes[] = {
        {"frustum", frustum, view.m_XForm, 120, 20},
        {"octahedron", Octahedron(), CXForm{}, 1.5f, 0.5f},
    };
    shapes[1].place.SetIdentity();
    // The fixed seed makes each run test the same boxes, so a failure can be found again by its
    // index.
    unsigned state = 99;
    auto next = [&]
    {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result is at
        // least 0 and below 1. The state itself wraps round, which is well defined for unsigned
        // numbers.
        return float(state >> 8) / float(1u << 24);
    };
    for (const Shape& shape : shapes)
    {
        const CPolyhedron& poly = shape.poly;
        int byOutline = 0;
        for (int i = 0; i < 400; ++i)
        {
            // Maps each number from [0, 1) to [-spread, spread).
            CVector3 local = V(next(), next(), next()) * (2 * shape.spread) -
                             V(shape.spread, shape.spread, shape.spread);
            // For the frustum the range -120 to 120 becomes -22 to 122 along the view, which
            // reaches behind the eye and past the far cap at 100.
            if (&shape == &shapes[0])
                local.x = local.x * 0.6f + 50;
            CBox box;
            box.FromCentreAndRadius(shape.place.TransformPoint(local),
                                    shape.size * (0.05f + next()));
            // The shapes are convex, so a box is inside exactly when its eight corners are.
            bool allInside = true;
            for (int c = 0; c < 8; ++c)
                allInside = allInside && poly.ContainsPoint(box.GetCorner(c));
            CPolyhedron overlap;
            // SetIntersection returns false when nothing is left, which serves as the independent
            // proof that box and shape are apart.
            const bool disjoint = !overlap.SetIntersection(poly, MakeBoxPolyhedron(box));

            const int plain = poly.ClassifyBox(box, false, nullptr);
            const int insideOnly = poly.ClassifyBox(box, true, nullptr);
            EXPECT_EQ(plain == 1, allInside) << shape.name << " " << i;
            EXPECT_EQ(insideOnly == 1, allInside) << shape.name << " " << i;
            // This holds in one direction only. A -1 must be true, but a disjoint box may still
            // get 0, because the quick test is allowed to be undecided.
            EXPECT_TRUE(plain != -1 || disjoint) << shape.name << " " << i;
            EXPECT_TRUE(insideOnly != -1 || disjoint) << shape.name << " " << i;

            bool singlePlane = false;
            for (int f = 0; f < poly.GetFaceCount(); ++f)
            {
                // If even the corner nearest to the inner side is beyond the plane, that one face
                // rejects the whole box.
                const CPolyhedron::Face& face = poly.GetFace(f);
                singlePlane = singlePlane ||
                              PlaneDistance(box.GetCorner(face.m_NearestCorner), face.m_Plane) > 0;
            }
            // Counts the boxes rejected although no single plane and no bounds test could do it,
            // which leaves the outlines as the reason.
            byOutline += plain == -1 && !singlePlane && box.Overlaps(poly.GetBounds());
        }
        // The frustum's planes leave the outlines little to do; the
        // octahedron's edges are where they earn their keep.
        EXPECT_TRUE(&shape == &shapes[0] || byOutline > 0) << "the outline test is reached";
    }
}

TEST(Polyhedron, BoxBesideAnEdgeIsRejectedByTheOutlines)
{
    // Beside the octahedron's edge from (1, 0, 0) to (0, 1, 0): each of the
    // two faces meeting there has part of the box inside, but the box's
    // shadow on the ground misses the octahedron's.
    const CPolyhedron octahedron = Octahedron();
    CBox box;
    // On the ground the closest corner is (0.525, 0.525), and 1.05 > 1 misses the edge line x + y
    // = 1. Against the upper face the corner (0.525, 0.525, -0.1) sums to 0.95, so that plane
    // cannot reject the box, and the lower face fails in the same way.
    box.FromCentreAndRadius(V(0.625f, 0.625f, 0), 0.1f);
    unsigned char hint = 0xFF;
    EXPECT_EQ(octahedron.ClassifyBox(box, false, &hint), -1);
    EXPECT_EQ(hint, 0xFF) << "no plane decided";
    // Inside-only mode leaves the box undecided: it overlaps the bounds, and this mode does not go
    // on to prove it outside.
    EXPECT_EQ(octahedron.ClassifyBox(box, true, nullptr), 0);
    EXPECT_FALSE(octahedron.GetProjection(0).empty());
    // A box a little closer is undecided.
    box.FromCentreAndRadius(V(0.58f, 0.58f, 0), 0.1f);
    // The closest corner is now (0.48, 0.48), and 0.96 < 1 puts it within the shadow.
    EXPECT_EQ(octahedron.ClassifyBox(box, false, nullptr), 0);
}

TEST(Polyhedron, ConvexHull2D)
{
    const CVector2 square[5] = {{1, 1}, {0, 0}, {0.5f, 0.5f}, {1, 0}, {0, 1}};
    std::vector<int> hull;
    // The hull is a list of indices into the input, closed by repeating the first one. Point 2,
    // the centre of the square, is left out.
    ASSERT_TRUE(ConvexHull2D(square, 5, hull));
    // Pivot (0, 0), then clockwise: (0, 1), (1, 1), (1, 0), pivot again.
    EXPECT_EQ(hull, (std::vector<int>{1, 4, 0, 3, 1}));

    const CVector2 line[3] = {{0, 0}, {1, 1}, {2, 2}};
    // Points on one line enclose no area, so the call fails. It is given the earlier hull to show
    // that old indices are cleared.
    EXPECT_FALSE(ConvexHull2D(line, 3, hull));
    EXPECT_TRUE(hull.empty());
    EXPECT_FALSE(ConvexHull2D(line, 0, hull));
}

TEST(Polyhedron, ClosestPointAndDistance)
{
    const CPolyhedron cube = MakeBoxPolyhedron(MakeBox({0, 0, 0}, {1, 1, 1}));
    struct Case
    {
        const char* name;
        // A point inside or on the surface is its own closest point, at distance 0. Beyond an edge
        // the nearest plane point will not do: (2, 0.5, 2) is 1 from two planes, but its distance
        // to the cube is the square root of 2.
        CVector3 p, closest;
    } cases[] = {
        {"facing a face", V(0.5f, 0.5f, 3), V(0.5f, 0.5f, 1)},
        {"beyond an edge", V(2, 0.5f, 2), V(1, 0.5f, 1)},
        {"beyond a corner", V(2, 2, 2), V(1, 1, 1)},
        {"on a face", V(0.5f, 0, 0.5f), V(0.5f, 0, 0.5f)},
        {"inside", V(0.25f, 0.5f, 0.75f), V(0.25f, 0.5f, 0.75f)},
    };
    for (const Case& c : cases)
    {
        EXPECT_VEC3_NEAR(cube.GetClosestPoint(c.p), c.closest, 1e-5f) << c.name;
        EXPECT_NEAR(cube.GetDistance(c.p), (c.closest - c.p).Length(), 1e-5f) << c.name;
    }
}

TEST(Polyhedron, ContainsPolyhedron)
{
    const CPolyhedron cube = MakeBoxPolyhedron(MakeBox({0, 0, 0}, {1, 1, 1}));
    const CPolyhedron inner =
        MakeBoxPolyhedron(MakeBox({0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}));
    EXPECT_TRUE(cube.ContainsPolyhedron(inner, 0.0f));
    // A negative tolerance asks for depth. The inner cube keeps 0.25 from each face, so a demand
    // for 0.2 is met and one for 0.3 is not.
    EXPECT_TRUE(cube.ContainsPolyhedron(inner, -0.2f));
    EXPECT_FALSE(cube.ContainsPolyhedron(inner, -0.3f)) << "not that deep inside";
    EXPECT_FALSE(inner.ContainsPolyhedron(cube, 0.0f));
    // An empty polyhedron has no vertex that could lie outside, so it counts as contained.
    EXPECT_TRUE(cube.ContainsPolyhedron(CPolyhedron(), 0.0f));
}
