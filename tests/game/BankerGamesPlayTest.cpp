// The keep-or-give, last-case and boxes games played headless on the
// generated data through the input manager: cases, offer buttons, anchor
// and take clicks with mouse moves, lines at their pixels and the skip word.
#include "game/rules/BankerSquareLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GrassLogic.h"
#include "game/rules/LastManLogic.h"
#include "game/screens/BankerSquareScreen.h"
#include "game/screens/GrassScreen.h"
#include "game/screens/LastManScreen.h"
#include "tests/game/GameDriver.h"
#include "ui/3DUIElement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using testing_support::CFramePicture;
using testing_support::CGameDriver;
using testing_support::GameScreenClass;

namespace
{
class BankerGamesPlay : public ::testing::Test
{
protected:
    static CFairpickWorld* World() { return CFairpickWorld::GetInstance(); }

    // The game started in practice straight from the main menu.
    ::testing::AssertionResult StartGame(int32_t type, uint32_t seed)
    {
        if (::testing::AssertionResult started = m_Driver.Start({}, seed); !started)
            return started;
        if (::testing::AssertionResult menu = m_Driver.WaitForLayer("CMainScreen"); !menu)
            return menu;
        World()->m_bPractice = 1;
        World()->CreateMiniGame(type);
        return m_Driver.WaitForLayer(GameScreenClass(type));
    }

    template <typename Logic>
    Logic* Running()
    {
        return World() ? dynamic_cast<Logic*>(World()->GetCurrentLogic()) : nullptr;
    }

    bool WaitForPhase(CFairpickLogic* logic, int32_t phase, int budget = 2000)
    {
        return m_Driver.WaitUntil([&] { return logic->GetPhase() == phase; }, budget);
    }

    CGameDriver m_Driver;
};

// Drawn lines of the board (the player's move lands before the Banker's).
int32_t CountDrawn(CBankerSquareLogic& logic)
{
    int32_t drawn = 0;
    for (int32_t r = 0; r <= logic.GetHeight(); ++r)
        for (int32_t c = 0; c <= logic.GetWidth(); ++c)
            drawn += (logic.GetHorizontalLine(r, c) == 2 ? 1 : 0) +
                     (logic.GetVerticalLine(r, c) == 2 ? 1 : 0);
    return drawn;
}

// One suite per game, so that each runs as a test of its own.
class GrassPlay : public BankerGamesPlay
{
};
class LastManPlay : public BankerGamesPlay
{
};
class BankerSquarePlay : public BankerGamesPlay
{
};

std::string PlayTestName(const char* format, int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}
} // namespace

TEST_F(GrassPlay, GrassPracticeKeepsAndGivesCasesThenTheSkipWordShowsItsResults)
{
    ASSERT_TRUE(StartGame(CGrassLogic::kGameType, 31));
    auto* logic = Running<CGrassLogic>();
    ASSERT_NE(logic, nullptr);
    int32_t next = 0;
    for (int32_t decision = 0; decision < 3; ++decision)
    {
        ASSERT_TRUE(WaitForPhase(logic, CGrassLogic::kPhasePick)) << decision;
        while (!logic->GetRound().IsAvailable(next))
            ++next;
        ASSERT_TRUE(m_Driver.Click("butg_cases", PlayTestName("but_%02i", next))) << decision;
        ASSERT_TRUE(m_Driver.WaitForLayer("COffer")) << decision;
        // Keep the even decisions, give the odd ones to the Banker.
        const char* answer = decision % 2 ? "but_No" : "but_Yes";
        int32_t x = 0;
        int32_t y = 0;
        m_Driver.WaitUntil(
            [&]
            {
                C3DUIElement* button = m_Driver.FindElement("", answer);
                return button && CGameDriver::FindElementCentre(*button, x, y);
            });
        ASSERT_TRUE(m_Driver.Click("", answer)) << decision;
        ASSERT_TRUE(
            m_Driver.WaitUntil([&] { return logic->GetPhase() != CGrassLogic::kPhaseDecide; }));
    }
    // Three values on the sides; the skip word then wins the round with the
    // player's total.
    ASSERT_TRUE(WaitForPhase(logic, CGrassLogic::kPhasePick));
    const float kept = logic->m_RoundWinnings;
    EXPECT_GT(kept, 0.0f);
    for (int32_t side = 0; side < 2; ++side)
        EXPECT_EQ(logic->GetGrassScreen()->GetCard(side, 2)->m_bShown, 1) << side;
    m_Driver.TypeText(CFairpickScreen::kSkipWord);
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults"));
    EXPECT_EQ(logic->m_ResultCode, CGrassLogic::kResultWin);
    EXPECT_EQ(logic->m_GameTotal, kept);
}

