/*
 * Tests the game of pushing cases along a 6 x 6 board until two equal ones touch. A cell holds a
 * case number or -1 when empty, and the value belongs to the case, so it travels with it.
 * RecolourBoard clears the board of matches and RigMatchingPair then prepares one push that makes
 * a chosen pair; the bare rig and the driver fixture both build on them. A push is made in phase
 * 5, its match blinks through phases 2 and 3, and the pair then pays, counts as a strike or loses
 * the game.
 */
#include "game/rules/LuckyShuffleLogic.h"
#include "core/InputEvent.h"
#include "core/Random.h"
#include "game/screens/LuckyShuffleScreen.h"
#include "mesh/MeshInstance.h"
#include "tests/game/MiniGamePlay.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Money values 0..21 with no two neighbours equal.
void RecolourBoard(CLuckyShuffleLogic& logic)
{
    // Cells are filled column by column, so only the left and upper neighbours have new values
    // yet; the right and lower ones compare themselves with this cell later. Two neighbours rule
    // out at most two values, so one of 0, 1 and 2 always fits. Strikes and busts are overwritten
    // as well, which leaves the board with money values only.
    for (int32_t c = 0; c < 6; ++c)
        for (int32_t r = 0; r < 6; ++r)
        {
            const int32_t here = logic.GetCell(r, c);
            if (here < 0)
                continue;
            for (int32_t v = 0; v < 22; ++v)
            {
                const int32_t left = c > 0 ? logic.GetCell(r, c - 1) : -1;
                const int32_t up = r > 0 ? logic.GetCell(r - 1, c) : -1;
                // An empty neighbour reads -1 and rules nothing out; testing for it first also
                // keeps -1 from being used as a case number.
                if ((left < 0 || logic.GetCaseValue(left) != v) &&
                    (up < 0 || logic.GetCaseValue(up) != v))
                {
                    logic.SetCaseValue(here, v);
                    break;
                }
            }
        }
}
// Rigs the board so that pushing the returned line brings two cases of
// value v together, and nothing else matches; -1 when no line can.
int32_t RigMatchingPair(CLuckyShuffleLogic& logic, int32_t v)
{
    RecolourBoard(logic);
    // Only the cells are saved, because the trial pushes below move cases without changing their
    // values.
    int32_t before[36];
    for (int32_t i = 0; i < 36; ++i)
        before[i] = logic.GetCell(i / 6, i % 6);
    for (int32_t line = 0; line < 24; ++line)
    {
        logic.SlideLine(line);
        // SlideLine also scans for matches, so the list is emptied to keep a trial from leaving
        // entries behind.
        logic.ClearMatches();
        int32_t moved = -1, to = -1;
        // Two cells change in a push, the one filled and the one left empty; the test for a case
        // number picks the filled one. When nothing moved, moved stays -1 and the line is passed
        // over.
        for (int32_t i = 0; i < 36; ++i)
            if (logic.GetCell(i / 6, i % 6) != before[i] && logic.GetCell(i / 6, i % 6) >= 0)
                moved = logic.GetCell(i / 6, i % 6), to = i;
        int32_t partner = -1;
        if (moved >= 0)
        {
            const int32_t r = to / 6, c = to % 6;
            const int32_t near[4][2] = {{r, c - 1}, {r, c + 1}, {r - 1, c}, {r + 1, c}};
            // The last occupied neighbour wins, in the order left, right, above, below. The bounds
            // are tested before GetCell is called.
            for (const auto& n : near)
                if (n[0] >= 0 && n[0] < 6 && n[1] >= 0 && n[1] < 6 &&
                    logic.GetCell(n[0], n[1]) >= 0 && logic.GetCell(n[0], n[1]) != moved)
                    partner = logic.GetCell(n[0], n[1]);
        }
        // The cells go back before the values are set, so the pair is rigged on the board as it
        // was before the push.
        for (int32_t i = 0; i < 36; ++i)
            logic.SetCell(i / 6, i % 6, before[i]);
        if (partner < 0)
            continue;
        logic.SetCaseValue(moved, v);
        logic.SetCaseValue(partner, v);
        // The pair must not touch yet, or it would match without the push.
        bool early = false;
        for (int32_t i = 0; i < 36; ++i)
            early = early || logic.FindNeighbourMatch(i / 6, i % 6) != 0;
        if (!early)
            return line;
        // Takes the two rigged values off again, so that the next line starts from a board without
        // matches.
        RecolourBoard(logic);
    }
    return -1;
}

