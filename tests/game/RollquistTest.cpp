// The dice game's rules on their own (faces, cover, the Banker's offer),
// then its logic and screen on the generated board in a world of their own
// with stand-in popups, ticked by the test.
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/RollquistLogic.h"
#include "game/screens/RollquistScreen.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/MiniGamePlay.h"
#include "tests/support/LogCapture.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"
#include "ui/MovieFileCache.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Logic = CRollquistLogic;

// A logic whose used combinations are exactly the listed ones.
void UseOnly(Logic& logic, std::initializer_list<int32_t> used)
{
    for (int32_t i = 0; i < Logic::kComboCount; ++i)
        logic.SetUsed(i, false);
    for (int32_t combo : used)
        logic.SetUsed(combo, true);
}

std::string RollquistFieldText(C3DUITextField* field)
{
    if (!field)
        return "<none>";
    std::string text;
    for (uint32_t i = 0; i < field->GetLineCount(); ++i)
        text += (i ? "\n" : "") + field->GetLineText(i);
    return text;
}
} // namespace

TEST(RollquistRules, TheDrawGivesEachFaceAboveItsThreshold)
{
    struct Case
    {
        float x;
        int8_t face;
    };
    const Case cases[] = {
        {0.0f, 1},    {0.225f, 1}, {0.2251f, 2}, {0.45f, 2}, {0.4501f, 3}, {0.675f, 3},
        {0.6751f, 4}, {0.9f, 4},   {0.9001f, 5}, {0.95f, 5}, {0.9501f, 6}, {1.0f, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Logic::FaceOfDraw(c.x), c.face) << "x " << c.x;

    // Over every value the generator gives, each colour comes up 22.5 % of
    // the time and the Banker's and the wild face 5 % each.
    int counts[7] = {};
    EngineSrand(5);
    const int kDraws = 32768 * 4;
    for (int i = 0; i < kDraws; ++i)
        ++counts[Logic::DrawFace()];
    const double shares[7] = {0, 0.225, 0.225, 0.225, 0.225, 0.05, 0.05};
    for (int face = 1; face <= 6; ++face)
        EXPECT_NEAR(double(counts[face]) / kDraws, shares[face], 0.004) << "face " << face;
}

TEST(RollquistRules, HeldDiceCoverCombinationsWithWildDiceFillingTheGaps)
{
    struct Case
    {
        std::array<int8_t, 5> dice; // held dice positive, free ones negative
        std::vector<int32_t> covered;
    };
    std::vector<int32_t> all(Logic::kComboCount);
    for (int32_t i = 0; i < Logic::kComboCount; ++i)
        all[size_t(i)] = i;
    const Case cases[] = {
        // Five wild dice cover the whole card; five banker dice nothing.
        {{6, 6, 6, 6, 6}, all},
        {{5, 5, 5, 5, 5}, {}},
        // A pair of blue: the blue pair only.
        {{1, 1, 5, 5, 5}, {0}},
        // Free dice count for nothing, whatever they show.
        {{1, -1, -1, -1, -1}, {}},
        // One wild die completes a pair with one die of its colour, and
        // stands for the one missing die of a combination, never two.
        {{1, 6, 5, 5, 5}, {0}},
        {{1, 3, 6, 5, 5}, {0, 2, 5, 7}},
        // Two wild dice fill two gaps of one colour or one gap each of two.
        {{2, 4, 6, 6, 5}, {0, 1, 2, 3, 4, 6, 7, 8, 12, 15}},
        // Five of a colour, or four and a wild die.
        {{3, 3, 3, 3, 3}, {2, 9, 19}},
        {{4, 4, 4, 4, 6}, {3, 11, 18}},
    };
    for (const Case& c : cases)
    {
        Logic logic;
        for (int32_t die = 0; die < Logic::kDiceCount; ++die)
            logic.SetDie(die, c.dice[size_t(die)]);
        std::vector<int32_t> covered;
        for (int32_t combo = 0; combo < Logic::kComboCount; ++combo)
            if (logic.CoversCombo(combo))
                covered.push_back(combo);
        EXPECT_EQ(covered, c.covered) << int(c.dice[0]) << int(c.dice[1]) << int(c.dice[2])
                                      << int(c.dice[3]) << int(c.dice[4]);
    }
}

TEST(RollquistRules, TheOfferWeighsTheOpenCombinationsByTurnAndBalance)
{
    struct Case
    {
        std::initializer_list<int32_t> used;
        int32_t turn;
        float winnings;
        float offer;
    };
    const Case cases[] = {
        // Four pairs used after turn 4: E = 7, H = 9, S = 165,000; the
        // fourth pair is not yet in the winnings. 3,000 + 0.15 * 16/9 * S.
        {{0, 1, 2, 3}, 3, 3000.0f, 47000.0f},
        // Every hard combination used: one open group, r = 0, the offer is
        // the winnings plus (t / 20) * S.
        {{11, 12, 13, 14, 15, 16, 17, 18, 19}, 7, 130000.0f, 130000.0f + 0.35f * 39000.0f},
        // Every easy combination used.
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11, 39000.0f, 39000.0f + 0.55f * 130000.0f},
        // Nothing used: E = 11, H = 9.
        {{}, 15, 0.0f, 0.75f * (1.0f + 9.0f / 11.0f) * 169000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "turn " << c.turn);
        Logic logic;
        UseOnly(logic, c.used);
        logic.SetTurn(c.turn);
        logic.m_RoundWinnings = c.winnings;
        EXPECT_NEAR(logic.ComputeOffer(), c.offer, 0.05f);
    }
    // The card's total and its score.
    Logic logic;
    UseOnly(logic, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    logic.ComputeWinnings();
    EXPECT_EQ(logic.m_RoundWinnings, 169000.0f);
}

TEST(RollquistRules, TheLargestRolledSetCountsFreeDiceOfAnyFace)
{
    struct Case
    {
        std::array<int8_t, 5> dice;
        int32_t largest;
    };
    const Case cases[] = {
        {{-1, -2, -3, -4, -5}, 1}, {{-5, -5, -5, -5, -1}, 4}, {{-6, -6, -6, -6, -6}, 5},
        {{2, 2, 2, -2, -1}, 1},    {{1, 1, 1, 1, 1}, 0},      {{-3, -3, 3, -3, -3}, 4},
    };
    for (const Case& c : cases)
    {
        Logic logic;
        for (int32_t die = 0; die < Logic::kDiceCount; ++die)
            logic.SetDie(die, c.dice[size_t(die)]);
        EXPECT_EQ(logic.GetLargestRolledSet(), c.largest);
    }
}

namespace
{
class RollquistTest : public fairpick_test::CBareGameTest<CRollquistLogic, CRollquistScreen>
{
protected:
    // Without a movie file cache (the world's start-up makes it, and this
    // bare world skips that) no clip opens: a roll leaves the dice as they
    // are and the test loads them. A clip that starts ends only once it is
    // drawn, which a bare world never does.
    void SetUp() override { StartGame(14, &CRollquistLogic::GetRollquistScreen); }
    void TearDown() override
    {
        CBareGameTest::TearDown();
        SetCurrentMovieFileCache(nullptr);
    }

    // A click on a button as the UI manager reports it: selected until the
    // screen's tick takes it; the logic sees it the frame after.
    void Press(C3DUIButton* button)
    {
        ASSERT_NE(button, nullptr);
        button->SetState(UIState::kSelected);
        Run(2);
    }

    // Rolls the free dice and, once they land, gives them the faces (the
    // test's loaded dice; 0 keeps a die as rolled).
    void Roll(std::array<int8_t, 5> faces = {})
    {
        ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
        Press(m_Screen->GetRollButton());
        ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseRolling);
        for (int32_t die = 0; die < Logic::kDiceCount; ++die)
            if (faces[size_t(die)] && m_Logic->GetDie(die) < 0)
                m_Logic->SetDie(die, int8_t(-faces[size_t(die)]));
        for (int i = 0; i < 200 && m_Logic->GetPhase() == Logic::kPhaseRolling; ++i)
            Run(1);
    }

    // Holds every free die through its button.
    void HoldAll()
    {
        for (int32_t die = 0; die < Logic::kDiceCount; ++die)
            if (m_Logic->GetDie(die) < 0)
                Press(m_Screen->GetHoldButton(die));
    }

    // A turn scored on the combination with dice that cover it.
    void ScoreTurn(int32_t combo)
    {
        ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
        std::array<int8_t, 5> faces = {1, 1, 1, 1, 1};
        size_t next = 0;
        for (int8_t colour = 0; colour < 4; ++colour)
            for (int n = 0; n < Logic::kCombos[combo].need[size_t(colour)]; ++n)
                faces[next++] = int8_t(colour + 1);
        Roll(faces);
        ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
        HoldAll();
        ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseChoose);
        Press(m_Screen->GetScoreCardButton(combo));
        Run(1);
    }

    CMovieFileCache m_Clips;
    std::vector<std::string> Played() { return m_Sound->PlayedNames(); }
    int CountPlayed(const std::string& name)
    {
        const std::vector<std::string> names = Played();
        return int(std::count(names.begin(), names.end(), name));
    }
};
} // namespace

