#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <set>
#include <vector>

class CIOStream;
class CMeshGeometry;
class CSkeletonNodeInstance;

// One joint's hold on a vertex. The two vectors travel with the influence
// and are not interpreted by the mesh code.
struct SkinInfluence
{
    uint16_t m_Bone = 0;
    uint16_t m_Reserved = 1;
    CVector3 m_VectorA = {0.0f, 0.0f, 0.0f};
    CVector3 m_VectorB = {0.0f, 0.0f, 0.0f};
    float m_Weight = 0.0f;
};

// The per-vertex joint influences of a skinned geometry: the influences of
// vertex v are [offset v, offset v+1).
class CSkinWeights
{
public:
    static constexpr int32_t kVersion = 1;

    int32_t GetInfluenceCount(int32_t vertex) const;
    // Null for a vertex or index outside the table.
    const SkinInfluence* GetInfluence(int32_t vertex, int32_t i) const;
    // Inserts the joints of the face's corners; a vertex without influences
    // inserts joint 0.
    void CollectFaceBones(CMeshGeometry& geometry, int32_t face, std::set<int32_t>& joints) const;
    // The weighted sum of the joints' skin transforms applied to the vertex;
    // the vertex's own position without influences. Influences naming a
    // joint outside the array are skipped.
    void SkinVertex(int32_t vertex, CSkeletonNodeInstance* const* joints, int32_t jointCount,
                    const CVector3* positions, CVector3& out) const;
    // Takes faces from the list (consumed) into batches that each need at
    // most maxBones joints, preferring faces that add few and low joints. A
    // face that alone needs more gets a batch of its own.
    void SplitFacesByBones(CMeshGeometry& geometry, std::vector<int32_t>& faces, int32_t maxBones,
                           std::vector<std::vector<int32_t>>& batches) const;
    void Clear();
    // Reading checks the counts against the data, the offsets against the
    // influences; a failed read leaves the record as it was.
    bool Serialize(CIOStream& stream, bool write);
    // The offsets and influences alone, as the legacy skeleton block keeps
    // them (counts already known).
    bool SerializeTables(CIOStream& stream, bool write, int32_t vertexCount,
                         int32_t influenceCount);

    int32_t m_Version = kVersion;
    int32_t m_InfluenceLimit = 0;
    int32_t m_JointCount = 0;
    int32_t m_VertexCount = 0;
    std::vector<uint16_t> m_Offsets;
    std::vector<SkinInfluence> m_Influences;
};

// Serialises one influence as its 32-byte record.
bool SerializeSkinInfluence(SkinInfluence& influence, CIOStream& stream, bool write);
