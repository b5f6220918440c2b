#pragma once

#include <cstdint>

// The tessellation of one patch over its parameter square: four edge levels
// (side 0 top, v = 0; 1 right, u = 1; 2 bottom, v = 1; 3 left, u = 0), two
// bytes for the caller, and the vertex and face counts the tessellator
// writes. A new record is the plain square of two triangles.
struct PatchTessellationRecord
{
    uint8_t m_Levels[4] = {1, 1, 1, 1};
    uint16_t m_Level = 0;
    uint16_t m_VertexCount = 4;
    uint16_t m_FaceCount = 2;
};

// The position of the a-th vertex along a side in a patch's index table;
// -1 for another side.
int32_t PatchVertexIndex(const PatchTessellationRecord& record, int side, int32_t a);

// What the tessellator shares with the patches of one section already
// tessellated: the section's index table (positions of each patch from its
// base; 0xFFFF = not set), the next free vertex and the vertex limit, and
// the eight neighbours (0..3 up, right, down, left; 4..7 up-left, up-right,
// down-right, down-left) with their records and bases.
struct PatchNeighbourRecord
{
    PatchNeighbourRecord();

    // The neighbour's vertex on its side facing ours (a-th from its left or
    // top end); -1 without one.
    int32_t GetEdgeVertex(int side, int32_t a) const;
    // The corner neighbour's vertex touching this patch; -1 without one.
    int32_t GetCornerVertex(int corner) const;

    int32_t m_NextVertex;
    int32_t m_VertexLimit;
    uint16_t* m_pIndexTable;
    const PatchTessellationRecord* m_pRecord;
    int32_t m_Base;
    const PatchTessellationRecord* m_pNeighbours[8];
    int32_t m_NeighbourBases[8];
};

// Always writes the record's counts; with face and vertex arrays, and all
// four levels at least 1, also writes the vertices (u, v as the first two
// floats of each record) and the faces (three 16-bit indices each; flip
// exchanges the second and third). Without a neighbour record every
// position gets a new vertex, numbered from 0. A record whose counts pass
// 65,535 is refused: counts 0, nothing written, false. A patch whose new
// vertex would reach the vertex limit stops without writing faces (false).
bool TessellatePatch(PatchTessellationRecord& record, void* faces, int32_t faceStride,
                     void* vertices, int32_t vertexStride, bool flip,
                     PatchNeighbourRecord* neighbours);

// The counts of a record in 32 bits, without writing anything; false for
// counts that do not fit the record's 16 bits.
bool CountPatchTessellation(const PatchTessellationRecord& record, int32_t& vertices,
                            int32_t& faces);
