/*
 * Packs small meshes into indexed display lists and checks what comes out, first from hand-made
 * build arrays and then from shapes of the mesh tool. Triangles are read back through the face
 * table and compared with the source's corners. The written bytes are then read into fresh
 * objects, whole in both byte orders, spoiled at chosen places or cut short, and a refused stream
 * must leave no faces, sections or vertices. The cube and the strip have their faces sorted into
 * sections before they are packed. The last test splices packed bytes into a mesh file and expects
 * the loader to refuse it.
 */
#include "render/PackedGeometry.h"

#include "core/MemoryIOStream.h"
#include "core/SaveableElement.h"
#include "mesh/BonePalette.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
// Packed geometry straight from build arrays: one section holding the
// given batches, position i at (i, 0, 0), UV0 and UV1 index i.
std::unique_ptr<CPackedGeometry>
FromBatches(const std::vector<std::pair<uint32_t, uint16_t>>& batches, uint32_t triangles)
{
    auto g = std::make_unique<CPackedGeometry>();
    uint32_t vertices = 0;
    for (const auto& b : batches)
        vertices += b.second;
    // Six bytes are three 16-bit coordinates and four are a 16-bit UV pair. The copies below write
    // only the first two bytes of each element, so y, z and the second UV coordinate keep the
    // zeros assigned here.
    g->m_Positions.m_Stride = 6;
    g->m_Positions.m_Data.assign(size_t(vertices) * 6, 0);
    g->m_UV0.m_Stride = g->m_UV1.m_Stride = 4;
    g->m_UV0.m_Data.assign(size_t(vertices) * 4, 0);
    g->m_UV1.m_Data.assign(size_t(vertices) * 4, 0);
    g->m_UV1.m_Type = CPackedGeometry::kU16;
    for (uint32_t i = 0; i < vertices; ++i)
    {
        const int16_t x = int16_t(i);
        std::memcpy(&g->m_Positions.m_Data[i * 6], &x, 2);
        std::memcpy(&g->m_UV0.m_Data[i * 4], &x, 2);
        std::memcpy(&g->m_UV1.m_Data[i * 4], &x, 2);
    }
    g->m_TriangleCount = triangles;
    g->m_PackedVertexCount = vertices;
    // Positions and UVs are sized before this call, and batches and indices are filled after it.
    // BuildDisplayLists has to come last, because it packs from all of them.
    g->AllocateBuildArrays(vertices, triangles, uint32_t(batches.size()), true);
    // The batches lie end to end: {5, 5} followed by {5, 5} start at vertices 0 and 5. The counter
    // has 16 bits, like the indices, so the vertex total must stay within 65535.
    uint16_t first = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        g->m_Batches[b].m_Kind = batches[b].first;
        g->m_Batches[b].m_FirstVertex = first;
        g->m_Batches[b].m_VertexCount = batches[b].second;
        first = uint16_t(first + batches[b].second);
    }
    // One number serves position, UV0 and UV1, so a test can compare what any of the three index
    // lookups returns with the same list of corners.
    for (uint32_t i = 0; i < vertices; ++i)
        g->m_PositionIndices[i] = g->m_UV0Indices[i] = g->m_UV1Indices[i] = uint16_t(i);
    g->m_Sections.resize(1);
    g->m_Sections[0].m_BatchCount = uint16_t(batches.size());
    g->m_Sections[0].m_Material0 = 0;
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and cannot
    // stand in a function that returns a pointer.
    EXPECT_TRUE(g->BuildDisplayLists());
    return g;
}

std::vector<uint8_t> Written(CPackedGeometry& g, bool swap)
{
    // Byte order is set before anything is written. The bytes are copied out of the stream because
    // its memory does not outlive this function.
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    EXPECT_TRUE(g.Serialize(out, true));
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

// Returns the reader's verdict instead of asserting it, so that the tests of broken streams can
// expect false.
bool Read(const std::vector<uint8_t>& bytes, CPackedGeometry& g, bool swap)
{
    CMemoryIOStream in;
    in.SetMemory(bytes.data(), int(bytes.size()), false);
    in.SetByteSwap(swap);
    return g.Serialize(in, false);
}

// Flattens the faces so that corner c of face t stands at 3 * t + c. Two geometries with equal
// lists have the same triangles in the same order and winding.
std::vector<int32_t> Corners(CPackedGeometry& g)
{
    std::vector<int32_t> out;
    for (int32_t t = 0; t < g.GetFaceCount(); ++t)
        for (int32_t c = 0; c < 3; ++c)
            out.push_back(g.GetFaceVertex(t, c));
    return out;
}
} // namespace

