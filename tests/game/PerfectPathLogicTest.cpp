/*
 * Tests a square-opening game on a 6 by 6 grid, first on the logic alone and then through the
 * running game. The logic tests build a rig from a round index and a seed, advance it in 20 ms
 * ticks and set the chosen square by hand; the fixture tests start the game screen and click its
 * buttons. Play waits for phase 5, where squares can be opened; a win then leads to phase 6 and a
 * bust to phase 7. Squares are numbered row by row, so square k lies at row k / 6, column k % 6.
 */
#include "game/rules/PerfectPathLogic.h"
#include "core/InputEvent.h"
#include "core/Random.h"
#include "game/screens/PerfectPathScreen.h"
#include "tests/game/MiniGamePlay.h"
#include "ui/3DUIElement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
// A logic with an unbuilt screen of its own (no world): the rules run whole
// while every screen call finds no element.
struct PerfectPathRig
{
    // Seeding comes before StartRound so that random draws made from there on repeat for the same
    // seed. The round index must also be in place first, since it selects the board's size and
    // number of busts.
    PerfectPathRig(int32_t roundIndex, uint32_t seed)
    {
        EngineSrand(seed);
        logic.m_RoundIndex = int8_t(roundIndex);
        logic.StartRound();
    }
    ~PerfectPathRig()
    {
        // The logic member is destroyed after this body has run, so the pointer is cleared to keep
        // a deleted screen from being seen there.
        delete logic.m_pScreen;
        logic.m_pScreen = nullptr;
    }
    // Ticks of 20 ms until the phase is reached (at most ten seconds).
    bool TickUntil(int32_t phase)
    {
        // The phase is tested before each tick, so a rig already in the wanted phase does not
        // move. The match is exact: a phase entered and left within a single tick would be missed.
        for (int i = 0; i < 500 && logic.GetPhase() != phase; ++i)
            logic.Tick(0.02f);
        return logic.GetPhase() == phase;
    }
    // Setting the square only records the choice; the tick that follows acts on it. One tick is
    // enough for winnings and phase to be checked straight after the call.
    void Open(int32_t square)
    {
        logic.SetChosenSquare(square);
        logic.Tick(0.02f);
    }
    CPerfectPathLogic logic;
};

// What a square should hold, worked out from the busts alone.
int32_t ExpectedValue(const CPerfectPathLogic& logic, int32_t k, int32_t& nextTo, bool& twoAway)
{
    // Distance is counted in steps along rows and columns, so a diagonal neighbour is two steps
    // away. For square 7 (row 1, column 1), a bust on 8 gives d = 1 and a bust on 14 gives d = 2.
    const int32_t r = k / 6;
    const int32_t c = k % 6;
    nextTo = 0;
    twoAway = false;
    for (int32_t j = 0; j < 36; ++j)
    {
        if (logic.GetSquareValue(j) != CPerfectPathLogic::kBust)
            continue;
        const int32_t d = std::abs(j / 6 - r) + std::abs(j % 6 - c);
        nextTo += d == 1;
        twoAway = twoAway || d == 2;
    }
    // Neighbouring busts decide the value first, and two-step busts matter only when there are
    // none. One neighbour gives 2, two give 3, and three or four both give 4 because of the cap;
    // with no neighbour the value is 1 or 0.
    return nextTo > 0 ? std::min(nextTo + 1, 4) : twoAway ? 1 : 0;
}
} // namespace

