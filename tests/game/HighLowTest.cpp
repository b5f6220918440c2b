// HighLow's rules on their own (the board's draws and the hints), then the
// whole game played through the input manager on generated data.
#include "core/Random.h"
#include "game/rules/HighLowLogic.h"
#include "game/screens/HighLowScreen.h"
#include "sound/SoundMan.h"
#include "tests/game/PopupTestSupport.h"
#include "tools/datagen/UIMesh.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A board where exactly the listed entries are still undrawn.
void LeaveUndrawn(CHighLowLogic& logic, std::initializer_list<int32_t> left)
{
    for (int32_t i = 0; i < CHighLowLogic::kEntryCount; ++i)
        logic.SetDrawn(i, true);
    for (int32_t entry : left)
        logic.SetDrawn(entry, false);
}
} // namespace

TEST(HighLowRules, DrawsTakeEveryEntryOnceThenGiveZeroMarkingNothing)
{
    EngineSrand(7);
    CHighLowLogic logic;
    bool seen[CHighLowLogic::kEntryCount] = {};
    for (int32_t i = 0; i < CHighLowLogic::kEntryCount; ++i)
    {
        const int32_t entry = logic.DrawEntry();
        ASSERT_GE(entry, 0);
        ASSERT_LT(entry, CHighLowLogic::kEntryCount);
        EXPECT_FALSE(seen[entry]) << "entry " << entry << " drawn twice";
        seen[entry] = true;
        EXPECT_TRUE(logic.IsDrawn(entry));
    }
    // A full board: 1000 draws find nothing, the fallback entry 0 is given.
    EXPECT_EQ(logic.DrawEntry(), 0);

    LeaveUndrawn(logic, {17});
    EXPECT_EQ(logic.DrawEntry(), 17);
}

TEST(HighLowRules, HintsFollowTheEntriesLeftOnTheBoard)
{
    struct Case
    {
        std::initializer_list<int32_t> left;
        int32_t entry;
        bool lowest, highest, close;
    };
    const Case cases[] = {
        // Below or above everything left: an easy call.
        {{5, 9, 20}, 3, true, false, false},
        {{5, 9, 20}, 5, true, false, false},
        {{5, 9, 20}, 20, false, true, false},
        {{5, 9, 20}, 22, false, true, false},
        // Two of five below: 0.4, the close call's lower end, included.
        {{1, 2, 14, 15, 16}, 10, false, false, true},
        // Three of five below: 0.6, the upper end, included.
        {{1, 2, 3, 15, 16}, 10, false, false, true},
        // One of five below: not close.
        {{1, 12, 14, 15, 16}, 10, false, false, false},
        // One below, one above: an even split.
        {{3, 18}, 10, false, false, true},
        // Nothing left: neither extreme; no entries count as one, 0 below.
        {{}, 10, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << ", " << c.left.size() << " left");
        CHighLowLogic logic;
        LeaveUndrawn(logic, c.left);
        EXPECT_EQ(logic.IsLowerThanAllLeft(c.entry), c.lowest);
        EXPECT_EQ(logic.IsHigherThanAllLeft(c.entry), c.highest);
        EXPECT_EQ(logic.IsCloseCall(c.entry), c.close);
    }
}

TEST(HighLowRules, TheLightChaseEndsWithEveryLightOff)
{
    for (int32_t countdown : {0, -1})
        for (int32_t entry = 0; entry < CHighLowLogic::kEntryCount; ++entry)
            EXPECT_TRUE(CHighLowLogic::IsChaseLightOff(countdown, entry));
    // While it runs, one light in four is off on each side.
    int32_t off = 0;
    for (int32_t entry = 0; entry < CHighLowLogic::kEntryCount; ++entry)
        off += CHighLowLogic::IsChaseLightOff(17, entry) ? 1 : 0;
    EXPECT_EQ(off, 6);
}