// The top four bits of a triangle's info hold the vertex steps to its second and third corner:
// bits 12 and 13, then bits 14 and 15. 0xD000 gives steps 1 and 3, so the quad's first face is 0,
// 1, 3. 0x6000 gives 2 and 1, so the strip's second face, starting at vertex 1, is 1, 3, 2 and
// keeps the winding.
TEST(PackedGeometry, BatchesGiveTheirTrianglesAndSectionSizes)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint16_t>> batches;
        uint32_t triangles;
        std::vector<uint16_t> infos;
        std::vector<int32_t> corners;
        // The sizes follow from 3 command bytes per batch plus 6 bytes per vertex, masked down to
        // a multiple of 32, plus 64. The quad has 3 + 24 = 27, which masks to 0 and gives 64. The
        // strip has 3 + 30 = 33, which masks to 32 and gives 96.
        uint32_t size;
    } cases[] = {
        {"quad", {{7, 4}}, 2, {0xD000, 0x9000}, {0, 1, 3, 1, 2, 3}, 64},
        {"strip", {{5, 5}}, 3, {0x9000, 0x6000, 0x9000}, {0, 1, 2, 1, 3, 2, 2, 3, 4}, 96},
        {"list", {{4, 6}}, 2, {0x9000, 0x9000}, {0, 1, 2, 3, 4, 5}, 96},
        // 10 vertices of stride 6 in 2 batches: (60 + 6) & ~31, plus 64.
        {"two batches",
         {{5, 5}, {5, 5}},
         6,
         {0x9000, 0x6000, 0x9000, 0x9000, 0x6000, 0x9000},
         {0, 1, 2, 1, 3, 2, 2, 3, 4, 5, 6, 7, 6, 8, 7, 7, 8, 9},
         128},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto g = FromBatches(c.batches, c.triangles);
        // Three 16-bit indices per vertex: position, UV0 and UV1.
        EXPECT_EQ(g->m_Stride, 6);
        EXPECT_EQ(g->m_VertexFlags, CPackedGeometry::kUV0 | CPackedGeometry::kUV1);
        ASSERT_EQ(g->m_Triangles.size(), c.infos.size());
        for (size_t t = 0; t < c.infos.size(); ++t)
            EXPECT_EQ(g->m_Triangles[t].m_Info, c.infos[t]) << t;
        EXPECT_EQ(Corners(*g), c.corners);
        EXPECT_EQ(g->m_Sections[0].m_Size, c.size);
        EXPECT_EQ(g->GetSectionFaceCount(0), int32_t(c.triangles));
        // Entry 5 of the list is corner 2 of triangle 1. The UV index must equal the position
        // index there, because the builder gave both the same value.
        EXPECT_EQ(g->GetFaceUV(1, 2, 2), c.corners[5]);
    }
}

