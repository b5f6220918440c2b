/*
 * Looks up faces, corners and render vertices in a table of draw sections, and reads or writes
 * that table. Sections are stored as offset arrays with one closing entry, so section s ends where
 * s + 1 begins and the lookups need both entries. Reading fills a separate table and checks it as
 * a whole before it replaces the current one. The lookups test their own indices as well and
 * report a failure by null or false.
 */
#include "mesh/GeometrySections.h"

#include "core/Serialize.h"
#include "mesh/StreamCounts.h"
#include "platform/DebugPrint.h"

#include <utility>

namespace
{
// Starting from 0 also rules out negative values. The limit itself is allowed, because a closing
// offset equals the size of the array it points into.
bool NonDecreasingWithin(const std::vector<int32_t>& values, int32_t limit)
{
    int32_t previous = 0;
    for (int32_t v : values)
    {
        if (v < previous || v > limit)
            return false;
        previous = v;
    }
    return true;
}
} // namespace

const int32_t* CGeometrySections::GetSectionRenderVertices(int32_t section) const
{
    if (section < 0 || size_t(section) >= m_VertexOffsets.size())
        return nullptr;
    const int32_t offset = m_VertexOffsets[size_t(section)];
    // An offset equal to the size passes, as an empty section at the end has one; the pointer is
    // then one past the last code and must not be read.
    if (offset < 0 || size_t(offset) > m_RenderVertices.size())
        return nullptr;
    return m_RenderVertices.data() + offset;
}

bool CGeometrySections::GetRenderVertexCorner(int32_t index, int32_t& face, int32_t& corner) const
{
    face = corner = 0;
    if (index < 0 || size_t(index) >= m_RenderVertices.size())
        return false;
    const int32_t code = m_RenderVertices[size_t(index)];
    if (code < 0)
        return false;
    // Undoes face * 3 + corner: code 7 is corner 1 of face 2.
    face = code / 3;
    corner = code % 3;
    return true;
}

bool CGeometrySections::GetSectionRenderVertexCorner(int32_t section, int32_t i, int32_t& face,
                                                     int32_t& corner) const
{
    face = corner = 0;
    // The entry after the section is needed for its end, so the closing entry does not count as a
    // section here.
    if (section < 0 || size_t(section) + 1 >= m_VertexOffsets.size() || i < 0)
        return false;
    const int32_t index = m_VertexOffsets[size_t(section)] + i;
    if (index >= m_VertexOffsets[size_t(section) + 1])
        return false;
    return GetRenderVertexCorner(index, face, corner);
}

int32_t CGeometrySections::FindSectionOfFace(int32_t face) const
{
    // Bisection over the first faces of the sections (the last entry is the
    // face count and starts no section).
    int32_t lo = 0, hi = GetSectionCount() - 1, found = 0;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        if (m_FaceOffsets[size_t(mid)] <= face)
        {
            // Remembers the last section that starts at or before the face and searches on to the
            // right. With offsets 0, 5, 5, 9 and face 5 the result is section 2, passing over the
            // empty section 1. An empty table gives hi = -2 and so the result 0.
            found = mid;
            lo = mid + 1;
        }
        else
            hi = mid - 1;
    }
    return found;
}

void CGeometrySections::Clear()
{
    m_FaceOffsets.clear();
    m_VertexOffsets.clear();
    m_RenderVertices.clear();
    m_CornerIndices.clear();
}

bool CGeometrySections::Serialize(CIOStream& stream, bool write, int32_t faceCount)
{
    int32_t counts[4] = {int32_t(m_FaceOffsets.size()), int32_t(m_VertexOffsets.size()),
                         int32_t(m_RenderVertices.size()), int32_t(m_CornerIndices.size())};
    if (write)
    {
        for (int32_t& count : counts)
            if (!SerializeInt32(&count, stream, true))
                return false;
        return SerializeInt32Array(m_FaceOffsets.data(), counts[0], stream, true) &&
               SerializeInt32Array(m_VertexOffsets.data(), counts[1], stream, true) &&
               SerializeInt32Array(m_RenderVertices.data(), counts[2], stream, true) &&
               SerializeUInt16Array(m_CornerIndices.data(), counts[3], stream, true);
    }
    for (int32_t& count : counts)
        if (!SerializeInt32(&count, stream, false))
            return false;
    // Summed in 64 bits, so that large counts cannot wrap round to a small size. Negative counts
    // are turned away before the size is compared with the stream.
    const int64_t bytes = (int64_t(counts[0]) + counts[1] + counts[2]) * 4 + int64_t(counts[3]) * 2;
    if (counts[0] < 0 || counts[1] < 0 || counts[2] < 0 || counts[3] < 0 ||
        !mesh_stream::CountFits(stream, bytes, 1))
    {
        DebugPrintf("CGeometrySections: counts %d, %d, %d, %d run past the data\n", int(counts[0]),
                    int(counts[1]), int(counts[2]), int(counts[3]));
        return false;
    }
    CGeometrySections table;
    // The arrays get their full length first, since the reads below fill them in place.
    table.m_FaceOffsets.assign(size_t(counts[0]), 0);
    table.m_VertexOffsets.assign(size_t(counts[1]), 0);
    table.m_RenderVertices.assign(size_t(counts[2]), 0);
    table.m_CornerIndices.assign(size_t(counts[3]), 0);
    if (!SerializeInt32Array(table.m_FaceOffsets.data(), counts[0], stream, false) ||
        !SerializeInt32Array(table.m_VertexOffsets.data(), counts[1], stream, false) ||
        !SerializeInt32Array(table.m_RenderVertices.data(), counts[2], stream, false) ||
        !SerializeUInt16Array(table.m_CornerIndices.data(), counts[3], stream, false))
        return false;
    // Everything the renderer indexes with these must stay inside.
    bool valid = NonDecreasingWithin(table.m_FaceOffsets, faceCount) &&
                 NonDecreasingWithin(table.m_VertexOffsets, counts[2]) &&
                 (counts[3] == 0 || int64_t(counts[3]) == int64_t(faceCount) * 3);
    // Three corners per face: with 10 faces the valid codes are 0 to 29. The product is taken in
    // 64 bits so that it cannot overflow.
    for (int32_t code : table.m_RenderVertices)
        valid = valid && code >= 0 && int64_t(code) < int64_t(faceCount) * 3;
    // The corner indices may be missing altogether, but if present there is one for each face
    // corner, and each must name an existing render vertex.
    for (uint16_t index : table.m_CornerIndices)
        valid = valid && index < counts[2];
    if (!valid)
    {
        DebugPrintf("CGeometrySections: an offset or index lies outside the table\n");
        return false;
    }
    *this = std::move(table);
    return true;
}
