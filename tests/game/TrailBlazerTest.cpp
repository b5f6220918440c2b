// The bridge game's rules and screen on the generated board: classification,
// the search, the Banker's choices, the pay, the board's hit test, and
// headless playthroughs through the input manager.
#include "core/InputEvent.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/TrailBlazerLogic.h"
#include "game/screens/TrailScreen.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/MiniGamePlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Trail = CTrailBlazerLogic;

class TrailBlazerTest : public fairpick_test::CBareGameTest<CTrailBlazerLogic, CTrailScreen>
{
protected:
    void SetUp() override
    {
        StartGame(15, &CTrailBlazerLogic::GetTrailScreen);
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_Screen->GetBoardElement(), nullptr);
    }
    // A fresh board of the round index, in the player's turn.
    void StartAt(int32_t roundIndex)
    {
        m_Logic->SetRoundIndex(roundIndex);
        m_Logic->StartRound();
        ASSERT_TRUE(RunTo(Trail::kPhasePlayer));
    }
    std::vector<uint8_t> Snapshot() const
    {
        std::vector<uint8_t> cells;
        for (int32_t type = 0; type < 4; ++type)
            for (int32_t a = 0; a < 10; ++a)
                for (int32_t b = 0; b < 10; ++b)
                    cells.push_back(m_Logic->IsPlaced(type, a, b) ? 1 : 0);
        return cells;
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

// The centre of a blue bridge's hit band on the 800 x 600 layout.
void TrailBridgePoint(int32_t n, int32_t type, int32_t a, int32_t b, int32_t& x, int32_t& y)
{
    const float stepX = CTrailScreen::kAreaWidth / float(n - 1);
    const float stepY = CTrailScreen::kAreaHeight / float(n - 1);
    const float pegX = stepX * CTrailScreen::GetPegFactor(n);
    const float pegY = stepY * CTrailScreen::GetPegFactor(n);
    const float bx = type == Trail::kBlueHorizontal ? (pegX + stepX) / 2 : pegX / 2;
    const float by = type == Trail::kBlueHorizontal ? pegY / 2 : (pegY + stepY) / 2;
    x = int32_t(float(a) * stepX + bx + CTrailScreen::kAreaLeft - pegX / 2 + stepX / 2);
    y = int32_t(float(b) * stepY + by + CTrailScreen::kAreaTop - pegX / 2);
}
} // namespace

TEST_F(TrailBlazerTest, PiecesClassifyByRangePlacementAndCrossing)
{
    StartAt(0); // n = 4
    m_Logic->SetPlaced(Trail::kRedHorizontal, 1, 1, true);
    m_Logic->SetPlaced(Trail::kRedVertical, 2, 0, true);
    m_Logic->SetPlaced(Trail::kBlueVertical, 0, 2, true);
    const std::tuple<int32_t, int32_t, int32_t, int32_t> cases[] = {
        {Trail::kBlueVertical, 1, 1, Trail::kCrossing},   // under the red (1, 1)
        {Trail::kBlueHorizontal, 1, 1, Trail::kCrossing}, // under the red vertical (2, 0)
        {Trail::kRedHorizontal, 0, 2, Trail::kCrossing},  // over the blue (0, 2)
        {Trail::kRedHorizontal, 1, 1, Trail::kPlaced},    //
        {Trail::kBlueVertical, 0, 0, Trail::kFree},       //
        {Trail::kBlueHorizontal, 1, 0, Trail::kFree},     //
        {Trail::kBlueVertical, 3, 0, Trail::kOffBoard},   // blue pegs stop at n - 2
        {Trail::kBlueHorizontal, 2, 0, Trail::kOffBoard}, // a < n - 2
        {Trail::kRedVertical, 0, 2, Trail::kOffBoard},    // b < n - 2
        {Trail::kRedHorizontal, 0, 3, Trail::kOffBoard},  // b < n - 1
        {Trail::kBlueVertical, -1, 0, Trail::kOffBoard},  //
        {Trail::kRedHorizontal, 0, -1, Trail::kOffBoard}, //
        {Trail::kBluePeg, 3, 0, Trail::kOffBoard},        //
        {Trail::kBluePeg, 2, 3, Trail::kPlaced},          // a peg outside the intro
        {6, 0, 0, Trail::kOffBoard},                      // no such piece
    };
    for (const auto& [type, a, b, expected] : cases)
        EXPECT_EQ(m_Logic->ClassifyPlacement(type, a, b), expected)
            << "type " << type << " at (" << a << ", " << b << ")";

    // A red row across the whole board blocks every blue bridge of its gap:
    // the player has no trail left and the Banker is joined.
    StartAt(0);
    for (int32_t a = 0; a < 3; ++a)
        m_Logic->SetPlaced(Trail::kRedHorizontal, a, 1, true);
    EXPECT_EQ(m_Logic->FindShortestTrail(Trail::kPlayer, false), Trail::kUnreached);
    EXPECT_TRUE(m_Logic->GetTrailA().empty());
    EXPECT_TRUE(m_Logic->HasConnected(Trail::kBanker));
    EXPECT_FALSE(m_Logic->HasConnected(Trail::kPlayer));
}

