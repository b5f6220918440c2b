// MovingForward: the grid's draws on their own, the rules on the generated
// board in a bare world, then a won round and a lost game played through
// the input manager from the instructions to the results.
#include "core/InputEvent.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/MovingForwardLogic.h"
#include "game/screens/MovingForwardScreen.h"
#include "game/screens/Results.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/GameDriver.h"
#include "tests/game/MiniGamePlay.h"
#include "tests/support/LogCapture.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIElement.h"
#include "ui/3DUITextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
using Logic = CMovingForwardLogic;
using Screen = CMovingForwardScreen;

std::string MovingForwardTestName(const char* format, int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// Whether a covered square other than `square` lies on its tile's lines.
bool MovingForwardHasCoveredOnLines(const Logic& logic, int32_t square)
{
    const int32_t n = logic.GetSize();
    const int32_t row = square / n;
    const int32_t column = square % n;
    for (int32_t other = 0; other < logic.GetSquareCount(); ++other)
        if (other != square && logic.GetCovered(other) == 1 &&
            (other / n == row || other % n == column))
            return true;
    return false;
}

// The pick a careful player makes on a board of 4-way tiles: an enabled
// covered square that keeps a covered square on its lines, else any
// enabled covered square; -1 when none is enabled.
int32_t MovingForwardChoosePick(const Logic& logic, const Screen& screen)
{
    int32_t fallback = -1;
    for (int32_t i = 0; i < logic.GetSquareCount(); ++i)
    {
        CButtoncase* record = screen.GetSquare(i);
        if (!record || record->GetButtonState() != UIState::kNormal || logic.GetCovered(i) != 1)
            continue;
        if (MovingForwardHasCoveredOnLines(logic, i))
            return i;
        if (fallback == -1)
            fallback = i;
    }
    return fallback;
}
} // namespace

TEST(MovingForwardRules, GridsKeepEveryExitOnTheBoardAndRespectTheDeadEndsAllowed)
{
    Logic logic;
    for (int32_t round = 0; round < Logic::kRoundCount; ++round)
        for (uint32_t seed = 1; seed <= 150; ++seed)
        {
            SCOPED_TRACE(testing::Message() << "round " << round << ", seed " << seed);
            EngineSrand(seed);
            logic.m_RoundIndex = int8_t(round);
            logic.SetupRound(round);
            logic.GenerateGrid();
            const int32_t n = logic.GetSize();
            ASSERT_EQ(n, round < 2 ? 4 : (round < 4 ? 5 : 6));
            ASSERT_EQ(logic.GetSquareCount(), n * n);
            int32_t deadEnds = 0;
            for (int32_t i = 0; i < n * n; ++i)
            {
                const int32_t type = logic.GetTileType(i);
                ASSERT_GE(type, 0);
                ASSERT_LT(type, Logic::kTileTypeCount);
                const int32_t row = i / n;
                const int32_t column = i % n;
                int32_t offGrid = 0;
                offGrid |= row == 0 ? Logic::kExitUp : 0;
                offGrid |= row == n - 1 ? Logic::kExitDown : 0;
                offGrid |= column == 0 ? Logic::kExitLeft : 0;
                offGrid |= column == n - 1 ? Logic::kExitRight : 0;
                ASSERT_EQ(Logic::GetExitMask(type) & offGrid, 0) << "square " << i;
                deadEnds += type < 4 ? 1 : 0;
            }
            ASSERT_LE(deadEnds, Logic::GetDeadEndsAllowed(round));
        }
    EXPECT_EQ(Logic::GetDeadEndsAllowed(0), 0);
}

