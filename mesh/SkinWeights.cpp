/*
 * Stores which joints pull on each vertex and how strongly, and uses that to skin positions on the
 * CPU and to list the joints a face needs. One offset table indexes one flat influence array, and
 * lookups go through GetInfluenceCount and GetInfluence, which do the bounds checks. Skinning
 * pulls joint transforms up to date on demand. Reading fills temporaries and checks them before
 * they replace the members, so a bad stream changes nothing here.
 */
#include "mesh/SkinWeights.h"

#include "core/Serialize.h"
#include "mesh/MeshGeometry.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/StreamCounts.h"
#include "platform/DebugPrint.h"

#include <utility>

namespace
{
// Two 16-bit words and seven 32-bit floats: 2 * 2 + 7 * 4 = 32.
constexpr int64_t kInfluenceBytes = 32;
} // namespace

bool SerializeSkinInfluence(SkinInfluence& influence, CIOStream& stream, bool write)
{
    // Writing stores 1 whatever m_Reserved holds; reading keeps the value found in the stream.
    uint16_t reserved = write ? uint16_t(1) : uint16_t(0);
    if (!SerializeUInt16(&influence.m_Bone, stream, write) ||
        !SerializeUInt16(&reserved, stream, write))
        return false;
    if (!write)
        influence.m_Reserved = reserved;
    float* floats[7] = {&influence.m_VectorA.x, &influence.m_VectorA.y, &influence.m_VectorA.z,
                        &influence.m_VectorB.x, &influence.m_VectorB.y, &influence.m_VectorB.z,
                        &influence.m_Weight};
    for (float* value : floats)
        if (!SerializeInt32(value, stream, write))
            return false;
    return true;
}

int32_t CSkinWeights::GetInfluenceCount(int32_t vertex) const
{
    // The table holds one offset more than there are vertices, so vertex + 1 must exist too.
    // Offsets {0, 2, 2, 5} give vertex 1 no influences and vertex 2 three; an empty table gives 0
    // for any vertex.
    if (vertex < 0 || size_t(vertex) + 1 >= m_Offsets.size())
        return 0;
    return int32_t(m_Offsets[size_t(vertex) + 1]) - int32_t(m_Offsets[size_t(vertex)]);
}

const SkinInfluence* CSkinWeights::GetInfluence(int32_t vertex, int32_t i) const
{
    if (i < 0 || i >= GetInfluenceCount(vertex))
        return nullptr;
    const size_t index = size_t(m_Offsets[size_t(vertex)]) + size_t(i);
    return index < m_Influences.size() ? &m_Influences[index] : nullptr;
}

void CSkinWeights::CollectFaceBones(CMeshGeometry& geometry, int32_t face,
                                    std::set<int32_t>& joints) const
{
    for (int32_t c = 0; c < 3; ++c)
    {
        const int32_t vertex = geometry.GetFaceVertex(face, c);
        const int32_t n = GetInfluenceCount(vertex);
        if (n == 0)
            joints.insert(0);
        // Weights are not looked at, so a joint with weight 0 still counts towards the face's set.
        for (int32_t i = 0; i < n; ++i)
            if (const SkinInfluence* influence = GetInfluence(vertex, i))
                joints.insert(influence->m_Bone);
    }
}

void CSkinWeights::SkinVertex(int32_t vertex, CSkeletonNodeInstance* const* joints,
                              int32_t jointCount, const CVector3* positions, CVector3& out) const
{
    // The caller must pass a vertex inside positions, since this read comes before any range
    // check. Copying the point first lets out refer to the same element.
    const CVector3 p = positions[vertex];
    const int32_t n = GetInfluenceCount(vertex);
    if (n == 0)
    {
        out = p;
        return;
    }
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < n; ++i)
    {
        const SkinInfluence* influence = GetInfluence(vertex, i);
        if (!influence || influence->m_Bone >= jointCount || !joints[influence->m_Bone])
            continue;
        CSkeletonNodeInstance* joint = joints[influence->m_Bone];
        if (!(joint->m_Flags & CSkeletonNodeInstance::kSkinValid))
            joint->UpdateSkinTransform();
        // Weights are used as stored and not rescaled: with weights 0.75 and 0.25, skipping the
        // second influence leaves 0.75 times the first joint's result.
        sum += joint->m_SkinXForm.TransformPoint(p) * influence->m_Weight;
    }
    out = sum;
}

