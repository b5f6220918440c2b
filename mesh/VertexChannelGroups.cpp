/*
 * Splits a geometry's faces into groups by flooding across seamless edges, then numbers the groups
 * by the UV page of their first face. The result is held in three tables that must agree: the
 * group of each face, the size of each group and the face list of each group. Build derives all
 * three from the geometry, and Serialize stores them or reads them back against a known face
 * count. Group numbers change with each Build, because the final ordering renumbers them.
 */
#include "mesh/VertexChannelGroups.h"

#include "core/Serialize.h"
#include "mesh/MeshAdjacency.h"
#include "mesh/MeshGeometry.h"
#include "mesh/StreamCounts.h"
#include "platform/DebugPrint.h"

#include <deque>
#include <utility>

namespace
{
// Marks a face the flood has not reached. Group numbers stay within the int32_t range, so none can
// equal it.
constexpr uint32_t kUnassigned = 0xFFFFFFFFu;
} // namespace

void CVertexChannelGroups::Clear()
{
    *this = CVertexChannelGroups();
}

void CVertexChannelGroups::Release()
{
    Clear();
}

// The pointer leads into the table itself, so it holds only until the table is cleared, rebuilt or
// read again.
const std::vector<uint32_t>* CVertexChannelGroups::GetGroupFaces(int32_t group) const
{
    if (group < 0 || size_t(group) >= m_GroupFaces.size())
        return nullptr;
    return &m_GroupFaces[size_t(group)];
}

bool CVertexChannelGroups::Serialize(CIOStream& stream, bool write, int32_t faceCount)
{
    if (write)
    {
        bool ok = SerializeInt32(&m_FaceCount, stream, true) &&
                  SerializeInt32(&m_GroupCount, stream, true) &&
                  SerializeUInt32Array(m_FaceGroups.data(), m_FaceCount, stream, true) &&
                  SerializeUInt32Array(m_GroupSizes.data(), m_GroupCount, stream, true);
        for (size_t g = 0; ok && g < m_GroupFaces.size(); ++g)
            ok = SerializeUInt32Array(m_GroupFaces[g].data(), int(m_GroupFaces[g].size()), stream,
                                      true);
        return ok;
    }
    CVertexChannelGroups read;
    if (!SerializeInt32(&read.m_FaceCount, stream, false) ||
        !SerializeInt32(&read.m_GroupCount, stream, false))
        return false;
    // The face count must equal the geometry's, since the table is indexed by its faces. The two
    // arrays that follow take four bytes per entry: 10 faces in 3 groups need 13 entries, 52
    // bytes. Adding in 64 bits keeps two large counts from overflowing.
    if (read.m_FaceCount != faceCount || read.m_GroupCount < 0 ||
        !mesh_stream::CountFits(stream, int64_t(read.m_FaceCount) + read.m_GroupCount, 4))
    {
        DebugPrintf("CVertexChannelGroups: %d faces in %d groups do not fit the geometry or "
                    "the data\n",
                    int(read.m_FaceCount), int(read.m_GroupCount));
        return false;
    }
    read.m_FaceGroups.assign(size_t(read.m_FaceCount), 0);
    read.m_GroupSizes.assign(size_t(read.m_GroupCount), 0);
    if (!SerializeUInt32Array(read.m_FaceGroups.data(), read.m_FaceCount, stream, false) ||
        !SerializeUInt32Array(read.m_GroupSizes.data(), read.m_GroupCount, stream, false))
        return false;
    for (uint32_t group : read.m_FaceGroups)
    {
        if (group >= uint32_t(read.m_GroupCount))
        {
            DebugPrintf("CVertexChannelGroups: face group %u outside %d groups\n", group,
                        int(read.m_GroupCount));
            return false;
        }
    }
    read.m_GroupFaces.resize(size_t(read.m_GroupCount));
    for (int32_t g = 0; g < read.m_GroupCount; ++g)
    {
        const uint32_t size = read.m_GroupSizes[size_t(g)];
        // Each size is checked before its list is allocated. The bound by the face count also
        // means the conversion to int below cannot overflow.
        if (size > uint32_t(read.m_FaceCount) || !mesh_stream::CountFits(stream, size, 4))
        {
            DebugPrintf("CVertexChannelGroups: group %d of %u faces runs past the data\n", int(g),
                        size);
            return false;
        }
        std::vector<uint32_t>& faces = read.m_GroupFaces[size_t(g)];
        faces.assign(size, 0);
        if (!SerializeUInt32Array(faces.data(), int(size), stream, false))
            return false;
        for (uint32_t face : faces)
        {
            if (face >= uint32_t(read.m_FaceCount))
            {
                DebugPrintf("CVertexChannelGroups: face %u outside %d faces\n", face,
                            int(read.m_FaceCount));
                return false;
            }
        }
    }
    *this = std::move(read);
    return true;
}

