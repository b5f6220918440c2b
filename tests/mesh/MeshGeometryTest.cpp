/*
 * Tests the mesh geometry class from two sides: the numbers it computes and the byte stream it
 * reads and writes. Expected unit directions are rebuilt here from icosahedron geometry in double
 * precision, independently of the class's own table. The stream tests share one path: a fixture
 * geometry is written to bytes, the geometry or its bytes may be altered, and ReadGeometry parses
 * the result. A refused read must return false, and where the tests look afterwards, the target
 * still holds what it held before. Several tests depend on exact byte offsets and log texts, so a
 * change of layout or wording has to be carried over here.
 */
#include "mesh/MeshGeometry.h"

#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "mesh/BonePalette.h"
#include "mesh/GeometrySections.h"
#include "mesh/SkinWeights.h"
#include "mesh/UVSet.h"
#include "mesh/VertexChannelGroups.h"
#include "render/VBGeometry.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
using mesh_testing::GeometryBytes;

constexpr double kPiD = 3.14159265358979323846;

// Expected values stay in double and are narrowed to float only at the end of Outward, which keeps
// rounding far below the 1e-5 tolerance of ExpectNear.
struct D3
{
    double x, y, z;
};

D3 Sub(D3 a, D3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The outward unit normal of a flat triangle near the sphere.
CVector3 Outward(D3 a, D3 b, D3 c)
{
    // The cross product of two edges is perpendicular to the triangle, but its direction depends
    // on the order in which the corners are passed.
    const D3 e1 = Sub(b, a), e2 = Sub(c, a);
    D3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    // The corner sum is not divided by three because only its direction from the sphere's centre
    // matters. A negative dot product means the normal points inward.
    const D3 centre = {a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
    const double sign = n.x * centre.x + n.y * centre.y + n.z * centre.z < 0 ? -1.0 : 1.0;
    // Folding the sign into the length normalises and flips in one division. The corners must not
    // be collinear, or the length is zero and the result is not finite.
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) * sign;
    return {float(n.x / len), float(n.y / len), float(n.z / len)};
}

// A point at polar angle `polar` from the pole (y = pole) at azimuth
// `azimuth` degrees: the pole turned toward an icosahedron vertex at that
// azimuth along their great circle.
D3 FromPole(double pole, double polar, double azimuthDegrees)
{
    const double a = azimuthDegrees * kPiD / 180.0;
    // `pole` is 1 or -1 and `polar` is in radians, unlike the azimuth. A polar angle of 0 gives
    // the pole itself, such as (0, -1, 0); azimuth 0 leans toward +x and 90 toward +z.
    return {std::sin(polar) * std::cos(a), pole * std::cos(polar), std::sin(polar) * std::sin(a)};
}

// A tolerance of 0 demands equal components, which the callers use where a value must be taken
// over unchanged.
void ExpectNear(const CVector3& a, const CVector3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The second argument of Serialize selects the direction: false reads, true writes. Byte swapping
// has to be set before the call so that it already applies to the first word, the version.
bool ReadGeometry(CMeshGeometry& g, const std::vector<uint8_t>& bytes, bool swap = false)
{
    CMemoryIOStream stream;
    mesh_testing::ReadFrom(stream, bytes);
    stream.SetByteSwap(swap);
    return g.Serialize(stream, false);
}
} // namespace

TEST(UnitDirections, EntriesFollowTheSubdividedIcosahedron)
{
    // Every vertex of the icosahedron is at angle acos(1/sqrt(5)) from its
    // ring neighbours' pole; one step of the 16-fold subdivision is 1/16 of
    // it.
    const double edge = std::acos(1.0 / std::sqrt(5.0));
    // The edge is about 63.43 degrees, so one step is about 3.96 degrees.
    const double step = edge / 16.0;
    const D3 S = {0, -1, 0}, N = {0, 1, 0};
    // Entry 0: the small triangle at S of face (S, L0, L1), L0 at azimuth 0
    // and L1 at 72 degrees.
    ExpectNear(CMeshGeometry::GetUnitDirection(0),
               Outward(S, FromPole(-1, step, 0), FromPole(-1, step, 72)));
    // Entry 2: the first inverted triangle of row 1: P(1,0), P(2,1), P(1,1);
    // P(2,1) is halfway along the great circle between the row-2 points
    // toward L0 and L1, at azimuth 36 degrees.
    const D3 a = FromPole(-1, 2 * step, 0), b = FromPole(-1, 2 * step, 72);
    // The midpoint of the chord, pushed back out to length 1, is the midpoint of the great-circle
    // arc. This holds because both end points are unit vectors.
    const D3 sum = {a.x + b.x, a.y + b.y, a.z + b.z};
    const double len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    const D3 middle = {sum.x / len, sum.y / len, sum.z / len};
    ExpectNear(CMeshGeometry::GetUnitDirection(2),
               Outward(FromPole(-1, step, 0), middle, FromPole(-1, step, 72)));
    // Entry 3840 (face 15): the small triangle at N of face (N, U1, U0), U1
    // at azimuth 108 and U0 at 36 degrees.
    ExpectNear(CMeshGeometry::GetUnitDirection(3840),
               Outward(N, FromPole(1, step, 108), FromPole(1, step, 36)));
    // The triangle at S leans toward azimuth 36 degrees, between L0 and L1.
    const CVector3 first = CMeshGeometry::GetUnitDirection(0);
    EXPECT_LT(first.y, -0.99f);
    EXPECT_NEAR(std::atan2(first.z, first.x) * 180.0 / kPiD, 36.0, 1e-3);
}

TEST(UnitDirections, EveryEntryIsItsOwnNearestAndIndicesClamp)
{
    // Twenty faces of 16 x 16 small triangles give 5120 entries, so the last index is 5119 and
    // face 15 begins at 15 x 256 = 3840.
    for (int32_t k = 0; k < CMeshGeometry::kUnitDirectionCount; ++k)
    {
        const CVector3& d = CMeshGeometry::GetUnitDirection(k);
        ASSERT_NEAR(d.Length(), 1.0f, 1e-5f) << k;
        // The exact index must come back, not merely a close direction, so a stored normal index
        // survives conversion to a vector and back.
        ASSERT_EQ(CMeshGeometry::FindNearestUnitDirection(d), k);
    }
    // Indices past either end give the nearest valid entry: 6000 reads entry 5119 and -3 reads
    // entry 0.
    ExpectNear(CMeshGeometry::GetUnitDirection(6000), CMeshGeometry::GetUnitDirection(5119), 0);
    ExpectNear(CMeshGeometry::GetUnitDirection(-3), CMeshGeometry::GetUnitDirection(0), 0);
    // A NaN component leaves no nearest entry, and the answer is 0xFFFF, the same value that a
    // corner without a normal reports.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(CMeshGeometry::FindNearestUnitDirection({nan, 0, 0}), 0xFFFF);
}

TEST(MeshGeometryStream, FullGeometryWithUVHolesWritesBackByteIdentical)
{
    auto original = mesh_testing::MakeFullGeometry();
    const std::vector<uint8_t> bytes = GeometryBytes(*original);
    ASSERT_FALSE(bytes.empty());

    CMeshGeometry read;
    ASSERT_TRUE(ReadGeometry(read, bytes));
    // Comparing rewritten bytes covers every stored field at once; the checks below then look at
    // single values through the accessors.
    EXPECT_EQ(GeometryBytes(read), bytes);

    std::vector<int32_t> sets;
    read.ListUVSets(sets);
    EXPECT_EQ(sets, (std::vector<int32_t>{0, 2}));
    // The missing set 1 keeps its slot as a null pointer, so set numbers remain usable as indices
    // into m_UVSets.
    ASSERT_EQ(read.m_UVSets.size(), 3u);
    EXPECT_EQ(read.m_UVSets[1], nullptr);
    EXPECT_FALSE(read.HasUVSet(1));
    EXPECT_EQ(read.GetUVCount(1), 0);
    EXPECT_EQ(read.GetUVSetTag(2), 9);
    EXPECT_EQ(read.GetFaceUVPage(1, 2), 5);
    EXPECT_EQ(read.GetVertexColour(1), 0x4000FF00u);
    EXPECT_EQ(read.GetMaxInfluences(), 4);
    EXPECT_EQ(read.GetSectionCount(), 2);
    ASSERT_NE(read.GetBonePalettes(), nullptr);
    // Face normals are stored for the first frame only.
    EXPECT_EQ(read.m_FaceNormals.size(), 2u);
    EXPECT_EQ(read.m_VertexNormals, original->m_VertexNormals);

    // The byte-swapped form reads back to the same geometry.
    const std::vector<uint8_t> swapped = mesh_testing::WrittenBytes(
        [&](CIOStream& s)
        {
            s.SetByteSwap(true);
            return original->Serialize(s, true);
        });
    // Without this check the swapped round trip would also pass if the swap flag had no effect on
    // either side.
    ASSERT_NE(swapped, bytes);
    CMeshGeometry fromSwapped;
    ASSERT_TRUE(ReadGeometry(fromSwapped, swapped, true));
    EXPECT_EQ(GeometryBytes(fromSwapped), bytes);
}

TEST(MeshGeometryStream, WithoutNormalsOnlyTheCountIsStored)
{
    auto quad = mesh_testing::MakeQuad(false);
    // The header is version, faces, vertices and frames at 4 bytes each; 4 vertices x 12 bytes and
    // 2 faces x 3 corners x 2 bytes follow. That is 76 bytes, which puts the UV-set count at 76
    // and the face-normal count at 80.
    const std::vector<uint8_t> bytes = GeometryBytes(*quad);
    // Header 16, positions 48, faces 12, then eight counts and four flags.
    EXPECT_EQ(bytes.size(), 16u + 48u + 12u + 4u + 4u + 4u + 4u + 4u + 4u + 16u);
    CMeshGeometry read;
    ASSERT_TRUE(ReadGeometry(read, bytes));
    EXPECT_EQ(read.GetNormalCount(), 0);
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(read.GetFaceNormal(1, c), -1);

    // The optional counts after the UV-set count (at 76) are 0 or the
    // geometry's own count.
    std::vector<uint8_t> odd = bytes;
    // This is the low byte of a little-endian count that was 0, so the count becomes 1, while the
    // quad has 2 faces.
    odd[80] = 1;
    testing_support::LogCapture log;
    EXPECT_FALSE(ReadGeometry(read, odd));
    EXPECT_TRUE(log.Contains("CMeshGeometry: face-normal count 1 is neither 0 nor 2"));
}

TEST(MeshGeometryStream, AnotherVersionIsRefusedBeforeAnythingElseIsRead)
{
    auto quad = mesh_testing::MakeQuad(false);
    std::vector<uint8_t> bytes = GeometryBytes(*quad);
    // The version is the first word of the stream, and changing its low byte makes it 2.
    bytes[0] = 2;
    auto kept = mesh_testing::MakeFullGeometry();
    const std::vector<uint8_t> before = GeometryBytes(*kept);
    // The stream is set up here instead of through ReadGeometry because its position is examined
    // after the failed read.
    CMemoryIOStream stream;
    mesh_testing::ReadFrom(stream, bytes);
    testing_support::LogCapture log;
    EXPECT_FALSE(kept->Serialize(stream, false));
    // Four bytes consumed means that reading stopped right after the version word.
    EXPECT_EQ(stream.Tell(), 4);
    EXPECT_TRUE(log.Contains("CMeshGeometry: unknown version 2"));
    EXPECT_EQ(GeometryBytes(*kept), before);
}

TEST(MeshGeometryStream, EveryTruncationFailsAndKeepsTheGeometry)
{
    auto full = mesh_testing::MakeFullGeometry();
    const std::vector<uint8_t> bytes = GeometryBytes(*full);
    testing_support::LogCapture log;
    // The full length is left out because it is the one prefix that reads successfully. Length 0
    // covers an empty stream.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A fresh target for each length keeps one failed read from influencing the next.
        auto kept = mesh_testing::MakeQuad(true);
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(length));
        ASSERT_FALSE(ReadGeometry(*kept, prefix)) << length;
        // The full geometry also has two faces, so the face count alone would not reveal a
        // replacement; a vertex position is checked as well.
        ASSERT_EQ(kept->GetFaceCount(), 2);
        ASSERT_EQ(kept->m_Positions[3].z, 1.0f);
    }
}

