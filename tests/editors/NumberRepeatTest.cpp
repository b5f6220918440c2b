/*
 * Checks the stepping behind a held button with no interface running: Tick is given elapsed
 * seconds and whether the button is down and answers when to step, while StepInteger and
 * StepNumber work out the next value. Tick keeps its timing between calls, so the calls in the
 * first test depend on their order.
 */
#include "editors/NumberRepeat.h"

#include <gtest/gtest.h>

#include <climits>

TEST(NumberRepeat, HoldingStepsAtOnceThenAfterAPauseThenQuickly)
{
    CNumberRepeat repeat;
    int32_t value = 0;
    auto hold = [&](float seconds)
    {
        if (repeat.Tick(seconds, true))
            value = CNumberRepeat::StepInteger(value, +1);
    };
    hold(0.01f);
    EXPECT_EQ(value, 1);
    hold(0.2f); // 0.3 s pause not over yet
    EXPECT_EQ(value, 1);
    hold(0.11f);
    EXPECT_EQ(value, 2);
    hold(0.05f);
    EXPECT_EQ(value, 3);
    hold(0.02f);
    EXPECT_EQ(value, 3);

    // Releasing makes the next press step at once, then pause again.
    EXPECT_FALSE(repeat.Tick(0.01f, false));
    hold(0.01f);
    EXPECT_EQ(value, 4);
    hold(0.06f);
    EXPECT_EQ(value, 4);
    // 0.06 + 0.3 s outlasts the pause, yet one Tick gives one step.
    hold(0.3f);
    EXPECT_EQ(value, 5);
}

TEST(NumberRepeat, StepsAreATenthOfTheValueAndIntegersSaturate)
{
    struct IntCase
    {
        int32_t from;
        int direction;
        int32_t to;
    };
    // The fraction is dropped after the addition: 275 + 27.5 gives 302, and INT_MIN + 214748364.8
    // gives -1932735283. Small values still move by 1.
    for (const IntCase& c : {IntCase{250, +1, 275}, IntCase{275, +1, 302}, IntCase{5, +1, 6},
                             IntCase{0, -1, -1}, IntCase{-250, -1, -275}, IntCase{-5, +1, -4},
                             IntCase{2'000'000'000, +1, INT_MAX}, IntCase{INT_MAX, +1, INT_MAX},
                             IntCase{INT_MIN, -1, INT_MIN}, IntCase{INT_MIN, +1, -1932735283}})
        EXPECT_EQ(CNumberRepeat::StepInteger(c.from, c.direction), c.to) << c.from;

    // Held at Inc, an integer climbs to the limit and stays there.
    int32_t value = 1;
    for (int i = 0; i < 400; ++i)
        value = CNumberRepeat::StepInteger(value, +1);
    EXPECT_EQ(value, INT_MAX);

    EXPECT_FLOAT_EQ(CNumberRepeat::StepNumber(0.05f, +1), 0.06f);
    EXPECT_FLOAT_EQ(CNumberRepeat::StepNumber(-3.0f, +1), -2.7f);
    EXPECT_FLOAT_EQ(CNumberRepeat::StepNumber(10.0f, -1), 9.0f);
}