TEST_F(RollquistTest, TheFirstRollShowsFiveDrawnFacesEachTakenWhenItsClipStarts)
{
    ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
    EXPECT_EQ(RollquistFieldText(m_Screen->GetTurnsText()), "Turns to offer: 4");
    EXPECT_EQ(RollquistFieldText(m_Screen->GetRollsText()), "3 rolls remaining");
    EXPECT_EQ(RollquistFieldText(m_Screen->GetHintText()), "Click roll to roll all the dice");
    for (int32_t die = 0; die < Logic::kDiceCount; ++die)
        EXPECT_EQ(m_Screen->GetHoldButton(die)->GetState(), UIState::kDisabled) << die;

    // The roll draws in die order from the generator.
    EngineSrand(77);
    std::array<int8_t, 5> expected = {};
    for (int8_t& face : expected)
        face = Logic::DrawFace();
    EngineSrand(77);
    for (int32_t die = 0; die < Logic::kDiceCount; ++die)
        m_Logic->SetDie(die, -1);
    SetCurrentMovieFileCache(&m_Clips);
    ASSERT_TRUE(m_Screen->RollUnheldDice());
    for (int32_t die = 0; die < Logic::kDiceCount; ++die)
    {
        EXPECT_EQ(m_Logic->GetDie(die), -expected[size_t(die)]) << die;
        EXPECT_FALSE(IsBoxMovieFinished(m_Screen->GetDieMovie(die))) << die;
    }
}

