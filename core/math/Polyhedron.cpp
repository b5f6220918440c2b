/*
 * Keeps the half-edge mesh of a polyhedron in order and builds the camera's view volumes in it.
 * The builders empty the mesh, choose a corner order that suits the handedness of the view, and
 * fill vertices, faces and half-edges from index formulas that must agree with one another.
 * Finalisation then derives bounds and centroid, checks the links and only afterwards computes the
 * face planes. Compaction is a separate step that removes deleted elements and renumbers the rest.
 */
#include "core/math/Polyhedron.h"

#include "core/math/CameraView.h"

#include <cfloat>

namespace
{

uint16_t U16(int v)
{
    return uint16_t(v);
}

// v mod 4 for v >= -4.
int Mod4(int v)
{
    // In C++ -1 % 4 is -1, so 4 is added first: (-1 + 4) % 4 = 3.
    return (v + 4) % 4;
}

// The plane and the corner numbers stay zero until ComputeFacePlanes fills them from the normal
// and the first edge.
CPolyhedron::Face MakeFace(const CVector3& normal, int firstEdge)
{
    CPolyhedron::Face f = {};
    f.m_Normal = normal;
    f.m_FirstEdge = U16(firstEdge);
    return f;
}

} // namespace

void CPolyhedron::Clear()
{
    m_Vertices.clear();
    m_HalfEdges.clear();
    m_Faces.clear();
    // The outlines belong to the old shape; left in place, they would be taken for those of the
    // next one.
    for (std::vector<HullLine>& outline : m_Projections)
        outline.clear();
}

uint16_t CPolyhedron::NeighbourFace(uint16_t halfEdge) const
{
    const uint16_t twin = m_HalfEdges[halfEdge].m_Twin;
    return twin == kNone ? kNone : m_HalfEdges[twin].m_Face;
}

// The twin and next given here may name half-edges that are not added yet; Finalize checks the
// links once the mesh is complete.
uint16_t CPolyhedron::AddHalfEdge(uint16_t vertex, uint16_t face, uint16_t twin, uint16_t next)
{
    m_HalfEdges.push_back({vertex, face, twin, next});
    return uint16_t(m_HalfEdges.size() - 1);
}

uint16_t CPolyhedron::AddFace(const CVector3& normal, uint16_t firstEdge)
{
    m_Faces.push_back(MakeFace(normal, firstEdge));
    return uint16_t(m_Faces.size() - 1);
}

// Works in place: kept never passes i, so no element is overwritten before it is read. With
// half-edge 2 of 0 to 4 deleted, 3 becomes 2 and 4 becomes 3, and links to 2 become kNone.
void CPolyhedron::Compact()
{
    const size_t edgeCount = m_HalfEdges.size();
    std::vector<uint16_t> vertexMap(m_Vertices.size(), kNone);
    std::vector<uint16_t> faceMap(m_Faces.size(), kNone);
    std::vector<uint16_t> edgeMap(edgeCount, kNone);

    size_t kept = 0;
    // Vertices go first because the test follows m_Edge into the half-edge list under its old
    // numbering. A vertex whose edge is unknown or deleted is dropped, even if live half-edges
    // still start there.
    for (size_t i = 0; i < m_Vertices.size(); ++i)
    {
        const uint32_t edge = m_Vertices[i].m_Edge;
        if (edge < edgeCount && m_HalfEdges[edge].m_Face != kNone)
        {
            vertexMap[i] = U16(int(kept));
            m_Vertices[kept++] = m_Vertices[i];
        }
    }
    m_Vertices.resize(kept);
    kept = 0;
    for (size_t i = 0; i < m_Faces.size(); ++i)
    {
        if (m_Faces[i].m_FirstEdge != kNone)
        {
            faceMap[i] = U16(int(kept));
            m_Faces[kept++] = m_Faces[i];
        }
    }
    m_Faces.resize(kept);
    kept = 0;
    for (size_t i = 0; i < edgeCount; ++i)
    {
        if (m_HalfEdges[i].m_Face != kNone)
        {
            edgeMap[i] = U16(int(kept));
            m_HalfEdges[kept++] = m_HalfEdges[i];
        }
    }
    m_HalfEdges.resize(kept);

    // An index past the map, such as kNone, comes back as kNone, so missing links stay missing.
    auto remap = [](const std::vector<uint16_t>& map, uint32_t index)
    { return index < map.size() ? map[index] : kNone; };
    for (Vertex& v : m_Vertices)
        v.m_Edge = remap(edgeMap, v.m_Edge);
    for (Face& f : m_Faces)
        f.m_FirstEdge = remap(edgeMap, f.m_FirstEdge);
    for (HalfEdge& e : m_HalfEdges)
    {
        e.m_Face = remap(faceMap, e.m_Face);
        e.m_Twin = remap(edgeMap, e.m_Twin);
        e.m_Next = remap(edgeMap, e.m_Next);
        e.m_Vertex = remap(vertexMap, e.m_Vertex);
    }
}