TEST(PerfectPathLogic, RoundsHaveTheirBoardsAndSquaresPayByCloseness)
{
    struct Round
    {
        int32_t width, height, busts, squaresInPlay;
    };
    // The last column is width times height, for example 6 x 5 = 30, and is compared below with a
    // square-by-square count of IsSquareInBoard.
    const Round rounds[6] = {{4, 4, 1, 16}, {6, 4, 2, 24}, {6, 4, 3, 24},
                             {6, 5, 4, 30}, {6, 6, 5, 36}, {6, 6, 6, 36}};
    for (int32_t round = 0; round < 6; ++round)
    {
        int32_t w = 0, h = 0, busts = 0;
        CPerfectPathLogic::GetRoundBoard(round, w, h, busts);
        EXPECT_EQ(w, rounds[round].width) << round;
        EXPECT_EQ(h, rounds[round].height) << round;
        EXPECT_EQ(busts, rounds[round].busts) << round;
        int32_t inPlay = 0;
        for (int32_t k = 0; k < 36; ++k)
            inPlay += CPerfectPathLogic::IsSquareInBoard(k, w, h);
        EXPECT_EQ(inPlay, rounds[round].squaresInPlay) << round;
    }
    // The 4 x 4 board is centred: rows and columns 1..4.
    EXPECT_FALSE(CPerfectPathLogic::IsSquareInBoard(0, 4, 4));
    // Squares 7 (row 1, column 1) and 28 (row 4, column 4) are opposite corners of the centred
    // board, while 29 is one column too far right.
    EXPECT_TRUE(CPerfectPathLogic::IsSquareInBoard(7, 4, 4));
    EXPECT_TRUE(CPerfectPathLogic::IsSquareInBoard(28, 4, 4));
    EXPECT_FALSE(CPerfectPathLogic::IsSquareInBoard(29, 4, 4));
    // 6 x 5 leaves the last row out.
    EXPECT_TRUE(CPerfectPathLogic::IsSquareInBoard(29, 6, 5));
    EXPECT_FALSE(CPerfectPathLogic::IsSquareInBoard(30, 6, 5));

    // Indexed by square value: 0 pays 25 and 4, the closest to the busts, pays 300. Index 5 pays
    // nothing.
    const int32_t money[6] = {25, 50, 100, 200, 300, 0};
    for (int32_t value = 0; value < 6; ++value)
        EXPECT_EQ(CPerfectPathLogic::GetSquareMoney(value), money[value]) << value;
}

TEST(PerfectPathLogic, EverySquareShowsItsClosenessToTheBusts)
{
    // Over many boards every value matches the closed form; the cases that
    // need the order of placement to come out right are counted so that the
    // seeds are known to reach them.
    std::map<std::string, int> seen;
    for (uint32_t seed = 1; seed <= 60; ++seed)
        for (int32_t round = 0; round < 6; ++round)
        {
            PerfectPathRig rig(round, seed);
            // The board is laid out directly, with no ticking through the phases, because only the
            // values are under test. The bust count at the end of the loop would also expose busts
            // left over from an earlier layout.
            rig.logic.SetUpBoard();
            int32_t busts = 0;
            for (int32_t k = 0; k < 36; ++k)
            {
                const int32_t value = rig.logic.GetSquareValue(k);
                if (rig.logic.GetSquareState(k) == CPerfectPathLogic::kOutOfPlay)
                {
                    EXPECT_EQ(value, 0) << "out of play " << k;
                    continue;
                }
                if (value == CPerfectPathLogic::kBust)
                {
                    ++busts;
                    continue;
                }
                int32_t nextTo = 0;
                bool twoAway = false;
                ASSERT_EQ(value, ExpectedValue(rig.logic, k, nextTo, twoAway))
                    << "seed " << seed << " round " << round << " square " << k;
                // Here the value must be 3: the bust two steps away may neither lower nor raise
                // what the two neighbours give.
                if (nextTo == 2 && twoAway)
                    ++seen["next to two, two steps from another"];
                if (nextTo == 0 && twoAway)
                    ++seen["two steps only"];
                // Three neighbours reach the cap exactly (3 + 1 = 4) and a fourth must not go past
                // it.
                if (nextTo >= 3)
                    ++seen["next to three or more"];
            }
            int32_t w = 0, h = 0, expected = 0;
            CPerfectPathLogic::GetRoundBoard(round, w, h, expected);
            EXPECT_EQ(busts, expected) << "seed " << seed << " round " << round;
        }
    // Indexing the map with a label that was never counted yields 0, so these checks fail if the
    // seeds stop reaching a case. The labels must match the ones counted above letter for letter.
    EXPECT_GT(seen["next to two, two steps from another"], 0);
    EXPECT_GT(seen["two steps only"], 0);
    EXPECT_GT(seen["next to three or more"], 0);
}

TEST(PerfectPathLogic, ClearingTheFirstBoardWinsItsMoney)
{
    PerfectPathRig rig(0, 7);
    ASSERT_TRUE(rig.TickUntil(5));
    float expected = 0.0f;
    int32_t opened = 0;
    for (int32_t k = 0; k < 36; ++k)
    {
        // Squares outside the 4 x 4 board are not covered and are passed over here along with the
        // bust.
        if (rig.logic.GetSquareState(k) != CPerfectPathLogic::kCovered ||
            rig.logic.GetSquareValue(k) == CPerfectPathLogic::kBust)
            continue;
        // The round must stay open until the last safe square; leaving phase 5 any earlier would
        // mean a win declared too soon.
        EXPECT_EQ(rig.logic.GetPhase(), 5) << "before square " << k;
        expected += float(CPerfectPathLogic::GetSquareMoney(rig.logic.GetSquareValue(k)));
        rig.Open(k);
        ++opened;
        // The amounts are small whole numbers, which a float holds exactly, so plain equality is
        // fine for the running sum.
        EXPECT_EQ(rig.logic.m_RoundWinnings, expected);
    }
    // The first board has 16 squares and one bust, which leaves 15 to open.
    EXPECT_EQ(opened, 15);
    EXPECT_EQ(rig.logic.GetPhase(), 6);
    ASSERT_TRUE(rig.TickUntil(9));
    EXPECT_EQ(rig.logic.m_ResultCode, CPerfectPathLogic::kWonCode);
    EXPECT_EQ(rig.logic.m_bLost, 0);
    EXPECT_EQ(rig.logic.m_GameTotal, expected);
}

