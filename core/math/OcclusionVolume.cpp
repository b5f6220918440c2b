/*
 * Extrudes an occluder away from a camera's eye into a closed volume behind it. Faces are split
 * into those toward the eye and those turned away, the edges between the two groups are chained
 * into a loop, and the mesh is assembled from the front faces, one side per loop edge and a cap.
 * Copied half-edges first carry the occluder's indices and are remapped in a second pass; sides
 * and cap use precomputed indices, so the order of additions fixes the numbering.
 */
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"

#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool CPolyhedron::BuildOcclusionVolume(const CCameraView& view, const CPolyhedron& occluder)
{
    // Nothing is added until the silhouette is chained, so the returns before that leave the
    // polyhedron empty. Passing it as its own occluder just empties it.
    Clear();
    if (occluder.m_Faces.empty() || &occluder == this)
        return false;
    const CVector3 eye = view.m_XForm.position;
    std::vector<uint8_t> front(occluder.m_Faces.size(), 0);
    // This reads the face planes, so the occluder must already be finalised. An eye strictly
    // inside is behind every plane, which leaves the silhouette empty.
    for (size_t f = 0; f < occluder.m_Faces.size(); ++f)
        front[f] = PlaneDistance(eye, occluder.m_Faces[f].m_Plane) >= 0.0f;
    auto isFront = [&](uint16_t face) { return face < front.size() && front[face] != 0; };

    // Half-edges of faces turned away whose twins face the eye.
    std::vector<uint16_t> silhouette;
    for (size_t e = 0; e < occluder.m_HalfEdges.size(); ++e)
    {
        const HalfEdge& h = occluder.m_HalfEdges[e];
        if (h.m_Twin == kNone || h.m_Face == kNone || h.m_Face >= front.size() || isFront(h.m_Face))
            continue;
        if (isFront(occluder.m_HalfEdges[h.m_Twin].m_Face))
            silhouette.push_back(uint16_t(e));
    }
    if (silhouette.empty())
        return false;
    const size_t n = silhouette.size();
    // Puts the edges in walking order: slot i + 1 receives the edge that starts where edge i ends.
    // For edges 1-2, 3-1, 2-3 the first step swaps the last two.
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const uint16_t end = occluder.EndVertex(silhouette[i]);
        size_t k = i + 1;
        while (k < n && occluder.m_HalfEdges[silhouette[k]].m_Vertex != end)
            ++k;
        if (k == n)
        {
            DebugPrintf("Occluder: Warning! Silhouette edges do not form loop!\n");
            return false;
        }
        std::swap(silhouette[i + 1], silhouette[k]);
    }

    // The occluder's vertices and its front faces, renumbered.
    m_Vertices = occluder.m_Vertices;
    std::vector<uint16_t> edgeMap(occluder.m_HalfEdges.size(), kNone);
    for (size_t f = 0; f < occluder.m_Faces.size(); ++f)
    {
        const Face& face = occluder.m_Faces[f];
        if (!front[f] || face.m_FirstEdge == kNone)
            continue;
        const uint16_t newFace = uint16_t(m_Faces.size());
        uint16_t last = kNone;
        uint16_t e = face.m_FirstEdge;
        size_t steps = 0;
        do
        {
            const HalfEdge& h = occluder.m_HalfEdges[e];
            last = AddHalfEdge(h.m_Vertex, newFace, h.m_Twin, h.m_Next);
            edgeMap[e] = last;
            e = h.m_Next;
        } while (e != face.m_FirstEdge && ++steps < occluder.m_HalfEdges.size());
        AddFace(face.m_Normal, last);
    }
    const uint16_t F0 = uint16_t(m_Faces.size());
    std::vector<uint16_t> silhouetteCopy(n);
    for (size_t i = 0; i < n; ++i)
    {
        const HalfEdge& h = occluder.m_HalfEdges[silhouette[i]];
        // The side faces are added later in this same order, which is what makes F0 + i the right
        // number. The next link stays kNone until the side's other edges are numbered.
        silhouetteCopy[i] = AddHalfEdge(h.m_Vertex, uint16_t(F0 + i), h.m_Twin, kNone);
        edgeMap[silhouette[i]] = silhouetteCopy[i];
    }
    for (HalfEdge& h : m_HalfEdges)
    {
        if (h.m_Next < edgeMap.size())
            h.m_Next = edgeMap[h.m_Next];
        // A front edge on the silhouette finds the copied edge here, which joins the front faces
        // to the sides.
        h.m_Twin = h.m_Twin < edgeMap.size() ? edgeMap[h.m_Twin] : kNone;
    }
    for (Vertex& v : m_Vertices)
        v.m_Edge = v.m_Edge < edgeMap.size() && edgeMap[v.m_Edge] != kNone ? edgeMap[v.m_Edge]
                                                                           : 0xFFFFFFFFu;

    const CVector3 closest = occluder.GetClosestPoint(eye);
    const float e = (closest - eye).Length();
    // An eye inside is its own closest point and gives e = 0. The test also keeps the division by
    // e below away from zero.
    if (e < 0.1f)
    {
        DebugPrintf("CPolyhyedron: Disabling Occluder - Camera is Too Close!\n");
        Clear();
        return false;
    }
    const CVector3 dir = (closest - eye) * (1.0f / e);
    const CVector3 size = occluder.m_Bounds.max - occluder.m_Bounds.min;
    const float length = std::min(
        e + std::fabs(size.x) + std::fabs(size.y) + std::fabs(size.z) + 2.0f * view.m_Far, 5000.0f);

    // Every extruded vertex lies in the plane at that length along dir.
    const uint16_t M = uint16_t(m_HalfEdges.size());
    const size_t V0 = m_Vertices.size();
    for (size_t i = 0; i < n; ++i)
    {
        const CVector3& a = m_Vertices[occluder.m_HalfEdges[silhouette[i]].m_Vertex].m_Position;
        const CVector3 v = a - eye;
        const float s = Vec3Dot(v, dir);
        // Scaling by length / s makes the component along dir equal to length: with dir (1, 0, 0),
        // v (2, 1, 0) and length 100 the factor is 50 and the offset (100, 50, 0).
        m_Vertices.push_back({s == 0.0f ? a : eye + v * (length / s), uint32_t(M + 3 * i + 2)});
    }
    auto extruded = [&](size_t i) { return uint16_t(V0 + i % n); };
    // Besides its silhouette copy, side i owns half-edges M + 3i to M + 3i + 2, and cap edge i is
    // M + 3n + i. With M = 20 and n = 4, side 0 has 20, 21 and 22, whose twins are 25, 32 and 29.
    for (size_t i = 0; i < n; ++i)
    {
        const size_t next = (i + 1) % n, prev = (i + n - 1) % n;
        const uint16_t a = m_HalfEdges[silhouetteCopy[i]].m_Vertex;
        const uint16_t b = m_HalfEdges[silhouetteCopy[next]].m_Vertex;
        const uint16_t side = uint16_t(F0 + i);
        m_HalfEdges[silhouetteCopy[i]].m_Next = uint16_t(M + 3 * i);
        AddHalfEdge(b, side, uint16_t(M + 3 * next + 2), uint16_t(M + 3 * i + 1));
        AddHalfEdge(extruded(next), side, uint16_t(M + 3 * n + i), uint16_t(M + 3 * i + 2));
        AddHalfEdge(extruded(i), side, uint16_t(M + 3 * prev), silhouetteCopy[i]);
        const CVector3& pa = m_Vertices[a].m_Position;
        AddFace(Vec3Normalized(Vec3Cross(m_Vertices[extruded(next)].m_Position - pa,
                                         m_Vertices[b].m_Position - pa)),
                uint16_t(M + 3 * i + 2));
    }
    const uint16_t cap = uint16_t(F0 + n);
    for (size_t i = 0; i < n; ++i)
        AddHalfEdge(extruded(i), cap, uint16_t(M + 3 * i + 1), uint16_t(M + 3 * n + (i + 1) % n));
    AddFace(dir, uint16_t(M + 4 * n - 1));

    // Occluder vertices used only by back faces are still in the list, so they count in the bounds
    // and centroid.
    if (!Finalize())
    {
        Clear();
        return false;
    }
    return true;
}
