#include "mesh/MeshAdjacency.h"

#include "mesh/MeshGeometry.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

void CMeshAdjacency::Build(CMeshGeometry& geometry)
{
    // Two faces that use an edge in the same direction, or a third face on
    // an edge, would pair here into half-edges whose walks step onto another
    // vertex's corners; the repair first moves such faces onto copies of
    // their vertices, so the counts below are the repaired ones.
    geometry.RepairConnectivity(nullptr);
    const int32_t faces = geometry.GetFaceCount();
    const int64_t vertices = geometry.GetVertexCount();
    m_HalfEdges.assign(size_t(faces) * 3, MeshHalfEdge());
    m_VertexEdges.assign(size_t(vertices), -1);
    std::unordered_map<int64_t, int32_t> edges;
    edges.reserve(size_t(faces) * 3);
    for (int32_t i = 0; i < faces * 3; ++i)
    {
        const int32_t f = i / 3, c = i % 3;
        MeshHalfEdge& e = m_HalfEdges[size_t(i)];
        e.m_From = geometry.GetFaceVertex(f, c);
        e.m_To = geometry.GetFaceVertex(f, (c + 1) % 3);
        e.m_Face = f;
        e.m_Next = 3 * f + (c + 1) % 3;
        e.m_Prev = 3 * f + (c + 2) % 3;
        e.m_Primary = 1;
        if (e.m_From >= 0 && e.m_From < vertices)
            m_VertexEdges[size_t(e.m_From)] = i;
        const int64_t lo = std::min(e.m_From, e.m_To), hi = std::max(e.m_From, e.m_To);
        const int64_t key = hi + vertices * lo;
        auto [it, inserted] = edges.emplace(key, i);
        if (inserted)
            continue;
        const int32_t j = it->second;
        MeshHalfEdge& other = m_HalfEdges[size_t(j)];
        if (e.m_Twin != -1 || other.m_Twin != -1)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Malformed Mesh around face number %d!\n",
                          int(f));
            DebugPrintf("%s", message);
        }
        e.m_Twin = j;
        other.m_Twin = i;
        other.m_Primary = 0;
    }
}

MeshHalfEdge* CMeshAdjacency::GetHalfEdge(int32_t index)
{
    if (index < 0 || size_t(index) >= m_HalfEdges.size())
        return nullptr;
    return &m_HalfEdges[size_t(index)];
}

MeshHalfEdge* CMeshAdjacency::GetVertexEdge(int32_t vertex)
{
    if (vertex < 0 || size_t(vertex) >= m_VertexEdges.size())
        return nullptr;
    return GetHalfEdge(m_VertexEdges[size_t(vertex)]);
}

MeshHalfEdge* CMeshAdjacency::RotateBack(const MeshHalfEdge* e)
{
    if (!e)
        return nullptr;
    const MeshHalfEdge* prev = GetHalfEdge(e->m_Prev);
    return prev ? GetHalfEdge(prev->m_Twin) : nullptr;
}

MeshHalfEdge* CMeshAdjacency::RotateForward(const MeshHalfEdge* e)
{
    if (!e)
        return nullptr;
    const MeshHalfEdge* twin = GetHalfEdge(e->m_Twin);
    return twin ? GetHalfEdge(twin->m_Next) : nullptr;
}

void CMeshAdjacency::CollectFan(std::vector<MeshHalfEdge*>& list, MeshHalfEdge* start)
{
    if (!start)
        return;
    list.push_back(start);
    // A malformed mesh may pair edges so that the walk never returns to
    // start; no fan has more half-edges than the mesh.
    size_t steps = m_HalfEdges.size();
    MeshHalfEdge* e = RotateBack(start);
    for (; e && e != start && steps > 0; --steps)
    {
        list.push_back(e);
        e = RotateBack(e);
    }
    if (e)
        return;
    e = RotateForward(start);
    for (; e && e != start && steps > 0; --steps)
    {
        list.push_back(e);
        e = RotateForward(e);
    }
}

int32_t CMeshAdjacency::GetNeighbourFace(int32_t face, int32_t corner)
{
    const MeshHalfEdge* e = GetCornerEdge(face, corner);
    const MeshHalfEdge* twin = e ? GetHalfEdge(e->m_Twin) : nullptr;
    return twin ? twin->m_Face : -1;
}