TEST_F(TrailBlazerTest, TheSearchCountsFreeBridgesAndFollowsPlacedOnes)
{
    StartAt(2); // n = 6
    EXPECT_EQ(m_Logic->FindShortestTrail(Trail::kPlayer, false), 5);
    EXPECT_EQ(m_Logic->FindShortestTrail(Trail::kBanker, false), 5);
    // Three placed blue bridges up column 1, then a sideways step to column
    // 2 and one up: the trail runs goal first through them.
    for (int32_t b : {3, 4, 2})
        m_Logic->SetPlaced(Trail::kBlueVertical, 1, b, true);
    EXPECT_EQ(m_Logic->FindShortestTrail(Trail::kPlayer, false), 2);
    ASSERT_EQ(m_Logic->GetTrailA().size(), m_Logic->GetTrailB().size());
    EXPECT_EQ(m_Logic->GetTrailB().front(), 0);
    EXPECT_EQ(m_Logic->GetTrailB().back(), 5);
    for (size_t i = 1; i < m_Logic->GetTrailA().size(); ++i)
        EXPECT_EQ(std::abs(m_Logic->GetTrailA()[i] - m_Logic->GetTrailA()[i - 1]) +
                      std::abs(m_Logic->GetTrailB()[i] - m_Logic->GetTrailB()[i - 1]),
                  1)
            << i;
    // Placed bridges alone do not join the edges yet.
    EXPECT_FALSE(m_Logic->HasConnected(Trail::kPlayer));
    for (int32_t b : {0, 1})
        m_Logic->SetPlaced(Trail::kBlueVertical, 1, b, true);
    EXPECT_TRUE(m_Logic->HasConnected(Trail::kPlayer));
    EXPECT_EQ(m_Logic->FindShortestTrail(Trail::kPlayer, true), 5);
    EXPECT_TRUE(m_Logic->IsPlayerPullingAhead());
    EXPECT_FALSE(m_Logic->IsPlayerFallingBehind());
}