// Walks all faces of the group, so the cost grows with its size. The vertex is compared first, and
// attributes are compared only where both corners sit on the same vertex. An unknown group answers
// false.
bool CVertexChannelGroups::CornerTouchesGroupThroughSplit(CMeshGeometry& geometry, int32_t face,
                                                          int32_t corner, int32_t group) const
{
    const std::vector<uint32_t>* faces = GetGroupFaces(group);
    if (!faces)
        return false;
    const int32_t vertex = geometry.GetFaceVertex(face, corner);
    for (uint32_t other : *faces)
    {
        for (int32_t c = 0; c < 3; ++c)
        {
            if (geometry.GetFaceVertex(int32_t(other), c) == vertex &&
                !geometry.CornersMatch(face, corner, int32_t(other), c))
                return true;
        }
    }
    return false;
}

// Handles faces breadth first from each face that has no group yet. A face joins a group only
// across a seamless edge and only after its three corners were checked against every face already
// in that group; otherwise it opens a new one. The order of faces and edges therefore affects the
// result.
void CVertexChannelGroups::Build(CMeshGeometry& geometry)
{
    Clear();
    m_FaceCount = geometry.GetFaceCount();
    m_FaceGroups.assign(size_t(m_FaceCount), kUnassigned);
    geometry.BuildAdjacency();
    std::vector<int32_t> keys;
    for (int32_t start = 0; start < m_FaceCount; ++start)
    {
        if (m_FaceGroups[size_t(start)] != kUnassigned)
            continue;
        std::deque<int32_t> queue = {start};
        while (!queue.empty())
        {
            const int32_t d = queue.front();
            queue.pop_front();
            // A face can be queued by several neighbours before its turn comes; without this test
            // it would be listed in more than one group.
            if (m_FaceGroups[size_t(d)] != kUnassigned)
                continue;
            // Up to two groups are remembered, so that a fallback remains if the first is struck
            // out. The 64-bit type keeps -1 apart from every unsigned group number.
            int64_t candidate = -1, second = -1;
            for (int32_t e = 0; e < 3; ++e)
            {
                const int32_t g = geometry.GetNeighbourFace(d, e);
                if (g < 0)
                    continue;
                const bool seamless = geometry.IsEdgeSeamless(geometry.GetCornerEdge(d, e));
                const uint32_t group = m_FaceGroups[size_t(g)];
                // A neighbour across a seam strikes its group from those noted so far. If edge 0
                // leads seamlessly to group 4, edge 1 to group 7, and edge 2 is a seam to group 4,
                // then 7 moves up and the face joins group 7.
                if (group != kUnassigned && !seamless)
                {
                    if (group == second)
                        second = -1;
                    else if (group == candidate)
                    {
                        candidate = second;
                        second = -1;
                    }
                }
                else if (group != kUnassigned)
                {
                    // A seamless edge is not enough: at any corner the face may meet another face
                    // of the group on the same vertex with different attributes, and then that
                    // group is passed over.
                    bool split = false;
                    for (int32_t c = 0; c < 3 && !split; ++c)
                        split = CornerTouchesGroupThroughSplit(geometry, d, c, int32_t(group));
                    if (split)
                        continue;
                    if (candidate < 0)
                        candidate = group;
                    else if (group != candidate)
                        second = group;
                }
                else if (seamless)
                    queue.push_back(g);
            }
            // A face reached through the queue can land here too, when its neighbours' groups were
            // struck out or split. Each new group adds one key, so keys and m_GroupFaces share
            // their indices.
            if (candidate < 0)
            {
                m_FaceGroups[size_t(d)] = uint32_t(m_GroupFaces.size());
                m_GroupFaces.push_back({uint32_t(d)});
                keys.push_back(geometry.GetFaceUVPage(d, 0));
            }
            else
            {
                m_FaceGroups[size_t(d)] = uint32_t(candidate);
                m_GroupFaces[size_t(candidate)].push_back(uint32_t(d));
            }
        }
    }
    // Order the groups by key with the exchange sort the stored tables were
    // made with.
    const size_t groups = m_GroupFaces.size();
    // The sort does not keep groups with equal keys in order, and the numbering depends on that.
    // Keys {2, 2, 1} give the order {2, 1, 0}, where a stable sort would give {2, 0, 1}.
    std::vector<size_t> order(groups);
    for (size_t g = 0; g < groups; ++g)
        order[g] = g;
    for (size_t p = 0; p < groups; ++p)
        for (size_t q = p + 1; q < groups; ++q)
            if (keys[order[q]] < keys[order[p]])
                std::swap(order[p], order[q]);
    // This is the inverse of order: order maps new numbers to old ones, renumber maps old to new.
    // For {2, 0, 1}, old group 2 becomes 0, old 0 becomes 1 and old 1 becomes 2. Every face has a
    // group by now, so the lookup below stays in range.
    std::vector<uint32_t> renumber(groups);
    std::vector<std::vector<uint32_t>> faces(groups);
    for (size_t g = 0; g < groups; ++g)
    {
        renumber[order[g]] = uint32_t(g);
        faces[g] = std::move(m_GroupFaces[order[g]]);
    }
    for (uint32_t& group : m_FaceGroups)
        group = renumber[group];
    m_GroupFaces = std::move(faces);
    m_GroupCount = int32_t(groups);
    m_GroupSizes.clear();
    for (const auto& list : m_GroupFaces)
        m_GroupSizes.push_back(uint32_t(list.size()));
}
