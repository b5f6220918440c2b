/*
 * Checks how a patch's unit square is cut into triangles from four levels, one for each side. A
 * call without buffers fills in the record's vertex and face counts; the caller sizes its buffers
 * from them and calls again to have faces and (u, v) pairs written. A neighbour record adds an
 * index table through which patches in one section reuse the vertex numbers of a common edge, so
 * they are tessellated in turn, with the running number handed on.
 */
#include "terrain/PatchTessellator.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace
{
struct Mesh
{
    std::vector<float> uv;
    std::vector<uint16_t> faces;
    // Result of the second, writing call; that of the counting call is not kept.
    bool written = false;
};

// Sides 0 to 3 are v = 0, u = 1, v = 1 and u = 0. Levels are stored in eight bits, so an argument
// of 256 would wrap to 0.
PatchTessellationRecord Levels(int l0, int l1, int l2, int l3)
{
    PatchTessellationRecord record;
    record.m_Levels[0] = uint8_t(l0);
    record.m_Levels[1] = uint8_t(l1);
    record.m_Levels[2] = uint8_t(l2);
    record.m_Levels[3] = uint8_t(l3);
    return record;
}

Mesh Tessellate(PatchTessellationRecord& record)
{
    // Counting comes first, since both buffers are sized from the counts it leaves in the record.
    // Strides are in bytes: 6 for three 16-bit indices, 8 for two floats.
    TessellatePatch(record, nullptr, 6, nullptr, 8, true, nullptr);
    Mesh mesh;
    // The fill values make a skipped entry visible: -1 is outside the square, and 0xFFFF fails the
    // check of indices against the vertex count.
    mesh.uv.assign(size_t(record.m_VertexCount) * 2, -1.0f);
    mesh.faces.assign(size_t(record.m_FaceCount) * 3, 0xFFFF);
    mesh.written = TessellatePatch(record, mesh.faces.data(), 6, mesh.uv.data(), 8, true, nullptr);
    return mesh;
}

// Twice the signed area of face f in (u, v).
double SignedArea2(const Mesh& mesh, size_t f)
{
    // Cross product of the edges a to b and a to c. For (0, 0), (1, 0), (0, 1) it is 1; swapping b
    // and c makes it -1, so the sign gives the winding.
    const uint16_t a = mesh.faces[3 * f], b = mesh.faces[3 * f + 1], c = mesh.faces[3 * f + 2];
    const double ux = mesh.uv[2 * b] - mesh.uv[2 * a], uy = mesh.uv[2 * b + 1] - mesh.uv[2 * a + 1];
    const double vx = mesh.uv[2 * c] - mesh.uv[2 * a], vy = mesh.uv[2 * c + 1] - mesh.uv[2 * a + 1];
    return ux * vy - uy * vx;
}
} // namespace

TEST(PatchTessellator, CountsOfTheNamedLevels)
{
    // Where opposite sides are equal, levels a and b give (a + 1) * (b + 1) vertices and 2 * a * b
    // faces: {4, 2, 4, 2} has 15 and 16. {2, 1, 1, 1} has five outline vertices, which make three
    // triangles. {0, 1, 1, 1} counts nothing, yet the call still returns true.
    const struct
    {
        int l[4];
        int vertices, faces;
    } cases[] = {
        {{1, 1, 1, 1}, 4, 2}, {{2, 2, 2, 2}, 9, 8},    {{4, 2, 4, 2}, 15, 16}, {{0, 2, 2, 2}, 6, 4},
        {{0, 1, 1, 1}, 0, 0}, {{8, 8, 8, 8}, 81, 128}, {{3, 1, 3, 1}, 8, 6},   {{2, 1, 1, 1}, 5, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.l[0] << c.l[1] << c.l[2] << c.l[3]);
        PatchTessellationRecord record = Levels(c.l[0], c.l[1], c.l[2], c.l[3]);
        EXPECT_TRUE(TessellatePatch(record, nullptr, 6, nullptr, 8, true, nullptr));
        EXPECT_EQ(record.m_VertexCount, c.vertices);
        EXPECT_EQ(record.m_FaceCount, c.faces);
    }
    // Before any call, a new record already holds the counts of level 1 on all four sides.
    PatchTessellationRecord fresh;
    EXPECT_EQ(fresh.m_VertexCount, 4);
    EXPECT_EQ(fresh.m_FaceCount, 2);
}

TEST(PatchTessellator, ALevelOfZeroWritesOnlyTheCounts)
{
    PatchTessellationRecord record = Levels(0, 2, 2, 2);
    // Both buffers have room for the 6 vertices and 4 faces counted, so it is the zero level, not
    // a lack of space, that keeps them unwritten.
    std::vector<float> uv(64, -7.0f);
    std::vector<uint16_t> faces(64, 0x1234);
    TessellatePatch(record, faces.data(), 6, uv.data(), 8, true, nullptr);
    EXPECT_EQ(record.m_VertexCount, 6);
    EXPECT_EQ(record.m_FaceCount, 4);
    for (float value : uv)
        EXPECT_EQ(value, -7.0f);
    for (uint16_t value : faces)
        EXPECT_EQ(value, 0x1234);
}

