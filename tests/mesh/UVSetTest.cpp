/*
 * Checks how UV sets are written, read, welded, unshared and measured, and how faces are gathered
 * into groups by material and UV connection. The helpers build a float set, serialize it into a
 * byte vector and read such a vector back, so a test can alter single words between writing and
 * reading. The layout tests compare fixed byte offsets, which move by the size of the vertex table
 * when a set has one. The group test builds its own small geometry and rebuilds the groups after
 * each change to the corners.
 */
#include "mesh/UVSet.h"

#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshGeometry.h"
#include "mesh/VertexChannelGroups.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// The element count comes from the list, while faces is independent of it: passing 0 gives a set
// with elements and no faces. Tests that depend on particular corners assign m_Faces themselves
// afterwards.
CUVSet MakeSet(const std::vector<std::array<float, 2>>& elements, int32_t faces)
{
    CUVSet set;
    set.Init(CUVSet::kFormatFloat, 2, faces, int32_t(elements.size()));
    for (size_t e = 0; e < elements.size(); ++e)
        set.SetElementUV(int32_t(e), elements[e].data());
    return set;
}

std::vector<uint8_t> SetBytes(CUVSet& set, bool swap = false)
{
    return mesh_testing::WrittenBytes(
        [&](CIOStream& s)
        {
            // The swap mode belongs to the stream, so it has to be set before Serialize writes its
            // first word.
            s.SetByteSwap(swap);
            return set.Serialize(s, true);
        });
}

int32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value;
    // Copying the bytes avoids an unaligned int32_t access, since an offset into the vector need
    // not suit that type.
    std::memcpy(&value, &bytes[offset], 4);
    return value;
}

bool ReadSet(CUVSet& set, const std::vector<uint8_t>& bytes, bool swap = false)
{
    CMemoryIOStream stream;
    mesh_testing::ReadFrom(stream, bytes);
    // The mode must match the one used for writing, or the header words would be read with their
    // bytes reversed.
    stream.SetByteSwap(swap);
    return set.Serialize(stream, false);
}
} // namespace

TEST(UVSet, StreamCarriesVersionAndVertexTable)
{
    CUVSet set = MakeSet({{0.5f, 1.5f}, {2, 3}, {4, 5}}, 1);
    set.m_Faces[0] = {7, {2, 1, 0}};
    set.m_VertexTable = {7, 7};
    set.m_TextureCount = 3;
    // The terms of the size check below are the version and table count (8), two table entries of
    // 2 bytes (4), the remaining seven header words (4 + 24), three elements of two floats (24)
    // and one face of four 16-bit values (8), 72 bytes in all.
    const auto bytes = SetBytes(set);
    EXPECT_EQ(Word(bytes, 0), 1000001);
    EXPECT_EQ(Word(bytes, 4), 2);
    EXPECT_EQ(bytes.size(), 8u + 4u + 4u + 24u + 24u + 8u);
    CUVSet read;
    ASSERT_TRUE(ReadSet(read, bytes));
    EXPECT_EQ(read.m_VertexTable, set.m_VertexTable);
    EXPECT_EQ(read.m_Faces[0].m_Elements[0], 2);
    EXPECT_EQ(SetBytes(read), bytes);

    // An old stream starts with the element count and has no vertex table.
    std::vector<uint8_t> old(bytes.begin() + 12, bytes.end());
    CUVSet fromOld;
    ASSERT_TRUE(ReadSet(fromOld, old));
    EXPECT_EQ(fromOld.m_ElementCount, 3);
    EXPECT_TRUE(fromOld.m_VertexTable.empty());

    // A first word of 36 is an old stream of 36 elements.
    CUVSet many;
    // An element count of 0 makes Init create one element per corner: 12 faces give 36 elements,
    // and the last corner refers to element 35.
    many.Init(CUVSet::kFormatFloat, 2, 12, 0);
    ASSERT_EQ(many.m_ElementCount, 36);
    const auto manyBytes = SetBytes(many);
    CUVSet readMany;
    // This set has no vertex table, so only the version and the table count, 8 bytes, come off to
    // form the old layout.
    ASSERT_TRUE(ReadSet(readMany, std::vector<uint8_t>(manyBytes.begin() + 8, manyBytes.end())));
    EXPECT_EQ(readMany.m_ElementCount, 36);
    EXPECT_EQ(readMany.m_Faces[11].m_Elements[2], 35);
}

