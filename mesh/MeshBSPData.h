#pragma once

#include <cstdint>
#include <vector>

class CIOStream;

// A node's collision data: its faces in the order of a bounding-box tree,
// the inverse of that order, and one byte per face saying which edges and
// corners a collision test must consider, so that every shared edge and
// vertex of the surface is tested once.
class CMeshBSPData
{
public:
    // Data built by this program.
    static constexpr uint32_t kCurrentVersion = 3;

    // Face flags.
    static constexpr uint8_t kFaceUsed = 0x1;
    static constexpr uint8_t kFaceTwoSided = 0x2;
    // Edge k (corner k to corner k + 1) is a collision edge.
    static constexpr uint8_t kEdge0 = 0x4;
    // Corner k owns its vertex.
    static constexpr uint8_t kCorner0 = 0x20;

    // The stored block; versions 2 and 3 are read.
    bool Serialize(CIOStream& stream, bool write);

    uint32_t m_nVersion = kCurrentVersion;
    uint32_t m_nFaceCount = 0;
    std::vector<int32_t> m_FaceOrder;
    std::vector<int32_t> m_InverseOrder;
    std::vector<uint8_t> m_FaceFlags;
};