// The whole game on generated data: the player picks cases and calls
// through the input manager; the test reads the board to know the answer.
class HighLowGame : public popup_test::PopupGame
{
protected:
    void StartHighLow()
    {
        m_pWorld->StartTournament(5);
        m_pWorld->CreateMiniGame(CHighLowLogic::kGameType);
        m_pLogic = dynamic_cast<CHighLowLogic*>(m_pWorld->GetCurrentLogic());
        ASSERT_NE(m_pLogic, nullptr);
        m_pScreen = m_pLogic->GetHighLowScreen();
        ASSERT_NE(m_pScreen, nullptr);
        ASSERT_TRUE(m_Driver.WaitForLayer("CHighLowScreen", 5));
    }

    // One frame, writing down each host line as it starts, with the calls
    // made at that moment.
    bool Step()
    {
        const bool running = m_Driver.Frame();
        const int32_t handle = m_pLogic ? m_pLogic->GetHostLineHandle() : -1;
        CSoundMan* sounds = m_pWorld ? m_pWorld->GetSoundManager() : nullptr;
        if (handle != -1 && handle != m_LastHostHandle && sounds)
        {
            const char* name = sounds->GetCueName(sounds->GetSoundCue(handle));
            m_HostLines.emplace_back(name ? name : "?", m_pLogic->GetCallsMade());
        }
        m_LastHostHandle = handle;
        return running;
    }

    ::testing::AssertionResult WaitForPhase(std::initializer_list<int32_t> phases,
                                            int budget = 1500)
    {
        for (int i = 0; i < budget; ++i)
        {
            for (int32_t phase : phases)
                if (m_pLogic->GetPhase() == phase)
                    return ::testing::AssertionSuccess();
            if (!Step())
                break;
        }
        return ::testing::AssertionFailure()
               << "phase " << m_pLogic->GetPhase() << " after " << budget << " frames";
    }

    // Picks the first case still on the field (in phase 3 or 4).
    void PickCase()
    {
        ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickFirst, CHighLowLogic::kPhasePickNext}));
        int32_t pick = 0;
        while (m_pScreen->IsPicked(pick))
            ++pick;
        char name[32];
        std::snprintf(name, sizeof(name), "but_case_%02d", pick);
        ASSERT_TRUE(m_Driver.Click("ButG_Main", name, m_pScreen));
    }

    // Picks a case, then calls it right or wrong; returns at the next
    // decision: a pick (4), the offer (9) or the end (14).
    int32_t PlayCall(bool right)
    {
        // The first call opens a case before the one called on.
        if (WaitForPhase({CHighLowLogic::kPhasePickFirst, CHighLowLogic::kPhasePickNext}) &&
            m_pLogic->GetPhase() == CHighLowLogic::kPhasePickFirst)
            PickCase();
        PickCase();
        EXPECT_TRUE(WaitForPhase({CHighLowLogic::kPhaseAwaitCall}));
        const bool higher = m_pLogic->GetFirst() < m_pLogic->GetSecond();
        EXPECT_TRUE(
            m_Driver.Click("ButG_Main", higher == right ? "but_higher" : "but_lower", m_pScreen));
        EXPECT_TRUE(WaitForPhase(
            {CHighLowLogic::kPhasePickNext, CHighLowLogic::kPhaseOffer, CHighLowLogic::kPhaseEnd}));
        return m_pLogic->GetPhase();
    }

    void AnswerOffer(bool accept)
    {
        ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 20));
        m_Driver.RunFrames(10);
        ASSERT_TRUE(m_Driver.Click("ButG_Main", accept ? "but_Yes" : "but_No"));
        ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickNext, CHighLowLogic::kPhaseEnd}));
    }

    CHighLowLogic* m_pLogic = nullptr;
    CHighLowScreen* m_pScreen = nullptr;
    int32_t m_LastHostHandle = -1;
    std::vector<std::pair<std::string, int32_t>> m_HostLines;
};

// The whole board is a long run: a suite of its own.
class HighLowBoard : public HighLowGame
{
};