TEST_F(RollquistTest, ADieHeldBeforeARollStaysHeldAndOneHeldAfterItCanBeReleased)
{
    ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
    Roll({1, 2, 3, 4, 1});
    ASSERT_EQ(m_Logic->GetRolls(), 1);
    EXPECT_EQ(RollquistFieldText(m_Screen->GetHintText()),
              "Hold dice to keep them; hold all five to score");
    EXPECT_EQ(RollquistFieldText(m_Screen->GetRollsText()), "2 rolls remaining");

    // Held, released, held again before the roll.
    Press(m_Screen->GetHoldButton(0));
    EXPECT_EQ(m_Logic->GetDie(0), 1);
    EXPECT_EQ(m_Screen->GetHeldMarker(0)->GetState(), UIState::kNormal);
    Press(m_Screen->GetHoldButton(0));
    EXPECT_EQ(m_Logic->GetDie(0), -1);
    EXPECT_EQ(m_Screen->GetHeldMarker(0)->GetState(), UIState::kHidden);
    Press(m_Screen->GetHoldButton(0));
    ASSERT_EQ(m_Screen->m_HeldCount, 1);

    Roll({0, 1, 1, 1, 1});
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
    EXPECT_EQ(RollquistFieldText(m_Screen->GetRollsText()), "1 roll remaining");
    // Locked by the roll: its button takes no click, its value stays held.
    EXPECT_FALSE(m_Screen->IsDieFlagged(0));
    EXPECT_EQ(m_Screen->GetHoldButton(0)->GetState(), UIState::kDisabled);
    m_Screen->ToggleDieHold(0);
    EXPECT_EQ(m_Logic->GetDie(0), 1);
    EXPECT_EQ(m_Screen->m_HeldCount, 1);
    // A die held after this roll can still be released, also while the
    // player chooses: the choice waits and the turn goes back to rolling.
    HoldAll();
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseChoose);
    EXPECT_EQ(RollquistFieldText(m_Screen->GetHintText()), "Click a green cell of the score card");
    Press(m_Screen->GetHoldButton(3));
    EXPECT_EQ(m_Logic->GetDie(3), -1);
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
    EXPECT_EQ(m_Logic->GetRolls(), 2);
}

