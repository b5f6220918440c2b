/*
 * Checks the arithmetic behind the biped controller on plain numbers, without a mesh or an
 * instance. One test covers how a speed becomes a position between cycles and how a value steps
 * toward its target. The other covers which candidates a mode picks and how a level index is kept
 * in range.
 */
#include "mesh/BipedAnimRules.h"
#include "mesh/AnimationInfo.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

using namespace biped_rules;

TEST(BipedAnimRules, CycleBlendPositionsAndAcceleration)
{
    const std::vector<float> speeds = {-1.0f, 0.0f, 2.0f};
    struct Case
    {
        float speed;
        float clamp;
        float position;
    };
    // -0.5 is halfway between the first two speeds, giving 0.5, and speeds outside the list stop
    // at its ends, 0 and 2. Under a clamp of 0.5, 1.9 snaps up to 2.
    const Case cases[] = {
        {1.0f, 0.0f, 1.5f},  {1.0f, 0.5f, 1.5f}, {0.2f, 0.5f, 1.0f}, {-0.5f, 0.0f, 0.5f},
        {-3.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 2.0f}, {1.9f, 0.5f, 2.0f}, {1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CycleBlendPosition(speeds, c.speed, c.clamp), c.position, 1e-5f)
            << c.speed << " clamp " << c.clamp;
    EXPECT_EQ(CycleBlendPosition({0.5f}, 3.0f, 0.0f), 0.0f);
    EXPECT_EQ(CycleBlendPosition({}, 3.0f, 0.0f), 0.0f);

    // 0 to 4 at 2 per second arrives after two seconds of ticks.
    float speed = 0.0f;
    int ticks = 0;
    // The limit of 100 ends the loop if the speed never equals 4 exactly. Steps of 0.2 should need
    // 20.
    while (speed != 4.0f && ticks < 100)
    {
        speed = StepToward(speed, 4.0f, 2.0f * 0.1f);
        ++ticks;
    }
    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(StepToward(1.0f, -1.0f, 5.0f), -1.0f);
}

TEST(BipedAnimRules, CustomCandidatesAndLevels)
{
    // The sequences stay blank because they are told apart by address alone.
    CAnimationSequence a{};
    CAnimationSequence b{};
    CAnimationSequence c{};
    const std::vector<const CAnimationSequence*> three = {&a, &b, &c};
    EXPECT_EQ(ChooseCustomSequences(kSimultaneousParts, three, "wave").size(), 3u);
    EXPECT_EQ(ChooseCustomSequences(kSingle, three, "wave").front(), &a);
    std::set<const CAnimationSequence*> seen;
    // Forty draws make it practically impossible for an even pick among three to show just one.
    for (int i = 0; i < 40; ++i)
    {
        const auto chosen = ChooseCustomSequences(kRandomOnce, three, "wave");
        ASSERT_EQ(chosen.size(), 1u);
        seen.insert(chosen.front());
    }
    EXPECT_GE(seen.size(), 2u);

    // A prefix matching nothing plays nothing, for every mode, and says so.
    testing_support::LogCapture log;
    for (int32_t mode : {kSingle, kRandomOnce, kRandomForceLoop, kSimultaneousParts})
        EXPECT_TRUE(ChooseCustomSequences(mode, {}, "dance").empty());
    EXPECT_TRUE(log.Contains("no sequence for custom entry 'dance'"));

    // Each row is index, count, expected result. With a count of 0 no index is valid, and the
    // answer is 0.
    const int32_t levels[][3] = {{-2, 3, 0}, {1, 3, 1}, {7, 3, 2}, {4, 0, 0}};
    for (const auto& l : levels)
        EXPECT_EQ(ClampLevelIndex(l[0], l[1]), l[2]) << l[0];
}
