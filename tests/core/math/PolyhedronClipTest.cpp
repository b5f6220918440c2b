/*
 * Checks cutting a convex polyhedron by planes, intersecting two of them, and clipping a polygon
 * to one. A cut removes the side the plane normal points to and closes the hole with a new face;
 * if nothing remains, the call returns false and the shape is empty. Vertex, half-edge and face
 * counts catch duplicated points and leftover slivers, and the soundness check confirms that faces
 * are flat and turned outward.
 */
#include "core/math/Polyhedron.h"
#include "tests/core/math/MathExpect.h"
#include "tests/core/math/PolyhedronShapes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

const CBox kUnitBox = MakeBox({0, 0, 0}, {1, 1, 1});

// Adds one for each face whose unit normal is within about 2.5 degrees of n, since the cosine of
// that angle is roughly 0.999.
int CountFacesWithNormal(const CPolyhedron& poly, const CVector3& n)
{
    int count = 0;
    for (int f = 0; f < poly.GetFaceCount(); ++f)
        count += Vec3Dot(poly.GetFace(f).m_Normal, n) > 0.999f;
    return count;
}

} // namespace

TEST(PolyhedronClip, CuttingATetrahedronBySixPlanesGivesAQuadBox)
{
    const CPolyhedron cube = MakeBoxPolyhedron(kUnitBox);
    // Six faces of four half-edges make 24, or 12 full edges, and 8 - 12 + 6 = 2 as Euler's
    // formula demands. A tetrahedron corner left over from the cutting would break these counts.
    EXPECT_EQ(cube.GetVertexCount(), 8);
    EXPECT_EQ(cube.GetHalfEdgeCount(), 24);
    EXPECT_EQ(cube.GetFaceCount(), 6);
    EXPECT_TRUE(IsSoundPolyhedron(cube));
    EXPECT_VEC3_NEAR(cube.GetBounds().min, V(0, 0, 0), 1e-5f);
    EXPECT_VEC3_NEAR(cube.GetBounds().max, V(1, 1, 1), 1e-5f);
}

TEST(PolyhedronClip, CubeCutInHalf)
{
    CPolyhedron cube = MakeBoxPolyhedron(kUnitBox);
    // The normal points up, so the half above z = 0.5 goes and the lower one stays.
    ASSERT_TRUE(cube.ClipByPointAndNormal(V(0, 0, 0.5f), V(0, 0, 1), 1e-6f));
    EXPECT_TRUE(IsSoundPolyhedron(cube));
    EXPECT_EQ(cube.GetVertexCount(), 8) << "the four new vertices are shared by both sides";
    EXPECT_EQ(cube.GetFaceCount(), 6);
    EXPECT_EQ(cube.GetHalfEdgeCount(), 24);
    EXPECT_EQ(CountFacesWithNormal(cube, V(0, 0, 1)), 1);
    EXPECT_EQ(CountFacesWithNormal(cube, V(0, 0, -1)), 1);
    EXPECT_NEAR(cube.GetBounds().max.z, 0.5f, 1e-6f);
    EXPECT_TRUE(cube.ContainsPoint(V(0.5f, 0.5f, 0.49f)));
    EXPECT_FALSE(cube.ContainsPoint(V(0.5f, 0.5f, 0.51f)));
}

TEST(PolyhedronClip, PlanesTouchingMissingAndCrossing)
{
    // A plane that touches the cube adds nothing, and one within epsilon of an edge uses the
    // existing vertices. The cut through two opposite edges keeps z <= x, drops two vertices and
    // leaves a wedge of 6 vertices and 5 faces. The corner cut keeps x + y + z <= 2.75: it swaps
    // one vertex for three, 8 - 1 + 3 = 10, and adds one face.
    struct Case
    {
        const char* name;
        CVector3 point, normal;
        bool kept;
        int vertices, faces;
    } cases[] = {
        {"touching the top face", V(0, 0, 1), V(0, 0, 1), true, 8, 6},
        {"cube wholly above", V(0, 0, -0.5f), V(0, 0, 1), false, 0, 0},
        {"through an edge, rest below", V(1, 1, 0), Vec3Normalized(V(1, 1, 0)), true, 8, 6},
        {"within epsilon of an edge", V(1, 1.0000001f, 0), Vec3Normalized(V(1, 1, 0)), true, 8, 6},
        {"through two opposite edges", V(0, 0, 0), Vec3Normalized(V(-1, 0, 1)), true, 6, 5},
        {"cutting one corner off", V(1, 1, 0.75f), Vec3Normalized(V(1, 1, 1)), true, 10, 7},
    };
    for (const Case& c : cases)
    {
        CPolyhedron cube = MakeBoxPolyhedron(kUnitBox);
        EXPECT_EQ(cube.ClipByPointAndNormal(c.point, c.normal, 1e-5f), c.kept) << c.name;
        EXPECT_EQ(cube.GetVertexCount(), c.vertices) << c.name;
        EXPECT_EQ(cube.GetFaceCount(), c.faces) << c.name;
        if (c.kept)
        {
            EXPECT_TRUE(IsSoundPolyhedron(cube)) << c.name;
        }
    }
}