TEST_F(RollquistTest, RollingWithEveryDieHeldRollsNothingButCountsTheRoll)
{
    ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
    Roll({1, 1, 2, 2, 3});
    HoldAll();
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseChoose);
    const std::array<int8_t, 5> held = {1, 1, 2, 2, 3};
    SetCurrentMovieFileCache(&m_Clips);
    Press(m_Screen->GetRollButton());
    EXPECT_TRUE(m_Screen->m_bRollPressed);
    EXPECT_TRUE(m_Screen->AreAllDiceIdle());
    for (int32_t die = 0; die < Logic::kDiceCount; ++die)
    {
        EXPECT_EQ(m_Logic->GetDie(die), held[size_t(die)]) << die;
        // Locked by the roll.
        EXPECT_FALSE(m_Screen->IsDieFlagged(die)) << die;
    }
}

TEST_F(RollquistTest, TheScoreCardShowsOpenAvailableHoveredAndUsedEntries)
{
    ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
    m_Logic->SetUsed(15, true);
    // Blue, purple, yellow, red and a wild die: every entry of 0..15 but the
    // used one and the ones needing three of a colour.
    Roll({1, 2, 3, 4, 6});
    HoldAll();
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseChoose);
    const std::vector<uint8_t> available = m_Screen->GetAvailable();
    EXPECT_EQ(available, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14}));
    for (int32_t combo = 0; combo < Logic::kComboCount; ++combo)
    {
        const bool listed = std::count(available.begin(), available.end(), combo) != 0;
        EXPECT_EQ(m_Screen->GetScoreCardButton(combo)->GetState(),
                  listed ? UIState::kNormal : UIState::kDisabled)
            << combo;
        const uint32_t frame = m_Screen->GetScoreCardNode(combo)->GetMultiTextureFrame();
        EXPECT_EQ(frame, uint32_t(combo == 15 ? CRollquistScreen::kFrameUsed
                                  : listed    ? CRollquistScreen::kFrameAvailable
                                              : CRollquistScreen::kFrameOpen))
            << combo;
    }
    // The pointer over an entry lights it; off it, it goes back.
    for (int32_t combo : {5, 13})
    {
        CUINode* node = m_Screen->GetScoreCardNode(combo);
        m_Screen->GetScoreCardButton(combo)->SetState(UIState::kOver);
        Run(1);
        EXPECT_EQ(node->GetMultiTextureFrame(), uint32_t(CRollquistScreen::kFrameAvailableOver));
        m_Screen->GetScoreCardButton(combo)->SetState(UIState::kNormal);
        Run(1);
        EXPECT_EQ(node->GetMultiTextureFrame(), uint32_t(CRollquistScreen::kFrameAvailable));
        // Entries 0-9 and 10-19 draw from their own texture sets.
        EXPECT_EQ(node->GetMultiTextureFrameCount(combo < 10 ? "multitexture_scorecard_01"
                                                             : "multitexture_scorecard_02"),
                  4);
    }
}