// A logic with an unbuilt screen of its own (no world), playing in a folder
// that holds the tuning file given.
struct LuckyShuffleRig
{
    explicit LuckyShuffleRig(const std::string& ini, uint32_t seed = 5)
    {
        // An empty text writes no file at all, which lets a test play without any tuning.
        if (!ini.empty())
        {
            std::filesystem::create_directories(dir.Path() / "data/ui/ingame/LuckyShuffle");
            std::ofstream(dir.Path() / "data/ui/ingame/LuckyShuffle/LuckyShuffle.ini")
                << "[GameData]\r\n"
                << ini;
        }
        // The seed and the file both have to be in place before StartRound, which reads the tuning
        // and deals the cases.
        EngineSrand(seed);
        logic.StartRound();
    }
    ~LuckyShuffleRig()
    {
        // No world owns this screen, so the rig deletes it. This body runs before the logic member
        // is destroyed, and the null keeps the logic from holding a dangling pointer by then.
        delete logic.GetGameScreen();
        logic.SetGameScreen(nullptr);
    }
    bool TickUntil(int32_t phase)
    {
        // 3000 ticks of 0.02 make 60 seconds of game time, after which the wait gives up instead
        // of hanging. A phase already reached takes no tick.
        for (int i = 0; i < 3000 && logic.GetPhase() != phase; ++i)
            logic.Tick(0.02f);
        return logic.GetPhase() == phase;
    }
    void Recolour() { RecolourBoard(logic); }
    int32_t RigPair(int32_t v) { return RigMatchingPair(logic, v); }
    // Plays one push of a rigged pair to the next phase after the blink.
    void PlayPair(int32_t v)
    {
        // The pair is rigged only in phase 5, when the deal is over and a push is awaited. The
        // asserts here leave only this method, so a failed step does not stop the calling test.
        ASSERT_TRUE(TickUntil(5));
        const int32_t line = RigPair(v);
        ASSERT_GE(line, 0);
        // The selected line is acted on in the next tick, which pushes it, finds the match and
        // enters phase 2.
        logic.SetSelectedLine(line);
        logic.Tick(0.02f);
        ASSERT_EQ(logic.GetPhase(), 2);
        ASSERT_EQ(logic.GetMatchCount(), 2u);
        for (int i = 0; i < 3000 && (logic.GetPhase() == 2 || logic.GetPhase() == 3); ++i)
            logic.Tick(0.02f);
    }
    // Declared before the logic, so the folder is the working directory before the logic is built
    // and until after it is gone.
    testing_support::ScopedWorkingDir dir;
    CLuckyShuffleLogic logic;
};

// Of 34 cases, 6 strikes and 2 busts leave 26 for money, or 13 pairs. The goal is far above what
// one pair pays, so a round goes on after a money pair.
const char* const kTuning = "Level1_MaxValue=24\r\nLevel1_Goal=1000000\r\nLevel1_Strikes=6\r\n"
                            "Level1_Busts=2\r\n";
} // namespace

