/*
 * Finds where boxes, spheres, points and other polyhedra lie relative to a convex polyhedron by
 * signed distances to its face planes, positive meaning outside. For a box, two corners per face
 * are enough: the one farthest along the normal and the one least far. Where the planes cannot
 * separate a box, ClassifyBox turns to 2D outlines, which ComputeProjections builds with
 * ConvexHull2D on first use and keeps in m_Projections. The face loops pass over slots whose
 * m_FirstEdge is kNone.
 */
#include "core/math/Polyhedron.h"

#include "core/math/Geometry.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <list>

// Returns -1 for a box found outside, 1 for one wholly inside and 0 otherwise. insideOnly asks
// just whether the box is inside, so 0 then also covers boxes that lie in front of a face. hint
// keeps the face that rejected the box last time; trying it first can settle a repeated query with
// one plane.
int CPolyhedron::ClassifyBox(const CBox& box, bool insideOnly, unsigned char* hint) const
{
    if (m_Faces.empty())
        return 0;
    if (hint && *hint < m_Faces.size())
    {
        const Face& f = m_Faces[*hint];
        if (insideOnly)
        {
            if (PlaneDistance(box.GetCorner(f.m_FarthestCorner), f.m_Plane) > 0.0f)
                return 0;
        }
        else if (PlaneDistance(box.GetCorner(f.m_NearestCorner), f.m_Plane) > 0.0f)
            return -1;
        *hint = 0xFF;
    }
    if (!box.Overlaps(m_Bounds))
        return -1;
    if (box.ContainsBox(m_Bounds))
        return 0;

    bool whollyInside = true;
    for (size_t i = 0; i < m_Faces.size(); ++i)
    {
        const Face& f = m_Faces[i];
        if (f.m_FirstEdge == kNone)
            continue;
        const float farDist = PlaneDistance(box.GetCorner(f.m_FarthestCorner), f.m_Plane);
        if (insideOnly)
        {
            if (farDist > 0.0f)
            {
                if (hint)
                    *hint = static_cast<unsigned char>(i);
                return 0;
            }
            continue;
        }
        if (PlaneDistance(box.GetCorner(f.m_NearestCorner), f.m_Plane) > 0.0f)
        {
            if (hint)
                *hint = static_cast<unsigned char>(i);
            return -1;
        }
        // A box touching a face from within has farDist 0 and is not wholly inside here, whereas
        // insideOnly accepts it.
        if (farDist >= 0.0f)
            whollyInside = false;
    }
    if (insideOnly || whollyInside)
        return 1;

    // The box may lie beside the polyhedron, across no single plane: its
    // shadow on an axis plane then misses the polyhedron's outline there.
    if (m_Projections[0].empty())
        ComputeProjections();
    for (int pair = 0; pair < 3; ++pair)
    {
        const int u = pair, v = (pair + 1) % 3;
        for (const HullLine& line : m_Projections[pair])
        {
            const float cu = (line.m_NearestCorner & 1) ? box.max[u] : box.min[u];
            const float cv = (line.m_NearestCorner & 2) ? box.max[v] : box.min[v];
            if (line.a * cu + line.b * cv + line.c > 0.0f)
                return -1;
        }
    }
    return 0;
}

