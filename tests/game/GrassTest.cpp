// The keep-or-give game's logic and screen on the generated board, in a
// world of its own with stand-in popups.
#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GrassLogic.h"
#include "game/screens/GrassScreen.h"
#include "platform/Audio.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "ui/3DUIElement.h"
#include "ui/UINode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using fairpick_test::CCueLog;
using fairpick_test::CScopedStandIns;
using fairpick_test::CScopedWorkingFolder;
using testing_support::CGameDriver;

namespace
{
// The base fixture provides m_World, m_Logic and m_Screen. The tests either run the game phase by
// phase or write the logic's fields where a click or an answer would have set them.
class GrassTest : public fairpick_test::CBareGameTest<CGrassLogic, CGrassScreen>
{
protected:
    void SetUp() override
    {
        StartGame(11, &CGrassLogic::GetGrassScreen);
        // A fatal failure inside StartGame leaves only StartGame, so it has to be checked here
        // before m_Screen is used.
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_Screen->GetGameGroup(), nullptr);
    }
    // One decision: the first case still on the board, answered.
    void Decide(int8_t answer)
    {
        ASSERT_TRUE(RunTo(CGrassLogic::kPhasePick));
        int32_t pick = 0;
        while (!m_Logic->GetRound().IsAvailable(pick))
            ++pick;
        m_Logic->m_Selection = pick;
        ASSERT_TRUE(RunTo(CGrassLogic::kPhaseDecide));
        EXPECT_EQ(m_World->PeekPopupKind(), CFairpickWorld::kPopupInGameOffer);
        // The answer, 1 to keep and -1 to give, is written before the popup closes, so it is in
        // place when the next frame lets the logic go on.
        m_Logic->m_Answer = answer;
        m_World->ClosePopup();
        Run(1);
    }
};
} // namespace

TEST_F(GrassTest, CardsShowTheirFramesAndASideHoldsTwelve)
{
    ASSERT_TRUE(m_Screen->AddValueCard(0, 750.0f));
    const CGrassCard* card = m_Screen->GetCard(0, 0);
    EXPECT_EQ(card->m_pValue->GetMultiTextureFrame(), 12u);
    EXPECT_EQ(card->m_pValue->GetState(), 1);
    // State 1 is the piece on show: the value here, the case on a card added by AddCaseCard.
    EXPECT_EQ(card->m_pCase->GetState(), 0);
    EXPECT_EQ(m_Logic->m_pAwaitedElement, static_cast<C3DUIElement*>(card->m_pFlip));

    ASSERT_TRUE(m_Screen->AddCaseCard(1, 7));
    // Case numbers start at 1 and frames at 0, so case 7 shows frame 6.
    EXPECT_EQ(m_Screen->GetCard(1, 0)->m_pCase->GetMultiTextureFrame(), 6u);
    EXPECT_EQ(m_Screen->GetCard(1, 0)->m_pCase->GetState(), 1);

    // Card 0 is taken by the 750 above, so eleven more fill the side.
    for (int32_t k = 1; k < CGrassScreen::kCardCount; ++k)
        ASSERT_TRUE(m_Screen->AddValueCard(0, 5.0f)) << k;
    // The thirteenth is refused, and no card changes.
    EXPECT_FALSE(m_Screen->AddValueCard(0, 25.0f));
    EXPECT_FALSE(m_Screen->AddCaseCard(0, 3));
    for (int32_t k = 1; k < CGrassScreen::kCardCount; ++k)
        EXPECT_EQ(m_Screen->GetCard(0, k)->m_Value, 5.0f);
    // A value card of nothing cannot be shown.
    EXPECT_FALSE(m_Screen->AddValueCard(1, 0.0f));

    // The closed case card turns into the value revealed for it.
    ASSERT_TRUE(m_Screen->RevealCaseCard(1, 100.0f));
    EXPECT_EQ(m_Screen->GetCard(1, 0)->m_CaseNumber, 0);
    EXPECT_EQ(m_Screen->GetCard(1, 0)->m_pValue->GetMultiTextureFrame(), 7u);
    // Side 0 has only value cards, so there is no closed case to reveal.
    EXPECT_FALSE(m_Screen->RevealCaseCard(0, 100.0f));
}

TEST_F(GrassTest, ARepeatedValueDarkensTheFirstEntryNotYetMarked)
{
    ASSERT_TRUE(m_Screen->SetBoardValue(2, 50.0f));
    ASSERT_TRUE(m_Screen->SetBoardValue(7, 50.0f));
    EXPECT_EQ(m_Screen->GetBoardValueNode(2)->GetMultiTextureFrame(), 5u);
    m_Screen->MarkValueOnBoard(50.0f);
    EXPECT_EQ(m_Screen->GetDarkenNode(2)->GetState(), 1);
    EXPECT_EQ(m_Screen->GetDarkenNode(7)->GetState(), 0);
    m_Screen->MarkValueOnBoard(50.0f);
    EXPECT_EQ(m_Screen->GetDarkenNode(7)->GetState(), 1);
    // Marking stores the value negated: entry 2 reads -50 after the first call, so the second
    // search for 50 passes it and reaches entry 7.
    EXPECT_EQ(m_Screen->GetBoardValue(2), -50.0f);
}

