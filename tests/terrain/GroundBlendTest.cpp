/*
 * Checks how the ranks around a square become a blend code, and the table of choices behind that.
 * Neighbours that count for the drawn rank form an 8-bit mask, the mask selects a list of weighted
 * codes, and a seed can pick one of them. A code packs four quarter bytes, each with a mask kind
 * in the low four bits and a turn in bits 4 and 5. The table is shared by all the tests, so those
 * that release it build it again, directly or by creating a texture set.
 */
#include "terrain/GroundBlend.h"

#include "terrain/PatchTextureSet.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>

// The tests live in a namespace of their own so that their use of the
// blend's names stays out of the files they are compiled beside.
namespace ground_blend_test
{
using namespace ground_blend;

namespace
{
using Ranks = std::array<uint8_t, 9>; // NW, N, NE, W, E, SW, S, SE, centre

// Collects the distinct codes of a mask's list and leaves the weights out. A result with a single
// code means that every choice in the list draws the same thing.
std::set<uint32_t> CodesOf(uint32_t mask)
{
    std::set<uint32_t> codes;
    for (const CBlendChoice& c : GetBlendList(mask))
        codes.insert(c.m_Code);
    return codes;
}
} // namespace

TEST(GroundBlendTest, ClassificationOfKnownNeighbourhoods)
{
    // m_Rank is the type being drawn and m_Ranks the neighbourhood it is drawn into, with the
    // square itself last.
    struct Case
    {
        const char* m_What;
        uint8_t m_Rank;
        Ranks m_Ranks;
        bool m_bDrawn;
        uint32_t m_Code;
    };
    const Case cases[] = {
        {"own type among lower ones: corners turned to the middle",
         2,
         {0, 0, 0, 0, 0, 0, 0, 0, 2},
         true,
         0x01113121u},
        {"higher type north and west: the north-west corner",
         2,
         {0, 2, 0, 2, 0, 0, 0, 0, 0},
         true,
         0x21070707u},
        {"north higher, west between: no corner closes", 2, {0, 2, 0, 1, 0, 0, 0, 0, 0}, false, 0},
        {"a higher diagonal alone closes nothing", 2, {2, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {"lower type under a square all around of it: full masks",
         0,
         {0, 0, 0, 0, 0, 0, 0, 0, 1},
         true,
         0x00000000u},
        {"lower type nowhere near: not drawn", 0, {1, 1, 1, 1, 1, 1, 1, 1, 2}, false, 0},
        {"edge of the grid counts as high", 2, {255, 255, 255, 0, 0, 0, 0, 0, 2}, true, 0},
    };
    for (const Case& c : cases)
    {
        CBlendResult result;
        // The seed is advanced through a reference, so a fresh one per case keeps the cases
        // independent of their order.
        uint32_t seed = 7;
        const bool drawn = ClassifyBlend(result, c.m_Rank, c.m_Ranks.data(), seed, 0);
        EXPECT_EQ(drawn, c.m_bDrawn) << c.m_What;
        // An expected code of 0 has two meanings. For rank 0 it is the real code of four full
        // masks and is compared; for other ranks it says that only the drawn flag matters, as in
        // the case at the grid's edge.
        if (drawn && (c.m_Code || c.m_Rank == 0))
        {
            EXPECT_EQ(result.m_Code, c.m_Code) << c.m_What << std::hex << " got " << result.m_Code;
        }
    }
}

TEST(GroundBlendTest, TableListsOfSymmetricMasks)
{
    // All four edge neighbours, with any corners: full masks only.
    for (uint32_t corners = 0; corners < 16; ++corners)
    {
        // Mask bits follow the order of Ranks without the centre: 0x5A sets bits 1, 3, 4 and 6,
        // which are north, west, east and south. The loop adds the corner bits 0, 2, 5 and 7 in
        // all 16 combinations.
        const uint32_t mask = 0x5A | (corners & 1 ? 0x01 : 0) | (corners & 2 ? 0x04 : 0) |
                              (corners & 4 ? 0x20 : 0) | (corners & 8 ? 0x80 : 0);
        EXPECT_EQ(CodesOf(mask), std::set<uint32_t>{0u}) << std::hex << mask;
    }
    EXPECT_EQ(CodesOf(0x42), std::set<uint32_t>{0x03230323u}); // north-south strip
    EXPECT_EQ(CodesOf(0x18), std::set<uint32_t>{0x13133333u}); // west-east strip
    EXPECT_EQ(CodesOf(0x00), std::set<uint32_t>{0x01113121u});
}

TEST(GroundBlendTest, EveryMaskHasCodesWithCumulativeWeights)
{
    // Another test may have built the table already. Releasing it first makes the build run while
    // the log is captured.
    ReleaseGroundBlendTable();
    testing_support::LogCapture log;
    BuildGroundBlendTable();
    EXPECT_FALSE(log.Contains("Empty Entr")) << log.Text();
    for (uint32_t mask = 0; mask < 256; ++mask)
    {
        const std::vector<CBlendChoice>& list = GetBlendList(mask);
        ASSERT_FALSE(list.empty()) << mask;
        float previous = 0.0f;
        for (const CBlendChoice& c : list)
        {
            // Weights are running totals, so they never fall and the last one is 1. Two equally
            // likely codes, for instance, would hold 0.5 and 1.
            EXPECT_GE(c.m_Weight, previous) << mask;
            previous = c.m_Weight;
            // A quarter byte never has bits 6 and 7, and a full mask no turn.
            for (int q = 0; q < 4; ++q)
            {
                const uint32_t layer = (c.m_Code >> (8 * q)) & 0xFF;
                EXPECT_EQ(layer & 0xC0, 0u);
                if ((layer & 0x0F) == kFull)
                {
                    EXPECT_EQ(layer, 0u);
                }
            }
        }
        EXPECT_FLOAT_EQ(list.back().m_Weight, 1.0f) << mask;
    }
}

TEST(GroundBlendTest, SeededPicksRepeatAndTheTableComesBackAfterRelease)
{
    CPatchTextureSet set; // builds the table
    ASSERT_TRUE(IsGroundBlendTableBuilt());
    // A mask list with several codes, classified from the same seed twice.
    const Ranks ranks = {1, 1, 0, 1, 0, 0, 0, 0, 1};
    CBlendResult first, second;
    uint32_t seedA = 0x1234u, seedB = 0x1234u;
    // With -1 the seed decides which code of the list is taken, and the seed moves on.
    ASSERT_TRUE(ClassifyBlend(first, 1, ranks.data(), seedA, -1));
    ASSERT_TRUE(ClassifyBlend(second, 1, ranks.data(), seedB, -1));
    EXPECT_EQ(first.m_Code, second.m_Code);
    EXPECT_EQ(seedA, seedB);
    EXPECT_NE(seedA, 0x1234u) << "the pick takes a step";
    // Different seeds reach different codes of the list.
    std::set<uint32_t> seen;
    for (uint32_t s = 0; s < 64; ++s)
    {
        CBlendResult r;
        // The multiplication wraps at 32 bits and spreads the small numbers 0 to 63 over the whole
        // seed range.
        uint32_t seed = s * 0x9E3779B9u;
        ClassifyBlend(r, 1, ranks.data(), seed, -1);
        seen.insert(r.m_Code);
    }
    EXPECT_GT(seen.size(), 1u);

    ReleaseGroundBlendTable();
    EXPECT_FALSE(IsGroundBlendTableBuilt());
    // The first set is still alive here, so it is the creation of a new one that brings the table
    // back.
    CPatchTextureSet next;
    EXPECT_TRUE(IsGroundBlendTableBuilt());
    EXPECT_EQ(CodesOf(0x18), std::set<uint32_t>{0x13133333u});
}

TEST(GroundBlendTest, CodesDropTurnsTheirKindsIgnore)
{
    const uint32_t kinds[4] = {kFull, kDoubleCorner, kNone, kEdge};
    const uint32_t turns[4] = {0x30, 0x30, 0x20, 0x30};
    // The first kind lands in the highest byte. Full loses its turn and gives 00; the double
    // corner looks the same after half a turn, so 0x30 shrinks to 0x10 and gives 14; none also
    // loses its turn and gives 07; the edge keeps all of it and gives 33.
    EXPECT_EQ(MakeCode(kinds, turns), 0x00140733u);
}

} // namespace ground_blend_test
