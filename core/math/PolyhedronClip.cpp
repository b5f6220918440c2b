/*
 * Cuts a half-edge mesh down to the part behind a plane, and intersects polyhedra by a series of
 * such cuts. ClipByPlane decides from vertex distances whether an edit is needed, then trims the
 * faces, collects the edges left open in cap and closes them with one new face. The other members
 * feed it planes and stop at the first cut that returns false. ClipPolygonByPolyhedron leaves the
 * volume alone and clips a list of point indices against its face planes.
 */
#include "core/math/Polyhedron.h"

#include "platform/DebugPrint.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

// Keeps the side where PlaneDistance is negative. False means nothing usable is left and the
// polyhedron has been cleared; true covers both a finished cut and a plane that needed none.
bool CPolyhedron::ClipByPlane(const CPlane& plane, float epsilon)
{
    const size_t vertexCount = m_Vertices.size();
    std::vector<float> dist(vertexCount);
    bool anyAbove = false, allAtOrAbove = true;
    for (size_t i = 0; i < vertexCount; ++i)
    {
        float d = PlaneDistance(m_Vertices[i].m_Position, plane);
        // Snapping near-plane vertices to exactly 0 lets the tests below compare with 0.0f, and
        // makes such a vertex serve as the cut point itself instead of producing a sliver edge.
        if (std::fabs(d) < epsilon)
            d = 0.0f;
        dist[i] = d;
        anyAbove = anyAbove || d > 0.0f;
        allAtOrAbove = allAtOrAbove && d >= 0.0f;
    }
    if (!anyAbove)
        return true;
    if (allAtOrAbove)
    {
        Clear();
        return false;
    }

    // Faces lying in the plane, or cut by it along one of their own edges,
    // leave no clean cut: the centroid decides for the whole polyhedron.
    const size_t faceCount = m_Faces.size();
    std::vector<int> below(faceCount, 0), above(faceCount, 0);
    // This pass only counts, so returning true from it leaves the mesh as it was. The trimming
    // pass uses below and above again.
    for (size_t f = 0; f < faceCount; ++f)
    {
        const uint16_t first = m_Faces[f].m_FirstEdge;
        if (first == kNone)
            continue;
        int on = 0;
        bool edgeInPlane = false;
        uint16_t e = first;
        size_t steps = 0;
        do
        {
            const float ds = dist[m_HalfEdges[e].m_Vertex];
            const float de = dist[EndVertex(e)];
            on += ds == 0.0f;
            below[f] += ds < 0.0f;
            above[f] += ds > 0.0f;
            edgeInPlane = edgeInPlane || (ds == 0.0f && de == 0.0f);
            e = m_HalfEdges[e].m_Next;
        } while (e != first && ++steps < m_HalfEdges.size());
        if (on > 2 || (edgeInPlane && below[f] > 0 && above[f] > 0))
        {
            if (PlaneDistance(m_Centroid, plane) > 0.0f)
            {
                Clear();
                return false;
            }
            return true;
        }
    }

    std::unordered_map<uint32_t, uint16_t> cutVertices;
    std::vector<uint16_t> deleted, cap;
    for (size_t f = 0; f < faceCount; ++f)
    {
        const uint16_t first = m_Faces[f].m_FirstEdge;
        if (first == kNone)
            continue;
        // Exit is where the ring reaches the plane from the kept side, entry where it comes back.
        // One new edge will bridge them, unless both are the same vertex and the face merely
        // touches the plane.
        uint16_t exitVertex = kNone, exitEdge = kNone, entryVertex = kNone, entryEdge = kNone;
        bool hadEdgeInPlane = false;
        uint16_t e = first;
        size_t steps = 0;
        do
        {
            const uint16_t next = m_HalfEdges[e].m_Next;
            const uint16_t s = m_HalfEdges[e].m_Vertex, t = m_HalfEdges[next].m_Vertex;
            const float ds = dist[s], dt = dist[t];
            if (ds == 0.0f && dt == 0.0f)
            {
                hadEdgeInPlane = true;
                // An edge in the plane already borders the cut, so the face on the kept side gives
                // it to the cap. Seen from a face on the far side it is deleted.
                if (below[f] > 0)
                {
                    cap.push_back(e);
                    m_Faces[f].m_FirstEdge = e;
                }
                else if (above[f] > 0)
                    deleted.push_back(e);
            }
            else if (ds <= 0.0f && dt <= 0.0f)
            {
                if (ds < 0.0f && dt == 0.0f)
                {
                    exitVertex = t;
                    exitEdge = e;
                }
                if (ds == 0.0f)
                {
                    entryVertex = s;
                    entryEdge = e;
                }
                m_Faces[f].m_FirstEdge = e;
            }
            else if (ds >= 0.0f && dt >= 0.0f)
                deleted.push_back(e);
            else
            {
                // The larger index goes in the high half, so both faces sharing an edge find the
                // same cut vertex: 3 to 7 and 7 to 3 both give (7 << 16) | 3.
                const uint32_t key = (uint32_t(std::max(s, t)) << 16) | std::min(s, t);
                auto found = cutVertices.find(key);
                uint16_t cut;
                if (found != cutVertices.end())
                    cut = found->second;
                else
                {
                    const CVector3& ps = m_Vertices[s].m_Position;
                    const CVector3& pt = m_Vertices[t].m_Position;
                    // The signs differ here, so the divisor is not zero: ds = -1 and dt = 3 give
                    // 0.25, a quarter of the way from s to t.
                    const float param = ds / (ds - dt);
                    m_Vertices.push_back({ps + (pt - ps) * param, 0xFFFFFFFFu});
                    cut = uint16_t(m_Vertices.size() - 1);
                    cutVertices.emplace(key, cut);
                }
                if (ds < 0.0f)
                {
                    exitVertex = cut;
                    exitEdge = e;
                }
                else
                {
                    entryVertex = cut;
                    entryEdge = e;
                }
                m_Faces[f].m_FirstEdge = e;
            }
            e = next;
        } while (e != first && ++steps < m_HalfEdges.size());

        if (exitVertex != kNone && entryVertex != kNone && exitVertex != entryVertex &&
            !hadEdgeInPlane)
        {
            const uint16_t added = AddHalfEdge(exitVertex, uint16_t(f), kNone, entryEdge);
            m_HalfEdges[exitEdge].m_Next = added;
            m_Faces[f].m_FirstEdge = added;
            cap.push_back(added);
            // The start vertex moves only after the walk, which looks up dist through m_Vertex;
            // dist has no entries for cut vertices.
            m_HalfEdges[entryEdge].m_Vertex = entryVertex;
        }
        if (below[f] == 0)
            m_Faces[f].m_FirstEdge = kNone;
    }

    // Dead edges, vertices and faces are marked with kNone, not erased, so the indices held in cap
    // and in the links stay valid until Compact().
    for (uint16_t e : deleted)
        m_HalfEdges[e].m_Face = kNone;
    for (size_t i = 0; i < vertexCount; ++i)
    {
        if (dist[i] > 0.0f)
            m_Vertices[i].m_Edge = kNone;
    }

    // Chains the cap edges so that each starts where the one before ends. With 5-6, 8-5, 6-8 the
    // last is swapped into second place, leaving 5-6, 6-8, 8-5.
    for (size_t i = 0; i + 1 < cap.size(); ++i)
    {
        const uint16_t end = EndVertex(cap[i]);
        size_t k = i + 1;
        while (k < cap.size() && m_HalfEdges[cap[k]].m_Vertex != end)
            ++k;
        if (k == cap.size())
        {
            DebugPrintf("CPolyhedron: Error! Clip Face does not form loop!\n");
            Clear();
            return false;
        }
        std::swap(cap[i + 1], cap[k]);
    }

    // Close the cut with one face whose edges pair with the cap's.
    const uint16_t capFace = uint16_t(m_Faces.size());
    const uint16_t firstAdded = uint16_t(m_HalfEdges.size());
    // Twins run the opposite way, so the chain is walked backwards: A-B, B-C, C-A give A-C, C-B,
    // B-A. next is the index the following AddHalfEdge will fill, which relies on new edges being
    // appended at the end.
    for (size_t k = cap.size(); k-- > 0;)
    {
        const uint16_t start = EndVertex(cap[k]);
        const uint16_t next = k == 0 ? firstAdded : uint16_t(m_HalfEdges.size() + 1);
        const uint16_t added = AddHalfEdge(start, capFace, cap[k], next);
        m_HalfEdges[cap[k]].m_Twin = added;
        m_Vertices[start].m_Edge = added;
    }
    if (!cap.empty())
        AddFace(plane.normal, uint16_t(m_HalfEdges.size() - 1));

    Compact();
    if (!Finalize())
    {
        Clear();
        return false;
    }
    return true;
}