TEST(PerfectPathLogic, ABustAfterAllButOneSafeSquareLosesTheGameTotal)
{
    PerfectPathRig rig(1, 11);
    // Set after the rig has started the round and before any tick, so the loss has an earlier
    // total to wipe out.
    rig.logic.m_GameTotal = 500.0f; // won in the round before
    ASSERT_TRUE(rig.TickUntil(5));
    int32_t bust = -1;
    int32_t left = 0;
    for (int32_t k = 0; k < 36; ++k)
        if (rig.logic.GetSquareState(k) == CPerfectPathLogic::kCovered)
        {
            // Counting before the test leaves the first safe square covered and opens the rest. Of
            // the 24 squares 2 are busts, so 21 of the 22 safe ones are opened; opening the last
            // would win the round and there would be no bust to play.
            if (rig.logic.GetSquareValue(k) == CPerfectPathLogic::kBust)
                bust = k;
            else if (++left > 1)
                rig.Open(k);
        }
    ASSERT_NE(bust, -1);
    EXPECT_GT(rig.logic.m_RoundWinnings, 0.0f);
    rig.Open(bust);
    EXPECT_EQ(rig.logic.GetPhase(), 7);
    ASSERT_TRUE(rig.TickUntil(9));
    EXPECT_EQ(rig.logic.m_ResultCode, CPerfectPathLogic::kLostCode);
    EXPECT_EQ(rig.logic.m_bLost, 1);
    EXPECT_EQ(rig.logic.m_RoundWinnings, 0.0f);
    EXPECT_EQ(rig.logic.m_GameTotal, 0.0f);
}

TEST(PerfectPathLogic, ASquareOpenedTwiceOrOutOfPlayPaysNothing)
{
    PerfectPathRig rig(0, 3);
    ASSERT_TRUE(rig.TickUntil(5));
    int32_t safe = -1;
    for (int32_t k = 0; k < 36 && safe < 0; ++k)
        if (rig.logic.GetSquareState(k) == CPerfectPathLogic::kCovered &&
            rig.logic.GetSquareValue(k) != CPerfectPathLogic::kBust)
            safe = k;
    ASSERT_NE(safe, -1);
    rig.Open(safe);
    const float once = rig.logic.m_RoundWinnings;
    EXPECT_GT(once, 0.0f);
    // The list holds the square just opened, two corners of the grid outside the 4 x 4 board, and
    // the numbers just below and just above the range 0 to 35. Each must be dropped within the
    // tick, with the choice back at -1 and the round still open.
    for (int32_t square : {safe, 0, 35, -1, 36})
    {
        rig.Open(square);
        EXPECT_EQ(rig.logic.m_RoundWinnings, once) << square;
        EXPECT_EQ(rig.logic.GetChosenSquare(), -1) << square;
        EXPECT_EQ(rig.logic.GetPhase(), 5) << square;
    }
}

TEST(PerfectPathLogic, TheSkipWordWinsWithTheWinningsSoFar)
{
    PerfectPathRig rig(2, 9);
    ASSERT_TRUE(rig.TickUntil(5));
    int32_t safe = -1;
    for (int32_t k = 0; k < 36 && safe < 0; ++k)
        if (rig.logic.GetSquareState(k) == CPerfectPathLogic::kCovered &&
            rig.logic.GetSquareValue(k) != CPerfectPathLogic::kBust)
            safe = k;
    rig.Open(safe);
    const float winnings = rig.logic.m_RoundWinnings;
    // Letters go in one event at a time, with the character code carried as a float in m_Y. They
    // are handed to the screen, and the win shows in the logic at its next tick.
    for (const char* letter = "QUILTER"; *letter; ++letter)
    {
        CInputEvent typed;
        typed.m_Control = kTypedKeyControl;
        typed.m_Y = float(*letter);
        rig.logic.GetGameScreen()->WatchSkipWord(typed);
    }
    rig.logic.Tick(0.02f);
    EXPECT_EQ(rig.logic.GetPhase(), 6);
    ASSERT_TRUE(rig.TickUntil(9));
    EXPECT_EQ(rig.logic.m_ResultCode, CPerfectPathLogic::kWonCode);
    // The win must neither add money for squares still covered nor take away what was earned.
    EXPECT_EQ(rig.logic.m_RoundWinnings, winnings);
}

