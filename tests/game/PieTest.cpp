/*
 * Checks the pie mini-game at three depths. The rule and spinner tests call static functions of
 * CPieLogic and CPieScreen on slices, speeds and times made by hand, and the data test generates
 * the Pie files and looks up round settings and mesh nodes in them. The PiePlay tests start a
 * practice from the menu and click through it, following the phases from the wait for a spin to
 * the offer or the loss. The PieRounds tests lie between: they write the logic's fields first and
 * then enter a phase, because entering it reads those fields and moves the round index, the result
 * and the popups on. A slice holds money as a positive value and a bust as a negative mark, and
 * the tests that count or replace busts rely on that sign.
 */
#include "core/IniReader.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/PieLogic.h"
#include "game/screens/PieScreen.h"
#include "game/screens/PopupElements.h"
#include "game/screens/QDRScreen.h"
#include "mesh/ShadedMesh.h"
#include "platform/Audio.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "tests/game/PopupTestSupport.h"
#include "tests/game/PracticeFromMenu.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Slices = float[CPieLogic::kSliceCount];

// A pie of the given counts of busts and money slices of two values.
void MakePie(Slices& slices, int busts, int small, float smallValue, int big, float bigValue)
{
    // The three counts must add up to kSliceCount. Busts fill the lowest indices, then the small
    // values, then the big ones, so a test can tell which slice holds what: 23 busts and one small
    // value put the money in slice 23.
    int i = 0;
    for (int n = 0; n < busts; ++n)
        slices[i++] = CPieLogic::kBust;
    for (int n = 0; n < small; ++n)
        slices[i++] = smallValue;
    for (int n = 0; n < big; ++n)
        slices[i++] = bigValue;
    ASSERT_EQ(i, CPieLogic::kSliceCount);
}

int CountPieValuesBelow(const Slices& slices, float limit)
{
    int count = 0;
    for (float v : slices)
        count += v < limit ? 1 : 0;
    return count;
}
} // namespace

// The share of busts scales a ratio of the two value groups, the smaller group's count over the
// larger's plus one, and that scales the money on the pie; the winnings are added last. A zero in
// either factor leaves the winnings alone, which the second and third rows show.
TEST(PieRules, TheOfferWeighsBustsAgainstTheMoneyOnThePie)
{
    struct Case
    {
        int busts, small;
        float smallValue;
        int big;
        float bigValue, winnings, offer;
    };
    const Case table[] = {
        // 6/24 of (3 / 16) of $615,000, plus what was won.
        {6, 15, 1000.0f, 3, 200000.0f, 10000.0f, 38828.125f},
        // No bust: just the winnings.
        {0, 21, 1000.0f, 3, 200000.0f, 10000.0f, 10000.0f},
        // $100,000 counts with the small values: r = 0 / (20 + 1) = 0.
        {4, 20, 100000.0f, 0, 0.0f, 500.0f, 500.0f},
        // More big than small values: r = small / (big + 1) = 2 / 13.
        {10, 2, 1000.0f, 12, 150000.0f, 0.0f, (10.0f / 24.0f) * ((2.0f / 13.0f) * 1802000.0f)},
    };
    for (const Case& c : table)
    {
        Slices slices;
        MakePie(slices, c.busts, c.small, c.smallValue, c.big, c.bigValue);
        // Row one by hand: 15 * 1,000 + 3 * 200,000 = 615,000; times 3 / 16 is 115,312.5; times 6
        // / 24 is 28,828.125; with the 10,000 won that makes 38,828.125.
        EXPECT_FLOAT_EQ(CPieLogic::OfferFor(slices, c.winnings), c.offer)
            << c.busts << " busts, " << c.small << " small, " << c.big << " big";
    }
}