bool CPolyhedron::ClipByPointAndNormal(const CVector3& point, const CVector3& normal, float epsilon)
{
    CPlane plane;
    return ClipByPlane(plane.FromPointNormal(point, normal), epsilon);
}

bool CPolyhedron::ClipByPolyhedron(const CPolyhedron& other)
{
    // The tolerance follows the larger of the two bounds: an extent of about 100 gives 0.0001.
    const float epsilon =
        1e-6f * std::max(Vec3ApproxLength(m_Bounds.max - m_Bounds.min),
                         Vec3ApproxLength(other.m_Bounds.max - other.m_Bounds.min));
    // Copied first: other may be this polyhedron.
    std::vector<CPlane> planes;
    for (const Face& f : other.m_Faces)
    {
        if (f.m_FirstEdge != kNone)
            planes.push_back(f.m_Plane);
    }
    for (const CPlane& plane : planes)
    {
        if (!ClipByPlane(plane, epsilon))
            return false;
    }
    return true;
}

bool CPolyhedron::SetIntersection(const CPolyhedron& a, const CPolyhedron& b)
{
    if (&b == this)
    {
        const CPolyhedron copy = b;
        *this = a;
        return ClipByPolyhedron(copy);
    }
    *this = a;
    return ClipByPolyhedron(b);
}