TEST(MovingForwardRules, TileDrawsHonourTheirForbiddenExits)
{
    struct Case
    {
        bool noLeft, noRight, noUp, noDown, noDeadEnds;
    };
    const Case cases[] = {
        {false, false, false, false, false}, {false, false, false, false, true},
        {true, false, true, false, false},   {false, true, false, true, false},
        {true, false, false, true, true},    {false, true, true, false, true},
        {true, true, false, false, false},   {false, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.noLeft << c.noRight << c.noUp << c.noDown
                                        << " no dead ends " << c.noDeadEnds);
        EngineSrand(11);
        const int32_t forbidden = (c.noLeft ? Logic::kExitLeft : 0) |
                                  (c.noRight ? Logic::kExitRight : 0) |
                                  (c.noUp ? Logic::kExitUp : 0) | (c.noDown ? Logic::kExitDown : 0);
        std::set<int32_t> seen;
        for (int draw = 0; draw < 400; ++draw)
        {
            const int32_t type =
                Logic::RandomTileType(c.noLeft, c.noRight, c.noUp, c.noDown, c.noDeadEnds);
            ASSERT_EQ(Logic::GetExitMask(type) & forbidden, 0) << type;
            ASSERT_TRUE(!c.noDeadEnds || type >= 4) << type;
            seen.insert(type);
        }
        // Every allowed type turns up.
        int32_t allowed = 0;
        for (int32_t type = c.noDeadEnds ? 4 : 0; type < Logic::kTileTypeCount; ++type)
            allowed += (Logic::GetExitMask(type) & forbidden) == 0 ? 1 : 0;
        EXPECT_EQ(int32_t(seen.size()), allowed);
    }
    EXPECT_STREQ(Screen::GetTileAnimationName(6), "updown");
    EXPECT_STREQ(Screen::GetTileAnimationName(14), "4way");
    EXPECT_STREQ(Screen::GetTileAnimationName(15), "4way");
}

namespace
{
class MovingForwardTest : public fairpick_test::CBareGameTest<Logic, Screen>
{
protected:
    void SetUp() override
    {
        StartGame(18, &Logic::GetMovingForwardScreen);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_Screen->IsGridComplete());
        ASSERT_EQ(m_Screen->GetRecordCount(), 16);
    }

    void SetAllTiles(int32_t type)
    {
        for (int32_t i = 0; i < m_Logic->GetSquareCount(); ++i)
            m_Logic->SetTileType(i, type);
    }

    // Picks a square in phase 5 and runs to the next pick or the end.
    ::testing::AssertionResult Pick(int32_t square)
    {
        if (m_Logic->GetPhase() != Logic::kPhasePick)
            return ::testing::AssertionFailure() << "phase " << m_Logic->GetPhase();
        // As a click leaves it: the screen's tick hands it to the logic.
        CButtoncase* record = m_Screen->GetSquare(square);
        if (!record || !record->m_pButton)
            return ::testing::AssertionFailure() << "no square " << square;
        record->m_pButton->SetState(UIState::kSelected);
        Run(1);
        if (record->GetButtonState() != UIState::kDisabled)
            return ::testing::AssertionFailure() << "square " << square << " still enabled";
        const int32_t opened = m_Logic->GetSquaresOpened();
        for (int i = 0; i < 400; ++i)
        {
            const int32_t phase = m_Logic->GetPhase();
            if (m_Logic->GetSquaresOpened() > opened &&
                (phase == Logic::kPhasePick || phase == Logic::kPhaseEnd))
                return ::testing::AssertionSuccess();
            Run(1);
        }
        return ::testing::AssertionFailure() << "stuck in phase " << m_Logic->GetPhase();
    }

    // The squares the player may pick now.
    std::vector<int32_t> Enabled() const
    {
        std::vector<int32_t> enabled;
        for (int32_t i = 0; i < m_Screen->GetRecordCount(); ++i)
            if (m_Screen->GetSquare(i)->GetButtonState() == UIState::kNormal)
                enabled.push_back(i);
        return enabled;
    }

    void TypeSkipWord()
    {
        CInputEvent key;
        key.m_Control = kTypedKeyControl;
        for (const char* c = CFairpickScreen::kSkipWord; *c; ++c)
        {
            key.m_Y = float(*c);
            m_Screen->WatchSkipWord(key);
        }
    }
};
} // namespace

