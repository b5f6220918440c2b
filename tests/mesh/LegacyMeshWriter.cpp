#include "tests/mesh/LegacyMeshWriter.h"

#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "mesh/UVSet.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace mesh_testing
{
namespace
{
void I32(CMemoryIOStream& s, int32_t value)
{
    SerializeInt32(&value, s, true);
}

void F32(CMemoryIOStream& s, float value)
{
    SerializeInt32(&value, s, true);
}

void U16(CMemoryIOStream& s, uint16_t value)
{
    SerializeUInt16(&value, s, true);
}

void Name(CMemoryIOStream& s, const char* text, size_t size)
{
    std::vector<char> bytes(size, 0);
    std::strncpy(bytes.data(), text, size - 1);
    SerializeByteBlock(bytes.data(), int(size), s, true);
}

void Identity(CMemoryIOStream& s, float x)
{
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0};
    for (float v : m)
        F32(s, v);
}

// L1 to L16 of a record with the given counts; words not given are 0.
void Head(CMemoryIOStream& s, int32_t faces, int32_t vertices, uint32_t flags, const char* name,
          int32_t texCoords, int32_t attachCount, int32_t childCount, int32_t frames,
          int32_t materials, int32_t coverage)
{
    I32(s, faces);
    I32(s, vertices);
    I32(s, 0);
    I32(s, 0); // no face normals
    for (int i = 0; i < 3; ++i)
        I32(s, 0);
    for (float v : {5.0f, 5.0f, 5.0f})
        F32(s, v);
    for (float v : {-9.0f, -9.0f, -9.0f, 9.0f, 9.0f, 9.0f})
        F32(s, v);
    F32(s, 1.0f); // position range
    F32(s, 2.0f); // radius
    I32(s, int32_t(flags));
    Name(s, name, 32);
    I32(s, 0);
    I32(s, texCoords);
    int32_t words[31] = {};
    words[8] = attachCount;
    words[15] = childCount;
    words[20] = frames;
    words[26] = materials;
    words[29] = coverage;
    for (int w = 1; w <= 30; ++w)
        I32(s, words[w]);
}

// L38 to L41 for a node without texture sets or warp block.
void EmptyTail(CMemoryIOStream& s, int32_t version)
{
    if (version >= 54)
        I32(s, 0);
    if (version >= 55)
    {
        for (int i = 0; i < 7; ++i)
            F32(s, 0.0f);
        I32(s, 0);
    }
}
} // namespace

std::vector<uint8_t> LegacyRecordBytes(int32_t version)
{
    return LegacyRecordBytes(version, LegacyOverrides());
}

std::vector<uint8_t> LegacyRecordBytes(int32_t version, const LegacyOverrides& o)
{
    CMemoryIOStream s;
    I32(s, version);
    // Vertex normal directions and joint bindings present.
    const uint32_t flags = 0x1000 | 0x100000;
    Head(s, o.faceCount, o.vertexCount, flags, "legacy", 4, 2, 1, 1, 1, 1);
    // L17 faces.
    const uint16_t corners[6] = {o.firstCorner, 1, 2, 0, 2, 3};
    for (uint16_t c : corners)
        U16(s, c);
    // L18 positions.
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& p : positions)
        for (float v : p)
            F32(s, v);
    // L19 face records: material, then per corner texture index, normal
    // index and a colour.
    const int32_t texIndex[2][3] = {{0, 1, 2}, {0, 2, 9}};
    for (int f = 0; f < 2; ++f)
    {
        I32(s, f == 0 ? 0 : 0x10000);
        for (int c = 0; c < 3; ++c)
        {
            I32(s, texIndex[f][c]);
            I32(s, 0);
            I32(s, int32_t(0xFFFFFFFF));
        }
    }
    // L20 texture coordinates.
    const float uvs[4][2] = {
        {0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}, {1, 1}, {0, 1}};
    for (const auto& uv : uvs)
    {
        F32(s, uv[0]);
        F32(s, uv[1]);
    }
    // L27 attach points: a node reference and a level-of-detail size, both
    // stored as type 0.
    Identity(s, 1.0f);
    I32(s, 0);
    I32(s, 64);
    Name(s, "door", 60);
    I32(s, 1234);
    Identity(s, 2.0f);
    I32(s, 0);
    I32(s, 4);
    F32(s, 12.5f);
    // L28 per-frame flags, L30 child attach indices.
    I32(s, 0);
    I32(s, 0);
    I32(s, 1);
    // L32 vertex normal directions.
    for (int v = 0; v < 4; ++v)
        U16(s, 7);
    // L37 joint bindings.
    I32(s, 3);
    I32(s, -1);
    if (version >= 54)
    {
        // L38: set 2 only.
        I32(s, 3);
        I32(s, 0);
        I32(s, 0);
        I32(s, 1);
        CUVSet set;
        set.Init(CUVSet::kFormatFloat, 2, 2, 0);
        for (int32_t e = 0; e < set.m_ElementCount; ++e)
        {
            const float value[2] = {float(e) * 0.125f, 0.25f};
            set.SetElementUV(e, value);
        }
        set.Serialize(s, true);
    }
    if (version >= 55)
    {
        // L39 range values.
        for (float v : {0.5f, 99.0f, 0.25f, 3.0f, 2.0f, 5.0f, 4.0f})
            F32(s, v);
        // L40, L41: a version-0 warp block and the vertex colours.
        I32(s, 1);
        for (float v : {1.5f, 2.0f, 0.5f, 0.1f, 3.0f})
            F32(s, v);
        I32(s, 0);
        double spare = 0.75;
        SerializeDouble(&spare, s, true);
        for (int i = 0; i < 2 + 1 + 1 + 3 + 6; ++i)
            F32(s, float(i));
        I32(s, 77);
        for (uint32_t v = 0; v < 4; ++v)
        {
            const uint32_t colour = 0x11223344u + v;
            const uint8_t bytes[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16),
                                      uint8_t(colour >> 24)};
            SerializeByteBlock(const_cast<uint8_t*>(bytes), 4, s, true);
        }
    }

    // The child: an empty record.
    I32(s, version);
    Head(s, 0, 0, 0x1000, "leaf", 0, 0, 0, 0, 0, 0);
    EmptyTail(s, version);

    const uint8_t* bytes = s.GetMemory();
    return std::vector<uint8_t>(bytes, bytes + s.GetSize());
}

} // namespace mesh_testing