TEST(PatchTessellator, EveryCombinationCoversTheSquareOnce)
{
    // Four levels on four sides make 256 mixes, including those whose opposite sides differ and
    // cannot form a plain grid.
    for (int l0 = 1; l0 <= 4; ++l0)
        for (int l1 = 1; l1 <= 4; ++l1)
            for (int l2 = 1; l2 <= 4; ++l2)
                for (int l3 = 1; l3 <= 4; ++l3)
                {
                    SCOPED_TRACE(testing::Message() << l0 << l1 << l2 << l3);
                    PatchTessellationRecord record = Levels(l0, l1, l2, l3);
                    const Mesh mesh = Tessellate(record);
                    ASSERT_TRUE(mesh.written);
                    double area = 0.0;
                    int negative = 0, positive = 0;
                    for (size_t f = 0; f < record.m_FaceCount; ++f)
                    {
                        for (int k = 0; k < 3; ++k)
                            ASSERT_LT(mesh.faces[3 * f + k], record.m_VertexCount);
                        // A face of zero area counts as positive, so it fails the winding check in
                        // a mesh whose other faces are negative.
                        const double a2 = SignedArea2(mesh, f);
                        (a2 < 0.0 ? negative : positive) += 1;
                        area += std::fabs(a2) * 0.5;
                    }
                    // One winding, no gap, no overlap.
                    EXPECT_TRUE(negative == 0 || positive == 0);
                    EXPECT_NEAR(area, 1.0, 1e-5);

                    // Every vertex lies in the square; the edge vertices at
                    // a / L of their side.
                    const int levels[4] = {l0, l1, l2, l3};
                    for (int side = 0; side < 4; ++side)
                        for (int a = 0; a <= levels[side]; ++a)
                        {
                            // The sign is checked before the cast to size_t, which would turn a
                            // negative result into a huge index.
                            const int32_t at = PatchVertexIndex(record, side, a);
                            ASSERT_GE(at, 0);
                            const float u = mesh.uv[2 * size_t(at)],
                                        v = mesh.uv[2 * size_t(at) + 1];
                            const float t = float(a) / float(levels[side]);
                            // Steps run towards rising u on sides 0 and 2 and rising v on sides 1
                            // and 3: step 3 of 4 on side 1 is (1, 0.75).
                            const float expectU = side == 1 ? 1.0f : (side == 3 ? 0.0f : t);
                            const float expectV = side == 0 ? 0.0f : (side == 2 ? 1.0f : t);
                            EXPECT_FLOAT_EQ(u, expectU);
                            EXPECT_FLOAT_EQ(v, expectV);
                        }
                    for (size_t i = 0; i < record.m_VertexCount; ++i)
                    {
                        EXPECT_GE(mesh.uv[2 * i], 0.0f);
                        EXPECT_LE(mesh.uv[2 * i], 1.0f);
                    }
                }
}

TEST(PatchTessellator, FlipAndRecordStrideChangeOnlyHowFacesAreStored)
{
    // Strips, a single interior vertex and grids with interior cells.
    const int cases[][4] = {{2, 3, 2, 1}, {4, 4, 4, 4}, {5, 3, 4, 2}, {8, 8, 8, 8}};
    for (const auto& l : cases)
    {
        SCOPED_TRACE(testing::Message() << l[0] << l[1] << l[2] << l[3]);
        PatchTessellationRecord record = Levels(l[0], l[1], l[2], l[3]);
        const Mesh flipped = Tessellate(record);
        std::vector<float> uv(flipped.uv.size());
        std::vector<uint16_t> faces(flipped.faces.size());
        ASSERT_TRUE(TessellatePatch(record, faces.data(), 6, uv.data(), 8, false, nullptr));
        // Records of four indices, the fourth left alone.
        std::vector<uint16_t> wide(size_t(record.m_FaceCount) * 4, 0xABCD);
        ASSERT_TRUE(TessellatePatch(record, wide.data(), 8, uv.data(), 8, true, nullptr));
        for (size_t f = 0; f < record.m_FaceCount; ++f)
        {
            // The flag swaps the second and third index, (a, b, c) against (a, c, b), which
            // reverses the winding but keeps the order of the faces.
            EXPECT_EQ(faces[3 * f], flipped.faces[3 * f]);
            EXPECT_EQ(faces[3 * f + 1], flipped.faces[3 * f + 2]);
            EXPECT_EQ(faces[3 * f + 2], flipped.faces[3 * f + 1]);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(wide[4 * f + k], flipped.faces[3 * f + k]);
            EXPECT_EQ(wide[4 * f + 3], 0xABCD);
        }
    }
}