// The phase is a fraction of the whole turn, so 0.5 gives slice 11 at length 2 and at length 4.
// Slices count down as the phase grows: 0.3 * 24 = 7.2, so seven whole slices have passed and 23 -
// 7 = 16. A full turn of 1.0 stays at slice 0 instead of running on to -1, and a zero, NaN or
// infinite input gives 0 as well, so the result can index the slices.
TEST(PieRules, ThePointerSliceFollowsTheSpinnersPhase)
{
    struct Case
    {
        float phase, length;
        int32_t slice;
    };
    // Exactly on a border the pointer takes the slice before it, as the
    // walk over the borders in 32-bit floats gives for the data's lengths.
    const Case table[] = {
        {0.0f, 2.0f, 23}, {0.5f, 2.0f, 11}, {0.99f, 2.0f, 0}, {0.25f, 2.0f, 17},
        {0.0f, 4.0f, 23}, {0.5f, 4.0f, 11}, {1.0f, 2.0f, 0},  {0.3f, 2.0f, 16},
        {0.0f, 0.0f, 0},  {NAN, 2.0f, 0},   {0.5f, NAN, 0},   {0.0f, INFINITY, 0},
    };
    for (const Case& c : table)
        EXPECT_EQ(CPieLogic::PointerSliceAt(c.phase, c.length), c.slice)
            << "phase " << c.phase << " length " << c.length;
}

TEST(PieRules, ABustsNeighboursWrapRoundThePie)
{
    Slices slices;
    MakePie(slices, 0, 24, 100.0f, 0, 0.0f);
    // One bust of each mark, since both must count as a bust to their neighbours. The one in the
    // last slice also makes slice 0 a neighbour across the end of the array.
    slices[23] = CPieLogic::kAddedBust;
    slices[5] = CPieLogic::kBust;
    // The busts themselves, 5 and 23, are expected to be false: a slice is judged by the two
    // beside it and not by its own value.
    for (int32_t i = 0; i < CPieLogic::kSliceCount; ++i)
        EXPECT_EQ(CPieLogic::IsNextToBustIn(slices, i), i == 0 || i == 22 || i == 4 || i == 6) << i;
    EXPECT_FALSE(CPieLogic::IsNextToBustIn(slices, -1));
    // Index 24 is the telling one: wrapped to 0 it would lie next to the bust in slice 23. The
    // false shows that an index outside the pie is turned down, not wrapped.
    EXPECT_FALSE(CPieLogic::IsNextToBustIn(slices, 24));
}

TEST(PieRules, AFullFillPlacesItsBustsAndStopsWhenNoMoneyIsLeft)
{
    struct Case
    {
        std::vector<float> values;
        int32_t busts;
        int expectedBusts;
    };
    const Case table[] = {
        {{100.0f, 500.0f, 1000.0f, 2500.0f}, 3, 3},
        {{100.0f, 500.0f, 1000.0f, 2500.0f}, 0, 0},
        // More busts than slices: every slice a bust, and the fill ends.
        {{100.0f, 500.0f, 1000.0f, 2500.0f}, 30, 24},
        // No money in the values: all busts whatever is asked.
        {{0.0f, 0.0f, 0.0f, 0.0f}, 2, 24},
        {{}, 5, 24},
    };
    for (const Case& c : table)
    {
        // Seeded anew for each row, so a row draws the same numbers wherever it stands in the
        // table.
        EngineSrand(7);
        Slices slices;
        CPieLogic::FillSlices(slices, c.values, c.busts);
        // The limit lies under the smallest money value, 100, and above zero, so a slice left at
        // 0.0f counts with the busts. In the rows without money that makes all 24 slices count.
        EXPECT_EQ(CountPieValuesBelow(slices, 0.5f), c.expectedBusts) << c.busts;
        // A NaN fails all three comparisons, and so does a negative value other than kBust. The
        // array starts uninitialised, so the fill has to write each slice itself.
        for (float v : slices)
            EXPECT_TRUE(v == CPieLogic::kBust || v == 0.0f || v > 0.0f) << v;
    }
}

TEST(PieRules, AnAddedBustTakesAMoneySliceOrNothingWhenNoneIsLeft)
{
    EngineSrand(3);
    Slices slices;
    // With the only money in slice 23 the answer does not depend on the seed: whatever is drawn,
    // the bust can go nowhere else.
    MakePie(slices, 23, 1, 750.0f, 0, 0.0f);
    EXPECT_EQ(CPieLogic::PlaceAddedBust(slices), 23);
    EXPECT_EQ(slices[23], CPieLogic::kAddedBust);
    // Nothing holds money any more: the draw ends at once.
    EXPECT_EQ(CPieLogic::PlaceAddedBust(slices), -1);
    // Both bust marks are below zero, so 24 also tells that the call that found no place changed
    // no slice back to money.
    EXPECT_EQ(CountPieValuesBelow(slices, 0.0f), 24);
}

