/*
 * Checks CGrassRound alone, with no world or screen: a round is dealt its values, the Banker's
 * head start is counted up frame by frame, cases leave the board, and two totals become a verdict
 * code. The tests that deal seed the engine's generator first, so a failing draw comes back the
 * same on the next run. The last test deals nothing: it writes both totals itself and asks the
 * static table lookups.
 */
#include "game/rules/GrassRound.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

TEST(GrassRound, EachRoundDrawsFromItsRangeAndTheHeadStartCountsUpInSteps)
{
    struct Case
    {
        int32_t round;
        std::set<float> values;
        float headStart;
        int32_t steps;
    };
    const Case cases[] = {
        {0, {1, 5, 10, 25}, 0, 0},
        {2, {50, 75, 100, 200, 300, 400, 500, 750}, 500, 10},
        {5, {500, 750, 1000, 5000, 10000}, 20000, 20},
    };
    for (const Case& c : cases)
    {
        EngineSrand(uint32_t(7 + c.round));
        CGrassRound round;
        round.SetUpValues(c.round);
        ASSERT_EQ(round.m_Values.size(), 24u);
        for (float v : round.m_Values)
            EXPECT_TRUE(c.values.count(v)) << c.round << ": " << v;
        EXPECT_EQ(round.m_SmallestValue, *c.values.begin());
        EXPECT_EQ(round.m_LargestValue, *c.values.rbegin());

        // Frames of 0.06 s: a step needs two of them (more than 0.1 s).
        int32_t steps = 0;
        int32_t frames = 0;
        int32_t result = 0;
        // Round 0 must report kCounted without a single step; the limit of 1000 frames ends the
        // loop if the flag does not come.
        while (!(result & CGrassRound::kCounted) && frames < 1000)
        {
            result = round.CountUp(0.06f);
            steps += result & CGrassRound::kStepped ? 1 : 0;
            ++frames;
        }
        EXPECT_EQ(steps, c.steps) << c.round;
        EXPECT_GE(frames, 2 * c.steps) << c.round;
        EXPECT_EQ(round.m_BankerTotal, c.headStart) << c.round;
    }
}

TEST(GrassRound, TwelveDecisionsLeaveTwelveValuesForTwelveClosedCases)
{
    EngineSrand(3);
    CGrassRound round;
    round.SetUpValues(1);
    int32_t next = 0;
    for (int32_t decision = 0; decision < 12; ++decision)
    {
        while (!round.IsAvailable(next))
            ++next;
        ASSERT_TRUE(round.OpenCase(next));
        EXPECT_FALSE(round.OpenCase(next)); // no longer on the board
        ASSERT_GE(round.DrawClosedCase(), 0);
    }
    EXPECT_EQ(round.m_CasesOpened, 12);
    // Each decision takes two cases off the board but only one value: 12 x 2 = 24 empties the
    // board, while 24 - 12 leaves 12 values.
    EXPECT_EQ(round.m_Values.size(), 12u);
    EXPECT_EQ(std::count(round.m_Available, round.m_Available + 24, 1), 0);
    // An empty board draws nothing rather than drawing for ever.
    EXPECT_EQ(round.DrawClosedCase(), -1);
    EXPECT_FALSE(round.OpenCase(-1));
    EXPECT_FALSE(round.OpenCase(24));
}

TEST(GrassRound, OnlyAStrictlyHigherTotalWinsAndValuesShowTheirTableFrame)
{
    struct Verdict
    {
        float player, banker;
        int32_t code;
    };
    // The -0.99 shows that a total of nothing still wins against a Banker below zero.
    for (const Verdict& v : {Verdict{100, 100, 121}, Verdict{101, 100, 23}, Verdict{0, 0, 121},
                             Verdict{0, -0.99f, 23}})
    {
        CGrassRound round;
        round.m_PlayerTotal = v.player;
        round.m_BankerTotal = v.banker;
        EXPECT_EQ(round.GetVerdict(), v.code) << v.player << " " << v.banker;
    }
    struct Frame
    {
        float value;
        int32_t frame;
    };
    // A value between two entries takes the frame of the higher one, as 30 does with 5, while one
    // above the last entry falls back to 0.
    for (const Frame& f : {Frame{0, 0}, Frame{1, 1}, Frame{750, 12}, Frame{1000000, 25},
                           Frame{1000001, 0}, Frame{30, 5}})
        EXPECT_EQ(CGrassRound::GetValueFrame(f.value), f.frame) << f.value;
    for (int32_t k = 0; k < CGrassRound::kValueCount; ++k)
        EXPECT_EQ(CGrassRound::GetValueFrame(CGrassRound::GetTableValue(k)), k);
}