// Each case damages one field in memory and then writes the geometry, so the stream is well formed
// apart from that value. This relies on the writer storing inconsistent fields without refusing
// them.
TEST(MeshGeometryStream, BrokenBlocksAreRefusedCleanly)
{
    struct Case
    {
        const char* what;
        std::function<void(CMeshGeometry&)> corrupt;
        // Matched as a substring of the log, so it may be just the telling part of the message.
        const char* message;
    };
    // Many cases use the first invalid value: with 4 vertices index 4 is already outside, and with
    // 2 faces of 3 corners render vertex 6 is.
    const Case cases[] = {
        {"face vertex past the vertices", [](CMeshGeometry& g) { g.m_FaceIndices[4] = 4; },
         "CMeshGeometry: face vertex 4 outside 4 vertices"},
        {"corner normal past the normals",
         [](CMeshGeometry& g) { g.m_CornerNormals[2] = uint16_t(g.m_NormalCount); },
         "CMeshGeometry: corner normal"},
        {"corner reference naming corner 3", [](CMeshGeometry& g) { g.m_CornerRefs[0] = 3; },
         "names no corner"},
        {"normal record past the references",
         [](CMeshGeometry& g) { g.m_NormalRecords[0].m_End = 7; }, "normal record outside"},
        {"UV corner past the elements",
         [](CMeshGeometry& g) { g.GetUVSet(2)->m_Faces[1].m_Elements[2] = 6; },
         "CUVSet: corner element 6 outside 6 elements"},
        {"UV stride not whole floats", [](CMeshGeometry& g) { g.GetUVSet(0)->m_Stride = 6; },
         "CUVSet: stride 6 does not fit format 0"},
        {"UV format unknown", [](CMeshGeometry& g) { g.GetUVSet(0)->m_Format = 3; },
         "CUVSet: unknown element format 3"},
        {"section offset past the faces",
         [](CMeshGeometry& g) { g.m_pSections->m_FaceOffsets[1] = 5; },
         "CGeometrySections: an offset or index lies outside"},
        {"render vertex past the corners",
         [](CMeshGeometry& g) { g.m_pSections->m_RenderVertices[5] = 6; },
         "CGeometrySections: an offset or index lies outside"},
        {"palette map past the palettes",
         [](CMeshGeometry& g) { g.m_pBonePalettes->m_SectionPalettes[1] = 9; },
         "CBonePalette: section palette 9 outside"},
        {"influence offsets past the influences",
         [](CMeshGeometry& g) { g.GetSkinWeightsRecord()->m_Offsets[4] = 60; },
         "CSkinWeights: influence offset 60 outside"},
        {"group face past the faces",
         [](CMeshGeometry& g) { g.m_pTextureRectGroup->m_GroupFaces[0][0] = 2; },
         "CVertexChannelGroups: face 2 outside 2 faces"},
        {"face group past the groups",
         [](CMeshGeometry& g) { g.m_pTextureRectGroup->m_FaceGroups[0] = 5; },
         "CVertexChannelGroups: face group 5 outside"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto g = mesh_testing::MakeFullGeometry();
        c.corrupt(*g);
        const std::vector<uint8_t> bytes = GeometryBytes(*g);
        ASSERT_FALSE(bytes.empty());
        CMeshGeometry read;
        testing_support::LogCapture log;
        EXPECT_FALSE(ReadGeometry(read, bytes));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // The target started empty and must still be empty, even when the damage sits in a block
        // that follows the faces.
        EXPECT_EQ(read.GetFaceCount(), 0);
    }
}

TEST(MeshGeometryStream, CountsPastTheDataAreRefusedBeforeAllocating)
{
    auto g = mesh_testing::MakeFullGeometry();
    const std::vector<uint8_t> bytes = GeometryBytes(*g);
    // Patches a copy, so each case differs from the good stream in a single 32-bit word. The
    // offset must leave 4 bytes before the end.
    const auto patched = [&](size_t offset, int32_t value)
    {
        std::vector<uint8_t> copy = bytes;
        std::memcpy(&copy[offset], &value, 4);
        return copy;
    };
    // Offsets: version 0, faces 4, vertices 8, frames 12, positions from 16
    // (4 x 2 x 12 bytes), faces (12 bytes), then the UV-set count at 124.
    struct Case
    {
        size_t offset;
        int32_t value;
        const char* message;
    } cases[] = {
        {4, 0x7FFFFFFF, "faces run past the data"},
        {8, 0x10000000, "positions run past the data"},
        {12, -1, "CMeshGeometry: negative counts (2 faces, 4 vertices, -1 frames)"},
        {12, 0, "CMeshGeometry: 4 vertices without a frame of positions"},
        {124, 0x40000000, "UV sets run past the data"},
        {128, 2, "UV set number 2 out of order or range"},
        {132, 1000, "UV set number 1000 out of order or range"},
        {136, 1000002, "CUVSet: version 1000002 is newer"},
        {140, 0x20000000, "CUVSet: vertex table of 536870912 entries runs past the data"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        CMeshGeometry read;
        testing_support::LogCapture log;
        EXPECT_FALSE(ReadGeometry(read, patched(c.offset, c.value)));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
}

TEST(MeshGeometry, CornersWithoutNormalsGiveNoNormal)
{
    auto g = mesh_testing::MakeFullGeometry();
    // Corner normals lie three to a face, so entry 4 is face 1, corner 1 (1 x 3 + 1).
    g->m_CornerNormals[4] = CMeshGeometry::kNoNormal;
    EXPECT_EQ(g->GetFaceNormal(1, 1), 65535);
    // The nines make it visible that GetNormal writes a zero vector rather than leaving its output
    // alone.
    CVector3 n = {9, 9, 9};
    // A corner without a normal, and a geometry without corner normals.
    for (int32_t normal : {g->GetFaceNormal(1, 1), -1, g->GetNormalCount()})
    {
        g->GetNormal(normal, n);
        ExpectNear(n, {0, 0, 0}, 0);
    }
    // A normal number is looked up in two steps: normal 0 of the fixture holds direction index
    // 100, and that index selects the vector.
    g->GetNormal(0, n);
    ExpectNear(n, CMeshGeometry::GetUnitDirection(100), 0);
    CVector3 index;
    g->GetVertexNormalIndex(2, index);
    // The vertex normal comes back as its raw table index, converted to float in x, not as a
    // direction.
    EXPECT_EQ(index.x, float(g->m_VertexNormals[2]));
}

TEST(MeshGeometry, SectionLookupsAndFramePositions)
{
    auto g = mesh_testing::MakeFullGeometry();
    EXPECT_EQ(g->GetFaceSection(0), 0);
    EXPECT_EQ(g->GetFaceSection(1), 1);
    EXPECT_EQ(g->GetSectionFaceCount(1), 1);
    EXPECT_EQ(g->GetSectionUVPage(1, 0), 1);
    EXPECT_EQ(g->GetSectionUVPage(1, 1), -1);
    EXPECT_EQ(g->GetFaceUV(0, 0, 1), -1);
    // Set 1 is the hole between sets 0 and 2. Looking up a UV there fails, yet the first output
    // component is still overwritten with 0.
    float uv[2] = {5, 5};
    EXPECT_FALSE(g->GetUV(0, uv, 1));
    EXPECT_EQ(uv[0], 0.0f);
    CVector3 centre;
    g->GetSectionFaceCentre(1, 0, centre);
    // The factor is 0.3333, not one third: 2 x 0.3333 = 0.6666 differs from 0.666667 by more than
    // the 1e-6 tolerance, so an exact third would fail here.
    ExpectNear(centre, CVector3{1, 2, 0} * 0.3333f, 1e-6f);
    // Any frame reads the first frame's position.
    CVector3 p;
    g->GetFramePosition(2, 1, p);
    ExpectNear(p, {1, 1, 0}, 0);
    // GetPosition indexes the whole array, frame after frame: with 4 vertices, 6 is vertex 2 of
    // frame 1, whose z is 1 instead of 0.
    g->GetPosition(6, p);
    ExpectNear(p, {1, 1, 1}, 0);
    // A table whose face offsets are empty has -1 sections.
    g->m_pSections->m_FaceOffsets.clear();
    EXPECT_EQ(g->GetSectionCount(), -1);
    EXPECT_EQ(g->GetFaceSection(1), 0);
}

// A geometry buffer reads as a mesh geometry exactly when dynamic_cast says
// so: null, a mesh geometry and the packed kind that replaces it.
TEST(MeshGeometry, FromBufferAnswersAsADynamicCast)
{
    CMeshGeometry editable;
    CVBGeometry packed(nullptr, editable, nullptr);
    // The null entry matters because dynamic_cast turns a null pointer into null, and FromBuffer
    // must accept it in the same way.
    CGeometryBuffer* const buffers[] = {nullptr, &editable, &packed};
    for (CGeometryBuffer* buffer : buffers)
        EXPECT_EQ(CMeshGeometry::FromBuffer(buffer), dynamic_cast<CMeshGeometry*>(buffer));
    EXPECT_EQ(CMeshGeometry::FromBuffer(&editable), &editable);
}