TEST(LuckyShuffleLogic, TuningIsReadAndKeptWithinTheCases)
{
    struct Case
    {
        const char* ini;
        int32_t top, strikes, busts;
        bool unmatched; // values varied enough for the shuffle to part every pair
    };
    // A top value outside 1 to 24 becomes 23. Strikes are held between 0 and the 34 cases, and
    // busts get at most what the strikes leave: 30 strikes leave room for 4 of 10 busts, and 50
    // strikes become 34 and leave none. A number too large for an integer ends the same way, as
    // top value 23 and 34 strikes.
    const Case cases[] = {
        {"", 23, 0, 0, true}, // no file: a missing top value would leave no value index
        {"Level1_MaxValue=0\r\n", 23, 0, 0, true},
        {"Level1_MaxValue=25\r\n", 23, 0, 0, true},
        {"Level1_MaxValue=-2\r\n", 23, 0, 0, true},
        {"Level1_MaxValue=1\r\nLevel1_Strikes=2\r\nLevel1_Busts=2\r\n", 1, 2, 2, false},
        {"Level1_MaxValue=24\r\nLevel1_Strikes=30\r\nLevel1_Busts=10\r\n", 24, 30, 4, false},
        {"Level1_MaxValue=12\r\nLevel1_Strikes=50\r\nLevel1_Busts=9\r\n", 12, 34, 0, false},
        {"Level1_MaxValue=16\r\nLevel1_Strikes=4\r\nLevel1_Busts=2\r\n", 16, 4, 2, true},
        {"Level1_Strikes=-3\r\nLevel1_Busts=-1\r\n", 23, 0, 0, true},
        {"Level1_MaxValue=99999999999\r\nLevel1_Strikes=99999999999\r\n", 23, 34, 0, false},
    };
    for (const Case& c : cases)
    {
        LuckyShuffleRig rig(c.ini);
        EXPECT_EQ(rig.logic.GetTopValue(), c.top) << c.ini;
        EXPECT_EQ(rig.logic.GetStrikeCases(), c.strikes) << c.ini;
        EXPECT_EQ(rig.logic.GetBustCases(), c.busts) << c.ini;
        int32_t counts[26] = {};
        for (int32_t k = 0; k < 34; ++k)
        {
            const int32_t value = rig.logic.GetCaseValue(k);
            // Money values run from 0 to 23, a strike is 24 and a bust 25. The check comes before
            // the count because the value is the index into counts.
            ASSERT_TRUE(value >= 0 && value <= 25) << c.ini;
            // The top value itself is not dealt: with a top of 12 the money cases hold 0 to 11.
            ASSERT_TRUE(value >= 24 || value < c.top) << c.ini;
            ++counts[value];
        }
        EXPECT_EQ(counts[24], c.strikes) << c.ini;
        EXPECT_EQ(counts[25], c.busts) << c.ini;
        // The first round's board: two empty cells at the bottom right.
        EXPECT_EQ(rig.logic.GetCell(4, 5), -1);
        EXPECT_EQ(rig.logic.GetCell(5, 5), -1);
        for (int32_t i = 0; i < 36 && c.unmatched; ++i)
            EXPECT_EQ(rig.logic.FindNeighbourMatch(i / 6, i % 6), 0) << c.ini << " cell " << i;
    }
}

TEST(LuckyShuffleLogic, TheGoalIsWhatTheCompletePairsPay)
{
    // 33 money cases (one strike): sixteen pairs and a case without a twin,
    // whose value no push can ever collect.
    LuckyShuffleRig odd("Level1_MaxValue=24\r\nLevel1_Goal=99999999\r\nLevel1_Strikes=1\r\n");
    // Pairs are dealt from the highest value down, so sixteen of them take 23 to 8 and the lone
    // case gets 7. Their sum is the most the board can pay, and the huge goal in the file is
    // lowered to it.
    int32_t pairs = 0;
    for (int32_t v = 23; v >= 8; --v)
        pairs += CLuckyShuffleLogic::GetValueDollars(v);
    EXPECT_EQ(odd.logic.GetCashGoal(), pairs);
    int32_t seen[24] = {};
    for (int32_t k = 0; k < 34; ++k)
        if (odd.logic.GetCaseValue(k) < 24)
            ++seen[odd.logic.GetCaseValue(k)];
    EXPECT_EQ(seen[7], 1); // the lone case
    // Collecting every pair wins; the lone case is left.
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 6; ++c)
        {
            const int32_t k = odd.logic.GetCell(r, c);
            if (k >= 0 && odd.logic.GetCaseValue(k) < 24 && odd.logic.GetCaseValue(k) != 7)
                odd.logic.CollectCase(r, c);
        }
    // Both cases of each value were collected, yet the sum holds each value's dollars once: the
    // amount is for the pair, not for each case.
    EXPECT_EQ(odd.logic.m_RoundWinnings, float(pairs));
    EXPECT_TRUE(odd.logic.IsRoundWon());

    // A goal within reach stays; top value 1 fills every pair with $1.
    LuckyShuffleRig low("Level1_MaxValue=1\r\nLevel1_Goal=10\r\n");
    EXPECT_EQ(low.logic.GetCashGoal(), 10);
    LuckyShuffleRig ones("Level1_MaxValue=1\r\nLevel1_Goal=100\r\n");
    // All 34 cases hold value 0, which makes 17 pairs of $1, so the goal of 100 drops to 17.
    EXPECT_EQ(ones.logic.GetCashGoal(), 17);
}