namespace
{
class PerfectPathGame : public minigame_test::MiniGamePlay
{
protected:
    // The first covered square holding a bust (or not).
    static int32_t FindSquare(const CPerfectPathLogic& logic, bool bust)
    {
        // Opened squares are no longer covered, so a repeated call moves on to the next match. The
        // result is -1 when none is left, which callers must check before using it as an index.
        for (int32_t k = 0; k < 36; ++k)
            if (logic.GetSquareState(k) == CPerfectPathLogic::kCovered &&
                (logic.GetSquareValue(k) == CPerfectPathLogic::kBust) == bust)
                return k;
        return -1;
    }
    static std::string Button(int32_t square)
    {
        char name[16];
        // The number is padded to two digits to match the element names, so square 7 becomes
        // "but_07".
        std::snprintf(name, sizeof(name), "but_%02d", square);
        return name;
    }
};
} // namespace

TEST_F(PerfectPathGame, PracticeOpensSquaresByClickAndTheSkipWordShowsTheResults)
{
    auto* logic = StartGame<CPerfectPathLogic>(6, "CPerfectPathScreen", true);
    ASSERT_NE(logic, nullptr);
    // Only the 4 x 4 board's buttons show.
    EXPECT_EQ(m_Driver.FindElement("ButG_Main", "but_00")->GetState(), UIState::kHidden);
    EXPECT_EQ(m_Driver.FindElement("ButG_Main", "but_07")->GetState(), UIState::kNormal);
    ASSERT_TRUE(WaitForPhase(*logic, 5));

    float expected = 0.0f;
    for (int turn = 0; turn < 2; ++turn)
    {
        // The second turn finds a different square because the first one has gone out of play by
        // then.
        const int32_t square = FindSquare(*logic, false);
        ASSERT_GE(square, 0);
        expected += float(CPerfectPathLogic::GetSquareMoney(logic->GetSquareValue(square)));
        ASSERT_TRUE(m_Driver.Click("ButG_Main", Button(square)));
        // The click reaches the logic through the running game, so frames have to pass before the
        // square, the winnings and the button are checked.
        m_Driver.RunFrames(2);
        EXPECT_EQ(logic->GetSquareState(square), CPerfectPathLogic::kOutOfPlay);
        EXPECT_EQ(logic->m_RoundWinnings, expected);
        EXPECT_EQ(m_Driver.FindElement("ButG_Main", Button(square))->GetState(),
                  UIState::kDisabled);
    }
    EXPECT_EQ(FieldText("ButG_Main", "textfield_score"), Money(expected));
    // The round is shown counting from one, while the logic's index for this 4 x 4 board is 0.
    EXPECT_EQ(FieldText("ButG_Main", "textfield_round"), "1");

    m_Driver.TypeText("QUILTER");
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults"));
    EXPECT_EQ(logic->m_ResultCode, CPerfectPathLogic::kWonCode);
    EXPECT_EQ(logic->m_GameTotal, expected);
}

TEST_F(PerfectPathGame, ABustClickedEndsTheGameWithNothing)
{
    auto* logic = StartGame<CPerfectPathLogic>(6, "CPerfectPathScreen", true);
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, 5));
    // A safe square is opened first so that there are winnings to lose; otherwise a total of zero
    // at the end would prove little.
    const int32_t safe = FindSquare(*logic, false);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", Button(safe)));
    m_Driver.RunFrames(2);
    EXPECT_GT(logic->m_RoundWinnings, 0.0f);
    const int32_t bust = FindSquare(*logic, true);
    ASSERT_GE(bust, 0);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", Button(bust)));
    EXPECT_TRUE(WaitForPhase(*logic, 7, 10));
    // The loss in practice asks whether to play again.
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen"));
    EXPECT_EQ(logic->m_ResultCode, CPerfectPathLogic::kLostCode);
    EXPECT_EQ(logic->m_bLost, 1);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
}