TEST_F(TrailBlazerTest, TheBankerOpensAtRandomThenBlocksAShorterTrailAndBuildsOnEqualOnes)
{
    // Rounds 1 and 2: fewer than n / 2 random red horizontal bridges first.
    for (int32_t round : {0, 1})
    {
        std::set<std::pair<int32_t, int32_t>> drawn;
        for (uint32_t seed = 1; seed <= 12; ++seed)
        {
            StartAt(round);
            EngineSrand(seed);
            const int32_t n = m_Logic->GetSize();
            for (int32_t move = 1; move < n / 2; ++move)
            {
                m_Logic->ChooseBankerMove();
                const Trail::CMove chosen = m_Logic->GetLastMove();
                ASSERT_EQ(chosen.type, Trail::kRedHorizontal) << round << " " << move;
                EXPECT_EQ(m_Logic->ClassifyPlacement(chosen.type, chosen.a, chosen.b),
                          Trail::kFree);
                m_Logic->SetPlaced(chosen.type, chosen.a, chosen.b, true);
                drawn.insert({chosen.a, chosen.b});
            }
        }
        EXPECT_GT(drawn.size(), 3u) << "round " << round;
    }

    // Rounds 1 to 4 after the opening: equal lengths extend the Banker's
    // own trail; a strictly shorter player trail is blocked.
    for (uint32_t seed = 1; seed <= 8; ++seed)
    {
        for (int32_t round : {2, 3})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
            StartAt(round);
            EngineSrand(seed);
            const int32_t bankerBefore = m_Logic->FindShortestTrail(Trail::kBanker, false);
            ASSERT_EQ(m_Logic->FindShortestTrail(Trail::kPlayer, false), bankerBefore);
            m_Logic->ChooseBankerMove();
            Trail::CMove own = m_Logic->GetLastMove();
            ASSERT_TRUE(own.type == Trail::kRedVertical || own.type == Trail::kRedHorizontal);
            m_Logic->SetPlaced(own.type, own.a, own.b, true);
            EXPECT_EQ(m_Logic->FindShortestTrail(Trail::kBanker, false), bankerBefore - 1);

            // Three placed blue bridges up a column the red one left free
            // make the player's trail shorter.
            const int32_t n = m_Logic->GetSize();
            int32_t column = 0;
            auto columnFree = [&](int32_t c)
            {
                for (int32_t b = n - 4; b <= n - 2; ++b)
                    if (m_Logic->ClassifyPlacement(Trail::kBlueVertical, c, b) != Trail::kFree)
                        return false;
                return true;
            };
            while (!columnFree(column))
                ++column;
            for (int32_t b = n - 4; b <= n - 2; ++b)
                m_Logic->SetPlaced(Trail::kBlueVertical, column, b, true);
            ASSERT_LT(m_Logic->FindShortestTrail(Trail::kPlayer, false),
                      m_Logic->FindShortestTrail(Trail::kBanker, false));
            m_Logic->ChooseBankerMove();
            const Trail::CMove block = m_Logic->GetLastMove();
            const Trail::CMove crossed =
                block.type == Trail::kRedHorizontal
                    ? Trail::CMove{Trail::kBlueVertical, block.a, block.b}
                    : Trail::CMove{Trail::kBlueHorizontal, block.a - 1, block.b + 1};
            ASSERT_TRUE(block.type == Trail::kRedVertical || block.type == Trail::kRedHorizontal);
            EXPECT_EQ(m_Logic->ClassifyPlacement(crossed.type, crossed.a, crossed.b), Trail::kFree);
            m_Logic->SetPlaced(block.type, block.a, block.b, true);
            EXPECT_EQ(m_Logic->ClassifyPlacement(crossed.type, crossed.a, crossed.b),
                      Trail::kCrossing);
        }
    }
}

TEST_F(TrailBlazerTest, ABlockOffTheTopRowPlacesNothingAndWritesNoCell)
{
    StartAt(2);
    m_Logic->SetPlaced(Trail::kBlueVertical, 0, 3, true);
    const std::vector<uint8_t> before = Snapshot();
    // The red bridge crossing a blue horizontal bridge at b = 0 would sit
    // at b = -1: off the layers.
    m_Logic->SetPlaced(Trail::kRedVertical, 2, -1, true);
    EXPECT_EQ(Snapshot(), before);
    m_Logic->SetLastMove({Trail::kRedVertical, 2, -1});
    m_Logic->SetPhase(Trail::kPhaseBanker);
    ASSERT_TRUE(RunTo(Trail::kPhasePlayer, 200));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(m_Logic->CountPlaced(), 1);
}