TEST(PatchTessellator, NeighboursInASectionShareTheirCommonEdge)
{
    // Two patches side by side at level 3 in one index table.
    PatchTessellationRecord left = Levels(3, 3, 3, 3), right = Levels(3, 3, 3, 3);
    TessellatePatch(left, nullptr, 6, nullptr, 8, true, nullptr);
    TessellatePatch(right, nullptr, 6, nullptr, 8, true, nullptr);
    // Sixteen slots for the left patch from base 0, then sixteen for the right from base 16. A
    // slot holds the number its vertex has in the section. The size and the bases need the counts,
    // hence the counting calls above.
    std::vector<uint16_t> table(size_t(left.m_VertexCount) * 2, 0xFFFF);
    std::vector<float> uv(256, -1.0f);
    std::vector<uint16_t> faces(256);

    PatchNeighbourRecord first;
    first.m_NextVertex = 0;
    first.m_VertexLimit = 1000;
    first.m_pIndexTable = table.data();
    first.m_pRecord = &left;
    first.m_Base = 0;
    // Side 1 of the left patch, u = 1, meets side 3 of the right, u = 0. The right patch's slots
    // are still unfilled at this point, so the left one numbers all sixteen of its vertices
    // itself.
    first.m_pNeighbours[1] = &right;
    first.m_NeighbourBases[1] = left.m_VertexCount;
    ASSERT_TRUE(TessellatePatch(left, faces.data(), 6, uv.data(), 8, true, &first));
    EXPECT_EQ(first.m_NextVertex, 16);

    PatchNeighbourRecord second;
    // Carries on from the left patch's numbering, so new vertices do not take numbers already
    // given out.
    second.m_NextVertex = first.m_NextVertex;
    second.m_VertexLimit = 1000;
    second.m_pIndexTable = table.data();
    second.m_pRecord = &right;
    second.m_Base = left.m_VertexCount;
    second.m_pNeighbours[3] = &left;
    second.m_NeighbourBases[3] = 0;
    // The left patch has 18 faces, so the right one's indices start at entry 54.
    ASSERT_TRUE(TessellatePatch(right, faces.data() + 3 * left.m_FaceCount, 6, uv.data(), 8, true,
                                &second));
    // The shared edge's four vertices come from the left patch.
    EXPECT_EQ(second.m_NextVertex, 16 + 12);
    for (int a = 0; a <= 3; ++a)
    {
        // Both sides step towards rising v, so step a is the same place on either patch; differing
        // numbers would mean doubled vertices along the seam.
        const uint16_t mine = table[size_t(second.m_Base + PatchVertexIndex(right, 3, a))];
        const uint16_t theirs = table[size_t(PatchVertexIndex(left, 1, a))];
        EXPECT_EQ(mine, theirs);
    }
}

TEST(PatchTessellator, AVertexLimitStopsThePatchBeforeItsFaces)
{
    PatchTessellationRecord record = Levels(2, 2, 2, 2);
    std::vector<uint16_t> table(9, 0xFFFF);
    std::vector<float> uv(64, -1.0f);
    std::vector<uint16_t> faces(64, 0x1234);
    PatchNeighbourRecord neighbours;
    neighbours.m_NextVertex = 0;
    // Level 2 on all sides needs nine vertices, one more than this. The call must then fail
    // without moving the running number or writing a face.
    neighbours.m_VertexLimit = 8;
    neighbours.m_pIndexTable = table.data();
    neighbours.m_pRecord = &record;
    neighbours.m_Base = 0;
    EXPECT_FALSE(TessellatePatch(record, faces.data(), 6, uv.data(), 8, true, &neighbours));
    EXPECT_EQ(neighbours.m_NextVertex, 0);
    for (uint16_t value : faces)
        EXPECT_EQ(value, 0x1234);
}

TEST(PatchTessellator, CountsPastSixteenBitsAreRefused)
{
    testing_support::LogCapture log;
    PatchTessellationRecord fits = Levels(181, 181, 181, 181);
    EXPECT_TRUE(TessellatePatch(fits, nullptr, 6, nullptr, 8, true, nullptr));
    EXPECT_EQ(fits.m_FaceCount, 65522);
    EXPECT_EQ(fits.m_VertexCount, 182 * 182);

    // Level 182 needs 66,248 faces, while its 183 * 183 = 33,489 vertices would still fit, so
    // faces set the limit. Unlike a level of zero, this returns false, clears both counts and logs
    // a message.
    PatchTessellationRecord tooMany = Levels(182, 182, 182, 182);
    std::vector<uint16_t> faces(16, 0x1234);
    std::vector<float> uv(16, -1.0f);
    EXPECT_FALSE(TessellatePatch(tooMany, faces.data(), 6, uv.data(), 8, true, nullptr));
    EXPECT_EQ(tooMany.m_VertexCount, 0);
    EXPECT_EQ(tooMany.m_FaceCount, 0);
    EXPECT_EQ(faces[0], 0x1234);
    EXPECT_TRUE(log.Contains("TessellatePatch:"));
}