TEST(PieSpinner, ItSlowsByTheAmountAndNeverRestsNearASliceBorder)
{
    const float length = 2.4f;
    // A slice takes 2.4 / 24 = 0.1 of the sequence, so the start times below are 0, 0.5, 1.0, 1.5
    // and 2.0, each on a border.
    const float width = length / 24.0f;
    const float dt = 1.0f / 60.0f;
    for (int startSpeed = 100; startSpeed <= 200; startSpeed += 7)
    {
        for (int start = 0; start < 24; start += 5)
        {
            float speed = float(startSpeed) / 100.0f;
            float time = float(start) * width;
            int ticks = 0;
            // The tick limit turns a spinner that never rests into a failure instead of a hang.
            // Waiting for a place to rest is short by comparison: at a speed of 0.015 a tick moves
            // 0.00025, so the 14 % of a slice where it may not stop, 0.014, is crossed in about 56
            // ticks.
            while (speed >= CPieScreen::kRestSpeed && ticks < 100000)
            {
                // The time moves on first, at the old speed, and the new speed is then judged at
                // the new time. So the time left after the loop is the very one at which
                // SlowedSpeed let the spinner rest. The fmod keeps it within the looping sequence.
                time = std::fmod(time + speed * dt, length);
                const float next = CPieScreen::SlowedSpeed(speed, time, length, 0.01f);
                // Well above the rest speed the amount comes off wherever the pointer is. Nearer
                // to it the speed may be held instead, so no exact value is expected there.
                if (speed - 0.01f > CPieScreen::kRestSpeed)
                {
                    ASSERT_FLOAT_EQ(next, speed - 0.01f);
                }
                speed = next;
                ++ticks;
            }
            ASSERT_LT(ticks, 100000);
            // The position within the slice as a fraction from 0 to 1. The bounds below are the 4
            // % and 90 % marks, widened by 1e-4 for the rounding of the float steps.
            const float inSlice = std::fmod(time, width) / width;
            EXPECT_GE(inSlice, 0.04f - 1e-4f) << startSpeed << " " << start;
            EXPECT_LE(inSlice, 0.9f + 1e-4f) << startSpeed << " " << start;
        }
    }
}

TEST(PieSpinner, ASpinnerWithoutASequenceOrSpeedComesToRest)
{
    struct Case
    {
        float speed, time, length, next;
    };
    // At length 2.4 a slice is 0.1 long, so time 0.35 is half way through slice 3, 0.301 is 1 %
    // into it and 0.395 is 95 % into it. In the last two rows the speed stays at 0.015, so the
    // spinner creeps on until it reaches a place where it may stop.
    const Case table[] = {
        {1.5f, 0.3f, 0.0f, 0.0f},   // no sequence: stopped, no NaN
        {1.5f, 0.3f, NAN, 0.0f},    //
        {0.005f, 0.3f, 2.4f, 0.0f}, // below the rest speed
        {NAN, 0.3f, 2.4f, 0.0f},    //
        {0.5f, 0.0f, 2.4f, 0.49f},  // well above: slowed anywhere
        // About to rest: only inside the slice (0.5 of slice 3) ...
        {0.015f, 0.35f, 2.4f, 0.005f},
        // ... not in its first 4 % or its last 10 %.
        {0.015f, 0.301f, 2.4f, 0.015f},
        {0.015f, 0.395f, 2.4f, 0.015f},
    };
    for (const Case& c : table)
    {
        const float next = CPieScreen::SlowedSpeed(c.speed, c.time, c.length, 0.01f);
        EXPECT_FALSE(std::isnan(next));
        EXPECT_NEAR(next, c.next, 1e-6f) << c.speed << " " << c.time << " " << c.length;
    }
}

