#pragma once

#include <cstdint>
#include <vector>

namespace mesh_testing
{

// Node records of the older builds, which the program reads but never
// writes: this writer makes them for the tests and the fuzz seeds.
//
// The root "legacy" is the unit square of two faces over four vertices in
// one frame, with four texture coordinates (the second one's u stored as a
// NaN), face 0 on material 0 and face 1 on material 0x10000 (whose low 16
// bits are 0), corner texture indices 0..3 with one out-of-range index (9)
// on face 1's last corner, vertex normal directions 7, stored bounds of
// -9..9 and centre (5, 5, 5), two attach points stored as type 0 (a
// node-reference payload of 64 bytes naming "door", and a 4-byte
// level-of-detail size of 12.5), joint bindings 3 and -1, one material, one
// coverage count without coverage, and one child "leaf" (an empty record)
// at attach point 1. Version 54 and later add texture-coordinate set 2;
// version 55 and later add the range values (inverse position range 0.5,
// inverse attribute range 0.25, position step 3, position range 2,
// attribute step 5, attribute range 4) and a version-0 warp block (first
// spare value 0.75 stored as a double, wave speed 1.5) with the vertex
// colours 0x11223344 + vertex.
std::vector<uint8_t> LegacyRecordBytes(int32_t version);

// The same root with its face count, vertex count or first face's first
// corner replaced, for the refusal tests.
struct LegacyOverrides
{
    int32_t faceCount = 2;
    int32_t vertexCount = 4;
    uint16_t firstCorner = 0;
};
std::vector<uint8_t> LegacyRecordBytes(int32_t version, const LegacyOverrides& overrides);

} // namespace mesh_testing
