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
#include "tests/game/MiniGamePlay.h"
#include "ui/3DUIElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// Losing runs: the game played by input to the play-again question that a
// lost practice game ends on. One suite per game, as above.
class BankerGamesLoss : public minigame_test::MiniGamePlay
{
protected:
    // The question's two texts: the results line and the round's message,
    // compared as words (the fields wrap lines and drop empty ones).
    void ExpectLossQuestion(const std::string& message)
    {
        EXPECT_EQ(FieldText("ButG_Main", "textfield_offer"), "Better luck next time!");
        EXPECT_EQ(Words(FieldText("ButG_Main", "textfield_bulletPoints")),
                  Words("Round: 1\n\n" + message));
    }
    static std::string Words(const std::string& text)
    {
        std::string words;
        for (char c : text)
        {
            const bool space = c == ' ' || c == '\n';
            if (!space)
                words += c;
            else if (!words.empty() && words.back() != ' ')
                words += ' ';
        }
        return words;
    }
};
class GrassLoss : public BankerGamesLoss
{
};
class LastManLoss : public BankerGamesLoss
{
};
class BankerSquareLoss : public BankerGamesLoss
{
};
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

    // The next round deals onto empty rows: none of the last round's faces
    // (values, case numbers) is left standing before its first decision.
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
    ASSERT_TRUE(m_Driver.WaitUntil(
        [&] { return logic->m_RoundIndex == 1 && logic->GetPhase() == CGrassLogic::kPhasePick; }));
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t k = 0; k < CGrassScreen::kCardCount; ++k)
        {
            const CGrassCard* card = logic->GetGrassScreen()->GetCard(side, k);
            EXPECT_EQ(card->m_pValue->GetState(), UIState::kHidden) << side << " " << k;
            EXPECT_EQ(card->m_pCase->GetState(), UIState::kHidden) << side << " " << k;
        }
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