TEST_F(HighLowBoard, TwentyThreeRightCallsWithEveryOfferDeclinedWinTheBoard)
{
    StartHighLow();
    std::vector<int32_t> offersAfter;
    for (int call = 0; call < 23; ++call)
    {
        SCOPED_TRACE(testing::Message() << "call " << call + 1);
        int32_t phase = PlayCall(true);
        ASSERT_FALSE(HasFatalFailure());
        if (phase == CHighLowLogic::kPhaseOffer)
        {
            offersAfter.push_back(m_pLogic->GetCallsMade() + 1);
            AnswerOffer(false);
            phase = m_pLogic->GetPhase();
        }
        ASSERT_EQ(phase, call < 22 ? CHighLowLogic::kPhasePickNext : CHighLowLogic::kPhaseEnd);
    }
    EXPECT_EQ(offersAfter, (std::vector<int32_t>{4, 8, 12, 16, 20}));
    EXPECT_EQ(m_pLogic->m_ResultCode, CHighLowLogic::kResultWin);
    EXPECT_EQ(m_pLogic->m_RoundWinnings, 575000.0f);
    EXPECT_EQ(m_pLogic->m_GameTotal, 575000.0f);
    EXPECT_EQ(m_pLogic->GetStrikes(), 0);
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 20));
    // The close-call hint is never given from the twentieth call on.
    for (const auto& [line, calls] : m_HostLines)
        EXPECT_FALSE(line == "h_path_hard" && calls >= 19) << "after " << calls << " calls";
}

TEST_F(HighLowGame, TheThirdWrongCallBustsTheGame)
{
    StartHighLow();
    EXPECT_EQ(PlayCall(true), CHighLowLogic::kPhasePickNext);
    EXPECT_EQ(PlayCall(false), CHighLowLogic::kPhasePickNext);
    EXPECT_EQ(PlayCall(false), CHighLowLogic::kPhasePickNext);
    EXPECT_EQ(m_pLogic->GetStrikes(), 2);
    EXPECT_EQ(PlayCall(false), CHighLowLogic::kPhaseEnd);
    EXPECT_EQ(m_pLogic->GetStrikes(), 3);
    EXPECT_EQ(m_pLogic->m_ResultCode, CHighLowLogic::kResultBust);
    EXPECT_EQ(m_pLogic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_pLogic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_pLogic->m_bLost, 1);
}

TEST_F(HighLowGame, TheOfferFollowsTheFourthCallAfterStrikesAndAcceptingEndsTheGame)
{
    StartHighLow();
    EXPECT_EQ(PlayCall(false), CHighLowLogic::kPhasePickNext);
    EXPECT_EQ(PlayCall(false), CHighLowLogic::kPhasePickNext);
    EXPECT_EQ(PlayCall(true), CHighLowLogic::kPhasePickNext);
    ASSERT_EQ(PlayCall(true), CHighLowLogic::kPhaseOffer);
    AnswerOffer(true);
    EXPECT_EQ(m_pLogic->GetPhase(), CHighLowLogic::kPhaseEnd);
    EXPECT_EQ(m_pLogic->m_ResultCode, CHighLowLogic::kResultAccepted);
    EXPECT_EQ(m_pLogic->m_RoundWinnings, 50000.0f);
    EXPECT_EQ(m_pLogic->m_GameTotal, 50000.0f);
}

TEST_F(HighLowGame, TheSkipWordWhileChoosingEndsTheGameWithTheWinningsSoFar)
{
    StartHighLow();
    EXPECT_EQ(PlayCall(true), CHighLowLogic::kPhasePickNext);
    EXPECT_EQ(PlayCall(true), CHighLowLogic::kPhasePickNext);
    m_Driver.TypeText("QUILTER");
    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhaseEnd}, 20));
    EXPECT_EQ(m_pLogic->m_ResultCode, CHighLowLogic::kResultWin);
    EXPECT_EQ(m_pLogic->m_RoundWinnings, 50000.0f);
}

