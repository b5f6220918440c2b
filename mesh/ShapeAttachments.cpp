/*
 * Stores, loads and fits the shapes that a mesh node's attach points carry. Each Serialize uses
 * one sequence of calls for both directions, so the order of those calls is the file layout.
 * InitFromNode first lets CStringAttach take the text, then measures the node's box, radius or
 * points. The convex shape alone has lists of varying length, so its reader checks sizes before
 * allocating and indices afterwards. BuildConvexAttachmentHull turns those stored points into a
 * world-space polyhedron.
 */
#include "mesh/ShapeAttachments.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/math/Polyhedron.h"
#include "mesh/ShadedMeshRecord.h"
#include "platform/DebugPrint.h"

#include <cmath>

using shaded_mesh_record::SerializeFloats;

bool CBoxAttachment::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    // The corners pass through a local array, so a failed read leaves m_Box as it was. When
    // writing, the same values are copied back.
    float box[6] = {m_Box.min.x, m_Box.min.y, m_Box.min.z, m_Box.max.x, m_Box.max.y, m_Box.max.z};
    if (!shaded_mesh_record::SerializeFloats(box, 6, stream, write))
        return false;
    m_Box = {{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
    return SerializeZString(&m_Text, stream, write);
}

bool CBoxAttachment::InitFromNode(const char* text, const CAttachNodeShape& node)
{
    CStringAttach::InitFromNode(text, node);
    m_Box = node.m_Box;
    return true;
}

bool CSphereAttachment::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    // The chain stops at the first failure. A radius already read then stays in place although the
    // call returns false.
    return SerializeInt32(&m_Radius, stream, write) && SerializeZString(&m_Text, stream, write);
}

bool CSphereAttachment::InitFromNode(const char* text, const CAttachNodeShape& node)
{
    CStringAttach::InitFromNode(text, node);
    m_Radius = node.m_Radius;
    return true;
}

bool CCylinderAttachment::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    // Height precedes radius in the stream; the capsule inherits this layout, so a change here
    // alters both.
    return SerializeInt32(&m_Height, stream, write) && SerializeInt32(&m_Radius, stream, write) &&
           SerializeZString(&m_Text, stream, write);
}

bool CCylinderAttachment::InitFromNode(const char* text, const CAttachNodeShape& node)
{
    CStringAttach::InitFromNode(text, node);
    // The radius comes from the y extent alone; x is not consulted. A box with y from -2 to 2 and
    // z from 0 to 5 gives radius 2 and height 5.
    m_Radius = (node.m_Box.max.y - node.m_Box.min.y) * 0.5f;
    m_Height = node.m_Box.max.z - node.m_Box.min.z;
    return true;
}

bool CConeAttachment::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    return SerializeInt32(&m_Height, stream, write) && SerializeInt32(&m_Radius, stream, write) &&
           SerializeInt32(&m_Third, stream, write) && SerializeZString(&m_Text, stream, write);
}

bool CConeAttachment::InitFromNode(const char* text, const CAttachNodeShape& node)
{
    CStringAttach::InitFromNode(text, node);
    m_Radius = (node.m_Box.max.y - node.m_Box.min.y) * 0.5f;
    m_Height = node.m_Box.max.z - node.m_Box.min.z;
    // The node's box offers no value for this field, so it is reset rather than left over from
    // earlier use.
    m_Third = 0.0f;
    return true;
}

bool CTorusAttachment::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    // The version word is written 0 and ignored on reading.
    int32_t version = 0;
    return SerializeInt32(&version, stream, write) &&
           SerializeInt32(&m_RingRadius, stream, write) &&
           SerializeInt32(&m_TubeRadius, stream, write) && SerializeZString(&m_Text, stream, write);
}

bool CTorusAttachment::InitFromNode(const char* text, const CAttachNodeShape& node)
{
    CStringAttach::InitFromNode(text, node);
    // The ring lies flat with its axis along z, so half the height is the tube. A box 10 wide in y
    // and 2 high gives tube 1 and ring 5 - 1 = 4. The tube must be set first; fabs keeps the ring
    // radius from going negative when the box is taller than wide.
    m_TubeRadius = (node.m_Box.max.z - node.m_Box.min.z) * 0.5f;
    m_RingRadius = std::fabs((node.m_Box.max.y - node.m_Box.min.y) * 0.5f - m_TubeRadius);
    return true;
}