TEST_F(RollquistTest, AnOfferAfterTheFourthTurnAndItsAnswers)
{
    for (int32_t combo = 0; combo < 4; ++combo)
        ScoreTurn(combo);
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseOffer);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 4000.0f);
    EXPECT_NEAR(m_Logic->GetOffer(), 47000.0f, 0.01f);
    auto* offer = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->m_ClassName, "CQDRScreen");
    EXPECT_EQ(offer->m_Args.m_Kind, Logic::kOfferKind);
    EXPECT_EQ(offer->m_Args.m_Text, "The Banker is offering you $47,000.00 to leave now.");

    // Refused: the fifth turn starts.
    m_Logic->m_Answer = -1;
    Run(1);
    EXPECT_EQ(m_Logic->m_Answer, 0);
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
    EXPECT_EQ(m_Logic->GetTurn(), 4);
    EXPECT_EQ(RollquistFieldText(m_Screen->GetTurnsText()), "Turns to offer: 4");
}

TEST_F(RollquistTest, AnAcceptedOfferEndsTheGameWithIt)
{
    for (int32_t combo = 0; combo < 4; ++combo)
        ScoreTurn(combo);
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseOffer);
    m_World->ClosePopup();
    m_Logic->m_Answer = 1;
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseEnd);
    EXPECT_EQ(m_Logic->m_ResultCode, Logic::kResultAccepted);
    EXPECT_NEAR(m_Logic->m_RoundWinnings, 47000.0f, 0.01f);
    EXPECT_NEAR(m_Logic->m_GameTotal, 47000.0f, 0.01f);
}

TEST_F(RollquistTest, TheLastTurnIsAnnouncedMakesNoOfferAndTwentyTurnsWin)
{
    // Nineteen combinations scored; the twentieth turn is next.
    ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
    for (int32_t combo = 0; combo < 18; ++combo)
        m_Logic->SetUsed(combo, true);
    m_Logic->SetTurn(17);
    ScoreTurn(18);
    ASSERT_EQ(m_Logic->GetTurn(), 18);
    m_Sound->m_Played.clear();
    ScoreTurn(19);
    ASSERT_EQ(m_Logic->GetTurn(), 19);
    // 19 mod 4 = 3: the last turn is announced.
    EXPECT_EQ(CountPlayed("h_dice_last_turn"), 1);
    EXPECT_EQ(RollquistFieldText(m_Screen->GetTurnsText()), "Turns to game end: 1");
    // Its score would pair with an offer on other such turns: not here.
    m_Logic->SetUsed(19, false);
    ScoreTurn(19);
    EXPECT_EQ(m_World->GetVisiblePopup(), nullptr);
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseCompleted);
    EXPECT_EQ(m_Logic->m_ResultCode, Logic::kResultComplete);
    EXPECT_EQ(RollquistFieldText(m_Screen->GetWinningsText()), "$169,000");
    // Three seconds later the round ends.
    Run(80);
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseCompleted);
    Run(15);
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseEnd);
    EXPECT_EQ(m_Logic->m_GameTotal, 169000.0f);
}

TEST_F(RollquistTest, AThirdRollCoveringNothingBustsWithNothingShown)
{
    ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
    // The pairs and threes are gone.
    for (int32_t combo = 0; combo <= 10; ++combo)
        m_Logic->SetUsed(combo, true);
    m_Logic->m_RoundWinnings = 39000.0f;
    // Nothing of the hard group without a blue die or five of a colour.
    for (int roll = 0; roll < 3; ++roll)
        Roll({2, 2, 3, 3, 5});
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseChoose);
    EXPECT_TRUE(m_Logic->IsBust());
    EXPECT_EQ(m_Screen->m_HeldCount, 5);
    ASSERT_TRUE(RunTo(Logic::kPhaseEnd, 300));
    EXPECT_EQ(m_Logic->m_ResultCode, Logic::kResultBust);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
    EXPECT_EQ(RollquistFieldText(m_Screen->GetWinningsText()), "$0");
}