TEST(LuckyShuffleLogic, PushesMoveTheCaseNextToAnEmptyCell)
{
    struct Push
    {
        // Line r pushes row r right, 6 + c pushes column c up, 17 - r pushes row r left and 23 - c
        // pushes column c down.
        int32_t line;
        bool moves;
        int32_t fromRow, fromColumn, toRow, toColumn;
    };
    // The empty cells are (4, 5) and (5, 5).
    const Push pushes[] = {
        {0, false, 0, 0, 0, 0},  // row 0 right: full
        {4, true, 4, 4, 4, 5},   // row 4 right
        {13, false, 0, 0, 0, 0}, // row 4 left: the hole is at the wrong end
        {6 + 5, true, 5, 5, 4, 5},   {23 - 5, true, 3, 5, 4, 5}, // column 5 down
        {17 - 5, false, 0, 0, 0, 0},
    };
    for (const Push& push : pushes)
    {
        LuckyShuffleRig fresh(kTuning);
        // Without this a match already on the board could make a push that moves nothing return
        // true.
        fresh.Recolour();
        int32_t before[36];
        for (int32_t i = 0; i < 36; ++i)
            before[i] = fresh.logic.GetCell(i / 6, i % 6);
        const int32_t moving = fresh.logic.GetCell(push.fromRow, push.fromColumn);
        // The result tells whether the scan found a match, not whether a case moved, so movement
        // is read from the cells.
        const bool matched = fresh.logic.SlideLine(push.line);
        if (!push.moves)
        {
            EXPECT_FALSE(matched) << push.line;
            for (int32_t i = 0; i < 36; ++i)
                EXPECT_EQ(fresh.logic.GetCell(i / 6, i % 6), before[i]) << push.line;
            continue;
        }
        if (moving < 0)
        {
            // Line 11 pushes column 5 up: (5, 5) is empty too, nothing moves.
            for (int32_t i = 0; i < 36; ++i)
                EXPECT_EQ(fresh.logic.GetCell(i / 6, i % 6), before[i]) << push.line;
            continue;
        }
        // One push moves a single case by one cell and leaves its old cell empty; the rest of the
        // line stays.
        EXPECT_EQ(fresh.logic.GetCell(push.toRow, push.toColumn), moving) << push.line;
        EXPECT_EQ(fresh.logic.GetCell(push.fromRow, push.fromColumn), -1) << push.line;
    }
}

TEST(LuckyShuffleLogic, ThreeEqualInALinePayOnePair)
{
    LuckyShuffleRig rig(kTuning);
    rig.Recolour();
    for (int32_t column = 0; column < 3; ++column)
        rig.logic.SetCaseValue(rig.logic.GetCell(0, column), 23);
    // Row 0 is full, so the push moves nothing, but the scan still runs.
    EXPECT_TRUE(rig.logic.SlideLine(0));
    // The scan stops at a pair: the third equal case stays off the list, so an odd one cannot be
    // collected for nothing.
    ASSERT_EQ(rig.logic.GetMatchCount(), 2u);
    EXPECT_TRUE(rig.logic.IsInMatchList(0, 0));
    EXPECT_TRUE(rig.logic.IsInMatchList(0, 1));
    EXPECT_FALSE(rig.logic.IsInMatchList(0, 2));
    for (int32_t column = 0; column < 2; ++column)
        rig.logic.CollectCase(0, column);
    EXPECT_EQ(rig.logic.m_RoundWinnings, float(CLuckyShuffleLogic::GetValueDollars(23)));
}

TEST(LuckyShuffleLogic, MatchedStrikesCountAndTheThirdLoses)
{
    LuckyShuffleRig rig(kTuning);
    // A total above zero makes the loss visible when it drops to 0.
    rig.logic.m_GameTotal = 700.0f;
    for (int32_t strike = 1; strike <= 3; ++strike)
    {
        // Each pass recolours the cases and rigs a new pair, so the strikes dealt by the tuning
        // play no part. The first two strikes lead to phase 6 and from there back to phase 5,
        // where PlayPair waits.
        rig.PlayPair(CLuckyShuffleLogic::kStrike);
        if (strike < 3)
        {
            EXPECT_EQ(rig.logic.GetStrikes(), strike);
            EXPECT_EQ(rig.logic.GetPhase(), 6);
        }
    }
    ASSERT_TRUE(rig.TickUntil(10));
    EXPECT_EQ(rig.logic.m_ResultCode, CLuckyShuffleLogic::kStruckOutCode);
    EXPECT_EQ(rig.logic.m_bLost, 1);
    EXPECT_EQ(rig.logic.m_GameTotal, 0.0f);
}