TEST_F(TrailBlazerTest, EveryBlueBridgePaysAndTheSkipWordWinsAtTheNextPlacement)
{
    StartAt(3);
    m_Logic->m_GameTotal = 1000.0f;
    // Bridges off any trail pay as well; a red, placed or crossing one is
    // refused and pays nothing.
    const std::tuple<int32_t, int32_t, int32_t> placements[] = {
        {Trail::kBlueHorizontal, 0, 0}, {Trail::kBlueVertical, 5, 5}, {Trail::kBlueVertical, 5, 5},
        {Trail::kRedHorizontal, 1, 1},  {Trail::kBlueVertical, 9, 9},
    };
    for (const auto& [type, a, b] : placements)
    {
        m_Logic->PlacePiece(type, a, b);
        Run(1);
        ASSERT_TRUE(RunTo(Trail::kPhasePlayer, 200));
    }
    EXPECT_EQ(m_Logic->m_RoundWinnings, 200.0f);
    EXPECT_TRUE(m_Logic->IsPlaced(Trail::kBlueHorizontal, 0, 0));

    ASSERT_EQ(m_Logic->GetPhase(), Trail::kPhasePlayer);
    TypeSkipWord();
    Run(3);
    EXPECT_EQ(m_Logic->GetPhase(), Trail::kPhasePlayer) << "the word waits for a placement";
    int32_t type = -1;
    int32_t a = -1;
    int32_t b = -1;
    for (int32_t i = 0; i < 10 && type < 0; ++i)
        for (int32_t j = 0; j < 10 && type < 0; ++j)
            if (m_Logic->ClassifyPlacement(Trail::kBlueVertical, i, j) == Trail::kFree)
                std::tie(type, a, b) = std::tuple{int32_t(Trail::kBlueVertical), i, j};
    ASSERT_GE(type, 0);
    m_Logic->PlacePiece(type, a, b);
    ASSERT_TRUE(RunTo(Trail::kPhaseEnd, 400));
    EXPECT_EQ(m_Logic->m_ResultCode, Trail::kResultWin);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 300.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 1300.0f);
    EXPECT_EQ(m_Logic->GetPathType(), Trail::kBluePeg);
}

TEST_F(TrailBlazerTest, TheBankersJoinedEdgesLoseTheRoundAndTheGame)
{
    StartAt(2);
    m_Logic->m_GameTotal = 5000.0f;
    m_Logic->PlacePiece(Trail::kBlueHorizontal, 0, 0);
    ASSERT_TRUE(RunTo(Trail::kPhasePlayer, 200));
    // A red line across all but its last bridge; the Banker's move ends it.
    m_Logic->SetPhase(Trail::kPhaseFirstTurn);
    const int32_t n = m_Logic->GetSize();
    for (int32_t a = 0; a < n - 2; ++a)
        m_Logic->SetPlaced(Trail::kRedHorizontal, a, 2, true);
    m_Logic->SetLastMove({Trail::kRedHorizontal, n - 2, 2});
    m_Logic->SetPhase(Trail::kPhaseBanker);
    ASSERT_TRUE(RunTo(Trail::kPhasePath, 200));
    EXPECT_EQ(m_Logic->GetPathType(), Trail::kRedPeg);
    ASSERT_TRUE(RunTo(Trail::kPhaseEnd, 400));
    EXPECT_EQ(m_Logic->m_ResultCode, Trail::kResultLoss);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 0.0f);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
    EXPECT_EQ(m_Logic->m_bLost, 1);
    const std::vector<std::string> played = m_Sound->PlayedNames();
    EXPECT_NE(std::find(played.begin(), played.end(), "crs_banker_wins"), played.end());
}