TEST(PackedGeometry, ConvertsPositionsAndUVsToFixedPoint)
{
    CShadedMesh source;
    source.m_BoundingRadius = 100.0f;
    source.m_InvBoundingRadius = 0.01f;
    source.m_AttributeRange = 1.0f;
    source.m_InvAttributeRange = 1.0f;
    CMeshGeometry mesh;
    mesh.m_VertexCount = 3;
    mesh.m_FrameCount = 1;
    mesh.m_FaceCount = 1;
    mesh.m_Positions = {{1.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh.m_FaceIndices = {0, 1, 2};
    mesh.AddUVSet(0, CUVSet::kFormatFloat, 2, -1);
    const float uvs[3][2] = {{1.2f, 0}, {0, 0.5f}, {0.25f, 0}};
    for (int i = 0; i < 3; ++i)
        mesh.GetUVSet(0)->SetElementUV(i, uvs[i]);
    // The palette is what makes this mesh skinned, the case whose fixed-point shift is checked
    // below.
    mesh.m_pBonePalettes = std::make_unique<CBonePalette>();

    testing_support::LogCapture log;
    CPackedGeometry g;
    ASSERT_TRUE(g.ConvertFrom(&source, &mesh));
    // Skinned: radius 100 is 2^6 and some, so 8 fraction bits.
    EXPECT_EQ(g.m_Positions.m_Shift, 8);
    int16_t x;
    std::memcpy(&x, g.m_Positions.m_Data.data(), 2);
    // 1.5 * 2^8 = 384, which converts back to 1.5 without loss, so the float comparison below can
    // be exact. With 9 fraction bits the radius of 100 would need 51200, more than a signed 16-bit
    // value holds.
    EXPECT_EQ(x, 384);
    CVector3 p;
    g.GetPosition(0, p);
    EXPECT_EQ(p.x, 1.5f);
    // A UV past the range is announced and clamped.
    EXPECT_TRUE(log.Contains("UV out of Max Range (1.200000,0.000000) - 1.000000"));
    int16_t u;
    std::memcpy(&u, g.m_UV0.m_Data.data(), 2);
    // The attribute range is 1, so 1.2 is cut to 1.0, and that is stored as the largest signed
    // 16-bit value.
    EXPECT_EQ(u, 32767);
    EXPECT_EQ(g.GetFaceCount(), 1);

    // What 16-bit fields cannot hold is refused, not wrapped.
    source.m_BoundingRadius = 40000.0f;
    // 40000 is above 32767 even with no fraction bits. The object still held a face from the first
    // conversion, and the failed call must drop it.
    EXPECT_FALSE(g.ConvertFrom(&source, &mesh));
    EXPECT_EQ(g.GetFaceCount(), 0);
    source.m_BoundingRadius = 0.25f; // below 1 counts as 1
    ASSERT_TRUE(g.ConvertFrom(&source, &mesh));
    // A radius of 1 takes 14 fraction bits, where 1.0 is 16384; with 15 it would be 32768 and
    // overflow.
    EXPECT_EQ(g.m_Positions.m_Shift, 14);
}

TEST(PackedGeometry, TheCubeConvertsAndRoundTripsInBothByteOrders)
{
    std::unique_ptr<CShadedMesh> cube = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    cube->ProcessGeometryTree(false, -1.0f, 20, -1); // sorts the faces into sections
    CMeshGeometry* mesh = cube->GetGeometry();
    ASSERT_NE(mesh, nullptr);
    CPackedGeometry g(cube.get(), mesh);
    ASSERT_EQ(g.GetFaceCount(), mesh->GetFaceCount());
    ASSERT_EQ(g.GetSectionCount(), 2);
    ASSERT_EQ(mesh->GetSectionCount(), 2);
    // One step of a 16-bit position when the bounding radius maps to 32767. An error of up to one
    // step on each axis is at most 1.74 steps in length, which the tolerance of two steps below
    // covers.
    const float quantum = cube->m_BoundingRadius / 32767.0f;
    for (int32_t s = 0; s < g.GetSectionCount(); ++s)
    {
        EXPECT_EQ(g.GetSectionFaceCount(s), mesh->GetSectionFaceCount(s));
        EXPECT_EQ(g.GetSectionUVPage(s, 0), mesh->GetSectionUVPage(s, 0));
    }
    // Each packed triangle is one of the source's, corner for corner.
    std::vector<std::vector<CVector3>> source;
    for (int32_t f = 0; f < mesh->GetFaceCount(); ++f)
    {
        std::vector<CVector3> face(3);
        for (int c = 0; c < 3; ++c)
            mesh->GetPosition(mesh->GetFaceVertex(f, c), face[size_t(c)]);
        source.push_back(face);
    }
    for (int32_t t = 0; t < g.GetFaceCount(); ++t)
    {
        std::vector<CVector3> face(3);
        for (int c = 0; c < 3; ++c)
            g.GetPosition(g.GetFaceVertex(t, c), face[size_t(c)]);
        bool found = false;
        // Packing may reorder faces and start a triangle at another corner, so each is tried
        // against all source faces in their three rotations. A mirrored triangle matches none of
        // them, so a flipped winding fails.
        for (const auto& f : source)
            for (int r = 0; r < 3 && !found; ++r)
            {
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same =
                        same && (face[size_t(c)] - f[size_t((c + r) % 3)]).Length() <= 2 * quantum;
                found = same;
            }
        EXPECT_TRUE(found) << t;
    }

    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        const std::vector<uint8_t> bytes = Written(g, swap);
        CPackedGeometry read;
        ASSERT_TRUE(Read(bytes, read, swap));
        // Writing the copy again must give the same bytes, which also covers stored fields that
        // the comparisons below do not look at.
        EXPECT_EQ(Written(read, swap), bytes);
        EXPECT_EQ(Corners(read), Corners(g));
        EXPECT_EQ(read.GetUVCount(0), g.GetUVCount(0));
        // The made-by-name road reads it too.
        CSaveableElement* element = nullptr;
        CMemoryIOStream out;
        out.SetByteSwap(swap);
        CSaveableElement* original = &g;
        ASSERT_TRUE(SerializeSaveablePointer(original, out, true));
        CMemoryIOStream in;
        in.SetMemory(out.GetMemory(), int(out.GetSize()), false);
        in.SetByteSwap(swap);
        ASSERT_TRUE(SerializeSaveablePointer(element, in, false));
        // The reader made the element on the heap, and the test owns it from here. Taking it
        // before the cast frees it even when it turns out to be another class and the assertion
        // leaves the test.
        std::unique_ptr<CSaveableElement> owned(element);
        auto* made = dynamic_cast<CPackedGeometry*>(element);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Corners(*made), Corners(g));
    }
}