TEST(LuckyShuffleLogic, ABustPairLosesAndAMoneyPairPays)
{
    LuckyShuffleRig money(kTuning);
    money.PlayPair(23);
    EXPECT_EQ(money.logic.m_RoundWinnings, 6500.0f);
    // The pair pays $6500, below the goal, so the game returns to wait for the next push.
    EXPECT_TRUE(money.TickUntil(5));

    LuckyShuffleRig bust(kTuning);
    bust.logic.m_GameTotal = 700.0f;
    bust.PlayPair(CLuckyShuffleLogic::kBust);
    EXPECT_EQ(bust.logic.GetPhase(), 7);
    ASSERT_TRUE(bust.TickUntil(10));
    EXPECT_EQ(bust.logic.m_ResultCode, CLuckyShuffleLogic::kBustCode);
    EXPECT_EQ(bust.logic.m_bLost, 1);
    EXPECT_EQ(bust.logic.m_RoundWinnings, 0.0f);
    EXPECT_EQ(bust.logic.m_GameTotal, 0.0f);
}

TEST(LuckyShuffleScreen, CellsArePlacedAlongTheBoardAxes)
{
    const CVector3 a = {0.0f, -300.0f, 0.0f};
    const CVector3 b = {0.0f, 0.0f, -250.0f};
    struct Cell
    {
        int32_t row, column;
        CVector3 offset;
    };
    // Six cells have five steps between them. A row step is minus a fifth of a, so -300 gives 60,
    // while a column step is plus a fifth of b, so -250 gives -50; the signs differ on purpose in
    // the expected offsets.
    const Cell cells[] = {
        {0, 0, {0.0f, 0.0f, 0.0f}},
        {1, 0, {0.0f, 60.0f, 0.0f}},
        {0, 1, {0.0f, 0.0f, -50.0f}},
        {5, 5, {0.0f, 300.0f, -250.0f}},
    };
    for (const Cell& cell : cells)
    {
        const CVector3 o = CLuckyShuffleScreen::GetCellOffset(a, b, cell.row, cell.column);
        EXPECT_FLOAT_EQ(o.x, cell.offset.x);
        EXPECT_FLOAT_EQ(o.y, cell.offset.y) << cell.row << "," << cell.column;
        EXPECT_FLOAT_EQ(o.z, cell.offset.z) << cell.row << "," << cell.column;
    }
}

TEST(LuckyShuffleLogic, TheSkipWordWinsWithTheGoalAndOneMore)
{
    LuckyShuffleRig rig(kTuning);
    ASSERT_TRUE(rig.TickUntil(5));
    // The letters are lower case here and upper case in the driver test below; the word works both
    // ways.
    for (const char* letter = "quilter"; *letter; ++letter)
    {
        CInputEvent typed;
        typed.m_Control = kTypedKeyControl;
        // A typed key carries its character code in m_Y, as a float.
        typed.m_Y = float(*letter);
        rig.logic.GetGameScreen()->WatchSkipWord(typed);
    }
    // The finished word takes effect in the next tick, which sets the winnings to one above the
    // goal.
    rig.logic.Tick(0.02f);
    EXPECT_EQ(rig.logic.m_RoundWinnings, float(rig.logic.GetCashGoal() + 1));
    ASSERT_TRUE(rig.TickUntil(10));
    EXPECT_EQ(rig.logic.m_ResultCode, CLuckyShuffleLogic::kWonCode);
    EXPECT_EQ(rig.logic.m_bLost, 0);
}

namespace
{
class LuckyShuffleGame : public minigame_test::MiniGamePlay
{
protected:
    static std::string Arrow(int32_t line)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "but_%02d", line);
        return name;
    }
    // Rigs a pair of value v for a push and clicks that push's arrow.
    ::testing::AssertionResult PushPair(CLuckyShuffleLogic& logic, int32_t v)
    {
        if (!WaitForPhase(logic, 5))
            return ::testing::AssertionFailure() << "no phase 5, phase " << logic.GetPhase();
        // The arrows come in with their look's transition, which takes no
        // clicks; a player sees them first.
        m_Driver.RunFrames(20);
        // Rigged after the frames have run and just before the click, so no frame passes between
        // the trial pushes and the real one.
        const int32_t line = RigMatchingPair(logic, v);
        if (line < 0)
            return ::testing::AssertionFailure() << "no push makes a pair";
        return m_Driver.Click("ButG_Main", Arrow(line));
    }
};
} // namespace

