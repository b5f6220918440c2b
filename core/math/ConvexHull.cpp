/*
 * Grows a convex hull point by point on a half-edge mesh. BuildConvexHull makes an outward-facing
 * tetrahedron from four points that span a volume and hands the others to ExpandToPoint, which
 * drops the faces that see the point and closes the hole with triangles around it. Faces in the
 * point's own plane can be stretched to it instead, so flat sides may have more than three
 * corners. Twin links drive this: surviving edges that lose their twin form the rim to be closed.
 * A failure while growing clears the polyhedron, which is how the builder notices it.
 */
#include "core/math/Polyhedron.h"

#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace
{

// Distances below this (relative to the size of the points) count as zero.
float Tolerance(const CBox& bounds)
{
    // Scaling with the box makes the tests independent of units: points spread over about 1000
    // units get a tolerance near 0.001.
    return 1e-6f * Vec3ApproxLength(bounds.max - bounds.min);
}

} // namespace

bool CPolyhedron::BuildConvexHull(const CVector3* points, unsigned count)
{
    Clear();
    if (count <= 3 || !points)
        return false;
    CBox bounds;
    bounds.FromCorners(points[0], points[0]);
    for (unsigned i = 1; i < count; ++i)
        bounds.AddPoint(points[i]);
    const float epsilon = Tolerance(bounds);
    const float epsilon2 = epsilon * epsilon;
    const CVector3& p0 = points[0];

    unsigned i = 1;
    // Skips copies of the first point; reaching count means that the points coincide within the
    // tolerance.
    while (i < count && (points[i] - p0).LengthSquared() <= epsilon2)
        ++i;
    if (i == count)
        return false;
    // The third point must also lie off the line through the first two, or
    // the starting tetrahedron would have faces without area and the hull
    // grown from it need not enclose the points.
    const CVector3 axis = points[i] - p0;
    const float axisLength = axis.Length();
    unsigned j = 1;
    for (; j < count; ++j)
    {
        if (j == i || (points[j] - p0).LengthSquared() <= epsilon2 ||
            (points[j] - points[i]).LengthSquared() <= epsilon2)
            continue;
        // The cross product's length is the distance from the line times axisLength, so this
        // compares that distance with epsilon without dividing.
        if (Vec3Cross(points[j] - p0, axis).Length() > epsilon * axisLength)
            break;
    }
    if (j == count)
        return false;
    const CVector3 n = Vec3Normalized(Vec3Cross(points[j] - p0, axis));
    unsigned k = 1;
    // n has unit length, so the dot product is the distance from the plane; flat input runs to
    // count and fails.
    while (k < count && (k == i || k == j || std::fabs(Vec3Dot(n, points[k] - p0)) <= epsilon))
        ++k;
    if (k == count)
        return false;

    const unsigned start[4] = {0, i, j, k};
    for (unsigned s : start)
        m_Vertices.push_back({points[s], 0xFFFFFFFFu});
    // Each table passes every tetrahedron edge twice, once in either direction, which lets the
    // twins be matched below.
    static constexpr uint16_t kBelow[4][3] = {{0, 1, 2}, {1, 0, 3}, {0, 2, 3}, {2, 1, 3}};
    static constexpr uint16_t kAbove[4][3] = {{2, 1, 0}, {0, 1, 3}, {2, 0, 3}, {1, 2, 3}};
    // A normal is cross(c - a, b - a), so face 0, 1, 2 points along n. That is outward when the
    // fourth point lies below; otherwise the other table reverses the windings. ExpandToPoint's
    // visibility test depends on outward normals.
    const bool below = Vec3Dot(n, points[k] - p0) < 0.0f;
    const auto& faces = below ? kBelow : kAbove;
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> directed;
    for (uint16_t f = 0; f < 4; ++f)
    {
        const CVector3& a = m_Vertices[faces[f][0]].m_Position;
        const CVector3& b = m_Vertices[faces[f][1]].m_Position;
        const CVector3& c = m_Vertices[faces[f][2]].m_Position;
        AddFace(Vec3Normalized(Vec3Cross(c - a, b - a)), uint16_t(3 * f));
        for (uint16_t m = 0; m < 3; ++m)
        {
            const uint16_t from = faces[f][m], to = faces[f][(m + 1) % 3];
            // The next edge is named before it exists: face f owns edges 3f to 3f + 2, so edge 5
            // of face 1 leads back to 3.
            const uint16_t e = AddHalfEdge(from, f, kNone, uint16_t(3 * f + (m + 1) % 3));
            m_Vertices[from].m_Edge = e;
            directed[{from, to}] = e;
            auto reverse = directed.find({to, from});
            if (reverse != directed.end())
            {
                m_HalfEdges[e].m_Twin = reverse->second;
                m_HalfEdges[reverse->second].m_Twin = e;
            }
        }
    }
    if (!Finalize())
    {
        Clear();
        return false;
    }

    for (unsigned p = 1; p < count; ++p)
    {
        if (p == i || p == j || p == k)
            continue;
        ExpandToPoint(points[p]);
        // ExpandToPoint also returns false for a point inside the hull, which is normal, so
        // failure is told by the empty face list.
        if (m_Faces.empty())
            return false;
    }
    return true;
}