bool CConvexAttachment::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    // The version word is written 1000 and ignored on reading; each count is
    // followed by a zero word.
    int32_t version = kVersion;
    // The counts sit in slots 0, 2 and 4. The casts wrap for longer lists, 65536 becoming 0, so
    // the size test must come before anything is written.
    uint16_t counts[6] = {uint16_t(m_Vertices.size()),    0, uint16_t(m_FaceStarts.size()), 0,
                          uint16_t(m_FaceIndices.size()), 0};
    if (write && (m_Vertices.size() > 0xFFFF || m_FaceStarts.size() > 0xFFFF ||
                  m_FaceIndices.size() > 0xFFFF))
    {
        DebugPrintf("CConvexAttachment: too many points or faces to store\n");
        return false;
    }
    if (!SerializeInt32(&version, stream, write) ||
        !SerializeUInt16Array(counts, 6, stream, write) ||
        !SerializeZString(&m_Text, stream, write))
        return false;
    if (!write)
    {
        // Twelve bytes per point and two per face start or index: 8 points, 6 faces and 24 indices
        // need 96 + 12 + 48 = 156 bytes. This is tested before the lists are allocated.
        const int64_t bytes = int64_t(counts[0]) * 12 + int64_t(counts[2]) * 2 + counts[4] * 2;
        if (!attach_detail::StreamHolds(stream, bytes))
            return false;
        m_Vertices.assign(counts[0], CVector3{0.0f, 0.0f, 0.0f});
        m_FaceStarts.assign(counts[2], 0);
        m_FaceIndices.assign(counts[4], 0);
    }
    // The lists already have their final size in both directions, so one loop serves reading and
    // writing.
    for (CVector3& v : m_Vertices)
        if (!SerializeInt32(&v.x, stream, write) || !SerializeInt32(&v.y, stream, write) ||
            !SerializeInt32(&v.z, stream, write))
            return false;
    if (!SerializeUInt16Array(m_FaceStarts.data(), int(m_FaceStarts.size()), stream, write) ||
        !SerializeUInt16Array(m_FaceIndices.data(), int(m_FaceIndices.size()), stream, write))
        return false;
    // Only data that was read is checked. After a refusal the lists still hold what was read, so
    // the object must not be used.
    if (write)
        return true;
    // Users walk the face loops: every loop must lie in the index list and
    // name existing points.
    for (size_t i = 0; i < m_FaceStarts.size(); ++i)
        if (m_FaceStarts[i] > m_FaceIndices.size() ||
            (i > 0 && m_FaceStarts[i] < m_FaceStarts[i - 1]))
        {
            // Starts may repeat or equal the list's size, which gives an empty loop, but may not
            // fall: 0, 4, 3 would make the second loop run backwards.
            DebugPrintf("CConvexAttachment: face %d starts outside its index list\n", int(i));
            return false;
        }
    for (uint16_t index : m_FaceIndices)
        if (index >= m_Vertices.size())
        {
            DebugPrintf("CConvexAttachment: face index %d names no point\n", int(index));
            return false;
        }
    return true;
}

bool CConvexAttachment::InitFromNode(const char* text, const CAttachNodeShape& node)
{
    CStringAttach::InitFromNode(text, node);
    // Emptied before the hull is tried, so a failure leaves no earlier shape behind.
    m_Vertices.clear();
    m_FaceStarts.clear();
    m_FaceIndices.clear();
    CPolyhedron hull;
    if (node.m_PointCount <= 0 || !node.m_pPoints ||
        !hull.BuildConvexHull(node.m_pPoints, unsigned(node.m_PointCount)))
        return false;
    // Points are copied in the hull's own order, which lets the half-edges' vertex numbers serve
    // as indices into m_Vertices unchanged.
    for (int i = 0; i < hull.GetVertexCount(); ++i)
        m_Vertices.push_back(hull.GetVertex(i).m_Position);
    for (int f = 0; f < hull.GetFaceCount(); ++f)
    {
        const uint16_t first = hull.GetFace(f).m_FirstEdge;
        // Faces without an edge are left out, so face numbers here can differ from the hull's.
        if (first == CPolyhedron::kNone)
            continue;
        // The start is noted before the loop's indices are added; it equals the number of indices
        // of all earlier faces.
        m_FaceStarts.push_back(uint16_t(m_FaceIndices.size()));
        uint16_t edge = first;
        // Follows the face's edges until the first comes round again; a four-sided face adds four
        // indices. The size limit ends a walk that never returns.
        do
        {
            m_FaceIndices.push_back(hull.GetHalfEdge(edge).m_Vertex);
            edge = hull.GetHalfEdge(edge).m_Next;
        } while (edge != first && m_FaceIndices.size() < 0xFFFF);
    }
    return !m_FaceStarts.empty();
}

bool BuildConvexAttachmentHull(const CConvexAttachment& attach, const CXForm& worldMatrix,
                               CPolyhedron& out)
{
    // The stored faces are not used: the hull is built anew from the moved points. Each point is a
    // row vector, so (1, 0, 0) lands on row 0 plus the position.
    std::vector<CVector3> points;
    points.reserve(attach.m_Vertices.size());
    const COrientation& o = worldMatrix.orientation;
    for (const CVector3& p : attach.m_Vertices)
        points.push_back(
            {p.x * o.row[0].x + p.y * o.row[1].x + p.z * o.row[2].x + worldMatrix.position.x,
             p.x * o.row[0].y + p.y * o.row[1].y + p.z * o.row[2].y + worldMatrix.position.y,
             p.x * o.row[0].z + p.y * o.row[1].z + p.z * o.row[2].z + worldMatrix.position.z});
    return out.BuildConvexHull(points.data(), unsigned(points.size()));
}