// Fills a cache from a const method. ClassifyBox looks only at m_Projections[0] to see whether the
// outlines exist, so code that moves vertices must have that one emptied to get them rebuilt.
void CPolyhedron::ComputeProjections() const
{
    if (m_Vertices.empty() || m_Vertices.size() > 30)
        DebugPrintf("CPolyhedron: Bad Number of Vertices - %d\n", int(m_Vertices.size()));
    std::vector<CVector2> projected(m_Vertices.size());
    std::vector<int> hull;
    for (int pair = 0; pair < 3; ++pair)
    {
        std::vector<HullLine>& outline = m_Projections[pair];
        outline.clear();
        const int u = pair, v = (pair + 1) % 3;
        for (size_t i = 0; i < m_Vertices.size(); ++i)
            projected[i] = {m_Vertices[i].m_Position[u], m_Vertices[i].m_Position[v]};
        if (!ConvexHull2D(projected.data(), int(projected.size()), hull) || hull.size() <= 2)
            continue;
        for (size_t i = 0; i + 1 < hull.size(); ++i)
        {
            const CVector2& t = projected[size_t(hull[i])];
            const CVector2& w = projected[size_t(hull[i + 1])];
            HullLine line;
            // The hull runs clockwise, which makes the outside positive: the unit square's left
            // edge from (0, 0) to (0, 1) gives a = -1, b = 0, c = 0, positive where x is negative.
            // The line is not scaled to unit length, as only its sign is used.
            line.a = t.y - w.y;
            line.b = w.x - t.x;
            line.c = -line.a * t.x - line.b * t.y;
            // A set bit takes the box's maximum on that axis, 1 for u and 2 for v: a = 2, b = -3
            // gives farthest corner 1 and nearest corner 2.
            line.m_FarthestCorner = (line.a > 0.0f ? 1 : 0) | (line.b > 0.0f ? 2 : 0);
            line.m_NearestCorner = 3 & ~line.m_FarthestCorner;
            outline.push_back(line);
        }
    }
}

// A Graham scan. On success the output is a closed clockwise ring of indices, the pivot both first
// and last: (0, 0), (1, 0), (1, 1), (0, 1) give 0, 3, 2, 1, 0. It fails when there are no points,
// when they span fewer than two directions from the pivot, or when the stack collapses.
bool ConvexHull2D(const CVector2* points, int count, std::vector<int>& output)
{
    output.clear();
    if (count <= 0)
        return false;
    // Seen from the lowest point, leftmost on ties, the others lie at angles between 0 and pi, so
    // sorting by atan2 meets no wrap-around.
    int pivot = 0;
    for (int i = 1; i < count; ++i)
    {
        if (points[i].y < points[pivot].y ||
            (points[i].y == points[pivot].y && points[i].x < points[pivot].x))
            pivot = i;
    }
    struct Entry
    {
        int index;
        float angle, distance2;
    };
    // By increasing angle about the pivot; of points in one direction only
    // the farthest stays.
    std::list<Entry> ordered;
    const CVector2& p = points[pivot];
    for (int i = 0; i < count; ++i)
    {
        const float du = points[i].x - p.x, dv = points[i].y - p.y;
        const Entry entry = {i, std::atan2(dv, du), du * du + dv * dv};
        // The pivot and its duplicates have no direction to sort by.
        if (entry.distance2 == 0.0f)
            continue;
        auto it = ordered.begin();
        for (; it != ordered.end(); ++it)
        {
            if (std::fabs(it->angle - entry.angle) < 1e-6f)
            {
                if (entry.distance2 > it->distance2)
                    *it = entry;
                break;
            }
            if (it->angle > entry.angle)
            {
                ordered.insert(it, entry);
                break;
            }
        }
        if (it == ordered.end())
            ordered.push_back(entry);
    }
    // Appended after the sorting, so its angle of 0 is never compared; it makes the scan close the
    // ring.
    ordered.push_back({pivot, 0.0f, 0.0f});
    if (ordered.size() < 3)
        return false;

    // The stack's top is the output's front.
    std::vector<int> stack = {pivot};
    for (int k = 0; k < 2; ++k)
    {
        stack.push_back(ordered.front().index);
        ordered.pop_front();
    }
    while (!ordered.empty())
    {
        const CVector2& T = points[stack[stack.size() - 1]];
        const CVector2& S = points[stack[stack.size() - 2]];
        const CVector2& F = points[ordered.front().index];
        // Positive for a left turn at T on the way from S to F. Otherwise T is no corner: it is
        // popped, and the same F is tried again on the shorter stack.
        const float cross = (S.y - T.y) * (F.x - T.x) - (F.y - T.y) * (S.x - T.x);
        if (cross > 0.0f)
        {
            stack.push_back(ordered.front().index);
            ordered.pop_front();
        }
        else
        {
            stack.pop_back();
            if (stack.size() == 1)
            {
                output = stack;
                return false;
            }
        }
    }
    output.assign(stack.rbegin(), stack.rend());
    return true;
}