TEST(PackedGeometry, BrokenStreamsAreRefusedAndLeaveItEmpty)
{
    // The strip of 5 gives 3 triangles and the quad 2, which makes the 5 passed. The nine vertices
    // have position indices 0 to 8.
    auto g = FromBatches({{5, 5}, {7, 4}}, 5);
    const std::vector<uint8_t> good = Written(*g, false);
    // Offsets in the written form: version 1, list size at 1, flags at 5,
    // stride at 7, the list from 9.
    const size_t list = 9;
    const size_t listSize = g->m_DisplayList.size();
    // Overwrites bytes in a copy and keeps the length, so each case differs from the good stream
    // only at the place it names. The place plus the new bytes must lie within the stream.
    const auto with = [&](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + ptrdiff_t(at));
        return b;
    };
    const size_t tail = good.size();
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"version 2", with(0, {2})},
        {"list larger than the bytes", with(1, {0xFF, 0xFF, 0xFF, 0x0F})},
        {"unknown vertex flag", with(5, {0x41, 0})},
        {"stride not the flags'", with(7, {8, 0})},
        {"unknown command", with(list, {0x33})},
        {"batch past its section", with(list + 1, {0x40, 0x00})},
        {"position index past its array", with(list + 3, {0x01, 0x00})},
        // The triangle table is last: its final info names section 5.
        {"triangle in no section", with(tail - 2, {0x05, 0x90})},
        {"triangle offset off its vertex", with(tail - 4, {0x04, 0x00})},
        {"cut short",
         std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(list + listSize))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPackedGeometry read;
        EXPECT_FALSE(Read(c.bytes, read, false));
        EXPECT_EQ(read.GetFaceCount(), 0);
        EXPECT_EQ(read.GetSectionCount(), 0);
        EXPECT_EQ(read.GetVertexCount(), 0);
    }
    // Every shorter length is tried, from no bytes to one missing. The full stream is read
    // afterwards to show that the refusals come from the damage.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        CPackedGeometry read;
        EXPECT_FALSE(
            Read(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(cut)), read, false))
            << cut;
    }
    CPackedGeometry read;
    EXPECT_TRUE(Read(good, read, false));
}