// The pegs of the board as the frame shows them: the centres of the blobs
// of the peg picture's colour.
std::vector<std::pair<int32_t, int32_t>> FindPegs(const CFramePicture& picture)
{
    const auto isPeg = [&picture](int32_t x, int32_t y)
    {
        const uint32_t colour = picture.At(x, y);
        const uint32_t rgb = 0xE0D020u;
        for (int shift : {0, 8, 16})
            if (std::abs(int((colour >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 8)
                return false;
        return true;
    };
    std::vector<std::pair<int32_t, int32_t>> pegs;
    std::vector<uint8_t> seen(800 * 600, 0);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
        {
            if (seen[size_t(y * 800 + x)] || !isPeg(x, y))
                continue;
            // One blob: flood it, sum its pixels.
            int64_t sx = 0;
            int64_t sy = 0;
            int64_t count = 0;
            std::vector<std::pair<int32_t, int32_t>> stack = {{x, y}};
            seen[size_t(y * 800 + x)] = 1;
            while (!stack.empty())
            {
                const auto [px, py] = stack.back();
                stack.pop_back();
                sx += px;
                sy += py;
                ++count;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                {
                    const int32_t nx = px + dx;
                    const int32_t ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= 800 || ny >= 600 || seen[size_t(ny * 800 + nx)] ||
                        !isPeg(nx, ny))
                        continue;
                    seen[size_t(ny * 800 + nx)] = 1;
                    stack.emplace_back(nx, ny);
                }
            }
            if (count >= 9)
                pegs.emplace_back(int32_t(sx / count), int32_t(sy / count));
        }
    return pegs;
}

// A player aims at the middle of the gap between two pegs, where the line
// will be drawn: every such click draws that line, the board's outermost
// gaps included, and the line shows there afterwards.
TEST_F(BankerSquarePlay, AClickInTheMiddleOfAGapBetweenTwoPegsDrawsItsLine)
{
    ASSERT_TRUE(StartGame(CBankerSquareLogic::kGameType, 34));
    auto* logic = Running<CBankerSquareLogic>();
    ASSERT_NE(logic, nullptr);
    auto* screen = dynamic_cast<CBankerSquareScreen*>(m_Driver.GetTopLayer());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(WaitForPhase(logic, CBankerSquareLogic::kPhasePlayer));
    m_Driver.MoveMouse(10, 590);
    const std::vector<std::pair<int32_t, int32_t>> pegs = FindPegs(m_Driver.CaptureFrame());
    ASSERT_EQ(pegs.size(), size_t((logic->GetWidth() + 1) * (logic->GetHeight() + 1)));
    int32_t left = 800, right = 0, top = 600, bottom = 0;
    for (const auto& [x, y] : pegs)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // Neighbouring pegs of the outer rows and columns, and one inside.
    const auto nearest = [&pegs](int32_t x, int32_t y)
    {
        std::pair<int32_t, int32_t> best = pegs.front();
        for (const auto& peg : pegs)
            if (std::abs(peg.first - x) + std::abs(peg.second - y) <
                std::abs(best.first - x) + std::abs(best.second - y))
                best = peg;
        return best;
    };
    const int32_t stepX = (right - left) / logic->GetHeight();
    const int32_t stepY = (bottom - top) / logic->GetWidth();
    const std::pair<int32_t, int32_t> ends[][2] = {
        {{left, top}, {left + stepX, top}},
        {{right - stepX, bottom}, {right, bottom}},
        {{left, bottom - stepY}, {left, bottom}},
        {{right, top}, {right, top + stepY}},
        {{left + 2 * stepX, top + 2 * stepY}, {left + 2 * stepX, top + 3 * stepY}},
    };
    int tried = 0;
    for (const auto& pair : ends)
    {
        const auto a = nearest(pair[0].first, pair[0].second);
        const auto b = nearest(pair[1].first, pair[1].second);
        const int32_t mx = (a.first + b.first) / 2;
        const int32_t my = (a.second + b.second) / 2;
        SCOPED_TRACE(::testing::Message() << "the gap at " << mx << ", " << my);
        ASSERT_TRUE(WaitForPhase(logic, CBankerSquareLogic::kPhasePlayer));
        const auto isDrawnLine = [](uint32_t colour)
        {
            for (int shift : {0, 8, 16})
                if (std::abs(int((colour >> shift) & 0xFF) - 0xE0) > 8)
                    return false;
            return true;
        };
        // A gap the Banker has closed already is not the player's to take.
        if (isDrawnLine(m_Driver.CaptureFrame().At(mx, my)))
            continue;
        ++tried;
        const int32_t drawnBefore = CountDrawn(*logic);
        m_Driver.MoveMouse(mx, my);
        m_Driver.ClickPoint(mx, my);
        ASSERT_TRUE(m_Driver.WaitUntil([&] { return CountDrawn(*logic) > drawnBefore; }, 200));
        // The line is drawn through the point clicked, and pointing at it
        // now hovers nothing.
        ASSERT_TRUE(WaitForPhase(logic, CBankerSquareLogic::kPhasePlayer));
        screen->HoverLineAt(mx, my);
        EXPECT_EQ(screen->GetHoverKind(), 4);
        m_Driver.MoveMouse(10, 590);
        const uint32_t colour = m_Driver.CaptureFrame().At(mx, my);
        EXPECT_TRUE(isDrawnLine(colour)) << std::hex << colour;
    }
    EXPECT_GE(tried, 4);
}

TEST_F(GrassLoss, GrassAgainstAHeadStartAboveTheBoardLosesTheGameToItsLossMessage)
{
    auto* logic = StartGame<CGrassLogic>(CGrassLogic::kGameType, "CGrassScreen", true);
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, CGrassLogic::kPhasePick, 900));
    // A head start as the later rounds give, above the first round's 24
    // values together (25 at most each): no play can catch it.
    ASSERT_EQ(logic->m_RoundIndex, 0);
    logic->EditRound().m_BankerTotal = 1000.0f;
    logic->m_GameTotal = 0.0f;

    // Twelve decisions, kept and given in turn: six closed cases a side.
    float kept = 0.0f;
    int32_t next = 0;
    for (int32_t decision = 0; decision < CGrassLogic::kDecisions; ++decision)
    {
        ASSERT_TRUE(WaitForPhase(*logic, CGrassLogic::kPhasePick)) << decision;
        while (!logic->GetRound().IsAvailable(next))
            ++next;
        ASSERT_TRUE(m_Driver.Click("butg_cases", PlayTestName("but_%02i", next))) << decision;
        ASSERT_TRUE(m_Driver.WaitForLayer("COffer")) << decision;
        ASSERT_EQ(logic->GetPhase(), CGrassLogic::kPhaseDecide) << decision;
        const float opened = logic->GetRound().m_CurrentValue;
        const bool keep = decision % 2 == 0;
        kept += keep ? opened : 0.0f;
        const char* answer = keep ? "but_Yes" : "but_No";
        ASSERT_TRUE(m_Driver.WaitUntil(
            [&]
            {
                int32_t x = 0;
                int32_t y = 0;
                C3DUIElement* button = m_Driver.FindElement("", answer);
                return button && CGameDriver::FindElementCentre(*button, x, y);
            }))
            << decision;
        ASSERT_TRUE(m_Driver.Click("", answer)) << decision;
        ASSERT_TRUE(
            m_Driver.WaitUntil([&] { return logic->GetPhase() != CGrassLogic::kPhaseDecide; }))
            << decision;
        EXPECT_EQ(logic->m_RoundWinnings, kept) << decision;
    }
    // The twelve values left go to the twelve closed cases one pair a step.
    ASSERT_TRUE(WaitForPhase(*logic, CGrassLogic::kPhaseReveal));
    EXPECT_EQ(logic->GetRound().m_Values.size(), 12u);
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 1200));
    EXPECT_FALSE(logic->HasValuesLeft());
    const CGrassRound& round = logic->GetRound();
    EXPECT_GT(round.m_PlayerTotal, kept);
    EXPECT_LT(round.m_PlayerTotal, round.m_BankerTotal);
    EXPECT_GT(round.m_BankerTotal, 1000.0f);
    EXPECT_EQ(logic->GetPhase(), CGrassLogic::kPhaseEnd);
    EXPECT_EQ(logic->m_ResultCode, CGrassLogic::kResultLoss);
    EXPECT_EQ(logic->m_bLost, 1);
    EXPECT_EQ(logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    ExpectLossQuestion("Game over.  The Banker wins!");
}