TEST(PolyhedronClip, Intersections)
{
    const CPolyhedron a = MakeBoxPolyhedron(kUnitBox);
    CPolyhedron result;
    ASSERT_TRUE(
        result.SetIntersection(a, MakeBoxPolyhedron(MakeBox({0.5f, -1, 0.25f}, {2, 2, 2}))));
    EXPECT_TRUE(IsSoundPolyhedron(result));
    EXPECT_EQ(result.GetFaceCount(), 6);
    // On each axis the result runs from the larger minimum to the smaller maximum: x from 0.5 to
    // 1, y from 0 to 1, z from 0.25 to 1.
    EXPECT_VEC3_NEAR(result.GetBounds().min, V(0.5f, 0, 0.25f), 1e-5f);
    EXPECT_VEC3_NEAR(result.GetBounds().max, V(1, 1, 1), 1e-5f);

    // The result still holds the previous intersection, so the zero counts below show that a
    // failure clears it.
    EXPECT_FALSE(result.SetIntersection(a, MakeBoxPolyhedron(MakeBox({2, 2, 2}, {3, 3, 3}))));
    EXPECT_EQ(result.GetFaceCount(), 0);
    EXPECT_EQ(result.GetVertexCount(), 0);

    // With itself: unchanged.
    CPolyhedron self = a;
    // The destination is also both operands, so it must not be overwritten while its planes are
    // still being read.
    EXPECT_TRUE(self.SetIntersection(self, self));
    EXPECT_EQ(self.GetFaceCount(), 6);
}

TEST(PolyhedronClip, PolygonByVolume)
{
    const CPolyhedron cube = MakeBoxPolyhedron(kUnitBox);
    std::vector<CVector3> inside = {V(0.2f, 0.2f, 0.5f), V(0.8f, 0.2f, 0.5f), V(0.5f, 0.8f, 0.5f)};
    // The result lists indices into the point vector, in polygon order, rather than the points
    // themselves.
    EXPECT_EQ(ClipPolygonByPolyhedron(cube, inside), (std::vector<int>{0, 1, 2}));

    std::vector<CVector3> outside = {V(2, 0, 0), V(3, 0, 0), V(2, 1, 0)};
    EXPECT_TRUE(ClipPolygonByPolyhedron(cube, outside).empty());

    // On a face plane counts as outside.
    std::vector<CVector3> onFace = {V(1, 0.2f, 0.2f), V(1, 0.8f, 0.2f), V(1, 0.5f, 0.8f)};
    EXPECT_TRUE(ClipPolygonByPolyhedron(cube, onFace).empty());

    // A triangle with one corner inside: the kept part is a triangle whose
    // two other corners are new points on the plane x = 1.
    std::vector<CVector3> across = {V(0.5f, 0.5f, 0.5f), V(1.5f, 0.3f, 0.5f), V(1.5f, 0.7f, 0.5f)};
    // The two crossing edges meet x = 1 halfway, at (1, 0.4, 0.5) and (1, 0.6, 0.5). These points
    // are appended to the input vector, which grows from 3 to 5 while the outside corners stay in
    // it unused.
    const std::vector<int> kept = ClipPolygonByPolyhedron(cube, across);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(across.size(), 5u);
    // The small allowance covers rounding in the computed crossing points.
    for (int i : kept)
        EXPECT_LE(across[size_t(i)].x, 1.0f + 1e-6f);
}