TEST_F(LastManPlay, LastManTakesARunWithAnAnchorAMoveAndAClickAndTheSkipWordWinsTheRound)
{
    ASSERT_TRUE(StartGame(CLastManLogic::kGameType, 32));
    auto* logic = Running<CLastManLogic>();
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(logic, CLastManLogic::kPhasePlayer));
    // The 4 x 4 square: cells 18..21 on its first row. Anchor 18, move the
    // mouse over 20, take the three.
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_18"));
    ASSERT_EQ(logic->GetAnchor(), 18);
    int32_t x = 0;
    int32_t y = 0;
    C3DUIElement* target = m_Driver.FindElement("ButG_Main", "but_20");
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(CGameDriver::FindElementCentre(*target, x, y));
    m_Driver.MoveMouse(x, y);
    m_Driver.RunFrames(3);
    m_Driver.ClickPoint(x, y);
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return logic->GetCellState(20) == 3; }, 30));
    EXPECT_EQ(logic->GetCellState(18), 3);
    EXPECT_EQ(logic->GetCellState(19), 3);
    EXPECT_EQ(logic->GetCellState(21), 0);
    EXPECT_GT(logic->m_RoundWinnings, 0.0f);
    const float taken = logic->m_RoundWinnings;

    ASSERT_TRUE(WaitForPhase(logic, CLastManLogic::kPhasePlayer));
    m_Driver.TypeText(CFairpickScreen::kSkipWord);
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults"));
    EXPECT_EQ(logic->m_ResultCode, CLastManLogic::kResultWin);
    EXPECT_EQ(logic->m_GameTotal, taken);
}

TEST_F(BankerSquarePlay, BankerSquareLinesClickedAtTheirPixelsPlayARoundToItsEnd)
{
    ASSERT_TRUE(StartGame(CBankerSquareLogic::kGameType, 33));
    auto* logic = Running<CBankerSquareLogic>();
    ASSERT_NE(logic, nullptr);
    auto* screen = dynamic_cast<CBankerSquareScreen*>(m_Driver.GetTopLayer());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(WaitForPhase(logic, CBankerSquareLogic::kPhasePlayer));

    // A drawn line and a peg show their pictures' colours.
    logic->SetHorizontalLine(0, 0, CBankerSquareBoard::kDrawn);
    const CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    std::map<uint32_t, int> colours;
    for (int32_t py = 80; py < 420; ++py)
        for (int32_t px = 200; px < 600; ++px)
            ++colours[picture.At(px, py)];
    std::string seen;
    for (const auto& [colour, count] : colours)
        if (count > 20)
            seen += std::to_string(colour) + ":" + std::to_string(count) + " ";
    // The pictures' colours (Bar_normal.tga, Peg.tga) within a step.
    auto near = [&colours](uint32_t rgb)
    {
        int found = 0;
        for (const auto& [colour, count] : colours)
        {
            bool close = true;
            for (int shift : {0, 8, 16})
                close = close &&
                        std::abs(int((colour >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 3;
            found += close ? count : 0;
        }
        return found;
    };
    EXPECT_GT(near(0xE0E0E0u), 0) << seen;
    EXPECT_GT(near(0xE0D020u), 0) << seen;

    // Lines at their pixels, the first the board offers, for three of the
    // player's turns; then the skip word ends the round one box ahead.
    for (int32_t turn = 0; turn < 3; ++turn)
    {
        ASSERT_TRUE(WaitForPhase(logic, CBankerSquareLogic::kPhasePlayer)) << turn;
        const int32_t drawnBefore = CountDrawn(*logic);
        bool clicked = false;
        for (int32_t py = 95; py < 420 && !clicked; py += 3)
            for (int32_t px = 205; px < 590 && !clicked; px += 3)
            {
                screen->HoverLineAt(px, py);
                if (screen->GetHoverKind() == 4)
                    continue;
                m_Driver.ClickPoint(px, py);
                clicked = true;
            }
        ASSERT_TRUE(clicked);
        // One press, one line: the first line to land is the player's alone.
        ASSERT_TRUE(m_Driver.WaitUntil([&] { return CountDrawn(*logic) > drawnBefore; }, 200));
        EXPECT_EQ(CountDrawn(*logic), drawnBefore + 1) << turn;
    }
    ASSERT_TRUE(WaitForPhase(logic, CBankerSquareLogic::kPhasePlayer));
    m_Driver.TypeText(CFairpickScreen::kSkipWord);
    // A won round shows its results; a lost one asks whether to play again.
    ASSERT_TRUE(m_Driver.WaitUntil(
        [&]
        {
            const std::string top = m_Driver.GetTopLayerName();
            return top == "CResults" || top == "CQDRScreen";
        },
        3000));
    const CBankerSquareBoard& board = logic->GetBoard();
    EXPECT_EQ(board.m_PlayerCount, board.m_BankerCount + 1);
    EXPECT_EQ(logic->m_ResultCode, CBankerSquareLogic::kResultWin);
    EXPECT_EQ(logic->m_RoundWinnings, float(board.m_PlayerCount * 10));
}