TEST_F(LastManLoss, LastManLeftOneCaseByTheBankerTakesItAndLosesTheGame)
{
    auto* logic = StartGame<CLastManLogic>(CLastManLogic::kGameType, "CLastManScreen", true);
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, CLastManLogic::kPhasePlayer, 900));
    // A late position of the first round: three cases left in the square's
    // first row (cells 18..20), the rest taken off the board and the screen.
    CLastManBoard& board = logic->GetBoard();
    for (int32_t cell = 0; cell < CLastManBoard::kCells; ++cell)
    {
        if (!board.IsInSquare(cell) || (cell >= 18 && cell <= 20) ||
            board.m_Cells[cell] == CLastManBoard::kRemoved)
            continue;
        board.m_Cells[cell] = CLastManBoard::kRemoved;
        board.m_OnShow(cell, CLastManBoard::kRemoved);
        board.m_OnRemoved(cell);
    }
    ASSERT_EQ(board.CountRemainingCases(), 3);
    logic->m_GameTotal = 2500.0f;

    // The player's run of one: anchor and take at the same case.
    auto takeOne = [&](int32_t cell)
    {
        const std::string name = PlayTestName("but_%02i", cell);
        EXPECT_TRUE(m_Driver.Click("ButG_Main", name));
        EXPECT_EQ(logic->GetAnchor(), cell);
        EXPECT_TRUE(m_Driver.Click("ButG_Main", name));
    };
    takeOne(20);
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return logic->GetCellState(20) == 3; }, 30));
    EXPECT_GT(logic->m_RoundWinnings, 0.0f);
    // Two left: the Banker takes one and leaves the player the last.
    ASSERT_TRUE(WaitForPhase(*logic, CLastManLogic::kPhaseBanker, 30));
    ASSERT_TRUE(WaitForPhase(*logic, CLastManLogic::kPhasePlayer, 300));
    ASSERT_EQ(board.CountRemainingCases(), 1);
    const int32_t last = logic->GetCellState(18) == 0 ? 18 : 19;
    ASSERT_EQ(logic->GetCellState(last), 0);
    takeOne(last);
    ASSERT_TRUE(m_Driver.WaitUntil(
        [&]
        {
            const int32_t phase = logic->GetPhase();
            return phase == CLastManLogic::kPhasePlayerTookLast ||
                   phase == CLastManLogic::kPhaseEnd;
        },
        30));
    EXPECT_EQ(board.CountRemainingCases(), 0);
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 900));
    EXPECT_EQ(logic->GetPhase(), CLastManLogic::kPhaseEnd);
    EXPECT_EQ(logic->m_ResultCode, CLastManLogic::kResultLoss);
    EXPECT_EQ(logic->m_bLost, 1);
    EXPECT_EQ(logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    ExpectLossQuestion("Game over.  The Banker won. You got stuck with the bill.");
}