void CPolyhedron::DebugDraw(const LineDrawer& drawLine, const CColor& colour) const
{
    for (size_t i = 0; i < m_HalfEdges.size(); ++i)
    {
        const HalfEdge& e = m_HalfEdges[i];
        if (e.m_Face == kNone || e.m_Face >= m_Faces.size())
            continue;
        const CVector3 offset = m_Faces[e.m_Face].m_Normal * 0.1f;
        drawLine(m_Vertices[e.m_Vertex].m_Position + offset,
                 m_Vertices[EndVertex(uint16_t(i))].m_Position + offset, colour);
    }
}

void CPolyhedron::ComputeBounds()
{
    if (m_Vertices.empty())
    {
        m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        return;
    }
    // The box starts at a real vertex; starting from a zero box would pull the origin into the
    // bounds.
    m_Bounds.FromCorners(m_Vertices[0].m_Position, m_Vertices[0].m_Position);
    for (const Vertex& v : m_Vertices)
        m_Bounds.AddPoint(v.m_Position);
}

// This is the mean of the vertices, not the centre of volume. In a view pyramid the eye weighs one
// fifth, so the centroid lies four fifths of the way to the mean of the far corners.
void CPolyhedron::ComputeCentroid()
{
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    for (const Vertex& v : m_Vertices)
        sum += v.m_Position;
    m_Centroid = m_Vertices.empty() ? sum : sum * (1.0f / float(m_Vertices.size()));
}

void CPolyhedron::ComputeFacePlanes()
{
    for (Face& f : m_Faces)
    {
        if (f.m_FirstEdge == kNone)
            continue;
        f.m_Plane.FromPointNormal(GetFacePoint(int(&f - m_Faces.data())), f.m_Normal);
        f.m_FarthestCorner = 0;
        f.m_NearestCorner = 0;
        // For a normal (0.6, -0.8, 0) the farthest corner is 1 and the nearest 6. The two numbers
        // are always complementary; on an axis where the normal is 0 either choice gives the same
        // distance.
        for (int axis = 0; axis < 3; ++axis)
        {
            if (f.m_Normal[axis] > 0.0f)
                f.m_FarthestCorner |= U16(1 << axis);
            else
                f.m_NearestCorner |= U16(1 << axis);
        }
    }
}

const CVector3& CPolyhedron::GetFacePoint(int face) const
{
    const HalfEdge& e = m_HalfEdges[m_Faces[size_t(face)].m_FirstEdge];
    return m_Vertices[e.m_Vertex].m_Position;
}

// Tests indices and links only; the direction of the normals and the convexity of the shape are
// not examined.
bool CPolyhedron::CheckConsistency() const
{
    const size_t edgeCount = m_HalfEdges.size();
    for (size_t fi = 0; fi < m_Faces.size(); ++fi)
    {
        const uint16_t first = m_Faces[fi].m_FirstEdge;
        if (first == kNone)
            continue;
        if (first >= edgeCount)
            return false;
        size_t steps = 0;
        uint16_t ei = first;
        do
        {
            // A proper loop holds at most edgeCount half-edges, so a longer walk means the next
            // links circle without coming back to the first.
            if (++steps > edgeCount)
                return false;
            const HalfEdge& e = m_HalfEdges[ei];
            // The ranges are tested before the indices are used below; kNone as twin or next fails
            // here too, so a live face must be closed and fully paired.
            if (e.m_Face != fi || e.m_Twin >= edgeCount || e.m_Next >= edgeCount ||
                e.m_Vertex >= m_Vertices.size())
                return false;
            const HalfEdge& t = m_HalfEdges[e.m_Twin];
            // Twins must name each other and belong to different faces; the next test demands that
            // they run between the same two vertices in opposite directions.
            if (t.m_Twin != ei || t.m_Next >= edgeCount || t.m_Face == fi)
                return false;
            if (m_HalfEdges[t.m_Next].m_Vertex != e.m_Vertex ||
                t.m_Vertex != m_HalfEdges[e.m_Next].m_Vertex)
                return false;
            ei = e.m_Next;
        } while (ei != first);
    }
    for (size_t vi = 0; vi < m_Vertices.size(); ++vi)
    {
        const uint32_t edge = m_Vertices[vi].m_Edge;
        // An unknown or out-of-range edge is tolerated; one that exists must start at this vertex.
        if (edge != 0xFFFFFFFFu && edge < edgeCount && m_HalfEdges[edge].m_Vertex != vi)
            return false;
    }
    for (const HalfEdge& e : m_HalfEdges)
    {
        if (e.m_Face != kNone && (e.m_Face >= m_Faces.size() || e.m_Vertex >= m_Vertices.size()))
            return false;
    }
    return true;
}

