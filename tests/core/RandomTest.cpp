/*
 * Pins the engine's random numbers to a fixed sequence: one seed must repeat the same draws, each
 * from 0 to kEngineRandMax inclusive, so a changed generator fails here.
 */
#include "core/Random.h"

#include <gtest/gtest.h>

TEST(EngineRandom, SeedOneGivesTheKnownFifteenBitSequence)
{
    EngineSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int value : expected)
        EXPECT_EQ(EngineRand(), value);
}

TEST(EngineRandom, ReseedingRepeatsAndStaysInRange)
{
    EngineSrand(12345);
    int first[64];
    for (int& v : first)
    {
        v = EngineRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kEngineRandMax);
    }
    EngineSrand(12345);
    for (int v : first)
        EXPECT_EQ(EngineRand(), v);
}