TEST_F(BankerSquareLoss, BankerSquareLineThatOpensTheLastBoxLosesTheBoardToTheBanker)
{
    auto* logic =
        StartGame<CBankerSquareLogic>(CBankerSquareLogic::kGameType, "CBankerSquareScreen", true);
    ASSERT_NE(logic, nullptr);
    auto* screen = dynamic_cast<CBankerSquareScreen*>(m_Driver.GetTopLayer());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, CBankerSquareLogic::kPhasePlayer, 900));
    // A late position of the 5 x 5 board: every line drawn but the top and
    // left of the corner box, the other 24 boxes owned, the Banker 13 to 11.
    CBankerSquareBoard& board = logic->GetBoard();
    const int32_t w = board.GetWidth();
    const int32_t h = board.GetHeight();
    ASSERT_EQ(w, 5);
    for (int32_t r = 0; r <= h; ++r)
        for (int32_t c = 0; c <= w; ++c)
        {
            board.SetHorizontalLine(r, c, CBankerSquareBoard::kDrawn);
            board.SetVerticalLine(r, c, CBankerSquareBoard::kDrawn);
        }
    board.SetHorizontalLine(0, 0, CBankerSquareBoard::kUndrawn);
    board.SetVerticalLine(0, 0, CBankerSquareBoard::kUndrawn);
    int32_t box = 0;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            if (r || c)
                board.SetSquareOwner(
                    r, c, box++ < 13 ? CBankerSquareBoard::kBanker : CBankerSquareBoard::kPlayer);
    ASSERT_EQ(board.m_BankerCount, 13);
    ASSERT_EQ(board.m_PlayerCount, 11);
    logic->m_GameTotal = 300.0f;

    // The first line the board offers at its pixels is one of the two left.
    bool clicked = false;
    for (int32_t py = 95; py < 420 && !clicked; py += 2)
        for (int32_t px = 205; px < 590 && !clicked; px += 2)
        {
            screen->HoverLineAt(px, py);
            if (screen->GetHoverKind() == 4)
                continue;
            m_Driver.ClickPoint(px, py);
            clicked = true;
        }
    ASSERT_TRUE(clicked);
    // The player's line completes nothing; the Banker closes the corner at
    // once and the full board is his.
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return board.GetSquareOwner(0, 0) != 0; }, 200));
    EXPECT_EQ(board.GetSquareOwner(0, 0), CBankerSquareBoard::kBanker);
    EXPECT_EQ(board.GetHorizontalLine(0, 0), CBankerSquareBoard::kDrawn);
    EXPECT_EQ(board.GetVerticalLine(0, 0), CBankerSquareBoard::kDrawn);
    EXPECT_EQ(board.m_BankerCount, 14);
    EXPECT_EQ(board.m_PlayerCount, 11);
    ASSERT_TRUE(WaitForPhase(*logic, CBankerSquareLogic::kPhaseCelebrate, 200));
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 900));
    EXPECT_EQ(logic->GetPhase(), CBankerSquareLogic::kPhaseEnd);
    EXPECT_EQ(logic->m_ResultCode, CBankerSquareLogic::kResultLoss);
    EXPECT_EQ(logic->m_bLost, 1);
    EXPECT_EQ(logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    ExpectLossQuestion("Game over. The Banker won.");
}
