/*
 * Tests the game of matching coloured keys, from single rules up to practice rounds played by
 * clicks. The rule tests set the round index and the time left on a bare logic, call one method
 * and read the result. The KeyToSuccessGame tests go through the driver and wait for phase 3
 * before they touch the keys or the clock. From there a run of keys opens a lock, the typed skip
 * word ends the round with a prize, or the clock runs out and the game is lost.
 */
#include "game/rules/KeyToSuccessLogic.h"
#include "core/Random.h"
#include "game/screens/KeyToSuccessScreen.h"
#include "tests/game/MiniGamePlay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

TEST(KeyToSuccessLogic, TheTimeLeftPicksThePrize)
{
    struct Case
    {
        int32_t round;
        float timeLeft;
        float prize;
    };
    // The prize steps at the quarters of the round's own seconds, and a time exactly on a quarter
    // takes the lower prize. Round 0 has 120 seconds: 91 is above 90 and pays 50, 90 pays 25, 46
    // lies between 30 and 60 and pays 10, and 30 pays 5. Round 5 has 60 seconds, so the lowest
    // step ends at 15.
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
    // Round 6 adds nothing, while 7 and -1 get the 120 seconds of round 0.
    const int32_t seconds[8] = {120, 80, 100, 60, 80, 60, 0, 120};
    for (int32_t round = 0; round < 8; ++round)
        EXPECT_EQ(CKeyToSuccessLogic::GetRoundSeconds(round), seconds[round]) << round;
    EXPECT_EQ(CKeyToSuccessLogic::GetRoundSeconds(-1), 120);

    CKeyToSuccessLogic logic;
    logic.SetTimeLeft(-3.0f); // a clock run below zero counts as empty
    logic.AddRoundTime();
    EXPECT_EQ(logic.GetTimeLeft(), 120.0f);
    logic.SetTimeLeft(46.0f);
    // The time left carries over: 46 plus the 80 seconds of round 1 makes 126.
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
            // Seeding before the fill makes a failure repeatable from the seed in its message.
            EngineSrand(seed);
            CKeyToSuccessLogic logic;
            logic.FillColourPool(6, keys);
            std::map<int32_t, int32_t> counts;
            for (int32_t i = 0; i < keys; ++i)
                ++counts[logic.DrawFromPool()];
            // The loop below sees only colours that were drawn, so a colour without a single key
            // would slip past it but for this count.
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
    // Frame 0 stands for an amount without a place on the board. 2000 lies between 1000 and 5000,
    // at frames 13 and 14, and still gets 0, not the nearer frame.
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

namespace
{
class KeyToSuccessGame : public minigame_test::MiniGamePlay
{
protected:
    static std::string Key(int32_t key)
    {
        // The number is padded to two digits, so key 7 is "but_07".
        char name[16];
        std::snprintf(name, sizeof(name), "but_%02d", key);
        return name;
    }
    // The keys of a colour, in key order.
    static std::vector<int32_t> KeysOf(const CKeyToSuccessLogic& logic, int32_t colour)
    {
        std::vector<int32_t> keys;
        for (size_t k = 0; k < logic.GetKeyColours().size(); ++k)
            if (logic.GetKeyColours()[k] == colour)
                keys.push_back(int32_t(k));
        return keys;
    }
    ::testing::AssertionResult ClickKey(int32_t key)
    {
        return m_Driver.Click("butg_keypad_00", Key(key));
    }
};
} // namespace

TEST_F(KeyToSuccessGame, PracticeOpensALockByARunAndTheSkipWordOpensTheVault)
{
    auto* logic = StartGame<CKeyToSuccessLogic>(5, "CKeyToSuccessScreen", true);
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, 3));
    EXPECT_EQ(logic->GetKeyColours().size(), 18u);
    // Give the buttons their look before the first click, as a player would.
    m_Driver.RunFrames(10);

    // A miss: a key of colour 0, then one of colour 1 covers the first and
    // starts a new run with the second.
    const std::vector<int32_t> first = KeysOf(*logic, 0);
    const std::vector<int32_t> second = KeysOf(*logic, 1);
    ASSERT_TRUE(ClickKey(first[0]));
    EXPECT_EQ(logic->GetRun(), std::vector<uint8_t>{uint8_t(first[0])});
    EXPECT_EQ(m_Driver.FindElement("butg_keypad_00", Key(first[0]))->GetState(),
              UIState::kDisabled);
    ASSERT_TRUE(ClickKey(second[0]));
    EXPECT_EQ(logic->GetRun(), std::vector<uint8_t>{uint8_t(second[0])});
    m_Driver.RunFrames(10);
    EXPECT_EQ(m_Driver.FindElement("butg_keypad_00", Key(first[0]))->GetState(), UIState::kNormal);

    // The rest of colour 1 opens its lock.
    for (size_t i = 1; i < second.size(); ++i)
        ASSERT_TRUE(ClickKey(second[i])) << i;
    // The loop starts at 1 because second[0] is already in the run; the last key of the colour
    // opens the lock and empties the run.
    EXPECT_EQ(logic->GetLocksOpened(), 1);
    EXPECT_TRUE(logic->GetRun().empty());

    m_Driver.TypeText("QUILTER");
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 900));
    EXPECT_EQ(logic->m_ResultCode, CKeyToSuccessLogic::kVaultCode);
    const float left = logic->GetTimeLeft();
    EXPECT_GT(left, 100.0f);
    EXPECT_EQ(logic->m_TimeLeft, left);
    // 80 is what GetRoundSeconds gives for round 1, the round that would follow.
    EXPECT_EQ(logic->m_BonusTime, 80.0f);
    EXPECT_EQ(logic->m_GameTotal, 50.0f); // over three quarters of the 120 s left
}

TEST_F(KeyToSuccessGame, TheClockRunningOutLosesEverything)
{
    auto* logic = StartGame<CKeyToSuccessLogic>(5, "CKeyToSuccessScreen", true);
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, 3));
    logic->m_GameTotal = 0.0f;
    // The short clock runs out within the wait below. It must stop at exactly zero, in the logic
    // and in the timer field, and not show a negative rest.
    logic->SetTimeLeft(3.5f);
    ASSERT_TRUE(WaitForPhase(*logic, 6, 200));
    EXPECT_EQ(logic->GetTimeLeft(), 0.0f);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_timer"), "0.00");
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 900));
    EXPECT_EQ(logic->m_ResultCode, CKeyToSuccessLogic::kOutOfTimeCode);
    EXPECT_EQ(logic->m_bLost, 1);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
}