bool CPolyhedron::Finalize()
{
    ComputeBounds();
    ComputeCentroid();
    // The planes are taken from the faces' edges and points, which only a
    // consistent mesh is known to hold (a degenerate hull step can leave
    // indices that name nothing).
    if (!CheckConsistency())
        return false;
    ComputeFacePlanes();
    return true;
}

bool CPolyhedron::BuildFromShape(const CCameraView& view, bool closed)
{
    return closed ? BuildFrustumFromView(view) : BuildPyramidFromView(view);
}

// Vertex 0 is the eye and 1 to 4 are the far corners; face 0 is the far plane and 1 to 4 are the
// sides. The 16 half-edges are three per side, then four for the far plane from 12 on.
bool CPolyhedron::BuildPyramidFromView(const CCameraView& view)
{
    Clear();
    const CXForm& xf = view.m_XForm;
    const CVector3 &r0 = xf.Row(0), &r1 = xf.Row(1), &r2 = xf.Row(2);
    // A negative determinant means a mirrored frame. The corners are then taken in reverse, which
    // keeps the faces clockwise from outside and the side normals outward.
    const bool mirrored = Vec3Dot(Vec3Cross(r0, r1), r2) < 0.0f;
    static constexpr int kOrder[2][4] = {{0, 1, 3, 2}, {2, 3, 1, 0}};
    const int* order = kOrder[mirrored ? 1 : 0];

    const CVector3& eye = xf.position;
    m_Vertices.push_back({eye, 0});
    for (int v = 0; v < 4; ++v)
    {
        const CVector3 c = view.GetFarPlaneCorner(order[v]);
        m_Vertices.push_back({eye + r0 * c.x + r1 * c.y + r2 * c.z, uint32_t(3 * v + 1)});
    }

    m_Faces.push_back(MakeFace(r0, 12));
    for (int i = 1; i <= 4; ++i)
    {
        // Side i runs eye, corner i, next corner, so the outward normal is the next corner's
        // offset crossed with this one's.
        const CVector3 a = m_Vertices[size_t(i % 4 + 1)].m_Position - eye;
        const CVector3 b = m_Vertices[size_t(i)].m_Position - eye;
        m_Faces.push_back(MakeFace(Vec3Normalized(Vec3Cross(a, b)), 3 * (i - 1)));
    }

    m_HalfEdges.resize(16);
    // Each side goes eye to corner, along the far edge, and back to the eye. For v = 0 these are
    // half-edges 0, 1 and 2 with twins 11, 12 and 3.
    for (int v = 0; v < 4; ++v)
    {
        m_HalfEdges[size_t(3 * v)] = {0, U16(v + 1), U16(3 * Mod4(v - 1) + 2), U16(3 * v + 1)};
        m_HalfEdges[size_t(3 * v + 1)] = {U16(v + 1), U16(v + 1), U16(v + 12), U16(3 * v + 2)};
        m_HalfEdges[size_t(3 * v + 2)] = {U16(Mod4(v + 1) + 1), U16(v + 1), U16(3 * Mod4(v + 1)),
                                          U16(3 * v)};
    }
    // The far face walks the corners backwards, because each of its half-edges must run against
    // its twin in a side.
    for (int j = 0; j < 4; ++j)
        m_HalfEdges[size_t(12 + j)] = {U16(Mod4(j + 1) + 1), 0, U16(3 * j + 1),
                                       U16(12 + Mod4(j - 1))};

    if (!Finalize())
    {
        Clear();
        return false;
    }
    return true;
}