// Geometry not yet packed into lists (its batches give no triangle) is
// stored as its build arrays. What the reader takes of it writes, and the
// written bytes read back alike: a section's stored list place with no lists
// behind it, UV0 indices with no UV0 array, UV1 indices with or without one.
TEST(PackedGeometry, UnpackedGeometryWritesWhatItRead)
{
    for (const bool uv1Array : {true, false})
    {
        SCOPED_TRACE(uv1Array ? "UV1 array" : "no UV1 array");
        CPackedGeometry g;
        g.m_Positions.m_Stride = 6;
        g.m_Positions.m_Data.assign(12, 0);
        if (uv1Array)
        {
            g.m_UV1.m_Stride = 4;
            g.m_UV1.m_Type = CPackedGeometry::kU16;
            g.m_UV1.m_Data.assign(8, 0);
        }
        g.m_PackedVertexCount = 2;
        g.AllocateBuildArrays(2, 0, 1, true);
        g.m_Batches[0].m_VertexCount = 2; // a strip of two vertices
        g.m_Sections.resize(1);
        g.m_Sections[0].m_BatchCount = 1;
        g.m_Sections[0].m_Size = 64;
        g.m_Sections[0].m_Offset = 128;
        CPackedGeometry read;
        ASSERT_TRUE(Read(Written(g, false), read, false));
        // The comparison starts from what the first reader kept, not from the bytes of g, so the
        // reader may change the form once but must be stable from then on.
        const std::vector<uint8_t> again = Written(read, false);
        CPackedGeometry second;
        ASSERT_TRUE(Read(again, second, false));
        EXPECT_EQ(Written(second, false), again);
        EXPECT_EQ(second.GetSectionCount(), 1);
    }
}

// The mesh tool's skinned strip: columns 0 to 4 follow joints 0, 0 and 1
// (a tie keeps the earlier), 1, 1 and 2 (a tie again), 2. Every packed
// vertex carries its heaviest joint's palette slot, as slot x 3 in the
// vertex's first byte.
TEST(PackedGeometry, SkinnedVerticesCarryTheirHeaviestJointsSlot)
{
    const uint8_t slotOfColumn[5] = {0, 0, 1, 1, 2};
    auto strip = mesh_tool::BuildShape(mesh_tool::EShape::kSkinnedStrip);
    strip->ProcessGeometryTree(false, -1.0f, 20, -1); // sorts the faces into sections
    CMeshGeometry* mesh = strip->GetGeometry();
    ASSERT_NE(mesh, nullptr);

    CPackedGeometry built;
    ASSERT_TRUE(built.BuildFrom(strip.get(), mesh));
    ASSERT_NE(mesh->GetBonePalettes(), nullptr);
    EXPECT_LE(mesh->GetBonePalettes()->m_Width, CPackedGeometry::kPaletteJoints);
    // Two vertices share a byte, the even one in the low four bits and the odd one in the high
    // four. The size is rounded up, so 5 vertices take 3 bytes.
    ASSERT_EQ(built.m_MatrixIndices.size(), (built.m_PositionIndices.size() + 1) / 2);
    for (size_t v = 0; v < built.m_PositionIndices.size(); ++v)
    {
        const uint8_t pair = built.m_MatrixIndices[v / 2];
        const uint8_t slot = (v & 1) ? uint8_t(pair >> 4) : uint8_t(pair & 0xF);
        // Each column has two positions, so half the position index is the column: positions 6 and
        // 7 belong to column 3, slot 1.
        EXPECT_EQ(slot, slotOfColumn[built.m_PositionIndices[v] / 2]) << v;
    }

    CPackedGeometry packed(strip.get(), mesh);
    ASSERT_EQ(packed.GetFaceCount(), 8);
    EXPECT_TRUE(packed.m_VertexFlags & CPackedGeometry::kMatrixIndex);
    EXPECT_EQ(packed.m_Stride, 1 + 2 + 3 + 2); // matrix, position, normal, UV0
    for (int32_t t = 0; t < packed.GetFaceCount(); ++t)
    {
        const CPackedGeometry::CTriangleEntry& entry = packed.m_Triangles[size_t(t)];
        const CPackedGeometry::CSection& section = packed.m_Sections[entry.m_Info & 0xFFFu];
        // The first corner is at the entry's own offset and the others are whole vertices further
        // on. The offset counts from the start of the section's list, so the section's place is
        // added below.
        const uint32_t steps[3] = {0u, (entry.m_Info >> 12) & 3u, (entry.m_Info >> 14) & 3u};
        for (int32_t c = 0; c < 3; ++c)
        {
            CVector3 p;
            packed.GetPosition(packed.GetFaceVertex(t, c), p);
            const uint8_t matrix =
                packed
                    .m_DisplayList[section.m_Offset + entry.m_Offset + packed.m_Stride * steps[c]];
            // The column is found from x, rounded because the position has been through fixed
            // point. Column 4 has slot 2, so its byte must be 6.
            EXPECT_EQ(matrix, slotOfColumn[int(std::lround(p.x))] * 3) << t << " " << c;
        }
    }
}