TEST(PieData, TheTuningGivesEveryRoundSpinsMoneyAndBustsThatFit)
{
    testing_support::TempDir root;
    std::string error;
    ASSERT_TRUE(datagen::GenerateOne(root.Path().string(), "Pie", error)) << error;
    const std::string ini = (root.Path() / CPieLogic::kIniPath).string();
    // A missing key reads as the default "0", and atoi gives 0 for text that is no number, so the
    // checks for more than zero below also catch absent or malformed settings.
    auto read = [&](const std::string& key)
    {
        char value[64] = {};
        GetIniString("gamerules", key.c_str(), "0", value, int(sizeof(value)), ini.c_str());
        return std::atoi(value);
    };
    for (int r = 0; r < CPieLogic::kLastRound; ++r)
    {
        SCOPED_TRACE(r);
        const std::string n = std::to_string(r);
        EXPECT_GT(read("Round_" + n + "_NumSpins"), 0);
        const int busts = read("round_" + n + "_add_busts");
        EXPECT_GT(busts, 0);
        // Fewer than 12 of the 24 slices, so a round's own busts never take half the pie.
        EXPECT_LT(busts, 12);
        for (int v = 0; v < 4; ++v)
            EXPECT_GT(read("Value_Round_" + n + "_" + std::to_string(v)), 0);
    }

    struct Expected
    {
        const char* mesh;
        std::vector<std::string> nodes;
    };
    std::vector<std::string> board = {"Spinner",         "node_nub",       "but_spin",
                                      "textfield_score", "node_indicator", "textfield_Spins",
                                      "textfield_round"};
    // Adds node_value_00 to node_value_23 and textfield_00 to textfield_23, with the index padded
    // to two digits. The list must be complete before the table below copies it.
    for (const char* prefix : {"node_value_", "textfield_"})
        for (int i = 0; i < 24; ++i)
            board.push_back(prefix + std::string(i < 10 ? "0" : "") + std::to_string(i));
    const Expected meshes[] = {
        {"data/ui/ingame/pieceofthepie/pieceofthepie.mesh", board},
        {"data/ui/ingame/pieceofthepie/text_flyin.mesh",
         {"textfield_animated", "node_textfield_animated"}},
    };
    for (const Expected& e : meshes)
    {
        CShadedMesh mesh;
        ASSERT_TRUE(mesh.LoadFromFile((root.Path() / e.mesh).string().c_str(), true)) << e.mesh;
        for (const std::string& name : e.nodes)
            EXPECT_NE(mesh.FindNodeByName(name.c_str()), nullptr) << e.mesh << " " << name;
    }
}

// The whole game on generated data, played through the input manager.
namespace
{
class PiePlay : public ::testing::Test
{
protected:
    // A fatal failure in a helper returns from that helper only, so the macro passes it on and
    // ends SetUp. Google Test then skips the test body, which may therefore use the logic and its
    // screen without checking them.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(fairpick_test::StartPracticeFromMenu(m_Driver, CPieLogic::kGameType,
                                                                     "CPieScreen", 51, m_pLogic));
        ASSERT_NE(m_pLogic->GetPieScreen(), nullptr);
    }

    bool WaitForPiePhase(int32_t phase, int budget = 2000)
    {
        return m_Driver.WaitUntil([&] { return m_pLogic->GetPhase() == phase; }, budget);
    }

    // Clicks the spin button and waits until the spinner stopped and the
    // spin's result was applied.
    ::testing::AssertionResult Spin()
    {
        if (!WaitForPiePhase(CPieLogic::kWaitForSpin))
            return ::testing::AssertionFailure()
                   << "no spin offered, phase " << m_pLogic->GetPhase();
        if (::testing::AssertionResult clicked = m_Driver.Click("", "but_spin"); !clicked)
            return clicked;
        // Returns as soon as the phase leaves kWaitForSpin, with the spinner still turning. A
        // caller that needs the result has to wait for kShowResult or for the next popup itself.
        if (!m_Driver.WaitUntil([&] { return m_pLogic->GetPhase() != CPieLogic::kWaitForSpin; }))
            return ::testing::AssertionFailure() << "the click started no spin";
        return ::testing::AssertionSuccess();
    }

    testing_support::CGameDriver m_Driver;
    // Filled in by StartPracticeFromMenu during SetUp; the fixture does not delete it.
    CPieLogic* m_pLogic = nullptr;
};
} // namespace