TEST_F(MovingForwardTest, AFullGridPaysItsStepValuesAndWinsTheRound)
{
    struct Case
    {
        int32_t round;
        float pays;
    };
    for (const Case& c : {Case{0, 400.0f}, Case{5, 630000.0f}})
    {
        SCOPED_TRACE(testing::Message() << "round index " << c.round);
        m_Logic->m_RoundIndex = int8_t(c.round);
        m_Logic->m_GameTotal = 0.0f;
        m_Logic->StartRound();
        ASSERT_EQ(m_Screen->GetRecordCount(), m_Logic->GetSquareCount());
        SetAllTiles(14);
        ASSERT_TRUE(RunTo(Logic::kPhasePick));
        for (int32_t opened = 0; opened < m_Logic->GetSquareCount(); ++opened)
        {
            const int32_t square = MovingForwardChoosePick(*m_Logic, *m_Screen);
            ASSERT_NE(square, -1) << "after " << opened;
            ASSERT_TRUE(Pick(square));
        }
        EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseEnd);
        EXPECT_EQ(m_Logic->GetStrikes(), 0);
        EXPECT_EQ(m_Logic->m_ResultCode, Logic::kResultWin);
        EXPECT_EQ(m_Logic->m_RoundWinnings, c.pays);
        EXPECT_EQ(m_Logic->m_GameTotal, c.pays);
        EXPECT_EQ(m_Sound->PlayedNames().back(), "crowd_cheer");
    }
}

TEST_F(MovingForwardTest, AfterAGoodSquareOnlyCoveredSquaresOnItsExitLinesMayBePicked)
{
    // 4 x 4, squares row by row:  0  1  2  3 /  4  5  6  7 /  8 .. 11 / 12 .. 15
    SetAllTiles(7);              // left and right
    m_Logic->SetTileType(6, 6);  // up and down
    m_Logic->SetTileType(10, 0); // up only
    ASSERT_TRUE(RunTo(Logic::kPhasePick));
    EXPECT_EQ(Enabled().size(), 16u);

    struct Step
    {
        int32_t square;
        std::vector<int32_t> reachable;
    };
    const Step steps[] = {
        // The whole row to the border, not only the neighbour.
        {4, {5, 6, 7}},
        // Square 4 is open now: only the right-hand stretch is left.
        {5, {6, 7}},
        // Up and down: one square above, two below.
        {6, {2, 10, 14}},
        // Up from 10 passes over the open square 6 to reach 2.
        {10, {2}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "square " << step.square);
        ASSERT_TRUE(Pick(step.square));
        ASSERT_EQ(m_Logic->GetPhase(), Logic::kPhasePick);
        EXPECT_EQ(m_Logic->GetStrikes(), 0);
        EXPECT_EQ(Enabled(), step.reachable);
        for (int32_t i = 0; i < 16; ++i)
        {
            const bool reachable =
                std::find(step.reachable.begin(), step.reachable.end(), i) != step.reachable.end();
            EXPECT_EQ(m_Screen->IsHighlighted(i), reachable) << i;
            if (reachable)
            {
                EXPECT_EQ(m_Screen->GetCoverFrame(i), Screen::kCoverReachable) << i;
            }
        }
        // The square just opened shows its turn is over.
        EXPECT_EQ(m_Screen->GetCoverFrame(step.square), Screen::kCoverOpened);
    }
    // An opened square is never made selectable again.
    EXPECT_FALSE(m_Screen->EnableSquare(6, false));
    EXPECT_EQ(m_Screen->GetSquare(6)->GetButtonState(), UIState::kDisabled);
}

TEST_F(MovingForwardTest, StrikesStillPayAndTheThirdBustsTheGame)
{
    m_Logic->m_GameTotal = 500.0f;
    // Exits only upward: the top row's squares lead nowhere.
    SetAllTiles(0);
    ASSERT_TRUE(RunTo(Logic::kPhasePick));
    for (int32_t strike = 1; strike <= 3; ++strike)
    {
        SCOPED_TRACE(testing::Message() << "strike " << strike);
        ASSERT_TRUE(Pick(strike - 1));
        if (strike < 3)
        {
            EXPECT_EQ(m_Logic->GetStrikes(), strike);
            EXPECT_EQ(m_Logic->m_RoundWinnings, 10.0f * float(strike));
            // After a strike every covered square may be picked again.
            EXPECT_EQ(int32_t(Enabled().size()), 16 - strike);
            EXPECT_EQ(m_Screen->GetCoverFrame(strike - 1), Screen::kCoverOpened);
        }
    }
    EXPECT_EQ(m_Logic->GetPhase(), Logic::kPhaseEnd);
    EXPECT_EQ(m_Logic->m_ResultCode, Logic::kResultBust);
    EXPECT_EQ(m_Logic->m_bLost, 1);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
    const std::vector<std::string> played = m_Sound->PlayedNames();
    EXPECT_GE(std::count(played.begin(), played.end(), "gen_strike"), 3);
    EXPECT_NE(std::find(played.begin(), played.end(), "h_mf_lose"), played.end());
}