TEST_F(RollquistTest, AnOfferKeptOutByAPendingMessageOpensOnceItCloses)
{
    for (int32_t combo = 0; combo < 3; ++combo)
        ScoreTurn(combo);
    ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
    // The rules, opened from the help button, are up as the fourth turn is
    // scored: the world opens no offer over them.
    ASSERT_TRUE(m_World->ShowInstructions(Logic::kGameType, false, true));
    ScoreTurn(3);
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseOffer);
    EXPECT_EQ(fairpick_test::StandInName(m_World->GetVisiblePopup()), "CInstructions");
    Run(5);
    m_World->ClosePopup();
    Run(1);
    EXPECT_EQ(fairpick_test::StandInName(m_World->GetVisiblePopup()), "CQDRScreen");
    m_Logic->m_Answer = -1;
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
}

TEST_F(RollquistTest, FaceClipsThatCannotOpenLeaveTheDiceAndTheRollGoesOn)
{
    // No movie file cache: every clip fails to open.
    ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
    for (int32_t die = 0; die < Logic::kDiceCount; ++die)
        m_Logic->SetDie(die, int8_t(-1 - die % 4));
    Press(m_Screen->GetRollButton());
    ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseRolling);
    EXPECT_TRUE(m_Screen->AreAllDiceIdle());
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
    for (int32_t die = 0; die < Logic::kDiceCount; ++die)
        EXPECT_EQ(m_Logic->GetDie(die), -1 - die % 4) << die;
}

// Five dice held before the third roll with none of them releasable and no
// open combination covered: the turn busts instead of waiting for ever. With
// a die the player can still release, the game waits for that.
TEST_F(RollquistTest, FiveLockedDiceCoveringNothingBeforeTheLastRollBust)
{
    struct Case
    {
        const char* name;
        std::array<int8_t, 5> faces;
        int32_t playerHolds; // the free die the player holds, -1 none
        bool bust;
    };
    const Case cases[] = {
        {"five banker dice", {5, 5, 5, 5, 5}, -1, true},
        {"four banker dice and a blue one held", {5, 5, 5, 5, 1}, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBareGameTest::TearDown();
        StartGame(14, &CRollquistLogic::GetRollquistScreen);
        ASSERT_TRUE(RunTo(Logic::kPhaseRollOrHold));
        testing_support::LogCapture log;
        Roll(c.faces);
        // The banker dice are held for the player as they land.
        Run(1);
        if (c.playerHolds >= 0)
        {
            ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
            Press(m_Screen->GetHoldButton(c.playerHolds));
            Run(1);
        }
        ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhaseChoose);
        EXPECT_EQ(m_Logic->GetRolls(), 1);
        EXPECT_EQ(m_Logic->IsBust(), c.bust);
        if (!c.bust)
        {
            EXPECT_EQ(RollquistFieldText(m_Screen->GetHintText()), "Unhold a Die to continue");
            Run(50);
            EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseChoose);
            Press(m_Screen->GetHoldButton(c.playerHolds));
            Run(1);
            EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseRollOrHold);
            continue;
        }
        EXPECT_TRUE(log.Contains("no held die can be released"));
        ASSERT_TRUE(RunTo(Logic::kPhaseEnd, 300));
        EXPECT_EQ(m_Logic->m_ResultCode, Logic::kResultBust);
        EXPECT_EQ(RollquistFieldText(m_Screen->GetWinningsText()), "$0");
    }
}