// Plays every spin of the first round, freezes the first one with a popup, then accepts the offer.
// The test keeps its own sum of the landed values and compares it with the logic's winnings after
// each spin.
TEST_F(PiePlay, APracticeSpinsItsRoundAndTakesTheOfferToThePlayAgainQuestion)
{
    ASSERT_TRUE(WaitForPiePhase(CPieLogic::kWaitForSpin));
    EXPECT_EQ(m_pLogic->m_RoundIndex, 0);
    const int32_t spins = m_pLogic->GetSpinCount();
    ASSERT_GT(spins, 0);
    // No bust may spoil the run: the fill's busts become money.
    for (int32_t i = 0; i < CPieLogic::kSliceCount; ++i)
        if (m_pLogic->m_Slices[i] < 0.0f)
            m_pLogic->m_Slices[i] = 500.0f;
    m_pLogic->ShowAllSlices();
    float expected = 0.0f;
    for (int32_t s = 0; s < spins; ++s)
    {
        ASSERT_TRUE(Spin()) << "spin " << s;
        CPieScreen* screen = m_pLogic->GetPieScreen();
        if (s == 0)
        {
            // A spin starts at 1 + the nub's swing, and a popup freezes it:
            // closing the popup lets it go on at the speed it had.
            ASSERT_EQ(m_pLogic->GetPhase(), CPieLogic::kSpinning);
            // Read before the popup opens, as the freeze sets the spinner's speed to 0. The
            // comparisons further down allow 0.05 because the spinner goes on slowing in the
            // frames around the popup's opening and closing.
            const float speed = screen->GetSpinnerSpeed();
            EXPECT_GT(speed, 0.9f);
            EXPECT_LE(speed, 2.0f);
            ASSERT_TRUE(CFairpickWorld::GetInstance()->ShowMessage("Hold on", true, 0, "", false,
                                                                   -1, true));
            ASSERT_TRUE(m_Driver.WaitForLayer("CMessage"));
            m_Driver.RunFrames(10);
            EXPECT_EQ(screen->GetSpinnerSpeed(), 0.0f);
            const float saved = screen->GetSavedSpeed();
            EXPECT_NEAR(saved, speed, 0.05f);
            // A frozen spinner has speed 0 but has not come to rest: the phase must stay
            // kSpinning, or the popup would end the spin early.
            EXPECT_EQ(m_pLogic->GetPhase(), CPieLogic::kSpinning);
            ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
            // The saved speed returns to 0 once it has been handed back to the spinner, so this
            // wait has to come before the speed is compared.
            ASSERT_TRUE(m_Driver.WaitUntil([&] { return screen->GetSavedSpeed() == 0.0f; }));
            EXPECT_NEAR(screen->GetSpinnerSpeed(), saved, 0.05f);
        }
        ASSERT_TRUE(WaitForPiePhase(CPieLogic::kShowResult, 4000));
        // Taken while the result is on show. The winnings are compared only after kShowResult and
        // kApply have both passed, when the landed value has been added.
        const float landed = m_pLogic->m_LandedValue;
        EXPECT_GT(landed, 0.0f);
        expected += landed;
        ASSERT_TRUE(
            m_Driver.WaitUntil([&] { return m_pLogic->GetPhase() != CPieLogic::kShowResult; }));
        ASSERT_TRUE(m_Driver.WaitUntil([&] { return m_pLogic->GetPhase() != CPieLogic::kApply; }));
        EXPECT_FLOAT_EQ(m_pLogic->m_RoundWinnings, expected);
    }
    // The Banker's offer after the round: the banker's popup, with his
    // words for this game and the amount he offers.
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen"));
    EXPECT_EQ(m_pLogic->GetPhase(), CPieLogic::kOffer);
    // Entering kOffer already counts the round as played, so the index is 1 while the offer for
    // the first round is still open.
    EXPECT_EQ(m_pLogic->m_RoundIndex, 1);
    const float offer = m_pLogic->m_Offer;
    EXPECT_FLOAT_EQ(offer, CPieLogic::OfferFor(m_pLogic->m_Slices, expected));
    char words[256] = {};
    GetIniString("GameRules", "offertext0", "", words, int(sizeof(words)),
                 CQDRScreen::kOfferTextFile);
    EXPECT_STRNE(words, "");
    // The field wraps the words: its lines joined give them back.
    std::string shown = popup_test::FieldText(m_Driver, "textfield_offer");
    shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
    EXPECT_EQ(shown, words);
    char amount[32];
    FormatWholeDollars(amount, int32_t(sizeof(amount)), offer);
    EXPECT_EQ(popup_test::FieldText(m_Driver, "textfield_offerAmount"), amount);
    ASSERT_TRUE(m_Driver.Click("ButG_Buttons", "but_Yes"));
    // The answer closes the offer; the play-again question follows.
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return m_Driver.GetTopLayerName() != "CQDRScreen"; }));
    // The question has the same class name as the offer, so without the wait above for the offer
    // to go, this one would be met by the offer itself.
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 3000));
    EXPECT_EQ(m_pLogic->m_ResultCode, CPieLogic::kResultAccepted);
    // The accepted offer replaces the round's winnings and is not added to them; the game total
    // takes the same amount.
    EXPECT_FLOAT_EQ(m_pLogic->m_RoundWinnings, offer);
    EXPECT_FLOAT_EQ(m_pLogic->m_GameTotal, offer);
    // The question tells of the one round played, though the round index
    // has already counted past it.
    std::string result = popup_test::FieldText(m_Driver, "textfield_offer");
    result.erase(std::remove(result.begin(), result.end(), '\n'), result.end());
    EXPECT_EQ(result, "Piece of the Pie: You cleared the first round.");
    const std::vector<std::string> problems = m_Driver.GetProblemLines({".bik"});
    // The streamed front() is evaluated only when the expectation fails, so it is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// Every slice becomes a bust, so the outcome does not depend on where the spinner stops. The round