TEST_F(MovingForwardTest, TheSkipWordWinsTheRoundWithOneMoreStepValue)
{
    m_Logic->m_GameTotal = 100.0f;
    SetAllTiles(14);
    ASSERT_TRUE(RunTo(Logic::kPhasePick));
    ASSERT_TRUE(Pick(5));
    ASSERT_EQ(m_Logic->m_RoundWinnings, 10.0f);
    TypeSkipWord();
    ASSERT_TRUE(RunTo(Logic::kPhaseEnd, 100));
    EXPECT_EQ(m_Logic->m_ResultCode, Logic::kResultWin);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 20.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 120.0f);
}

TEST_F(MovingForwardTest, AGridMissingASquareEndsTheRoundWithoutReadingPastItsRecords)
{
    // The mesh's cover of square 7 is gone: the records stop at square 6.
    C3DUIElement* cover = m_Screen->GetGridGroup()->FindElementByName("lid_07");
    ASSERT_NE(cover, nullptr);
    cover->SetName("lid_gone");
    testing_support::LogCapture log;
    m_Logic->StartRound();
    EXPECT_FALSE(m_Screen->IsGridComplete());
    EXPECT_EQ(m_Screen->GetRecordCount(), 7);
    EXPECT_TRUE(log.Contains("CMovingForwardScreen: the 4x4 grid has 7 of its 16 squares"))
        << log.Text();

    // Squares without records are left alone, whatever asks for them.
    SetAllTiles(14);
    EXPECT_FALSE(m_Screen->EnableSquare(12, false));
    m_Screen->RevealSquare(12, 14);
    m_Screen->ResetTile(12);
    m_Screen->CoverSquare(12);
    EXPECT_EQ(m_Screen->GetCoverFrame(12), -1);
    // From square 4: 0 above and 5, 6 to the right; 7, 8 and 12 have no record.
    EXPECT_EQ(m_Screen->ShowReachableSquares(4, 14), 3);
    // Down from 7 meets only squares without records: nothing covered there.
    EXPECT_FALSE(m_Screen->LeadsToCoveredSquare(7, 1));

    ASSERT_TRUE(RunTo(Logic::kPhaseEnd, 400));
    EXPECT_EQ(m_Logic->m_ResultCode, Logic::kResultWin);
    EXPECT_EQ(m_Logic->m_bLost, 0);
}

namespace
{
// The game started from its instructions' OK, played by clicks on the
// squares' pixels; the shell's screens under it are stand-ins that take no
// clicks.
class MovingForwardPlay : public minigame_test::MiniGamePlay
{
protected:
    // Practice from the instructions of game 18, whose OK starts it; the
    // tiles under the squares are then laid as the test needs.
    Logic* StartFromInstructions(int32_t tileType, bool practice)
    {
        CloseMainMenu();
        // A lost tournament game shows its results; a lost practice game
        // asks to play again.
        if (!practice)
            m_pWorld->StartTournament(5);
        m_pWorld->m_bPractice = practice ? 1 : 0;
        EXPECT_TRUE(PressInstructionsOk(Logic::kGameType, "CMovingForwardScreen", 5));
        auto* logic = dynamic_cast<Logic*>(m_pWorld->GetCurrentLogic());
        if (!logic)
            return nullptr;
        for (int32_t i = 0; i < logic->GetSquareCount(); ++i)
            logic->SetTileType(i, tileType);
        return logic;
    }

    // Clicks a square of the 4 x 4 grid and waits for the next pick or the
    // round's end, noting the phases passed.
    ::testing::AssertionResult ClickSquare(Logic& logic, int32_t square)
    {
        if (!m_Driver.WaitUntil([&] { return logic.GetPhase() == Logic::kPhasePick; }))
            return ::testing::AssertionFailure() << "no pick; phase " << logic.GetPhase();
        if (::testing::AssertionResult clicked =
                m_Driver.Click("butg_4x4", MovingForwardTestName("but_%02i", square));
            !clicked)
            return clicked;
        const bool next = m_Driver.WaitUntil(
            [&]
            {
                m_Phases.insert(logic.GetPhase());
                return logic.GetSquaresOpened() > m_Opened &&
                       (logic.GetPhase() == Logic::kPhasePick ||
                        logic.GetPhase() == Logic::kPhaseEnd);
            },
            400);
        m_Opened = logic.GetSquaresOpened();
        return next ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure()
                          << "square " << square << " stuck in phase " << logic.GetPhase();
    }

