// Hunting: the board's set-up and the tile pictures on their own, the
// rules on the generated board in a bare world, then a won round and a
// lost game played through the input manager with the hovered tile's
// pixels.
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/HuntingLogic.h"
#include "game/screens/HuntingScreen.h"
#include "game/screens/Results.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"
#include "tests/game/MiniGamePlay.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
using Hunt = CHuntingLogic;

// The contents of amount `number`'s strip and what lies right after it,
// read from its dollar sign along its direction.
std::vector<int32_t> HuntingStrip(const Hunt& logic, int32_t number)
{
    for (int32_t c = 0; c < Hunt::kMaxGrid; ++c)
        for (int32_t r = 0; r < Hunt::kMaxGrid; ++r)
        {
            if (logic.GetContent(c, r) != Hunt::kDollar || logic.GetAmountNumber(c, r) != number)
                continue;
            const bool alongColumns = logic.GetAmountNumber(c + 1, r) == number;
            std::vector<int32_t> strip;
            for (int32_t k = 0; k < Hunt::kMaxGrid; ++k)
            {
                const int32_t cc = alongColumns ? c + k : c;
                const int32_t rr = alongColumns ? r : r + k;
                if (cc >= logic.GetGridSize() || rr >= logic.GetGridSize())
                    break;
                strip.push_back(logic.GetContent(cc, rr));
                if (logic.GetAmountNumber(cc, rr) != number)
                    break;
            }
            return strip;
        }
    return {};
}

// Every cell of the board with that content.
std::vector<std::pair<int32_t, int32_t>> HuntingCellsWith(const Hunt& logic, int32_t low,
                                                          int32_t high)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t c = 0; c < logic.GetGridSize(); ++c)
        for (int32_t r = 0; r < logic.GetGridSize(); ++r)
            if (logic.GetContent(c, r) >= low && logic.GetContent(c, r) <= high)
                cells.emplace_back(c, r);
    return cells;
}
} // namespace

TEST(HuntingRules, AmountsAreStripsOfTheirDigitsAndATrailingBankerIsNotPartOfThem)
{
    Hunt logic;
    int32_t withBanker = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        EngineSrand(seed);
        logic.SetUpBoardWith(6, 10, 1, {250.0f, 70.0f});
        EXPECT_EQ(logic.GetBoardTotal(), 320);
        EXPECT_EQ(logic.GetGuessesLeft(), 10);
        std::vector<int32_t> first = HuntingStrip(logic, 1);
        ASSERT_GE(first.size(), 4u);
        EXPECT_EQ(std::vector<int32_t>(first.begin(), first.begin() + 4),
                  (std::vector<int32_t>{Hunt::kDollar, 5, 8, 3}));
        // What follows the strip, when anything: a Banker of no amount.
        if (first.size() == 5 && first[4] == Hunt::kBanker)
            ++withBanker;
        const std::vector<int32_t> second = HuntingStrip(logic, 2);
        ASSERT_GE(second.size(), 3u);
        EXPECT_EQ(std::vector<int32_t>(second.begin(), second.begin() + 3),
                  (std::vector<int32_t>{Hunt::kDollar, 10, 3}));
        // One Banker in all, at a strip's end or loose.
        EXPECT_EQ(HuntingCellsWith(logic, Hunt::kBanker, Hunt::kBanker).size(), 1u);
    }
    EXPECT_GT(withBanker, 0);
}

TEST(HuntingRules, AmountsWithoutRoomAreLeftOutOfTheBoardAndItsTotal)
{
    struct Case
    {
        int32_t side;
        std::vector<float> amounts;
        bool logged;
    };
    const Case cases[] = {
        // "$12345" is longer than the side: left out at once.
        {4, {100.0f, 12345.0f}, false},
        // Five strips of four on sixteen tiles can never all fit: the
        // set-up gives up starting over and leaves out what found no room.
        {4, {100.0f, 200.0f, 300.0f, 400.0f, 500.0f}, true},
        // A side below 4 reads as 12.
        {2, {100.0f}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "side " << c.side << ", " << c.amounts.size());
        EngineSrand(5);
        testing_support::LogCapture log;
        Hunt logic;
        logic.SetUpBoardWith(c.side, 5, 0, c.amounts);
        EXPECT_EQ(log.Contains("CHuntingLogic: no room for the amount"), c.logged) << log.Text();
        // The total is the sum of the amounts that are on the board.
        int32_t onBoard = 0;
        for (size_t i = 0; i < c.amounts.size(); ++i)
            if (!HuntingStrip(logic, int32_t(i) + 1).empty())
                onBoard += int32_t(c.amounts[i]);
        EXPECT_EQ(logic.GetBoardTotal(), onBoard);
        EXPECT_GT(onBoard, 0);
        EXPECT_EQ(logic.GetGridSize(), c.side < 4 ? 12 : c.side);
    }
}

