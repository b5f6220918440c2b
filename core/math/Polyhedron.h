#pragma once

#include "core/math/Box.h"
#include "core/math/Plane.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class CCameraView;

// A closed convex polyhedron held as a half-edge mesh with an outward plane
// per face (signed distance positive outside), its bounds and centroid. The
// camera's view frustum is one; culling asks it about boxes.
//
// Faces run clockwise seen from outside: for consecutive vertices a, b, c of
// a face the outward normal is along (c - a) x (b - a). Indices are 16-bit and
// 0xFFFF means none or deleted.
//
// Built so far: the frustum builders, the upkeep every builder ends with, and
// the plane tests. The projected outlines that also reject boxes lying beside
// the polyhedron inside all its planes come with the visibility code; until
// then such boxes classify as 0 (undecided), which culling draws.
class CPolyhedron
{
public:
    static constexpr uint16_t kNone = 0xFFFF;

    struct Vertex
    {
        CVector3 m_Position;
        // One half-edge starting here; 0xFFFFFFFF while unknown.
        uint32_t m_Edge;
    };

    struct HalfEdge
    {
        uint16_t m_Vertex; // start vertex
        uint16_t m_Face;   // face on its left; kNone when deleted
        uint16_t m_Twin;   // opposite half-edge of the neighbouring face
        uint16_t m_Next;   // following half-edge around the same face
    };

    struct Face
    {
        // Box-corner numbers (bit 0 max x, bit 1 max y, bit 2 max z) that
        // maximise and minimise n.corner for any axis-aligned box.
        uint16_t m_FarthestCorner;
        uint16_t m_NearestCorner;
        CPlane m_Plane;
        CVector3 m_Normal;
        uint16_t m_FirstEdge; // kNone for a deleted face
        uint16_t m_Visible;
    };

    CPolyhedron() = default;

    // Empties the mesh; centroid and bounds keep their last values.
    void Clear();
    // Bounds, centroid and face planes, then the consistency checks.
    bool Finalize();
    void ComputeBounds();
    void ComputeCentroid();
    void ComputeFacePlanes();

    // The view's volume: the eight-corner frustum between the near and far
    // planes when closed, else the five-corner pyramid from the eye to the
    // far plane. The face order and count are fixed (the render context pairs
    // the faces of two frusta by index). Empty and false when inconsistent.
    bool BuildFromShape(const CCameraView& view, bool closed);
    bool BuildPyramidFromView(const CCameraView& view);
    bool BuildFrustumFromView(const CCameraView& view);

    // A point on the face's plane: the start of its first half-edge.
    const CVector3& GetFacePoint(int face) const;

    // 1 inside every face plane, -1 proven outside, 0 otherwise. With
    // insideOnly: 1 inside, 0 when a plane cuts it or it encloses the
    // polyhedron's bounds, -1 when it misses the bounds. hint (may be null)
    // names the face that decided the previous call for the same object
    // (0xFF for none) and is updated.
    int ClassifyBox(const CBox& box, bool insideOnly, unsigned char* hint) const;
    // Bit i (mod 32) set when face i's plane does not hold the whole box.
    uint32_t ComputeClipFlags(const CBox& box) const;
    // Points on a plane count as inside.
    bool ContainsPoint(const CVector3& p) const;
    float GetMaxPlaneDistance(const CVector3& p) const;
    int ClassifySphere(const CVector3& centre, float radius) const;

    int GetVertexCount() const { return int(m_Vertices.size()); }
    int GetHalfEdgeCount() const { return int(m_HalfEdges.size()); }
    int GetFaceCount() const { return int(m_Faces.size()); }
    const Vertex& GetVertex(int i) const { return m_Vertices[size_t(i)]; }
    const HalfEdge& GetHalfEdge(int i) const { return m_HalfEdges[size_t(i)]; }
    const Face& GetFace(int i) const { return m_Faces[size_t(i)]; }
    const CBox& GetBounds() const { return m_Bounds; }
    const CVector3& GetCentroid() const { return m_Centroid; }

private:
    bool CheckConsistency() const;

    std::vector<Vertex> m_Vertices;
    std::vector<HalfEdge> m_HalfEdges;
    std::vector<Face> m_Faces;
    CVector3 m_Centroid = {0.0f, 0.0f, 0.0f};
    CBox m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};