// Each batch starts at the face after the previous one's last and carries
// that face's material in set 0; the cube's six sides on two materials.
TEST(PackedGeometry, BatchesRecordTheirFirstFaceAndItsMaterial)
{
    auto cube = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    cube->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshGeometry* mesh = cube->GetGeometry();
    CPackedGeometry built;
    ASSERT_TRUE(built.BuildFrom(cube.get(), mesh));
    ASSERT_FALSE(built.m_Batches.empty());
    for (const CPackedGeometry::CSection& section : built.m_Sections)
    {
        // Minus one marks a section's first batch, which has no batch before it to continue from.
        int32_t face = -1;
        for (uint32_t b = section.m_FirstBatch;
             b < uint32_t(section.m_FirstBatch) + section.m_BatchCount; ++b)
        {
            const CPackedGeometry::CBatch& batch = built.m_Batches[b];
            if (face >= 0)
            {
                EXPECT_EQ(batch.m_FirstFace, face) << b;
            }
            EXPECT_EQ(batch.m_SourceValue, mesh->GetFaceUVPage(batch.m_FirstFace, 0)) << b;
            EXPECT_EQ(batch.m_SourceValue, section.m_Material0) << b;
            // A strip of n vertices holds n - 2 faces and a list n / 3. After a strip of 4 that
            // starts at face 6, the next batch must start at face 8.
            face = batch.m_FirstFace +
                   (batch.m_Kind == 5 ? batch.m_VertexCount - 2 : batch.m_VertexCount / 3);
        }
    }
    EXPECT_NE(built.m_Batches.front().m_SourceValue, built.m_Batches.back().m_SourceValue)
        << "both materials appear";
}

// A mesh file whose node stores packed geometry in place of a mesh geometry
// is refused: nodes hold editable geometry only.
TEST(PackedGeometry, AMeshNodeRefusesPackedGeometry)
{
    testing_support::ScopedWorkingDir folder;
    auto quad = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    std::vector<uint8_t> file;
    ASSERT_TRUE(quad->EncodeFile(file));
    const auto pointerBytes = [](CSaveableElement* element)
    {
        CMemoryIOStream out;
        EXPECT_TRUE(SerializeSaveablePointer(element, out, true));
        return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
    };
    const std::vector<uint8_t> own = pointerBytes(quad->GetGeometry());
    CPackedGeometry packed(quad.get(), quad->GetGeometry());
    const std::vector<uint8_t> other = pointerBytes(&packed);
    // The geometry's own bytes must occur unchanged in the encoded file. Cutting exactly that run
    // and putting the packed element there leaves the rest of the file intact, so the loader fails
    // on the class and not on a shifted stream.
    const auto at = std::search(file.begin(), file.end(), own.begin(), own.end());
    ASSERT_NE(at, file.end());
    std::vector<uint8_t> spliced(file.begin(), at);
    spliced.insert(spliced.end(), other.begin(), other.end());
    spliced.insert(spliced.end(), at + std::ptrdiff_t(own.size()), file.end());
    {
        std::ofstream out("packed.mesh", std::ios::binary);
        out.write(reinterpret_cast<const char*>(spliced.data()), std::streamsize(spliced.size()));
    }
    testing_support::LogCapture log;
    CShadedMesh loaded;
    EXPECT_FALSE(loaded.LoadFromFile("packed.mesh", false));
    EXPECT_TRUE(log.Contains("stores a geometry of another class")) << log.Text();
    EXPECT_EQ(loaded.m_pGeometry, nullptr);
}