TEST(UVSet, NewerVersionsAndBrokenSetsAreRefused)
{
    CUVSet set = MakeSet({{0, 0}, {1, 1}, {2, 2}}, 1);
    const auto bytes = SetBytes(set);
    // Each call alters one word in a fresh copy, so every case has a single fault and the bytes of
    // the valid set stay intact for the next.
    const auto patched = [&](size_t offset, int32_t value)
    {
        std::vector<uint8_t> copy = bytes;
        std::memcpy(&copy[offset], &value, 4);
        return copy;
    };
    // Offsets: version 0, vertex count 4, elements 8, faces 12, format 16,
    // stride 20.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Expected part of the logged text. In the corner case the last four bytes hold two 16-bit
        // corners; 3 << 16 leaves the first at 0 and sets the second to 3, one past the last of
        // the elements 0 to 2.
        const char* message;
    } cases[] = {
        {"newer version", patched(0, 1000002), "CUVSet: version 1000002 is newer"},
        {"negative element count", patched(8, -4), "run past the data"},
        {"elements past the data", patched(8, 1000), "CUVSet: 1000 elements and 1 faces run past"},
        {"faces past the data", patched(12, 1000), "CUVSet: 3 elements and 1000 faces run past"},
        {"stride wider than floats allow", patched(20, 6), "CUVSet: stride 6 does not fit"},
        {"zero stride with elements", patched(20, 0), "CUVSet: stride 0 does not fit"},
        {"unknown format", patched(16, 2), "CUVSet: unknown element format 2"},
        {"corner past the elements", patched(bytes.size() - 4, 3 << 16), "corner element 3"},
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The target starts with one element while the stream describes three, so a count still at
        // 1 after the refusal shows that the failed read did not replace it.
        CUVSet read = MakeSet({{9, 9}}, 0);
        testing_support::LogCapture log;
        EXPECT_FALSE(ReadSet(read, c.bytes));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(read.m_ElementCount, 1);
    }
    // A cleared set (no components) reads back.
    CUVSet empty;
    // Zero components give a zero stride. That stride is refused above for a set with three
    // elements but accepted here.
    empty.Init(CUVSet::kFormatFloat, 0, 4, 0);
    CUVSet readEmpty;
    EXPECT_TRUE(ReadSet(readEmpty, SetBytes(empty)));
}

// Swapping applies to whole words, so float elements are reversed and byte elements keep their
// order.
TEST(UVSet, ByteSwappedFloatSetsReverseTheirWords)
{
    CUVSet floats = MakeSet({{1.0f, 2.0f}}, 0);
    const auto swapped = SetBytes(floats, true);
    // The element block follows the 36 bytes of header words.
    EXPECT_EQ(swapped[36], 0x3F);
    EXPECT_EQ(swapped[39], 0x00);
    CUVSet back;
    ASSERT_TRUE(ReadSet(back, swapped, true));
    float uv[2];
    back.GetElementUV(0, uv);
    EXPECT_EQ(uv[1], 2.0f);

    CUVSet bytes;
    bytes.Init(CUVSet::kFormatByte, 4, 0, 1);
    bytes.m_Elements = {1, 2, 3, 4};
    const auto written = SetBytes(bytes, true);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 36, written.begin() + 40),
              (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(UVSet, NaNsBecomeZeroOnReading)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CUVSet set = MakeSet({{nan, 1}, {2, 3}}, 0);
    CUVSet read;
    testing_support::LogCapture log;
    ASSERT_TRUE(ReadSet(read, SetBytes(set)));
    EXPECT_TRUE(log.Contains("Found nan in UV!\n"));
    float uv[2];
    read.GetElementUV(0, uv);
    EXPECT_EQ(uv[0], 0.0f);
    // The NaN has already been replaced by the read, and RemoveNaN returns true on such a set.
    EXPECT_TRUE(read.RemoveNaN());
}