TEST(HuntingRules, FramesShowCoveredTilesContentsAndFoundAmountsLit)
{
    EngineSrand(9);
    Hunt logic;
    logic.SetUpBoardWith(6, 10, 0, {70.0f});
    const auto strip = HuntingCellsWith(logic, Hunt::kDigitZero, Hunt::kDollar);
    ASSERT_EQ(strip.size(), 3u);
    const auto [c0, r0] = strip[0];
    // Not shown before the covering sweep; every board tile after it.
    EXPECT_EQ(logic.GetCellFrame(c0, r0), -1);
    while (!logic.SweepColumn(Hunt::kCovered))
    {
    }
    for (int32_t c = 0; c < Hunt::kMaxGrid; ++c)
        for (int32_t r = 0; r < Hunt::kMaxGrid; ++r)
            ASSERT_EQ(logic.GetCellFrame(c, r), c < 6 && r < 6 ? 0 : -1) << c << "," << r;
    EXPECT_EQ(logic.GetCellFrame(-1, 0), -1);
    EXPECT_EQ(logic.GetCellFrame(0, 12), -1);

    // Two of three tiles uncovered: their contents, the amount not found.
    for (size_t i = 0; i < 2; ++i)
        logic.SetState(strip[i].first, strip[i].second, Hunt::kUncovered);
    EXPECT_FALSE(logic.CheckAmountFound(strip[1].first, strip[1].second));
    EXPECT_EQ(logic.GetCellFrame(strip[1].first, strip[1].second),
              logic.GetContent(strip[1].first, strip[1].second));
    // The last one finds it: every tile of the amount shows its lit picture.
    logic.SetState(strip[2].first, strip[2].second, Hunt::kUncovered);
    EXPECT_TRUE(logic.CheckAmountFound(strip[2].first, strip[2].second));
    for (const auto& [c, r] : strip)
        EXPECT_EQ(logic.GetCellFrame(c, r), logic.GetContent(c, r) + 12);
    EXPECT_STREQ(CHuntingUIElement::GetFramePicture(25),
                 "DATA/UI/ingame/HuntingForDollars/Tile_$_y.tga");
}

TEST(HuntingRules, BrokenTuningLaysOutABoardOfWholeAmountsInBoundedTime)
{
    struct Case
    {
        const char* ini;
        int32_t side;
        int64_t total;
        int32_t bankers;
        const char* logged;
    };
    const Case cases[] = {
        // Nothing at all: a 12 x 12 board with no amounts, won at once.
        {"", 12, 0, 0, nullptr},
        {"[GameData]\nGridSize1=abc\nValues1=x, y\n", 12, 0, 0, nullptr},
        // Negative and oversized amounts are not strips a board can show.
        {"[GameData]\nGridSize1=8\nValues1=-250, 1e30, 40\n", 8, 40, 0,
         "CHuntingLogic: the amount -250 is not one a strip can show"},
        // More Bankers than tiles: as many as there are free tiles, no more.
        {"[GameData]\nGridSize1=4\nBankers1=1e12\nValues1=100\n", 4, 100, 12, nullptr},
        // Many of the largest amounts: a total wider than 32 bits.
        {"[GameData]\nGridSize1=12\nValues1=900000000, 900000000, 900000000\n", 12, 2700000000, 0,
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        testing_support::TempDir folder;
        std::filesystem::create_directories(folder.Path() / "data/ui/ingame/HuntingForDollars");
        std::ofstream(folder.Path() / "data/ui/ingame/HuntingForDollars/HuntingForDollars.ini",
                      std::ios::binary)
            << c.ini;
        fairpick_test::CScopedWorkingFolder inFolder(folder.Path());
        testing_support::LogCapture log;
        EngineSrand(3);
        Hunt logic;
        logic.SetUpBoard();
        EXPECT_EQ(logic.GetGridSize(), c.side);
        EXPECT_EQ(logic.GetBoardTotal(), c.total);
        EXPECT_EQ(HuntingCellsWith(logic, Hunt::kBanker, Hunt::kBanker).size(), size_t(c.bankers));
        EXPECT_TRUE(!c.logged || log.Contains(c.logged)) << log.Text();
    }
}

namespace
{
class HuntingTest : public fairpick_test::CBareGameTest<Hunt, CHuntingScreen>
{
protected:
    void SetUp() override
    {
        StartGame(16, &Hunt::GetHuntingScreen);
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_Screen->GetGridElement(), nullptr);
    }
    // A round of the round index on its ini tuning, run to play.
    void PlayRound(int32_t roundIndex)
    {
        m_Logic->m_RoundIndex = int8_t(roundIndex);
        m_Logic->StartRound();
        ASSERT_TRUE(RunTo(Hunt::kPhasePlay));
    }
};
} // namespace