bool CPolyhedron::ExpandToPoint(const CVector3& point)
{
    if (m_Faces.size() <= 3)
    {
        DebugPrintf("CPolyhedron: Need at least a tetrahedroid in order to expand!\n");
        return false;
    }
    const float epsilon = Tolerance(m_Bounds);
    std::vector<uint16_t> visible, coplanar;
    for (size_t f = 0; f < m_Faces.size(); ++f)
    {
        Face& face = m_Faces[f];
        face.m_Visible = 0;
        if (face.m_FirstEdge == kNone)
            continue;
        // A positive distance is outside, so the face sees the point and has to go; within the
        // tolerance it counts as coplanar.
        const float d = PlaneDistance(point, face.m_Plane);
        if (std::fabs(d) < epsilon)
            coplanar.push_back(uint16_t(f));
        else if (d > 0.0f)
        {
            face.m_Visible = 1;
            visible.push_back(uint16_t(f));
        }
    }
    // The point is inside or on the hull, as a duplicate is, and the mesh stays as it was.
    if (visible.empty())
        return false;

    m_Vertices.push_back({point, 0xFFFFFFFFu});
    const uint16_t P = uint16_t(m_Vertices.size() - 1);
    auto isVisible = [&](uint16_t face) { return face != kNone && m_Faces[face].m_Visible != 0; };

    // A face in the plane of the new point that borders the visible faces
    // along one run of its edges is extended to the point over that run.
    struct Extension
    {
        uint16_t face, before, after;
    };
    std::vector<Extension> extensions;
    for (uint16_t f : coplanar)
    {
        std::vector<uint16_t> cycle;
        uint16_t e = m_Faces[f].m_FirstEdge;
        do
        {
            cycle.push_back(e);
            e = m_HalfEdges[e].m_Next;
        } while (e != m_Faces[f].m_FirstEdge && cycle.size() <= m_HalfEdges.size());
        const size_t n = cycle.size();
        int runs = 0;
        uint16_t before = kNone, after = kNone;
        // Walks the cycle with wraparound for the last edge before the visible run and the first
        // after it. In a square with edges 0 to 3 where only edge 1 borders a visible face, before
        // is 0 and after is 2.
        for (size_t c = 0; c < n; ++c)
        {
            const bool here = isVisible(NeighbourFace(cycle[c]));
            const bool prev = isVisible(NeighbourFace(cycle[(c + n - 1) % n]));
            if (here && !prev)
            {
                ++runs;
                before = cycle[(c + n - 1) % n];
            }
            if (!here && prev)
                after = cycle[c];
        }
        if (runs > 1)
        {
            DebugPrintf("CPolyhedron: Degenerate Expand Face Case!\n");
            // One detour through the point cannot replace several runs, so the whole face joins
            // the hole and is refilled by the fan.
            m_Faces[f].m_Visible = 1;
            visible.push_back(f);
            continue;
        }
        // A run has no ends when no neighbour is visible or when all are; the face then keeps its
        // shape.
        if (before == kNone || after == kNone)
        {
            DebugPrintf("CPolyhedron: Degenerate Expand Face Case 2!\n");
            continue;
        }
        extensions.push_back({f, before, after});
    }

    std::vector<uint16_t> open;
    auto pairOrOpen = [&](uint16_t e)
    {
        // Extended faces that share a rim vertex make opposite edges between it and the point,
        // which pair here. An edge without a partner waits in open for the fan.
        const uint16_t from = m_HalfEdges[e].m_Vertex, to = EndVertex(e);
        for (size_t k = 0; k < open.size(); ++k)
        {
            const uint16_t o = open[k];
            if (m_HalfEdges[o].m_Vertex == to && EndVertex(o) == from)
            {
                m_HalfEdges[e].m_Twin = o;
                m_HalfEdges[o].m_Twin = e;
                open.erase(open.begin() + std::ptrdiff_t(k));
                return;
            }
        }
        open.push_back(e);
    };

    for (const Extension& x : extensions)
    {
        // Just one edge lies outside the run. The face stays as it is, and its run edges join the
        // rim in the visible pass below.
        if (x.before == x.after)
            continue;
        for (uint16_t e = m_HalfEdges[x.before].m_Next; e != x.after;)
        {
            HalfEdge& gone = m_HalfEdges[e];
            const uint16_t next = gone.m_Next;
            // Cutting the link from the visible side keeps the pass below from putting this dead
            // edge on the rim.
            if (gone.m_Twin != kNone)
                m_HalfEdges[gone.m_Twin].m_Twin = kNone;
            gone.m_Face = kNone;
            gone.m_Twin = kNone;
            e = next;
        }
        const uint16_t G = EndVertex(x.before);
        // The detour that replaces the run goes from before to G, on to P, and back to the start
        // of after.
        const uint16_t toP = AddHalfEdge(G, x.face, kNone, kNone);
        const uint16_t fromP = AddHalfEdge(P, x.face, kNone, x.after);
        m_HalfEdges[toP].m_Next = fromP;
        m_HalfEdges[x.before].m_Next = toP;
        pairOrOpen(toP);
        pairOrOpen(fromP);
        // The edges recorded for G and for the face may be among those just removed, so they are
        // set anew.
        m_Vertices[G].m_Edge = toP;
        m_Vertices[P].m_Edge = fromP;
        m_Faces[x.face].m_FirstEdge = fromP;
    }

    for (uint16_t f : visible)
    {
        uint16_t e = m_Faces[f].m_FirstEdge;
        size_t steps = 0;
        do
        {
            HalfEdge& gone = m_HalfEdges[e];
            const uint16_t twin = gone.m_Twin;
            // The twin becomes a rim edge if its face survives. The kNone test matters because
            // isVisible is false for a dead edge too: an edge between two visible faces would
            // otherwise count as rim when its second side is visited.
            if (twin != kNone && m_HalfEdges[twin].m_Face != kNone &&
                !isVisible(m_HalfEdges[twin].m_Face))
            {
                m_HalfEdges[twin].m_Twin = kNone;
                open.push_back(twin);
            }
            gone.m_Face = kNone;
            gone.m_Twin = kNone;
            e = gone.m_Next;
        } while (e != m_Faces[f].m_FirstEdge && ++steps < m_HalfEdges.size());
    }
    for (uint16_t f : visible)
        m_Faces[f].m_FirstEdge = kNone;

    // Cut the rim of the hole into closed loops, each led by an edge from
    // the new point when there is one.
    auto bringFromPToFront = [&]
    {
        for (size_t k = 0; k < open.size(); ++k)
        {
            if (m_HalfEdges[open[k]].m_Vertex == P)
            {
                std::swap(open[0], open[k]);
                return;
            }
        }
    };
    std::vector<std::vector<uint16_t>> loops;
    bringFromPToFront();
    while (!open.empty())
    {
        const uint16_t I = m_HalfEdges[open[0]].m_Vertex;
        size_t q = 0;
        for (;;)
        {
            // Orders the rim in place by swapping each successor forward: A to B, C to A, B to C
            // becomes A to B, B to C, C to A. That loop closes at q = 1, hence q + 2 = 3 edges.
            const uint16_t end = EndVertex(open[q]);
            size_t k = q + 1;
            while (k < open.size() && m_HalfEdges[open[k]].m_Vertex != end)
                ++k;
            if (k >= open.size())
            {
                DebugPrintf("CPolyhedron: Degenerate Expand Face Case 3 - no loop!\n");
                // Faces have already been taken apart, so the former hull cannot be kept.
                Clear();
                return false;
            }
            std::swap(open[q + 1], open[k]);
            if (EndVertex(open[q + 1]) == I)
                break;
            ++q;
        }
        loops.emplace_back(open.begin(), open.begin() + std::ptrdiff_t(q + 2));
        open.erase(open.begin(), open.begin() + std::ptrdiff_t(q + 2));
        bringFromPToFront();
    }

    // Close each loop with a fan of triangles to the new point.
    auto addTriangle = [&](uint16_t v0, uint16_t v1, uint16_t v2, uint16_t twin0, uint16_t twin2)
    {
        // Both indices are taken from the list sizes before anything is added, since the edges
        // name their face before AddFace appends it.
        const uint16_t face = uint16_t(m_Faces.size());
        const uint16_t e0 = uint16_t(m_HalfEdges.size());
        const uint16_t verts[3] = {v0, v1, v2};
        for (uint16_t m = 0; m < 3; ++m)
        {
            AddHalfEdge(verts[m], face, kNone, uint16_t(e0 + (m + 1) % 3));
            m_Vertices[verts[m]].m_Edge = uint16_t(e0 + m);
        }
        m_HalfEdges[e0].m_Twin = twin0;
        m_HalfEdges[twin0].m_Twin = e0;
        if (twin2 != kNone)
        {
            m_HalfEdges[e0 + 2].m_Twin = twin2;
            m_HalfEdges[twin2].m_Twin = uint16_t(e0 + 2);
        }
        const CVector3& a = m_Vertices[v0].m_Position;
        const CVector3& b = m_Vertices[v1].m_Position;
        const CVector3& c = m_Vertices[v2].m_Position;
        AddFace(Vec3Normalized(Vec3Cross(c - a, b - a)), uint16_t(e0 + 2));
        return e0;
    };
    for (std::vector<uint16_t>& loop : loops)
    {
        // A rim of four edges without P grows to five with the first triangle, then shrinks to
        // four, three and none: four triangles, one for each rim edge.
        while (loop.size() >= 3)
        {
            const uint16_t m0 = loop[0];
            if (m_HalfEdges[m0].m_Vertex == P)
            {
                const uint16_t m1 = loop[1];
                const uint16_t a = EndVertex(m0), b = EndVertex(m1);
                // a to P pairs with m0, b to a with m1; P to b stays open.
                const uint16_t e0 = addTriangle(a, P, b, m0, m1);
                const uint16_t pToB = uint16_t(e0 + 1);
                if (loop.size() == 3)
                {
                    // The last loop edge runs from b to P, the reverse of the open side, so
                    // pairing them closes the fan.
                    m_HalfEdges[pToB].m_Twin = loop[2];
                    m_HalfEdges[loop[2]].m_Twin = pToB;
                    loop.clear();
                }
                else
                {
                    loop.erase(loop.begin());
                    // The open side takes the place of m0 and m1, so the loop is still led by an
                    // edge from P.
                    loop[0] = pToB;
                }
            }
            else
            {
                const uint16_t a = m_HalfEdges[m0].m_Vertex, b = EndVertex(m0);
                // b to a pairs with m0; a to P and P to b stay open.
                const uint16_t e0 = addTriangle(b, a, P, m0, kNone);
                // Putting P to b in front and a to P at the end sends later passes through the
                // branch above.
                loop[0] = uint16_t(e0 + 2);
                loop.push_back(uint16_t(e0 + 1));
            }
        }
    }

    Compact();
    if (!Finalize())
    {
        Clear();
        return false;
    }
    return true;
}