// index stays 0, unlike after an accepted offer, because a bust ends the game before kOffer counts
// the round.
TEST_F(PiePlay, ABustInTheFirstRoundLosesTheGameToItsLossMessage)
{
    ASSERT_TRUE(WaitForPiePhase(CPieLogic::kWaitForSpin));
    for (float& slice : m_pLogic->m_Slices)
        slice = CPieLogic::kBust;
    m_pLogic->ShowAllSlices();
    ASSERT_TRUE(Spin());
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 4000));
    EXPECT_EQ(m_pLogic->m_ResultCode, CPieLogic::kResultBust);
    EXPECT_EQ(m_pLogic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_pLogic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_pLogic->m_RoundIndex, 0);
}

TEST(PieRounds, ARefusedOfferAddsTheNextRoundsBustsOneByOne)
{
    testing_support::ScopedWorkingDir folder;
    std::string error;
    ASSERT_TRUE(datagen::GenerateOne(folder.Path().string(), "Pie", error)) << error;

    EngineSrand(5);
    CPieLogic logic;
    CPieScreen screen(&logic); // never built: its elements stay away
    logic.m_pPieScreen = &screen;
    for (float& slice : logic.m_Slices)
        slice = 1000.0f;
    // Entering kOffer raises the index from 1 to 2, and GetAddedBusts is asked after that, so the
    // count belongs to the round about to start.
    logic.m_RoundIndex = 1;
    logic.SetPhase(CPieLogic::kOffer);
    ASSERT_EQ(logic.m_RoundIndex, 2);
    const int32_t busts = logic.GetAddedBusts();
    ASSERT_GT(busts, 1);
    // An answer of -1 refuses the offer. The tick of zero length takes the answer, clears it and
    // enters kAddBusts without using up any time, so the eighths below count from the very start
    // of that phase.
    logic.m_Answer = -1;
    logic.Tick(0.0f);
    ASSERT_EQ(logic.GetPhase(), CPieLogic::kAddBusts);
    EXPECT_EQ(logic.m_Answer, 0);

    // Eighths of a second (exact in floats) until each bust shows, and
    // until the next round.
    std::vector<int> shown;
    int nextRound = -1;
    // The last bust comes at 40 + 12 * (busts - 1) eighths and the next round 20 later. For 11
    // busts, the most the data test allows, that is 40 + 120 + 20 = 180, within the limit of 200.
    for (int eighth = 1; eighth <= 200 && nextRound < 0; ++eighth)
    {
        logic.Tick(0.125f);
        const int added = int(std::count(std::begin(logic.m_Slices), std::end(logic.m_Slices),
                                         CPieLogic::kAddedBust));
        // At most one entry is made per tick, so two busts placed in the same tick would be noted
        // one eighth apart and fail the spacing of 12.
        if (added > int(shown.size()))
            shown.push_back(eighth);
        if (logic.GetPhase() != CPieLogic::kAddBusts)
            nextRound = eighth;
    }
    ASSERT_EQ(int(shown.size()), busts);
    // 40 eighths are 5 seconds before the first bust; the steps of 12 are 1.5 seconds and the
    // closing 20 are 2.5 seconds.
    EXPECT_EQ(shown.front(), 40);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i] - shown[i - 1], 12) << i;
    EXPECT_EQ(nextRound - shown.back(), 20);
    // The next round starts with the banner: the pie is refilled around the busts.
    EXPECT_EQ(logic.GetPhase(), CPieLogic::kShuffle);
    // The screen is declared after the logic and so destroyed before it. Clearing the pointer
    // keeps the logic's destructor from meeting a screen that is already gone.
    logic.m_pPieScreen = nullptr;
}