void CSkinWeights::Clear()
{
    m_Offsets.clear();
    m_Influences.clear();
}

bool CSkinWeights::SerializeTables(CIOStream& stream, bool write, int32_t vertexCount,
                                   int32_t influenceCount)
{
    if (write)
    {
        // An empty table still writes one zero offset, because reading expects vertexCount + 1
        // offsets even for 0 vertices. The two count parameters matter only when reading.
        uint16_t none = 0;
        bool ok = m_Offsets.empty()
                      ? SerializeUInt16(&none, stream, true)
                      : SerializeUInt16Array(m_Offsets.data(), int(m_Offsets.size()), stream, true);
        for (size_t i = 0; ok && i < m_Influences.size(); ++i)
            ok = SerializeSkinInfluence(m_Influences[i], stream, true);
        return ok;
    }
    // Checks both tables together before allocating: 10 vertices and 20 influences need 11 * 2 +
    // 20 * 32 = 662 bytes. The 64-bit constant keeps the product from overflowing.
    if (vertexCount < 0 || influenceCount < 0 ||
        !mesh_stream::CountFits(
            stream, (int64_t(vertexCount) + 1) * 2 + influenceCount * kInfluenceBytes, 1))
    {
        DebugPrintf("CSkinWeights: %d vertices and %d influences run past the data\n",
                    int(vertexCount), int(influenceCount));
        return false;
    }
    std::vector<uint16_t> offsets(size_t(vertexCount) + 1, 0);
    std::vector<SkinInfluence> influences(static_cast<size_t>(influenceCount));
    if (!SerializeUInt16Array(offsets.data(), int(offsets.size()), stream, false))
        return false;
    for (SkinInfluence& influence : influences)
        if (!SerializeSkinInfluence(influence, stream, false))
            return false;
    uint16_t previous = 0;
    for (uint16_t offset : offsets)
    {
        // Offsets may repeat but not fall, which keeps influence counts from going negative; {0,
        // 2, 1} is refused. An offset equal to the influence count is valid as an end.
        if (offset < previous || offset > influenceCount)
        {
            DebugPrintf("CSkinWeights: influence offset %d outside %d influences\n", int(offset),
                        int(influenceCount));
            return false;
        }
        previous = offset;
    }
    m_Offsets = std::move(offsets);
    m_Influences = std::move(influences);
    return true;
}

bool CSkinWeights::Serialize(CIOStream& stream, bool write)
{
    if (write)
    {
        // The written version and vertex count come from kVersion and the offset table, not from
        // m_Version and m_VertexCount, so those two members need not be current when writing.
        int32_t version = kVersion;
        int32_t vertexCount = int32_t(m_Offsets.empty() ? 0 : m_Offsets.size() - 1);
        int32_t influenceCount = int32_t(m_Influences.size());
        return SerializeInt32(&version, stream, true) &&
               SerializeInt32(&m_InfluenceLimit, stream, true) &&
               SerializeInt32(&m_JointCount, stream, true) &&
               SerializeInt32(&vertexCount, stream, true) &&
               SerializeInt32(&influenceCount, stream, true) &&
               SerializeTables(stream, true, vertexCount, influenceCount);
    }
    CSkinWeights read;
    int32_t influenceCount = 0;
    if (!SerializeInt32(&read.m_Version, stream, false))
        return false;
    if (read.m_Version != kVersion)
    {
        DebugPrintf("CSkinWeights: unknown version %d\n", int(read.m_Version));
        return false;
    }
    if (!SerializeInt32(&read.m_InfluenceLimit, stream, false) ||
        !SerializeInt32(&read.m_JointCount, stream, false) ||
        !SerializeInt32(&read.m_VertexCount, stream, false) ||
        !SerializeInt32(&influenceCount, stream, false) ||
        !read.SerializeTables(stream, false, read.m_VertexCount, influenceCount))
        return false;
    *this = std::move(read);
    return true;
}