// The whole game on generated data through the input manager, from the
// instructions' OK to the results: every roll, hold and choice a click. The
// dice are loaded as they land so that each turn covers the combination the
// script scores (combination t on turn t), which makes the offers known.
namespace
{
class RollquistPlay : public minigame_test::MiniGamePlay
{
protected:
    void StartFromInstructions()
    {
        CloseMainMenu();
        m_pWorld->StartTournament(5);
        ASSERT_TRUE(PressInstructionsOk(Logic::kGameType, "CRollquistScreen"));
        m_pLogic = dynamic_cast<Logic*>(m_pWorld->GetCurrentLogic());
        ASSERT_NE(m_pLogic, nullptr);
        m_pScreen = m_pLogic->GetRollquistScreen();
        ASSERT_NE(m_pScreen, nullptr);
    }

    std::string Name(const char* format, int32_t index)
    {
        char name[32];
        std::snprintf(name, sizeof(name), format, index);
        return name;
    }

    // A click on a board element where it shows; the board does not move,
    // so each element's place is found once.
    ::testing::AssertionResult ClickBoard(const std::string& name)
    {
        auto known = m_Centres.find(name);
        if (known == m_Centres.end())
        {
            C3DUIElement* element = m_Driver.FindElement("ButG_Main", name, m_pScreen);
            int32_t x = 0;
            int32_t y = 0;
            if (!element || !testing_support::CGameDriver::FindElementCentre(*element, x, y))
                return ::testing::AssertionFailure() << name << " does not show";
            known = m_Centres.emplace(name, std::make_pair(x, y)).first;
        }
        m_Driver.ClickPoint(known->second.first, known->second.second);
        return ::testing::AssertionSuccess();
    }

    // Rolls once, loads the dice with the combination's colours (blue for
    // the rest), holds them and scores the combination.
    void PlayTurn(int32_t combo)
    {
        ASSERT_TRUE(WaitForPhase(*m_pLogic, Logic::kPhaseRollOrHold));
        ASSERT_TRUE(ClickBoard("but_roll"));
        ASSERT_EQ(m_pLogic->GetPhase(), Logic::kPhaseRolling);
        // Each die took its drawn face as its clip started.
        std::array<int8_t, 5> faces = {1, 1, 1, 1, 1};
        size_t next = 0;
        for (int8_t colour = 0; colour < 4; ++colour)
            for (int n = 0; n < Logic::kCombos[combo].need[size_t(colour)]; ++n)
                faces[next++] = int8_t(colour + 1);
        for (int32_t die = 0; die < Logic::kDiceCount; ++die)
        {
            ASSERT_LT(m_pLogic->GetDie(die), 0) << die;
            m_pLogic->SetDie(die, int8_t(-faces[size_t(die)]));
        }
        ASSERT_TRUE(WaitForPhase(*m_pLogic, Logic::kPhaseRollOrHold, 60));
        for (int32_t die = 0; die < Logic::kDiceCount; ++die)
            ASSERT_TRUE(ClickBoard(Name("but_hold_%02i", die))) << die;
        ASSERT_TRUE(WaitForPhase(*m_pLogic, Logic::kPhaseChoose, 10));
        ASSERT_TRUE(ClickBoard(Name("but_scorecard_%02i", combo)));
        ASSERT_TRUE(m_Driver.WaitUntil([&] { return m_pLogic->IsUsed(combo); }, 10));
    }

    // Answers the Banker's offer; returns its amount as shown.
    std::string AnswerOffer(bool accept)
    {
        EXPECT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 20));
        std::string amount = FieldText("", "textfield_offerAmount");
        m_Driver.TypeText(" ");
        EXPECT_TRUE(m_Driver.WaitUntil(
            [&]
            {
                C3DUIElement* button = m_Driver.FindElement("", accept ? "but_Yes" : "but_No");
                int32_t x = 0;
                int32_t y = 0;
                return button && testing_support::CGameDriver::FindElementCentre(*button, x, y);
            },
            60));
        EXPECT_TRUE(m_Driver.Click("", accept ? "but_Yes" : "but_No"));
        return amount;
    }

    Logic* m_pLogic = nullptr;
    CRollquistScreen* m_pScreen = nullptr;
    std::map<std::string, std::pair<int32_t, int32_t>> m_Centres;
};