TEST_F(GrassTest, TwelveDecisionsFillBothRowsAndTheRevealPaysTheClosedCases)
{
    ASSERT_TRUE(RunTo(CGrassLogic::kPhasePick));
    // The first round: no head start.
    EXPECT_EQ(m_Logic->GetBankerTotal(), 0.0f);
    // Decisions 0, 3, 6 and 9 give the value away and the other eight keep it. A kept value puts a
    // closed case card on the Banker's side, a given one on the player's.
    for (int32_t decision = 0; decision < CGrassLogic::kDecisions; ++decision)
        Decide(decision % 3 == 0 ? -1 : 1);
    ASSERT_TRUE(RunTo(CGrassLogic::kPhaseReveal));
    EXPECT_EQ(m_Logic->GetRound().m_Values.size(), 12u);
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t k = 0; k < CGrassScreen::kCardCount; ++k)
            EXPECT_TRUE(m_Screen->GetCard(side, k)->m_bShown) << side << " " << k;
    // Eight kept, four given: eight case cards for the Banker.
    int32_t closed = 0;
    for (int32_t k = 0; k < CGrassScreen::kCardCount; ++k)
        closed += m_Screen->GetCard(1, k)->m_CaseNumber != 0 ? 1 : 0;
    EXPECT_EQ(closed, 8);

    ASSERT_TRUE(RunTo(CGrassLogic::kPhaseEnd));
    EXPECT_FALSE(m_Logic->HasValuesLeft());
    float player = 0.0f;
    float banker = 0.0f;
    for (int32_t k = 0; k < CGrassScreen::kCardCount; ++k)
    {
        // The expected verdict is worked out from the cards on the screen, so the logic's result
        // is checked against what the player sees.
        player += m_Screen->GetCard(0, k)->m_Value;
        banker += m_Screen->GetCard(1, k)->m_Value;
        EXPECT_EQ(m_Screen->GetCard(1, k)->m_CaseNumber, 0);
    }
    const bool won = player > banker;
    EXPECT_EQ(m_Logic->m_ResultCode, won ? CGrassLogic::kResultWin : CGrassLogic::kResultLoss);
    EXPECT_EQ(m_Logic->m_RoundWinnings, won ? player : 0.0f);
}

TEST_F(GrassTest, OnlyAStrictlyHigherTotalWinsTheRound)
{
    struct Case
    {
        float player, banker;
        int32_t code;
        float winnings;
    };
    for (const Case& c : {Case{400, 400, 121, 0}, Case{401, 400, 23, 401}, Case{0, 0, 121, 0}})
    {
        m_Logic->m_GameTotal = 1000.0f;
        // Before the verdict m_RoundWinnings holds the player's total; a win keeps it, while a
        // loss clears it together with m_GameTotal. At 401 to 400 both 401 and 1000 stay, at 400
        // to 400 both become 0.
        m_Logic->m_RoundWinnings = c.player;
        m_Logic->EditRound().m_BankerTotal = c.banker;
        m_Logic->SetPhase(CGrassLogic::kPhaseVerdict);
        EXPECT_EQ(m_Logic->m_ResultCode, c.code) << c.player;
        EXPECT_EQ(m_Logic->m_RoundWinnings, c.winnings) << c.player;
        EXPECT_EQ(m_Logic->m_GameTotal, c.code == 121 ? 0.0f : 1000.0f) << c.player;
        // Writing the field leaves the verdict phase without going through SetPhase, so the next
        // case enters the verdict afresh.
        m_Logic->m_Phase = CGrassLogic::kPhasePick;
    }
}

TEST_F(GrassTest, TheSkipWordWinsWithThePlayersTotalEvenAtNothing)
{
    ASSERT_TRUE(RunTo(CGrassLogic::kPhasePick));
    CInputEvent key;
    key.m_Control = kTypedKeyControl;
    for (const char* c = CFairpickScreen::kSkipWord; *c; ++c)
    {
        // A typed key carries its character code in m_Y; the letters are fed one by one up to the
        // terminating zero.
        key.m_Y = float(*c);
        m_Screen->WatchSkipWord(key);
    }
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), CGrassLogic::kPhaseEnd);
    EXPECT_EQ(m_Logic->m_ResultCode, CGrassLogic::kResultWin);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    // Only a strictly higher total wins, so the Banker's has to be below zero for a player with
    // nothing.
    EXPECT_LT(m_Logic->GetBankerTotal(), 0.0f);
    EXPECT_FALSE(m_Logic->HasValuesLeft());
}

TEST_F(GrassTest, TheRevealEndsWhenNoClosedCardCanTakeAValue)
{
    // Values left over with no closed case card on either side: a step
    // hands nothing out, and the reveal still ends.
    ASSERT_TRUE(RunTo(CGrassLogic::kPhasePick));
    m_Logic->EditRound().m_Values = {10.0f, 25.0f, 5.0f};
    m_Logic->SetPhase(CGrassLogic::kPhaseReveal);
    ASSERT_TRUE(RunTo(CGrassLogic::kPhaseEnd, 400));
    // The three values are gone by the end although no card took them.
    EXPECT_FALSE(m_Logic->HasValuesLeft());
}