// Returns indices into points in polygon order. Cut points are appended and dropped ones stay in
// points, so only the returned list tells which count. That list is a static buffer which the next
// call overwrites.
const std::vector<int>& ClipPolygonByPolyhedron(const CPolyhedron& volume,
                                                std::vector<CVector3>& points)
{
    static std::vector<int> s_Current, s_Other;
    s_Current.clear();
    for (size_t i = 0; i < points.size(); ++i)
        s_Current.push_back(int(i));
    for (int f = 0; f < volume.GetFaceCount(); ++f)
    {
        const CPolyhedron::Face& face = volume.GetFace(f);
        if (face.m_FirstEdge == CPolyhedron::kNone)
            continue;
        s_Other.clear();
        // With fewer than three indices s_Other stays empty, and so does the result after the
        // swap.
        if (s_Current.size() >= 3)
        {
            int prev = s_Current.back();
            for (int cur : s_Current)
            {
                const float dp = PlaneDistance(points[size_t(prev)], face.m_Plane);
                const float dc = PlaneDistance(points[size_t(cur)], face.m_Plane);
                auto addCut = [&]
                {
                    const CVector3 a = points[size_t(prev)], b = points[size_t(cur)];
                    points.push_back(a + (b - a) * (dp / (dp - dc)));
                    s_Other.push_back(int(points.size() - 1));
                };
                // Leaving the volume adds the cut; entering adds the cut and then cur, which keeps
                // the order. dp = -2 and dc = 6 put the cut at -2 / -8 = 0.25. A point on the
                // plane counts as outside.
                if (dp < 0.0f && dc >= 0.0f)
                    addCut();
                else if (dp < 0.0f && dc < 0.0f)
                    s_Other.push_back(cur);
                else if (dp >= 0.0f && dc < 0.0f)
                {
                    addCut();
                    s_Other.push_back(cur);
                }
                prev = cur;
            }
        }
        std::swap(s_Current, s_Other);
    }
    return s_Current;
}