TEST_F(HuntingTest, TilesAndTheHitAreaFollowTheGridSize)
{
    struct Case
    {
        int32_t side;
        float width, height;
    };
    for (const Case& c : {Case{6, 63, 61}, Case{9, 42, 40}, Case{12, 31, 30}})
    {
        m_Logic->SetUpBoardWith(c.side, 1, 0, {});
        m_Screen->SetGridSize(c.side);
        EXPECT_EQ(m_Screen->GetTileWidth(), c.width) << c.side;
        EXPECT_EQ(m_Screen->GetTileHeight(), c.height) << c.side;
    }
    // n = 12: the clickable area ends at x 577 and y 488.
    struct Point
    {
        int32_t x, y;
        bool inside;
        int32_t column, row;
    };
    const Point points[] = {
        {205, 128, true, 0, 0},  {576, 487, true, 11, 11}, {577, 300, false, 0, 0},
        {300, 488, false, 0, 0}, {204, 300, false, 0, 0},  {300, 127, false, 0, 0},
        {236, 158, true, 1, 1},  {235, 157, true, 0, 0},
    };
    for (const Point& p : points)
    {
        int32_t column = -1;
        int32_t row = -1;
        EXPECT_EQ(m_Screen->TileAt(p.x, p.y, column, row), p.inside) << p.x << "," << p.y;
        if (p.inside)
        {
            EXPECT_EQ(column, p.column) << p.x;
            EXPECT_EQ(row, p.row) << p.y;
        }
    }
    // A larger window's cursor is brought to the 800 x 600 layout first.
    struct Window
    {
        int32_t x, y, width, height, layoutX, layoutY;
    };
    for (const Window& w :
         {Window{1152, 975, 1600, 1200, 576, 487}, Window{1154, 976, 1600, 1200, 577, 488},
          Window{576, 487, 800, 600, 576, 487}, Window{10, 10, 0, 0, 10, 10}})
    {
        int32_t x = 0;
        int32_t y = 0;
        CHuntingScreen::ToLayoutPixels(w.x, w.y, w.width, w.height, x, y);
        EXPECT_EQ(x, w.layoutX) << w.width;
        EXPECT_EQ(y, w.layoutY) << w.width;
    }
}

TEST_F(HuntingTest, BankersCostNoGuessAndTheThirdBustsWithGuessesLeft)
{
    PlayRound(3); // three Bankers
    m_Logic->m_GameTotal = 800.0f;
    const auto bankers = HuntingCellsWith(*m_Logic, Hunt::kBanker, Hunt::kBanker);
    ASSERT_GE(bankers.size(), 3u);
    const int32_t guesses = m_Logic->GetGuessesLeft();
    for (int32_t strike = 1; strike <= 3; ++strike)
    {
        SCOPED_TRACE(testing::Message() << "Banker " << strike);
        ASSERT_EQ(m_Logic->GetPhase(), Hunt::kPhasePlay);
        m_Logic->RevealCell(bankers[size_t(strike - 1)].first, bankers[size_t(strike - 1)].second);
        EXPECT_EQ(m_Logic->GetGuessesLeft(), guesses);
        Run(1);
        EXPECT_EQ(m_Logic->GetStrikes(), strike);
        EXPECT_EQ(m_Logic->GetPhase(), Hunt::kPhaseBankerBlink);
        if (strike < 3)
        {
            ASSERT_TRUE(RunTo(Hunt::kPhasePlay, 400));
        }
    }
    ASSERT_TRUE(RunTo(Hunt::kPhaseEnd, 600));
    EXPECT_EQ(m_Logic->m_ResultCode, Hunt::kResultBust);
    EXPECT_EQ(m_Logic->GetGuessesLeft(), guesses);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_Logic->m_bLost, 1);
    // The blinking Banker ends shown.
    EXPECT_EQ(m_Logic->GetContent(bankers[2].first, bankers[2].second), Hunt::kBanker);
}