TEST_F(HighLowGame, CasesTakeClicksOnlyWhileChoosing)
{
    StartHighLow();
    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhaseChase}));
    C3DUIElement* button = m_Driver.FindElement("ButG_Main", "but_case_02", m_pScreen);
    C3DUIElement* node = m_Driver.FindElement("ButG_Main", "node_case_02", m_pScreen);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(node, nullptr);

    // During the light chase the board does not answer.
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_case_02", m_pScreen));
    EXPECT_EQ(m_pLogic->m_Selection, -1);
    EXPECT_FALSE(m_pScreen->IsPicked(2));
    EXPECT_EQ(node->GetState(), UIState::kNormal);

    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickFirst}));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_case_02", m_pScreen));
    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickNext}, 5));
    EXPECT_TRUE(m_pScreen->IsPicked(2));
    EXPECT_EQ(node->GetState(), UIState::kHidden);
    EXPECT_EQ(button->GetState(), UIState::kDisabled);

    // While the new case comes up the board is still.
    PickCase();
    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhaseShowNext}, 5));
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_case_10", m_pScreen));
    EXPECT_EQ(m_pLogic->m_Selection, -1);
    EXPECT_FALSE(m_pScreen->IsPicked(10));
}

TEST_F(HighLowGame, AClosedCaseShowsItsColourAndAnOpenedOneTheBedUnderIt)
{
    StartHighLow();
    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickFirst}));
    C3DUIElement* button = m_Driver.FindElement("ButG_Main", "but_case_02", m_pScreen);
    ASSERT_NE(button, nullptr);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(testing_support::CGameDriver::FindElementCentre(*button, x, y));
    m_Driver.MoveMouse(5, 5); // the cursor away from what is read

    const auto near = [](uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12)
                return false;
        return true;
    };
    const uint32_t bed = 0x1C2C58u;
    const uint32_t closed = datagen::ColourFor("node_case", 2) & 0xFFFFFFu;
    testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    // Between two cases of the top row (60 wide, 72 apart: the gap runs
    // from 30 to 42 right of a centre) the bed shows; a frame without it
    // holds none of the board's panels.
    if (picture.At(x + 36, y) == 0)
        GTEST_SKIP() << "the captured frame holds none of the board's panels (only its texts)";
    EXPECT_TRUE(near(picture.At(x + 36, y), bed)) << std::hex << picture.At(x + 36, y);
    EXPECT_TRUE(near(picture.At(x, y), closed)) << std::hex << picture.At(x, y) << " vs " << closed;

    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_case_02", m_pScreen));
    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickNext}, 5));
    m_Driver.MoveMouse(5, 5);
    picture = m_Driver.CaptureFrame();
    EXPECT_TRUE(near(picture.At(x, y), bed)) << std::hex << picture.At(x, y) << " vs " << bed;
}

TEST_F(HighLowGame, AnOfferKeptOutByTheRulesPopupOpensOnceTheyClose)
{
    StartHighLow();
    PickCase();
    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickNext}));
    // The help button's rules are open when the Banker's turn comes: the
    // world will not open the offer over them.
    ASSERT_TRUE(m_pWorld->ShowInstructions(CHighLowLogic::kGameType, false, true));
    ASSERT_TRUE(m_Driver.WaitForLayer("CInstructions", 5));
    m_pLogic->SetPhase(CHighLowLogic::kPhaseOffer);
    EXPECT_FALSE(m_pLogic->IsOfferOpen());
    m_Driver.RunFrames(5);
    EXPECT_EQ(m_pLogic->GetPhase(), CHighLowLogic::kPhaseOffer);

    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 5));
    EXPECT_TRUE(m_pLogic->IsOfferOpen());
    AnswerOffer(false);
    EXPECT_EQ(m_pLogic->GetPhase(), CHighLowLogic::kPhasePickNext);
}