TEST(UVSet, WeldingUnsharingAndTexelRects)
{
    CUVSet set = MakeSet({{0, 0}, {0.00005f, 0}, {1, 1}}, 1);
    set.m_Faces[0] = {0, {0, 1, 2}};
    // Elements 0 and 1 lie 0.00005 apart, inside the tolerance, so one is removed. The corners 0,
    // 1, 2 become 0, 0, 1, because the old element 2 moves down to fill the gap.
    EXPECT_EQ(set.WeldElements(0.0001f), 1);
    EXPECT_EQ(set.m_ElementCount, 2);
    EXPECT_EQ(set.m_Faces[0].m_Elements[1], 0);
    EXPECT_EQ(set.m_Faces[0].m_Elements[2], 1);
    EXPECT_TRUE(set.CornersShareElement(0, 0, 0, 1));

    EXPECT_EQ(set.UnshareCorners(), 1);
    EXPECT_EQ(set.m_ElementCount, 3);
    EXPECT_FALSE(set.CornersShareElement(0, 0, 0, 1));
    float uv[2];
    // Element 2 is now the (1, 1) of the third corner. Had unsharing merely appended a copy of the
    // shared element, (0, 0) would stand here.
    set.GetElementUV(2, uv);
    EXPECT_EQ(uv[0], 1.0f);

    CUVSet bytes;
    bytes.Init(CUVSet::kFormatByte, 2, 1, 0);
    // Byte elements are not welded, even with a tolerance as wide as 1.
    EXPECT_EQ(bytes.WeldElements(1.0f), 0);

    const struct
    {
        float lo, hi;
        // The expected columns agree with floor(lo - 0.5) and floor(hi + 0.5): 2.6 and 5.4 give 2
        // and 5, while 2.4 and 5.6 give 1 and 6. The half texel on each side takes in neighbours
        // whose centres lie just outside the face.
        int32_t x0, x1;
    } rects[] = {{2.6f, 5.4f, 2, 5}, {2.4f, 5.6f, 1, 6}};
    for (const auto& r : rects)
    {
        CUVSet face = MakeSet({{r.lo, 0}, {r.hi, 0}, {r.lo, 1}}, 1);
        face.m_Faces[0] = {0, {0, 1, 2}};
        int32_t rect[4];
        face.GetFaceTexelRect(0, rect);
        EXPECT_EQ(rect[0], r.x0);
        EXPECT_EQ(rect[2], r.x1);
        EXPECT_TRUE(face.FaceTouchesTexel(0, 3, 0));
        EXPECT_FALSE(face.FaceTouchesTexel(0, 9, 0));
    }
    // Coordinates past the int range give texels held at its ends.
    CUVSet far = MakeSet({{-1e10f, 0}, {1e10f, 0}, {-1e10f, 1}}, 1);
    far.m_Faces[0] = {0, {0, 1, 2}};
    int32_t farRect[4];
    far.GetFaceTexelRect(0, farRect);
    EXPECT_EQ(farRect[0], INT32_MIN);
    // The upper end is not compared exactly because a float cannot hold INT32_MAX. The largest
    // float below 2^31 is 2147483520, which is 127 less and passes this bound.
    EXPECT_GT(farRect[2], INT32_MAX - 256);
    CUVSet ranged = MakeSet({{-3, 2}}, 0);
    ranged.UpdateRange();
    // The range is the largest magnitude of any coordinate, so -3 outweighs 2.
    EXPECT_EQ(ranged.m_Range, 3.0f);
    EXPECT_FLOAT_EQ(ranged.m_InvRange, 1.0f / 3.0f);
}

