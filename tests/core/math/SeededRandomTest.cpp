#include "core/math/SeededRandom.h"

#include <gtest/gtest.h>

TEST(SeededRandom, StepsTheSharedLinearCongruentialSequence)
{
    uint32_t state = 0;
    EXPECT_EQ(SeededRandStep(state), 1013904223u);
    EXPECT_EQ(state, 1013904223u);
    // Wraps modulo 2^32.
    EXPECT_EQ(SeededRandStep(state), 1013904223u * 1664525u + 1013904223u);
}

TEST(SeededRandom, FractionsAreTheLow23BitsInZeroToOne)
{
    uint32_t state = 0;
    // 1013904223 = 0x3C6EF35F: low 23 bits 0x6EF35F.
    EXPECT_FLOAT_EQ(SeededRandFraction(state), 0x6EF35F / 8388608.0f);
    // The extremes: all 23 bits clear gives 0, all set stays below 1.
    uint32_t zero = 634785765u; // the state that steps to 0
    uint32_t check = zero;
    ASSERT_EQ(SeededRandStep(check), 0u);
    EXPECT_EQ(SeededRandFraction(zero), 0.0f);
    for (uint32_t seed = 1; seed < 2000; ++seed)
    {
        uint32_t s = seed;
        const float f = SeededRandFraction(s);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
}