// Round 1's board is 4 x 4 of the 6 x 6 grid: the ring of squares round it
// is not drawn (the frame covers it), before the bust as after it, when
// every cover lifts; the board's own squares show their covers, and then
// their values.
TEST_F(PerfectPathGame, OnlyTheRoundsBoardIsDrawnAlsoWhenABustOpensEverySquare)
{
    auto* logic = StartGame<CPerfectPathLogic>(6, "CPerfectPathScreen", true);
    ASSERT_NE(logic, nullptr);
    // False means either that the element does not exist or that no drawn piece was found for it.
    // The ring elements are therefore looked up with an assertion below, before their absence from
    // the picture is tested.
    const auto drawn = [this](const char* name, testing_support::CDrawnPiece& piece)
    {
        C3DUIElement* element = m_Driver.FindElement("ButG_Main", name);
        return element && m_Driver.FindDrawnPiece(*element, piece);
    };
    testing_support::CDrawnPiece inner;
    testing_support::CDrawnPiece diagonal;
    testing_support::CDrawnPiece ring;
    // The shuffle before the round deals only the round's board: the
    // ring's squares keep their look under the frame all through it.
    std::map<std::string, uint32_t> ringLooks;
    // The ring has 36 - 16 = 20 squares, each with a node and a cover, so 40 frame numbers are
    // remembered.
    for (int32_t k = 0; k < 36; ++k)
        if (!CPerfectPathLogic::IsSquareInBoard(k, 4, 4))
            for (const char* form : {"node_%02i", "node_cover_%02i"})
            {
                char name[32];
                std::snprintf(name, sizeof(name), form, int(k));
                C3DUIElement* element = m_Driver.FindElement("ButG_Main", name);
                ASSERT_NE(element, nullptr) << name;
                ringLooks[name] = element->GetMultiTextureFrame();
            }
    int shuffled = 0;
    // Frames run one at a time so that a look which changes and then changes back during the
    // shuffle is still caught.
    for (int frame = 0; frame < 200 && logic->GetPhase() < 5; ++frame)
    {
        m_Driver.RunFrames(1);
        shuffled += logic->GetPhase() == 2 ? 1 : 0;
        for (const auto& [name, look] : ringLooks)
            ASSERT_EQ(m_Driver.FindElement("ButG_Main", name)->GetMultiTextureFrame(), look)
                << name << ", frame " << frame;
    }
    // Without a frame seen in phase 2 the loop above would have passed without watching any
    // shuffle.
    EXPECT_GT(shuffled, 0);
    ASSERT_TRUE(WaitForPhase(*logic, 5));
    ASSERT_TRUE(drawn("node_cover_07", inner));
    ASSERT_TRUE(drawn("node_cover_14", diagonal));
    EXPECT_FALSE(drawn("node_cover_00", ring)) << ring.x << "," << ring.y;
    EXPECT_FALSE(drawn("node_cover_35", ring)) << ring.x << "," << ring.y;
    EXPECT_FALSE(drawn("node_00", ring)) << ring.x << "," << ring.y;

    // Square 0 lies one step up and left of square 7 (row 1, column 1).
    const int32_t stepX = diagonal.x - inner.x;
    const int32_t stepY = diagonal.y - inner.y;
    // Stays two pixels inside the piece's edges. A piece 60 wide gives 28, and so a sample of 57
    // by 57 pixels around the centre.
    const int32_t half = (inner.right - inner.left) / 2 - 2;
    const auto region = [&](const testing_support::CFramePicture& picture, int32_t cx, int32_t cy)
    {
        std::vector<uint32_t> pixels;
        for (int32_t y = cy - half; y <= cy + half; ++y)
            for (int32_t x = cx - half; x <= cx + half; ++x)
                pixels.push_back(picture.At(x, y));
        return pixels;
    };
    // The pointer is parked at the same spot before both pictures, so that its position cannot
    // account for a difference between them.
    m_Driver.MoveMouse(2, 2);
    const testing_support::CFramePicture covered = m_Driver.CaptureFrame();

    const int32_t bust = FindSquare(*logic, true);
    ASSERT_GE(bust, 0);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", Button(bust)));
    m_Driver.MoveMouse(2, 2);
    ASSERT_TRUE(WaitForPhase(*logic, 7, 10));
    // Gives the covers time to lift. The phase is checked again afterwards because the picture has
    // to be taken while the opened board is still showing.
    m_Driver.RunFrames(20);
    ASSERT_EQ(logic->GetPhase(), 7);
    const testing_support::CFramePicture opened = m_Driver.CaptureFrame();
    // The board's square 7 now shows its value where its cover was...
    EXPECT_NE(region(covered, inner.x, inner.y), region(opened, inner.x, inner.y));
    // ...and the ring's square 0 shows what it showed before: the frame.
    EXPECT_EQ(region(covered, inner.x - stepX, inner.y - stepY),
              region(opened, inner.x - stepX, inner.y - stepY));
}