// The colours match within the rounding of the drawn texture.
bool RollquistNearColour(uint32_t shown, uint32_t expected)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((shown >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 6)
            return false;
    return true;
}

// The long run: a suite of its own.
class RollquistFullGame : public RollquistPlay
{
};
} // namespace

TEST_F(RollquistFullGame, TwentyTurnsRefusingEveryOfferWinTheWholeCard)
{
    StartFromInstructions();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<int32_t> offersAfter;
    std::vector<std::string> amounts;
    for (int32_t turn = 0; turn < Logic::kTurnCount; ++turn)
    {
        SCOPED_TRACE(testing::Message() << "turn " << turn + 1);
        PlayTurn(turn);
        ASSERT_FALSE(HasFatalFailure());
        if (turn == 4)
        {
            // A used entry shows its own look on the card: the first pair's
            // node against an open entry's.
            const testing_support::CFramePicture frame = m_Driver.CaptureFrame();
            int32_t ux = 0, uy = 0, ox = 0, oy = 0;
            ASSERT_TRUE(testing_support::CGameDriver::FindElementCentre(
                *m_pScreen->GetScoreCardButton(0), ux, uy));
            ASSERT_TRUE(testing_support::CGameDriver::FindElementCentre(
                *m_pScreen->GetScoreCardButton(19), ox, oy));
            EXPECT_EQ(m_pScreen->GetScoreCardNode(0)->GetMultiTextureFrame(),
                      uint32_t(CRollquistScreen::kFrameUsed));
            // The panel left of the entry's dice and above its value, a
            // fifth of the way down its gradient.
            EXPECT_TRUE(RollquistNearColour(frame.At(ux - 48, uy - 12), 0x2D1616u))
                << std::hex << frame.At(ux - 48, uy - 12);
            EXPECT_TRUE(RollquistNearColour(frame.At(ox - 48, oy - 12), 0x2D3753u))
                << std::hex << frame.At(ox - 48, oy - 12);
        }
        if (m_pLogic->GetPhase() == Logic::kPhaseOffer)
        {
            offersAfter.push_back(turn + 1);
            amounts.push_back(AnswerOffer(false));
            ASSERT_TRUE(WaitForPhase(*m_pLogic, Logic::kPhaseRollOrHold, 60));
        }
    }
    EXPECT_EQ(offersAfter, (std::vector<int32_t>{4, 8, 12, 16}));
    ASSERT_FALSE(amounts.empty());
    EXPECT_EQ(amounts[0], "$47,000");
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 200));
    EXPECT_EQ(m_pLogic->m_ResultCode, Logic::kResultComplete);
    EXPECT_EQ(m_pLogic->m_GameTotal, 169000.0f);
    EXPECT_EQ(RollquistFieldText(m_pScreen->GetWinningsText()), "$169,000");
    // The results count turns, the whole game's twenty.
    EXPECT_EQ(FieldText("", "textfield_instructions"), "Rollquist: All twenty turns played!");
}

TEST_F(RollquistPlay, AcceptingTheFirstOfferEndsTheGameWithIt)
{
    StartFromInstructions();
    ASSERT_FALSE(HasFatalFailure());
    for (int32_t turn = 0; turn < 4; ++turn)
    {
        PlayTurn(turn);
        ASSERT_FALSE(HasFatalFailure()) << "turn " << turn + 1;
    }
    ASSERT_EQ(m_pLogic->GetPhase(), Logic::kPhaseOffer);
    EXPECT_EQ(AnswerOffer(true), "$47,000");
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 60));
    EXPECT_EQ(m_pLogic->m_ResultCode, Logic::kResultAccepted);
    EXPECT_NEAR(m_pLogic->m_GameTotal, 47000.0f, 0.01f);
    // The results say how far the game went: four turns, not four rounds.
    EXPECT_EQ(FieldText("", "textfield_instructions"), "Rollquist: Four turns played.");
}