    CResults* WaitForResults()
    {
        if (::testing::AssertionResult shown = m_Driver.WaitForLayer("CResults"); !shown)
        {
            ADD_FAILURE() << shown.message();
            return nullptr;
        }
        return dynamic_cast<CResults*>(m_Driver.GetTopLayer());
    }

    std::set<int32_t> m_Phases;
    int32_t m_Opened = 0;
};

// One suite per playthrough, so that each runs as a test process of its own.
class MovingForwardWinPlay : public MovingForwardPlay
{
};
class MovingForwardBustPlay : public MovingForwardPlay
{
};
} // namespace

TEST_F(MovingForwardWinPlay, EveryClickedSquareOpenedWinsTheRoundAndShowsItsResults)
{
    Logic* logic = StartFromInstructions(14, true);
    ASSERT_NE(logic, nullptr);
    auto* screen = logic->GetMovingForwardScreen();
    ASSERT_NE(screen, nullptr);
    for (int32_t opened = 0; opened < 16; ++opened)
    {
        ASSERT_TRUE(m_Driver.WaitUntil([&] { return logic->GetPhase() == Logic::kPhasePick; }));
        const int32_t square = MovingForwardChoosePick(*logic, *screen);
        ASSERT_NE(square, -1) << "after " << opened;
        ASSERT_TRUE(ClickSquare(*logic, square)) << "after " << opened;
        EXPECT_EQ(logic->GetCovered(square), 0);
    }
    EXPECT_EQ(logic->GetPhase(), Logic::kPhaseEnd);
    for (int32_t phase : {Logic::kPhaseOpen, Logic::kPhaseGood, Logic::kPhasePick})
        EXPECT_EQ(m_Phases.count(phase), 1u) << phase;
    EXPECT_EQ(logic->GetStrikes(), 0);
    EXPECT_EQ(logic->m_ResultCode, Logic::kResultWin);
    EXPECT_EQ(logic->m_RoundWinnings, 400.0f);
    EXPECT_EQ(logic->m_GameTotal, 400.0f);
    auto* score =
        dynamic_cast<C3DUITextField*>(m_Driver.FindElement("ButG_Main", "textfield_score", screen));
    ASSERT_NE(score, nullptr);
    ASSERT_GT(score->GetLineCount(), 0u);
    EXPECT_EQ(score->GetLineText(0), Money(400));
    CResults* results = WaitForResults();
    ASSERT_NE(results, nullptr);
    EXPECT_NE((results->GetMessage() + results->GetText()).find("$400"), std::string::npos)
        << results->GetMessage() << " / " << results->GetText();
}

TEST_F(MovingForwardBustPlay, ThreeDeadEndsBustTheGameAndTheResultsSaySo)
{
    // Only upward exits: the top row's squares lead nowhere.
    Logic* logic = StartFromInstructions(0, false);
    ASSERT_NE(logic, nullptr);
    logic->m_GameTotal = 2500.0f;
    for (int32_t square = 0; square < 3; ++square)
    {
        ASSERT_TRUE(ClickSquare(*logic, square)) << square;
        EXPECT_EQ(logic->GetStrikes(), std::min(square + 1, 2));
    }
    EXPECT_EQ(m_Phases.count(Logic::kPhaseStrike), 1u);
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return logic->GetPhase() == Logic::kPhaseEnd; }));
    EXPECT_EQ(logic->m_ResultCode, Logic::kResultBust);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    EXPECT_EQ(logic->m_RoundWinnings, 0.0f);
    CResults* results = WaitForResults();
    ASSERT_NE(results, nullptr);
    EXPECT_NE((results->GetMessage() + results->GetText()).find("Bust! Game over."),
              std::string::npos)
        << results->GetMessage() << " / " << results->GetText();
}