// The new case's amount stays out of sight from the moment it comes up
// until the player has called: on the first call (where the open case is
// opened first) as on a later one (after the resolve hands it over).
TEST_F(HighLowGame, TheNewCasesAmountShowsOnlyAfterTheCall)
{
    StartHighLow();
    C3DUIElement* open = m_Driver.FindElement("ButG_Main", "case_00", m_pScreen);
    C3DUIElement* next = m_Driver.FindElement("ButG_Main", "case_01", m_pScreen);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(next, nullptr);
    for (int call = 0; call < 2; ++call)
    {
        SCOPED_TRACE(call);
        if (call == 0)
            PickCase();
        PickCase();
        // Every frame from the pick to the question, and while it is asked.
        for (int i = 0; i < 200 && m_pLogic->GetPhase() != CHighLowLogic::kPhaseAwaitCall; ++i)
        {
            EXPECT_EQ(next->GetState(), UIState::kHidden) << "phase " << m_pLogic->GetPhase();
            ASSERT_TRUE(Step());
        }
        ASSERT_EQ(m_pLogic->GetPhase(), CHighLowLogic::kPhaseAwaitCall);
        auto* prompt = dynamic_cast<C3DUITextField*>(
            m_Driver.FindElement("ButG_Main", "textfield_info", m_pScreen));
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->GetLineText(0), "Is the second case higher or lower?");
        EXPECT_EQ(open->GetState(), UIState::kNormal);
        m_Driver.RunFrames(10);
        EXPECT_EQ(next->GetState(), UIState::kHidden);

        const bool higher = m_pLogic->GetFirst() < m_pLogic->GetSecond();
        ASSERT_TRUE(m_Driver.Click("ButG_Main", higher ? "but_higher" : "but_lower", m_pScreen));
        ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhaseReveal}, 5));
        EXPECT_EQ(next->GetState(), UIState::kNormal);
        ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickNext}));
    }
}

// What the board shows of the calls, on the picture: a wrong call lights
// the first strike mark; each call lights one more of the four lamps that
// count towards the Banker's offer, from the right, and the offer's answer
// puts them out again.
TEST_F(HighLowGame, AWrongCallLightsAStrikeMarkAndEachCallALampUntilTheOffer)
{
    StartHighLow();
    ASSERT_TRUE(WaitForPhase({CHighLowLogic::kPhasePickFirst}));
    const auto piece = [this](const char* name)
    {
        testing_support::CDrawnPiece drawn;
        C3DUIElement* element = m_Driver.FindElement("ButG_Main", name, m_pScreen);
        EXPECT_TRUE(element && m_Driver.FindDrawnPiece(*element, drawn)) << name;
        return drawn;
    };
    const testing_support::CDrawnPiece mark = piece("node_strike_00");
    const testing_support::CDrawnPiece lastLamp = piece("node_hilight_04");
    const testing_support::CDrawnPiece nextLamp = piece("node_hilight_03");
    ASSERT_FALSE(HasFailure());
    // The colour in the middle of a piece.
    const auto middle =
        [](const testing_support::CFramePicture& picture, const testing_support::CDrawnPiece& drawn)
    { return picture.At(drawn.x, drawn.y); };
    const auto red = [](uint32_t colour) { return int((colour >> 16) & 0xFF); };
    const auto green = [](uint32_t colour) { return int((colour >> 8) & 0xFF); };

    const testing_support::CFramePicture before = m_Driver.CaptureFrame();
    ASSERT_EQ(PlayCall(false), CHighLowLogic::kPhasePickNext);
    m_Driver.MoveMouse(2, 2);
    const testing_support::CFramePicture struck = m_Driver.CaptureFrame();
    EXPECT_GE(red(middle(struck, mark)), red(middle(before, mark)) + 80)
        << std::hex << middle(before, mark) << " -> " << middle(struck, mark);
    EXPECT_GE(green(middle(struck, lastLamp)), green(middle(before, lastLamp)) + 80)
        << std::hex << middle(before, lastLamp) << " -> " << middle(struck, lastLamp);
    EXPECT_EQ(middle(struck, nextLamp), middle(before, nextLamp));

    for (int call = 1; call < 3; ++call)
        ASSERT_EQ(PlayCall(true), CHighLowLogic::kPhasePickNext);
    ASSERT_EQ(PlayCall(true), CHighLowLogic::kPhaseOffer);
    AnswerOffer(false);
    ASSERT_EQ(m_pLogic->GetPhase(), CHighLowLogic::kPhasePickNext);
    m_Driver.MoveMouse(2, 2);
    const testing_support::CFramePicture afterOffer = m_Driver.CaptureFrame();
    EXPECT_EQ(middle(afterOffer, lastLamp), middle(before, lastLamp));
    // The strike still counts.
    EXPECT_EQ(middle(afterOffer, mark), middle(struck, mark));
}