// Both shapes being convex, the vertices suffice. Each must lie at least margin behind every face;
// with margin 0 a vertex on the surface still passes.
bool CPolyhedron::ContainsPolyhedron(const CPolyhedron& other, float margin) const
{
    for (const Vertex& v : other.m_Vertices)
    {
        if (ClassifySphere(v.m_Position, margin) != 1)
            return false;
    }
    return true;
}

// Each face that p is in front of offers its foot point q, or points on its edges if q lies past a
// neighbour. For the unit cube and p = (2, 2, 0.5), face x = 1 gives q = (1, 2, 0.5), which is
// past y = 1, so (1, 1, 0.5) is offered.
CVector3 CPolyhedron::GetClosestPoint(const CVector3& p) const
{
    // A point inside or on the surface is its own nearest point.
    CVector3 best = p;
    float bestDistance2 = FLT_MAX;
    for (const Face& f : m_Faces)
    {
        if (f.m_FirstEdge == kNone)
            continue;
        const float d = PlaneDistance(p, f.m_Plane);
        if (d < 0.0f)
            continue;
        const CVector3 q = p - f.m_Normal * d;
        auto offer = [&](const CVector3& candidate)
        {
            // Distances are compared from p, although edge points are sought from q. As q is p's
            // foot on the face plane, the nearest point of an edge in that plane is the same for
            // both.
            const float d2 = (candidate - p).LengthSquared();
            if (d2 < bestDistance2)
            {
                bestDistance2 = d2;
                best = candidate;
            }
        };
        bool overshot = false;
        uint16_t e = f.m_FirstEdge;
        size_t steps = 0;
        do
        {
            const uint16_t across = NeighbourFace(e);
            if (across != kNone && across < m_Faces.size())
            {
                const Face& n = m_Faces[across];
                const bool parallel =
                    std::fabs(std::fabs(Vec3Dot(f.m_Normal, n.m_Normal)) - 1.0f) < 0.01f;
                if (!parallel && PlaneDistance(q, n.m_Plane) > 0.0f)
                {
                    offer(ClosestPointOnSegment(m_Vertices[m_HalfEdges[e].m_Vertex].m_Position,
                                                m_Vertices[EndVertex(e)].m_Position, q));
                    overshot = true;
                }
            }
            e = m_HalfEdges[e].m_Next;
        } while (e != f.m_FirstEdge && ++steps < m_HalfEdges.size());
        if (!overshot)
            offer(q);
    }
    return best;
}

float CPolyhedron::GetDistance(const CVector3& p) const
{
    return (GetClosestPoint(p) - p).Length();
}

// A set bit means that the box reaches in front of a face. Faces 32 apart share a bit, so face 33
// sets bit 1.
uint32_t CPolyhedron::ComputeClipFlags(const CBox& box) const
{
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Faces.size(); ++i)
    {
        const Face& f = m_Faces[i];
        if (f.m_FirstEdge != kNone &&
            PlaneDistance(box.GetCorner(f.m_FarthestCorner), f.m_Plane) > 0.0f)
            mask |= 1u << (i % 32);
    }
    return mask;
}

bool CPolyhedron::ContainsPoint(const CVector3& p) const
{
    return GetMaxPlaneDistance(p) <= 0.0f;
}

// For a point inside, this is minus the distance to the nearest face plane. With no face in use it
// is -FLT_MAX.
float CPolyhedron::GetMaxPlaneDistance(const CVector3& p) const
{
    float best = -FLT_MAX;
    for (const Face& f : m_Faces)
    {
        if (f.m_FirstEdge != kNone)
            best = std::max(best, PlaneDistance(p, f.m_Plane));
    }
    return best;
}

int CPolyhedron::ClassifySphere(const CVector3& centre, float radius) const
{
    bool straddles = false;
    for (const Face& f : m_Faces)
    {
        if (f.m_FirstEdge == kNone)
            continue;
        const float d = PlaneDistance(centre, f.m_Plane);
        if (d > radius)
            return -1;
        // No early return here, since a later face may still show the sphere to be outside.
        if (d > -radius)
            straddles = true;
    }
    return straddles ? 0 : 1;
}