TEST_F(HuntingTest, RunningOutOfGuessesLosesAndAZeroGuessRevealChangesNothing)
{
    PlayRound(0);
    m_Logic->m_GameTotal = 500.0f;
    const auto empty = HuntingCellsWith(*m_Logic, Hunt::kEmpty, Hunt::kEmpty);
    ASSERT_GE(empty.size(), 2u);
    m_Logic->SetGuessesLeft(1);
    m_Logic->RevealCell(empty[0].first, empty[0].second);
    EXPECT_EQ(m_Logic->GetGuessesLeft(), 0);
    EXPECT_EQ(m_Logic->GetState(empty[0].first, empty[0].second), Hunt::kUncovered);
    m_Logic->RevealCell(empty[1].first, empty[1].second);
    EXPECT_EQ(m_Logic->GetState(empty[1].first, empty[1].second), Hunt::kCovered);
    EXPECT_EQ(m_Logic->GetGuessesLeft(), 0);
    ASSERT_TRUE(RunTo(Hunt::kPhaseEnd, 600));
    EXPECT_EQ(m_Logic->m_ResultCode, Hunt::kResultOutOfGuesses);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
}

TEST_F(HuntingTest, FindingEveryAmountWinsTheBoardTotal)
{
    PlayRound(0);
    m_Logic->m_GameTotal = 50.0f;
    const int32_t total = m_Logic->GetBoardTotal();
    EXPECT_EQ(total, 850);
    const int32_t guesses = m_Logic->GetGuessesLeft();
    for (const auto& [c, r] : HuntingCellsWith(*m_Logic, Hunt::kDigitZero, Hunt::kDollar))
        m_Logic->RevealCell(c, r);
    EXPECT_EQ(m_Logic->GetGuessesLeft(), guesses);
    ASSERT_TRUE(RunTo(Hunt::kPhaseEnd, 600));
    EXPECT_EQ(m_Logic->m_ResultCode, Hunt::kResultWin);
    EXPECT_EQ(m_Logic->m_RoundWinnings, float(total));
    EXPECT_EQ(m_Logic->m_GameTotal, 50.0f + float(total));
    const std::vector<std::string> played = m_Sound->PlayedNames();
    EXPECT_GE(std::count(played.begin(), played.end(), "crowd_cheer"), 3);
}

namespace
{
// The game started from its instructions' OK and played by the mouse on
// the grid's pixels; the shell's screens under it are stand-ins.
class HuntingPlay : public minigame_test::MiniGamePlay
{
protected:
    Hunt* StartFromInstructions(bool practice)
    {
        CloseMainMenu();
        // A lost tournament game shows its results; practice asks again.
        if (!practice)
            m_pWorld->StartTournament(5);
        m_pWorld->m_bPractice = practice ? 1 : 0;
        EXPECT_TRUE(PressInstructionsOk(Hunt::kGameType, "CHuntingScreen", 5));
        auto* logic = dynamic_cast<Hunt*>(m_pWorld->GetCurrentLogic());
        if (logic)
        {
            EXPECT_TRUE(WaitForPhase(*logic, Hunt::kPhasePlay));
        }
        return logic;
    }

    // The centre of a tile in the 800 x 600 layout.
    static void TileCentre(const Hunt& logic, int32_t column, int32_t row, int32_t& x, int32_t& y)
    {
        const int32_t w = CHuntingScreen::kAreaWidth / logic.GetGridSize();
        const int32_t h = CHuntingScreen::kAreaHeight / logic.GetGridSize();
        x = CHuntingScreen::kAreaLeft + column * w + w / 2;
        y = CHuntingScreen::kAreaTop + row * h + h / 2;
    }

