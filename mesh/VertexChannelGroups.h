#pragma once

#include <cstdint>
#include <vector>

class CIOStream;
class CMeshGeometry;

// The face groups of a geometry: faces joined across seamless edges, one
// material per group, groups ordered by material.
class CVertexChannelGroups
{
public:
    void Clear();
    void Release();
    // Face count and group count, then every face's group, every group's
    // size, and each group's faces. Reading checks the counts against the
    // data and the geometry's faceCount, and every group and face index; a
    // failed read leaves the table as it was.
    bool Serialize(CIOStream& stream, bool write, int32_t faceCount);
    void Build(CMeshGeometry& geometry);
    // Null for a group outside the table.
    const std::vector<uint32_t>* GetGroupFaces(int32_t group) const;
    // A corner of the face shares its vertex with a face of the group whose
    // corner there carries other attributes.
    bool CornerTouchesGroupThroughSplit(CMeshGeometry& geometry, int32_t face, int32_t corner,
                                        int32_t group) const;

    int32_t m_FaceCount = 0;
    int32_t m_GroupCount = 0;
    std::vector<uint32_t> m_FaceGroups;
    std::vector<uint32_t> m_GroupSizes;
    std::vector<std::vector<uint32_t>> m_GroupFaces;
};