TEST_F(LuckyShuffleGame, PracticeMatchesAPairByArrowAndTheSkipWordWins)
{
    auto* logic = StartGame<CLuckyShuffleLogic>(7, "CLuckyShuffleScreen", true);
    ASSERT_NE(logic, nullptr);
    // The generated tuning of the first level.
    EXPECT_EQ(logic->GetTopValue(), 8);
    EXPECT_EQ(logic->GetCashGoal(), 200);
    EXPECT_EQ(logic->GetStrikeCases(), 2);
    // The arrows stay hidden until the reveal is over.
    EXPECT_EQ(m_Driver.FindElement("ButG_Main", "but_00")->GetState(), UIState::kHidden);

    ASSERT_TRUE(PushPair(*logic, 6)); // $100 a pair
    EXPECT_TRUE(WaitForPhase(*logic, 3));
    // $100 is short of the goal of $200, so the round goes back to waiting for a push.
    ASSERT_TRUE(WaitForPhase(*logic, 5));
    EXPECT_EQ(logic->m_RoundWinnings, 100.0f);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_score"), "Your Cash:\n" + Money(100));
    EXPECT_EQ(FieldText("ButG_Main", "textfield_goal"), "Cash Goal:\n" + Money(200));

    m_Driver.TypeText("QUILTER");
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults"));
    EXPECT_EQ(logic->m_ResultCode, CLuckyShuffleLogic::kWonCode);
    // The skip word sets the winnings instead of adding to them: goal 200 plus 1 gives 201, and
    // the $100 already won is not on top.
    EXPECT_EQ(logic->m_GameTotal, 201.0f);
}

TEST_F(LuckyShuffleGame, APairOfBustCasesLosesEverything)
{
    auto* logic = StartGame<CLuckyShuffleLogic>(7, "CLuckyShuffleScreen", true);
    ASSERT_NE(logic, nullptr);
    // The pair is rigged with bust values, so the test does not depend on where the deal put the
    // busts.
    ASSERT_TRUE(PushPair(*logic, CLuckyShuffleLogic::kBust));
    EXPECT_TRUE(WaitForPhase(*logic, 7));
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 900));
    EXPECT_EQ(logic->m_ResultCode, CLuckyShuffleLogic::kBustCode);
    EXPECT_EQ(logic->m_bLost, 1);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
}

TEST_F(LuckyShuffleGame, EveryCaseShowsAtItsOwnRowAndColumnFacingThePlayer)
{
    auto* logic = StartGame<CLuckyShuffleLogic>(7, "CLuckyShuffleScreen", true);
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(WaitForPhase(*logic, 5));
    m_Driver.RunFrames(2);
    // The board's cells are 60 pixels apart: one screen unit a pixel, y to
    // the left and z up. Each case's box sits where its cell is, measured
    // from the first case found.
    auto box = [&](int32_t k) -> CMeshInstance*
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Node_Box_%02d", int(k));
        C3DUIElement* element = m_Driver.FindElement("ButG_Main", name);
        return element ? element->GetMeshInstance() : nullptr;
    };
    int32_t firstRow = -1, firstColumn = -1;
    CVector3 first{};
    int32_t cases = 0;
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 6; ++c)
        {
            const int32_t k = logic->GetCell(r, c);
            if (k < 0)
                continue;
            CMeshInstance* node = box(k);
            ASSERT_NE(node, nullptr) << k;
            // Positions are compared in world space, and the two ones on the diagonal below mean
            // that the box is not turned.
            const CXForm& world = node->GetWorldXForm();
            // The box faces the camera as every panel of the screen does.
            EXPECT_NEAR(world.orientation.row[0].x, 1.0f, 1e-3f) << k;
            EXPECT_NEAR(world.orientation.row[1].y, 1.0f, 1e-3f) << k;
            if (firstRow < 0)
            {
                firstRow = r, firstColumn = c, first = world.position;
                continue;
            }
            ++cases;
            // y grows to the left, so a case two columns to the right of the first lies 120 lower
            // in y; z falls by 60 a row in the same way.
            EXPECT_NEAR(world.position.y, first.y - 60.0f * float(c - firstColumn), 0.5f)
                << "case " << k << " at row " << r << ", column " << c;
            EXPECT_NEAR(world.position.z, first.z - 60.0f * float(r - firstRow), 0.5f)
                << "case " << k << " at row " << r << ", column " << c;
        }
    // The first of the 34 cases is the reference and is not counted.
    EXPECT_EQ(cases, 33);
}
