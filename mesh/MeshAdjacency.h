#pragma once

#include <cstdint>
#include <vector>

class CMeshGeometry;

// One directed edge of a face: half-edge 3f + c leaves corner c of face f.
struct MeshHalfEdge
{
    int32_t m_From = -1;
    int32_t m_To = -1;
    int32_t m_Face = -1;
    int32_t m_Next = -1;
    int32_t m_Prev = -1;
    int32_t m_Twin = -1; // -1 on a boundary
    // 1 for the first half-edge of an edge seen, 0 for the second of a pair.
    int32_t m_Primary = -1;
};

// Half-edge connectivity of a geometry's faces: built on demand, never
// stored.
class CMeshAdjacency
{
public:
    void Build(CMeshGeometry& geometry);

    MeshHalfEdge* GetHalfEdge(int32_t index);
    MeshHalfEdge* GetCornerEdge(int32_t face, int32_t corner)
    {
        return GetHalfEdge(3 * face + corner);
    }
    MeshHalfEdge* GetVertexEdge(int32_t vertex);
    // The half-edge leaving e's start vertex in the face across e's previous
    // edge; null at a boundary.
    MeshHalfEdge* RotateBack(const MeshHalfEdge* e);
    // The half-edge leaving e's start vertex in the face across e; null at a
    // boundary.
    MeshHalfEdge* RotateForward(const MeshHalfEdge* e);
    int32_t IndexOf(const MeshHalfEdge* e) const { return int32_t(e - m_HalfEdges.data()); }
    int32_t CornerOf(const MeshHalfEdge* e) const { return IndexOf(e) % 3; }
    // The half-edges around start's vertex: backwards until a boundary or
    // start again, then, after a boundary, forwards from start.
    void CollectFan(std::vector<MeshHalfEdge*>& list, MeshHalfEdge* start);
    // The face across the corner's edge, -1 on a boundary.
    int32_t GetNeighbourFace(int32_t face, int32_t corner);
    int32_t GetHalfEdgeCount() const { return int32_t(m_HalfEdges.size()); }

    std::vector<MeshHalfEdge> m_HalfEdges;
    std::vector<int32_t> m_VertexEdges;
};
