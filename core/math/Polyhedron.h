#pragma once

#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Plane.h"
#include "core/math/Vector2.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <functional>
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
// Builders (the view volumes, clipping, hulls, occlusion volumes) either leave
// a finalised, consistent polyhedron and return true, or leave it empty and
// return false. Three 2D outlines of the shape, projected on the axis planes
// and built on first need, reject boxes that lie beside it inside all its
// planes; operations that shrink or grow the shape keep them, which only
// makes that rejection more lenient.
//
// The clipping scratch lists are program-wide: main thread only.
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

    // A line a*u + b*v + c = 0 of a projected outline, positive outside,
    // with the rectangle-corner numbers (bit 0 max u, bit 1 max v) that
    // maximise and minimise it for any 2D box.
    struct HullLine
    {
        int32_t m_FarthestCorner;
        int32_t m_NearestCorner;
        float a, b, c;
    };

    CPolyhedron() = default;

    // Empties the mesh; centroid and bounds keep their last values.
    void Clear();
    // Bounds and centroid, then the consistency checks, then (when they pass)
    // the face planes.
    bool Finalize();
    void ComputeBounds();
    void ComputeCentroid();
    void ComputeFacePlanes();
    // Drops deleted vertices, faces and half-edges and renumbers every index.
    void Compact();

    // The view's volume: the eight-corner frustum between the near and far
    // planes when closed, else the five-corner pyramid from the eye to the
    // far plane. The face order and count are fixed (the render context pairs
    // the faces of two frusta by index). Empty and false when inconsistent.
    bool BuildFromShape(const CCameraView& view, bool closed);
    bool BuildPyramidFromView(const CCameraView& view);
    bool BuildFrustumFromView(const CCameraView& view);

    // A point on the face's plane: the start of its first half-edge.
    const CVector3& GetFacePoint(int face) const;
    // One line per half-edge, from its start to its end, both moved 0.1 along
    // its face's normal so the faces show just outside the volume.
    using LineDrawer = std::function<void(const CVector3&, const CVector3&, const CColor&)>;
    void DebugDraw(const LineDrawer& drawLine, const CColor& colour) const;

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
    // Every vertex of other classifies as inside (1) as a sphere of radius
    // margin; a negative margin demands that depth inside every plane.
    bool ContainsPolyhedron(const CPolyhedron& other, float margin) const;
    // The nearest point of the surface to a point outside; a point inside or
    // on the surface is its own answer.
    CVector3 GetClosestPoint(const CVector3& p) const;
    // 0 for a point inside.
    float GetDistance(const CVector3& p) const;
    // Rebuilds the three projected outlines, for the axis pairs (x, y),
    // (y, z) and (z, x).
    void ComputeProjections() const;
    const std::vector<HullLine>& GetProjection(int axisPair) const
    {
        return m_Projections[axisPair];
    }

    // Keeps the part on the inner side of the plane (n.p + d at most 0, after
    // distances within epsilon snap to 0) and closes the cut with a face of
    // the plane's normal. False when nothing remains (then empty).
    bool ClipByPlane(const CPlane& plane, float epsilon);
    bool ClipByPointAndNormal(const CVector3& point, const CVector3& normal, float epsilon);
    // Clips by every face plane of other, stopping at the first that leaves
    // nothing.
    bool ClipByPolyhedron(const CPolyhedron& other);
    // This becomes the intersection of a and b.
    bool SetIntersection(const CPolyhedron& a, const CPolyhedron& b);

    // Empties the polyhedron and builds the hull of the points. False (then
    // empty) when they span no volume or a growth step breaks down.
    bool BuildConvexHull(const CVector3* points, unsigned count);
    // Grows the hull to include the point. False, unchanged, when the point
    // is already inside or on it or the polyhedron is not yet a solid; false
    // and empty when the step breaks down.
    bool ExpandToPoint(const CVector3& point);

    // The volume the occluder hides from the view's eye: its faces toward
    // the eye, one side face through each silhouette edge running away from
    // the eye, and a far cap. False (then empty) when there is none this
    // frame: the eye inside or too close, or no closed silhouette.
    bool BuildOcclusionVolume(const CCameraView& view, const CPolyhedron& occluder);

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
    // The twin's face of a half-edge, kNone when unpaired.
    uint16_t NeighbourFace(uint16_t halfEdge) const;
    uint16_t EndVertex(uint16_t halfEdge) const
    {
        return m_HalfEdges[m_HalfEdges[halfEdge].m_Next].m_Vertex;
    }
    // Adds a half-edge and returns its index.
    uint16_t AddHalfEdge(uint16_t vertex, uint16_t face, uint16_t twin, uint16_t next);
    uint16_t AddFace(const CVector3& normal, uint16_t firstEdge);

    std::vector<Vertex> m_Vertices;
    std::vector<HalfEdge> m_HalfEdges;
    std::vector<Face> m_Faces;
    CVector3 m_Centroid = {0.0f, 0.0f, 0.0f};
    CBox m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // Built on first need by a const box test.
    mutable std::vector<HullLine> m_Projections[3];
};

// Graham scan of count 2D points. The output lists point indices: the pivot
// (least v, then least u), the hull points clockwise and the pivot again.
// False with an empty list when fewer than three directions remain (all
// points on a line), or with the pivot alone when the scan collapses.
bool ConvexHull2D(const CVector2* points, int count, std::vector<int>& output);

// Sutherland-Hodgman clip of the polygon points[0..count) against every face
// plane of the volume (points on a plane count as outside). Intersection
// points are appended to points; the result lists the clipped polygon's
// indices into points and stays valid until the next call (main thread only).
const std::vector<int>& ClipPolygonByPolyhedron(const CPolyhedron& volume,
                                                std::vector<CVector3>& points);
