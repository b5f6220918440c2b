#include "game/rules/KeyToSuccessLogic.h"
#include "core/Random.h"
#include "game/screens/KeyToSuccessScreen.h"

#include <gtest/gtest.h>

#include <map>

TEST(KeyToSuccessLogic, TheTimeLeftPicksThePrize)
{
    struct Case
    {
        int32_t round;
        float timeLeft;
        float prize;
    };
    const Case cases[] = {
        {0, 46.0f, 10.0f},     {0, 91.0f, 50.0f},     {0, 90.0f, 25.0f}, // not above 3/4
        {0, 30.0f, 5.0f},      {0, 60.5f, 25.0f},     {2, 100.0f, 1000.0f},
        {5, 16.0f, 500000.0f}, {5, 15.0f, 400000.0f}, {3, 0.5f, 5000.0f},
    };
    for (const Case& c : cases)
    {
        CKeyToSuccessLogic logic;
        logic.m_RoundIndex = int8_t(c.round);
        logic.SetTimeLeft(c.timeLeft);
        logic.ComputePrize();
        EXPECT_EQ(logic.GetPrize(), c.prize) << c.round << " " << c.timeLeft;
    }
}

TEST(KeyToSuccessLogic, EachRoundAddsItsSecondsToWhatIsLeft)
{
    const int32_t seconds[8] = {120, 80, 100, 60, 80, 60, 0, 120};
    for (int32_t round = 0; round < 8; ++round)
        EXPECT_EQ(CKeyToSuccessLogic::GetRoundSeconds(round), seconds[round]) << round;
    EXPECT_EQ(CKeyToSuccessLogic::GetRoundSeconds(-1), 120);

    CKeyToSuccessLogic logic;
    logic.SetTimeLeft(-3.0f); // a clock run below zero counts as empty
    logic.AddRoundTime();
    EXPECT_EQ(logic.GetTimeLeft(), 120.0f);
    logic.SetTimeLeft(46.0f);
    logic.m_RoundIndex = 1;
    logic.AddRoundTime();
    EXPECT_EQ(logic.GetTimeLeft(), 126.0f);
    EXPECT_EQ(logic.GetNextTimeCall(), 30);
}

TEST(KeyToSuccessLogic, EveryColourHasTwoToEightKeys)
{
    for (uint32_t seed = 1; seed <= 40; ++seed)
        for (int32_t keys : {18, 27, 36})
        {
            EngineSrand(seed);
            CKeyToSuccessLogic logic;
            logic.FillColourPool(6, keys);
            std::map<int32_t, int32_t> counts;
            for (int32_t i = 0; i < keys; ++i)
                ++counts[logic.DrawFromPool()];
            ASSERT_EQ(counts.size(), 6u) << seed << " " << keys;
            for (const auto& [colour, count] : counts)
            {
                EXPECT_GE(count, 2) << colour;
                EXPECT_LE(count, 8) << colour;
            }
        }
    EXPECT_EQ(CKeyToSuccessLogic::GetKeyCount(0), 18);
    EXPECT_EQ(CKeyToSuccessLogic::GetKeyCount(3), 27);
    EXPECT_EQ(CKeyToSuccessLogic::GetKeyCount(5), 36);
}

TEST(KeyToSuccessScreen, ThePrizeBoardShowsTheAmountsPlace)
{
    const std::pair<float, int32_t> frames[] = {
        {1.0f, 1},        {750.0f, 12}, {1000.0f, 13}, {5000.0f, 14},
        {1000000.0f, 25}, {2.0f, 0},    {0.0f, 0},     {2000.0f, 0},
    };
    for (const auto& [dollars, frame] : frames)
        EXPECT_EQ(CKeyToSuccessScreen::GetPrizeFrame(dollars), frame) << dollars;
    // Every prize of the game has its frame.
    for (int32_t round = 0; round < 6; ++round)
        for (int32_t place = 0; place < 4; ++place)
            EXPECT_GT(
                CKeyToSuccessScreen::GetPrizeFrame(CKeyToSuccessLogic::GetPrize(round, place)), 0);
}