TEST_F(TrailBlazerTest, TheHitTestFindsFreeBlueBridgesOnTheLayoutAtAnyWindowSize)
{
    StartAt(0); // n = 4
    m_Logic->SetPlaced(Trail::kRedHorizontal, 1, 1, true);
    int32_t x = 0;
    int32_t y = 0;
    struct Case
    {
        int32_t type, a, b;
        bool found;
    };
    const Case cases[] = {
        {Trail::kBlueHorizontal, 0, 0, true}, {Trail::kBlueHorizontal, 1, 3, true},
        {Trail::kBlueVertical, 0, 0, true},   {Trail::kBlueVertical, 2, 2, true},
        {Trail::kBlueVertical, 1, 1, false}, // crosses the red bridge
    };
    for (const Case& c : cases)
        for (const auto& [width, height] :
             {std::pair{800, 600}, std::pair{1600, 1200}, std::pair{1024, 768}})
        {
            TrailBridgePoint(4, c.type, c.a, c.b, x, y);
            // Where the window shows that layout point, and back.
            int wx = x * width / 800 + (width > 800 ? 1 : 0);
            int wy = y * height / 600 + (height > 600 ? 1 : 0);
            CTrailScreen::ScaleToLayout(wx, wy, width, height);
            int32_t type = -1;
            int32_t a = -1;
            int32_t b = -1;
            EXPECT_EQ(m_Screen->FindBridgeAt(wx, wy, type, a, b), c.found)
                << c.type << " (" << c.a << ", " << c.b << ") in " << width << " x " << height;
            if (c.found)
            {
                EXPECT_EQ(std::tuple(type, a, b), std::tuple(c.type, c.a, c.b));
            }
        }
    // A peg, left of the board and above it: nothing.
    int32_t type = -1;
    int32_t a = -1;
    int32_t b = -1;
    TrailBridgePoint(4, Trail::kBlueHorizontal, 1, 1, x, y);
    const float stepX = CTrailScreen::kAreaWidth / 3.0f;
    EXPECT_FALSE(m_Screen->FindBridgeAt(int32_t(float(x) - stepX / 2), y, type, a, b));
    EXPECT_FALSE(m_Screen->FindBridgeAt(200, 200, type, a, b));
    EXPECT_FALSE(m_Screen->FindBridgeAt(400, 100, type, a, b));
    EXPECT_EQ(type, -1);
}

namespace
{
class TrailBlazerPlay : public minigame_test::MiniGamePlay
{
protected:
    CTrailBlazerLogic* Start(bool practice)
    {
        auto* logic = StartGame<CTrailBlazerLogic>(15, "CTrailScreen", practice);
        if (!logic)
            return nullptr;
        // The rules first; the round waits for their OK.
        EXPECT_TRUE(m_pWorld->ShowInstructions(15, false, true));
        EXPECT_TRUE(m_Driver.WaitForLayer("CInstructions", 30));
        EXPECT_EQ(logic->GetPhase(), Trail::kPhaseMovie);
        EXPECT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
        return WaitForPhase(*logic, Trail::kPhasePlayer) ? logic : nullptr;
    }
    void ClickBridge(CTrailBlazerLogic& logic, int32_t type, int32_t a, int32_t b)
    {
        int32_t x = 0;
        int32_t y = 0;
        TrailBridgePoint(logic.GetSize(), type, a, b, x, y);
        m_Driver.MoveMouse(x, y);
        m_Driver.ClickPoint(x, y);
    }
};
} // namespace