    // Clicks a tile; true once it is uncovered.
    bool ClickTile(Hunt& logic, int32_t column, int32_t row)
    {
        int32_t x = 0;
        int32_t y = 0;
        TileCentre(logic, column, row, x, y);
        m_Driver.MoveMouse(x, y);
        m_Driver.RunFrames(2);
        m_Driver.ClickPoint(x, y);
        return m_Driver.WaitUntil([&] { return logic.GetState(column, row) == Hunt::kUncovered; },
                                  30);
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
};

// One suite per playthrough, so that each runs as a test process of its own.
class HuntingWinPlay : public HuntingPlay
{
};
class HuntingLossPlay : public HuntingPlay
{
};
} // namespace

TEST_F(HuntingWinPlay, ClickingEveryAmountsTilesWinsTheBoardAndTheHoveredTileIsLit)
{
    Hunt* logic = StartFromInstructions(true);
    ASSERT_NE(logic, nullptr);
    auto* screen = logic->GetHuntingScreen();
    ASSERT_NE(screen, nullptr);

    // The hovered covered tile shows the lit picture, its neighbour not.
    const auto empty = HuntingCellsWith(*logic, Hunt::kEmpty, Hunt::kEmpty);
    ASSERT_FALSE(empty.empty());
    const auto [hc, hr] = empty[0];
    int32_t x = 0;
    int32_t y = 0;
    TileCentre(*logic, hc, hr, x, y);
    m_Driver.MoveMouse(x, y);
    m_Driver.RunFrames(3);
    EXPECT_EQ(screen->GetGridElement()->GetHoverColumn(), hc);
    EXPECT_EQ(screen->GetGridElement()->GetHoverRow(), hr);
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    const int32_t w = CHuntingScreen::kAreaWidth / logic->GetGridSize();
    const int32_t other = hc + 1 < logic->GetGridSize() ? x + w : x - w;
    const uint32_t lit = picture.At(x, y) & 0xFFFFFFu;
    const uint32_t plain = picture.At(other, y) & 0xFFFFFFu;
    auto near = [](uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12)
                return false;
        return true;
    };
    // The pictures' colours: Tile_Over.tga and Tile_Blank.tga.
    EXPECT_TRUE(near(lit, 0x60C0F0u)) << std::hex << lit;
    EXPECT_TRUE(near(plain, 0x3050A0u)) << std::hex << plain;

    const int32_t total = logic->GetBoardTotal();
    EXPECT_EQ(FieldText("ButG_Main", "textfield_Goal"), "Cash Goal:\n" + Money(total));
    EXPECT_EQ(FieldText("ButG_Main", "textfield_guesses"),
              "Guesses Left:\n" + std::to_string(logic->GetGuessesLeft()));
    for (const auto& [c, r] : HuntingCellsWith(*logic, Hunt::kDigitZero, Hunt::kDollar))
        ASSERT_TRUE(ClickTile(*logic, c, r)) << c << "," << r;
    ASSERT_TRUE(WaitForPhase(*logic, Hunt::kPhaseEnd));
    EXPECT_EQ(logic->m_ResultCode, Hunt::kResultWin);
    EXPECT_EQ(logic->m_RoundWinnings, float(total));
    EXPECT_EQ(logic->m_GameTotal, float(total));
    CResults* results = WaitForResults();
    ASSERT_NE(results, nullptr);
    EXPECT_NE((results->GetMessage() + results->GetText()).find(Money(total)), std::string::npos)
        << results->GetMessage() << " / " << results->GetText();
}

TEST_F(HuntingLossPlay, EmptyTilesSpendTheLastGuessesAndTheGameIsLost)
{
    Hunt* logic = StartFromInstructions(false);
    ASSERT_NE(logic, nullptr);
    logic->m_GameTotal = 1200.0f;
    logic->SetGuessesLeft(2);
    const auto empty = HuntingCellsWith(*logic, Hunt::kEmpty, Hunt::kEmpty);
    ASSERT_GE(empty.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(ClickTile(*logic, empty[i].first, empty[i].second)) << i;
    EXPECT_EQ(logic->GetGuessesLeft(), 0);
    ASSERT_TRUE(WaitForPhase(*logic, Hunt::kPhaseEnd));
    EXPECT_EQ(logic->m_ResultCode, Hunt::kResultOutOfGuesses);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    CResults* results = WaitForResults();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(results->GetMessage().empty());
}