TEST(UVSet, ReorderAndMapVertices)
{
    auto g = mesh_testing::MakeFullGeometry();
    CUVSet* set = g->GetUVSet(2);
    set->MapVerticesFromGeometry(*g);
    // The table holds one map index per vertex: 4 for the first three and 5 for the rest, the
    // value that face 0 carries once the faces are swapped below.
    EXPECT_EQ(set->m_VertexTable, (std::vector<uint16_t>{4, 4, 4, 5, 5, 5}));
    EXPECT_TRUE(set->ReorderFaces({1, 0}));
    EXPECT_EQ(set->m_Faces[0].m_MapIndex, 5);
    // An order must name each face exactly once. A repeated face and a list that is too short are
    // both refused.
    EXPECT_FALSE(set->ReorderFaces({1, 1}));
    EXPECT_FALSE(set->ReorderFaces({0}));
}

TEST(VertexChannelGroups, GroupsFollowMaterialsAndSeams)
{
    // Four faces in a strip: faces 0 and 1 and faces 2 and 3 share
    // materials 3 and 1 and their corners; all corners share elements
    // across the strip.
    auto g = std::make_unique<CMeshGeometry>(nullptr, 6, 4, 1, 0);
    g->m_FaceIndices = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    for (int32_t v = 0; v < 6; ++v)
        g->m_Positions[size_t(v)] = {float(v / 2), float(v % 2), 0};
    g->AddUVSet(0, CUVSet::kFormatFloat, 2, 6);
    CUVSet* uv = g->GetUVSet(0);
    for (int32_t f = 0; f < 4; ++f)
    {
        uv->m_Faces[size_t(f)].m_MapIndex = f < 2 ? 3 : 1;
        for (int32_t c = 0; c < 3; ++c)
            uv->m_Faces[size_t(f)].m_Elements[c] = g->m_FaceIndices[size_t(f) * 3 + size_t(c)];
    }
    g->RebuildTextureRectGroup();
    const CVertexChannelGroups& groups = *g->m_pTextureRectGroup;
    ASSERT_EQ(groups.m_GroupCount, 2);
    // Material 1 comes first.
    EXPECT_EQ(groups.m_GroupFaces[0], (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(groups.m_GroupFaces[1], (std::vector<uint32_t>{0, 1}));
    // The inverse of m_GroupFaces: entry f is the group of face f, so the two tables must agree.
    EXPECT_EQ(groups.m_FaceGroups, (std::vector<uint32_t>{1, 1, 0, 0}));
    EXPECT_EQ(groups.m_GroupSizes, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(g->GetRectGroupMaterialIndex(0), 1);
    // A group index past the end yields -1 and not a material.
    EXPECT_EQ(g->GetRectGroupMaterialIndex(5), -1);

    // A seam (own elements for face 1) starts a group of its own.
    uv->m_Faces[1].m_Elements[0] = 5;
    g->RebuildTextureRectGroup();
    EXPECT_EQ(g->m_pTextureRectGroup->m_GroupCount, 3);

    // The table round-trips through its stream.
    const auto bytes = mesh_testing::WrittenBytes(
        [&](CIOStream& s) { return g->m_pTextureRectGroup->Serialize(s, true, 4); });
    CVertexChannelGroups read;
    CMemoryIOStream stream;
    mesh_testing::ReadFrom(stream, bytes);
    ASSERT_TRUE(read.Serialize(stream, false, 4));
    EXPECT_EQ(read.m_GroupFaces, g->m_pTextureRectGroup->m_GroupFaces);
    // Read against another face count it is refused.
    CMemoryIOStream again;
    mesh_testing::ReadFrom(again, bytes);
    testing_support::LogCapture log;
    EXPECT_FALSE(read.Serialize(again, false, 5));
}