TEST_F(TrailBlazerPlay, ABridgeClickedAtItsPixelsShowsBlueAHeldButtonPlacesOneAndTheWordWins)
{
    CTrailBlazerLogic* logic = Start(true);
    ASSERT_NE(logic, nullptr);
    ClickBridge(*logic, Trail::kBlueVertical, 1, 2);
    ASSERT_TRUE(logic->IsPlaced(Trail::kBlueVertical, 1, 2));
    EXPECT_EQ(logic->m_RoundWinnings, 100.0f);
    EXPECT_EQ(FieldText("ButG_Main", "textfield_score"), Money(100));
    EXPECT_EQ(FieldText("ButG_Main", "textfield_rounds"), "1");
    ASSERT_TRUE(WaitForPhase(*logic, Trail::kPhasePlayer));

    // The placed bridge shows its picture's blue in the middle of its span.
    int32_t x = 0;
    int32_t y = 0;
    TrailBridgePoint(4, Trail::kBlueVertical, 1, 2, x, y);
    const testing_support::CFramePicture picture = m_Driver.CaptureFrame();
    ASSERT_FALSE(picture.IsEmpty());
    const uint32_t colour = picture.At(x, y);
    // Line_Blue.tga: strong blue, little red and less green than the pegs.
    auto isLine = [](uint32_t c)
    { return (c & 0xFF) > 0xC0u && ((c >> 16) & 0xFF) < 0x60u && ((c >> 8) & 0xFF) < 0xA0u; };
    EXPECT_TRUE(isLine(colour)) << std::hex << colour;
    // A free bridge away from the cursor is not drawn.
    TrailBridgePoint(4, Trail::kBlueVertical, 0, 0, x, y);
    EXPECT_FALSE(isLine(picture.At(x, y))) << std::hex << picture.At(x, y);

    // Pressed over one free bridge and held while moving over another.
    const int32_t before = logic->CountPlaced();
    TrailBridgePoint(4, Trail::kBlueHorizontal, 0, 0, x, y);
    m_Driver.MoveMouse(x, y);
    m_Driver.MouseButton(x, y, true);
    ASSERT_TRUE(logic->IsPlaced(Trail::kBlueHorizontal, 0, 0));
    ASSERT_TRUE(WaitForPhase(*logic, Trail::kPhasePlayer));
    const int32_t afterPress = logic->CountPlaced();
    // The horizontal bridge shows at its own place, not its mirror image.
    const testing_support::CFramePicture placed = m_Driver.CaptureFrame();
    EXPECT_TRUE(isLine(placed.At(x, y))) << std::hex << placed.At(x, y);
    TrailBridgePoint(4, Trail::kBlueHorizontal, 1, 3, x, y);
    m_Driver.MoveMouse(x, y);
    m_Driver.RunFrames(5);
    EXPECT_EQ(logic->CountPlaced(), afterPress);
    EXPECT_EQ(afterPress, before + 2) << "the player's bridge and the Banker's";
    m_Driver.MouseButton(x, y, false);
    EXPECT_EQ(logic->m_RoundWinnings, 200.0f);

    // The skip word, then a placement, wins the round.
    m_Driver.TypeText(CFairpickScreen::kSkipWord);
    int32_t type = -1;
    int32_t a = -1;
    int32_t b = -1;
    for (int32_t j = 0; j < 4 && type < 0; ++j)
        for (int32_t i = 0; i < 3 && type < 0; ++i)
            if (logic->ClassifyPlacement(Trail::kBlueVertical, i, j) == Trail::kFree)
                std::tie(type, a, b) = std::tuple{int32_t(Trail::kBlueVertical), i, j};
    ASSERT_GE(type, 0);
    ClickBridge(*logic, type, a, b);
    ASSERT_TRUE(m_Driver.WaitForLayer("CResults", 600));
    EXPECT_EQ(logic->m_ResultCode, Trail::kResultWin);
    EXPECT_EQ(logic->m_GameTotal, 300.0f);
    EXPECT_NE(FieldText("", "textfield_bulletpoints").find(Money(300)), std::string::npos)
        << FieldText("", "textfield_bulletpoints");
}

TEST_F(TrailBlazerPlay, TheBankerJoiningItsEdgesLosesTheGameWithNothing)
{
    // A tournament game: the loss shows the results and ends the game.
    CTrailBlazerLogic* logic = Start(false);
    ASSERT_NE(logic, nullptr);
    // Let the Banker build its row while the player places bridges out of
    // its way, top row first.
    for (int32_t turn = 0; turn < 12 && logic->GetPhase() == Trail::kPhasePlayer; ++turn)
    {
        for (int32_t a = 0; a < 3; ++a)
            logic->SetPlaced(Trail::kRedHorizontal, a, 2, a < 2);
        int32_t type = -1;
        int32_t fa = -1;
        int32_t fb = -1;
        for (int32_t i = 0; i < 2 && type < 0; ++i)
            if (logic->ClassifyPlacement(Trail::kBlueHorizontal, i, 0) == Trail::kFree)
                std::tie(type, fa, fb) = std::tuple{int32_t(Trail::kBlueHorizontal), i, 0};
        ASSERT_GE(type, 0);
        ClickBridge(*logic, type, fa, fb);
        m_Driver.WaitUntil([&] { return logic->GetPhase() != Trail::kPhaseBanker; }, 200);
    }
    // The winning path is shown a step per host line; the lines end by the
    // test's clock.
    ASSERT_TRUE(m_Driver.WaitUntil([&] { return m_Driver.GetTopLayerName() == "CResults"; }, 3000))
        << "phase " << logic->GetPhase() << ", top " << m_Driver.GetTopLayerName();
    EXPECT_EQ(logic->m_ResultCode, Trail::kResultLoss);
    EXPECT_EQ(logic->m_GameTotal, 0.0f);
    EXPECT_EQ(logic->m_bLost, 1);
}