TEST(PieRounds, TheClosingRemarkFollowsTheResultTheRoundAndTheAmount)
{
    struct Case
    {
        int32_t result, round;
        float lost, winnings;
        const char* remark;
    };
    // A bust is judged by the amount lost, the other results by the winnings, and 75,000 itself
    // already counts as big. The first round is index 0 after a bust but 1 after an accepted
    // offer, since the offer has counted it; both give an r1 remark. A first-round bust has a
    // single remark whatever the amount.
    const Case table[] = {
        {CPieLogic::kResultBust, 0, 0.0f, 0.0f, "h_pie_lose_r1"},
        {CPieLogic::kResultBust, 3, 75000.0f, 0.0f, "h_pie_lose_big_r2"},
        {CPieLogic::kResultBust, 3, 74999.0f, 0.0f, "h_pie_lose_small_r2"},
        {CPieLogic::kResultAccepted, 1, 0.0f, 75000.0f, "h_pie_win_big_r1"},
        {CPieLogic::kResultAccepted, 1, 0.0f, 5000.0f, "h_pie_win_small_r1"},
        {CPieLogic::kResultAccepted, 4, 0.0f, 100.0f, "h_pie_win_small_r2"},
        {CPieLogic::kResultAllRounds, 6, 0.0f, 90000.0f, "h_pie_win_big_r2"},
    };
    testing_support::TempDir dir;
    fairpick_test::CScopedWorkingFolder folder(dir.Path());
    fairpick_test::CScopedStandIns standIns;
    for (const Case& c : table)
    {
        SCOPED_TRACE(c.remark);
        // A fresh world for each row, so no phase, popup or cue carries over from the row before.
        CFairpickWorld world;
        auto* sound = new fairpick_test::CCueLog();
        world.SetSoundMan(sound);
        world.CreateMiniGame(CPieLogic::kGameType);
        auto* logic = dynamic_cast<CPieLogic*>(world.GetCurrentLogic());
        ASSERT_NE(logic, nullptr);
        ASSERT_NE(logic->GetPieScreen(), nullptr);
        logic->m_ResultCode = c.result;
        logic->m_RoundIndex = int8_t(c.round);
        logic->m_LostAmount = c.lost;
        logic->m_RoundWinnings = c.winnings;
        // Cleared last before the phase is entered, so cues asked for while the game was set up do
        // not count. The comparison is with the whole list, so a second remark would fail it too.
        sound->m_Asked.clear();
        logic->SetPhase(CPieLogic::kClosingRemark);
        EXPECT_EQ(sound->m_Asked, std::vector<std::string>({c.remark}));
    }
}

TEST(PieRounds, TheSixthRoundEndsTheGameWithoutAnOffer)
{
    testing_support::TempDir dir;
    fairpick_test::CScopedWorkingFolder folder(dir.Path());
    fairpick_test::CScopedStandIns standIns;
    CFairpickWorld world;
    world.SetSoundMan(new fairpick_test::CCueLog());
    world.CreateMiniGame(CPieLogic::kGameType);
    auto* logic = dynamic_cast<CPieLogic*>(world.GetCurrentLogic());
    ASSERT_NE(logic, nullptr);
    logic->m_RoundIndex = 4;
    logic->SetPhase(CPieLogic::kOffer);
    EXPECT_EQ(logic->m_RoundIndex, 5);
    EXPECT_EQ(world.GetPopupCount(), 1);
    // The banker's popup, as every buy-out offer.
    EXPECT_EQ(world.PeekPopupKind(), CFairpickWorld::kPopupOffer);
    // Empties the queue of the first offer, so the count of 0 at the end speaks for the second
    // kOffer alone.
    world.ClearPopups();
    logic->SetPhase(CPieLogic::kRoundOver);
    // This entry raises the index to 6, which ends the game: the same call sets the result and
    // goes on to kClosingRemark, so the phase is no longer kOffer when it returns.
    logic->SetPhase(CPieLogic::kOffer);
    EXPECT_EQ(logic->m_RoundIndex, 6);
    EXPECT_EQ(logic->m_ResultCode, CPieLogic::kResultAllRounds);
    EXPECT_EQ(logic->GetPhase(), CPieLogic::kClosingRemark);
    EXPECT_EQ(world.GetPopupCount(), 0);
}