// Vertices 0 to 3 are near corners and 4 to 7 the far ones in the same order. Faces 0 to 3 are the
// sides, 4 is the near plane and 5 the far plane, with four half-edges per face.
bool CPolyhedron::BuildFrustumFromView(const CCameraView& view)
{
    Clear();
    const CXForm& xf = view.m_XForm;
    const CVector3 &r0 = xf.Row(0), &r1 = xf.Row(1), &r2 = xf.Row(2);
    const bool mirrored = Vec3Dot(Vec3Cross(r0, r1), r2) < 0.0f;
    // Both orders begin with corners 0 and 1, so face 0 is on the same side of the view either
    // way; mirroring only exchanges faces 1 and 3.
    static constexpr int kOrder[2][4] = {{0, 1, 3, 2}, {1, 0, 2, 3}};
    const int* order = kOrder[mirrored ? 1 : 0];

    const CVector3& eye = xf.position;
    auto toWorld = [&](const CVector3& c) { return eye + r0 * c.x + r1 * c.y + r2 * c.z; };
    for (int j = 0; j < 4; ++j)
        m_Vertices.push_back({toWorld(view.GetNearPlaneCorner(order[j])), uint32_t(4 * j)});
    for (int j = 0; j < 4; ++j)
        m_Vertices.push_back({toWorld(view.GetFarPlaneCorner(order[j])), uint32_t(4 * j + 1)});

    for (int j = 0; j < 4; ++j)
    {
        CVector3 normal;
        // The view axes give an orthographic view's side normals directly; in perspective the
        // sides slant, so each normal comes from three of the face's corners.
        if (view.IsOrthographic())
        {
            // Top, then the side after it in the face cycle: the right side,
            // or the left side for a mirrored frame whose corners run the
            // other way round.
            const CVector3 side = mirrored ? r1 : -r1;
            const CVector3 normals[4] = {r2, side, -r2, -side};
            normal = normals[j];
        }
        else
        {
            const CVector3& nearJ = m_Vertices[size_t(j)].m_Position;
            const CVector3& farJ = m_Vertices[size_t(j + 4)].m_Position;
            const CVector3& farNext = m_Vertices[size_t(Mod4(j + 1) + 4)].m_Position;
            normal = Vec3Normalized(Vec3Cross(farNext - nearJ, farJ - nearJ));
        }
        m_Faces.push_back(MakeFace(normal, 4 * j));
    }
    m_Faces.push_back(MakeFace(-r0, 16));
    m_Faces.push_back(MakeFace(r0, 20));

    m_HalfEdges.resize(24);
    // Side L goes from near corner L to far L, far N, near N and back. For L = 3, N wraps to 0,
    // and half-edge 14 starts at vertex 4 with half-edge 0 as its twin.
    for (int L = 0; L < 4; ++L)
    {
        const int N = Mod4(L + 1);
        m_HalfEdges[size_t(4 * L)] = {U16(L), U16(L), U16(4 * Mod4(L - 1) + 2), U16(4 * L + 1)};
        m_HalfEdges[size_t(4 * L + 1)] = {U16(L + 4), U16(L), U16(L + 20), U16(4 * L + 2)};
        m_HalfEdges[size_t(4 * L + 2)] = {U16(N + 4), U16(L), U16(4 * N), U16(4 * L + 3)};
        m_HalfEdges[size_t(4 * L + 3)] = {U16(N), U16(L), U16(L + 16), U16(4 * L)};
    }
    // The near face follows the corner order and the far face runs against it, since they are seen
    // from opposite sides.
    for (int k = 0; k < 4; ++k)
        m_HalfEdges[size_t(16 + k)] = {U16(k), 4, U16(4 * k + 3), U16(16 + Mod4(k + 1))};
    for (int l = 0; l < 4; ++l)
        m_HalfEdges[size_t(20 + l)] = {U16(Mod4(l + 1) + 4), 5, U16(4 * l + 1),
                                       U16(20 + Mod4(l - 1))};

    if (!Finalize())
    {
        Clear();
        return false;
    }
    return true;
}
