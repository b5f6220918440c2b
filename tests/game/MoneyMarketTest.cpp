// MoneyMarket's rules on their own (the level's rows, the bid step, the
// Banker's choice), on a bare world with its screen (auctions, the end of
// the game, the slider's bids, the skip word), then a whole game of nine
// auctions bid through the input manager on generated data.
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/MoneyMarketLogic.h"
#include "game/screens/MoneyMarketScreen.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "tests/game/BareGameFixture.h"
#include "tests/game/MiniGamePlay.h"
#include "tests/support/TempDir.h"
#include "ui/3DScrollBar.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Market = CMoneyMarketLogic;

int32_t g_MarketBoxes = 0;
std::string g_MarketBoxCaption;
std::string g_MarketBoxText;

platform::MessageBoxAnswer RecordMarketBox(const char* caption, const char* text,
                                           platform::MessageBoxButtons)
{
    ++g_MarketBoxes;
    g_MarketBoxCaption = caption ? caption : "";
    g_MarketBoxText = text ? text : "";
    return platform::MessageBoxAnswer::Ok;
}

// Ten rows of three values each: 30 in all.
std::vector<std::string> MarketRows()
{
    return {"0 1 5",
            "10 25 50",
            "75 100 200",
            "300 400 500",
            "750 1000 5000",
            "10000 25000 50000",
            "75000 100000 200000",
            "300000 400000 500000",
            "750000 1000000 1",
            "5 10 25"};
}

std::string MarketFieldText(C3DUITextField* field)
{
    if (!field)
        return "<none>";
    std::string text;
    for (uint32_t i = 0; i < field->GetLineCount(); ++i)
        text += (i ? "\n" : "") + field->GetLineText(i);
    return text;
}

std::string MarketMoney(int32_t amount)
{
    char text[kMaxMoneyTextLength + 1];
    FormatMoney(text, double(amount), false, true, true, -1);
    return text;
}
} // namespace

TEST(MoneyMarketRules, TheBidStepIsASixthCutToTwoDigitsAndNeverZero)
{
    struct Case
    {
        int32_t expected, increment;
    };
    const Case cases[] = {
        {3000, 500},
        {61000, 10000},
        {600, 100},
        {603, 100},
        {605, 100},
        {606, 100},
        {599, 99},
        {66000, 11000},
        {2000000000, 330000000},
        // Below six dollars the sixth is 0: the step is a dollar.
        {5, 1},
        {0, 1},
        {-40, 1},
        {6, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Market::IncrementFor(c.expected), c.increment) << c.expected;
}

TEST(MoneyMarketRules, LevelRowsReadAsThirtyCaseValuesOrAreRefusedWithTheirReason)
{
    struct Case
    {
        std::vector<std::string> rows; // empty entries are missing rows
        bool ok;
        const char* error;
    };
    std::vector<std::string> comma = MarketRows();
    comma[9] = "5 10 1,000"; // reads 1 and 0: 31 values
    std::vector<std::string> short29 = MarketRows();
    short29[9] = "5 10";
    std::vector<std::string> stranger = MarketRows();
    stranger[4] = "750 7 5000";
    std::vector<std::string> missing = MarketRows();
    missing[3] = "";
    std::vector<std::string> noted = MarketRows();
    noted[0] = "0, 1; 5 // the smallest";
    const Case cases[] = {
        {MarketRows(), true, ""},
        {noted, true, ""},
        {comma, false, "Expecting exactly 30 values. Found 31\n"},
        {short29, false, "Expecting exactly 30 values. Found 29\n"},
        {stranger, false, "Unexpected value in ini file: 7"},
        {missing, false, "Missing row 4 in level 1 data\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        std::string rows[Market::kRowCount];
        for (size_t r = 0; r < c.rows.size(); ++r)
            rows[r] = c.rows[r];
        Market::CLevel level;
        std::string error;
        EXPECT_EQ(Market::ParseLevel(rows, 1, level, error), c.ok);
        EXPECT_EQ(error, c.error);
        if (!c.ok)
            continue;
        // Slot i holds the i-th value; the million is the top case.
        EXPECT_EQ(level.m_Slots[0], 0);
        EXPECT_EQ(level.m_Slots[2], Market::ValueIndexOf(5));
        EXPECT_EQ(level.m_Slots[25], Market::ValueIndexOf(1000000));
        EXPECT_EQ(level.m_Slots[29], Market::ValueIndexOf(25));
        EXPECT_EQ(level.m_TopValueIndex, Market::kValueCount - 1);
    }
}

TEST(MoneyMarketRules, ABrokenTuningFileShowsItsErrorAndEndsTheProgram)
{
    struct Case
    {
        int brokenRow;    // 1-based; 0 for none
        const char* row;  // what it holds instead
        const char* text; // the box's text
    };
    const Case cases[] = {
        {10, "5 10", "Expecting exactly 30 values. Found 29\n"},
        {2, "10 26 50", "Unexpected value in ini file: 26"},
        {7, nullptr, "Missing row 7 in level 1 data\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        testing_support::ScopedWorkingDir folder;
        std::filesystem::create_directories("data/ui/ingame/moneymarket");
        {
            std::ofstream ini("data/ui/ingame/moneymarket/moneymarket.ini");
            ini << "[GameData]\n";
            const std::vector<std::string> rows = MarketRows();
            for (int r = 1; r <= 10; ++r)
            {
                if (r == c.brokenRow && !c.row)
                    continue;
                ini << "Level1_Row" << r << "=" << (r == c.brokenRow ? c.row : rows[r - 1]) << "\n";
            }
            ini << "Level1_PlayerCash=1000\nLevel1_BankerCash=2000\n";
        }
        platform::WindowMessage stale;
        while (platform::PeekMessage(stale, nullptr))
        {
        }
        g_MarketBoxes = 0;
        const platform::MessageBoxHandler previous =
            platform::SetMessageBoxHandler(RecordMarketBox);
        Market logic;
        EXPECT_FALSE(logic.ReadLevelData());
        platform::SetMessageBoxHandler(previous);
        EXPECT_EQ(g_MarketBoxes, 1);
        EXPECT_EQ(g_MarketBoxCaption, "Error reading Money Market ini file");
        EXPECT_EQ(g_MarketBoxText, c.text);
        platform::WindowMessage quit;
        ASSERT_TRUE(platform::PeekMessage(quit, nullptr));
        EXPECT_EQ(quit.type, platform::WindowMessageType::Quit);
        EXPECT_EQ(quit.exitCode, -1);
    }
}

TEST(MoneyMarketRules, TheBankerNeverPassesWhileThePlayerHasNoBid)
{
    // The board holds nothing, so every Banker's bid is above what three
    // cases are worth: a pass, unless the player has no bid.
    int32_t passes = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        EngineSrand(seed);
        Market logic;
        for (int32_t slot = 0; slot < Market::kSlotCount; ++slot)
            logic.SetSlotOpened(slot, true);
        logic.SetCash(1000, 1000);
        logic.SetAuction(Market::kBanker, 100, 100, false);
        logic.SetBids(0, 100);
        EXPECT_EQ(logic.ChooseBankerAction(), Market::kActionPlace) << seed;
        logic.SetBids(100, 200);
        passes += logic.ChooseBankerAction() == Market::kActionPass ? 1 : 0;
    }
    EXPECT_GT(passes, 100);
}

namespace
{
class MoneyMarketTest : public fairpick_test::CBareGameTest<CMoneyMarketLogic, CMoneyMarketScreen>
{
protected:
    void Start(uint32_t seed = 5) { StartGame(seed, &CMoneyMarketLogic::GetMoneyMarketScreen); }
    // Runs to the phase, closing every message popup on the way; the text
    // of the last one goes to popupText.
    bool RunClosingPopupsTo(int32_t phase, std::string* popupText = nullptr, int budget = 3000)
    {
        for (int i = 0; i < budget && m_Logic->GetPhase() != phase; ++i)
        {
            if (m_World->GetPopupCount() > 0)
            {
                if (auto* popup =
                        dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup()))
                    if (popupText)
                        *popupText = popup->m_Args.m_Text;
                m_World->ClosePopup();
            }
            Run(1);
        }
        return m_Logic->GetPhase() == phase;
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
    // The auction ends with nobody taking the cases: the player passes at
    // the last chance with no bid on either side.
    void EndAuctionUnsold()
    {
        m_Logic->SetBids(0, 0);
        m_Logic->SetAuction(Market::kPlayer, m_Logic->GetMinimumBid(), m_Logic->GetIncrement(),
                            true);
        m_Logic->SetBidAction(Market::kActionPass);
    }
    std::string Message() { return MarketFieldText(m_Screen->GetMessageField()); }
};
} // namespace

TEST_F(MoneyMarketTest, APassOnTheOpeningBidGivesTheBankerItsLastChanceAndTheWinnerOpensNext)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(RunTo(Market::kPhaseBidding));
    // The generated level: both start with 600,000; the board is worth
    // 2,586,100, so the first step is 43,000 (258,610 / 6 cut).
    EXPECT_EQ(m_Logic->GetCash(Market::kPlayer), 600000);
    EXPECT_EQ(m_Logic->GetCash(Market::kBanker), 600000);
    EXPECT_EQ(m_Logic->GetUnopenedTotal(), 2586100);
    EXPECT_EQ(m_Logic->GetIncrement(), 43000);
    EXPECT_EQ(m_Logic->GetCurrentBidder(), Market::kPlayer);
    EXPECT_EQ(m_Logic->GetBid(Market::kPlayer), 43000);
    EXPECT_EQ(Message(), "\nIt's your\nturn to bid.");

    m_Logic->SetBidAction(Market::kActionPass);
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Market::kPhaseLastChance);
    EXPECT_EQ(m_Logic->GetCurrentBidder(), Market::kBanker);
    EXPECT_TRUE(m_Logic->IsLastChance());
    EXPECT_EQ(m_Logic->GetBid(Market::kBanker), 43000);
    // The Banker, with the player out, always bids and wins with that bid.
    ASSERT_TRUE(RunTo(Market::kPhaseReveal));
    EXPECT_EQ(m_Logic->GetCurrentBidder(), Market::kBanker);
    EXPECT_EQ(m_Logic->GetCash(Market::kBanker), 600000 - 43000);
    EXPECT_EQ(m_Logic->GetHighBid(), 43000);
    ASSERT_TRUE(RunTo(Market::kPhaseTurn));
    EXPECT_EQ(m_Logic->GetAuctionIndex(), 1);
    EXPECT_EQ(m_Logic->GetCurrentBidder(), Market::kBanker);
    EXPECT_GT(m_Logic->GetBid(Market::kBanker), 0);
    EXPECT_EQ(m_Logic->GetBid(Market::kPlayer), 0);
}

TEST_F(MoneyMarketTest, ABidOfAllTheOtherSidesCashEndsTheAuctionAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(RunTo(Market::kPhaseBidding));
    m_Logic->SetCash(600000, 150000);
    m_Logic->SetBids(150000, 0);
    m_Logic->SetBidAction(Market::kActionPlace);
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Market::kPhaseSettle);
    EXPECT_EQ(Message(), "\nYou bid\n" + MarketMoney(150000));
    ASSERT_TRUE(RunTo(Market::kPhaseReveal));
    EXPECT_EQ(Message(), Market::kNotEnoughCashText);
    EXPECT_EQ(m_Logic->GetCurrentBidder(), Market::kPlayer);
    EXPECT_EQ(m_Logic->GetCash(Market::kPlayer), 450000);
    // Three slots were taken off the board.
    int32_t opened = 0;
    for (int32_t slot = 0; slot < Market::kSlotCount; ++slot)
        opened += m_Logic->IsSlotOpened(slot) ? 1 : 0;
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(m_Screen->GetBoardNode(m_Logic->GetDrawnSlot(0))->GetState(), UIState::kNormal);
    ASSERT_TRUE(RunTo(Market::kPhaseRollover));
    EXPECT_EQ(m_Screen->GetBoardNode(m_Logic->GetDrawnSlot(0))->GetState(), UIState::kHidden);
}

TEST_F(MoneyMarketTest, TheGameEndsOnceTheCasesLeftCannotChangeTheOrder)
{
    struct Case
    {
        int32_t playerOverLeft; // the player's cash minus the Banker's, less what is left
        int32_t phase;
        const char* popup;
        int32_t result;
    };
    const Case cases[] = {
        {1, Market::kPhaseGameOver,
         "You win!\n\nThe Banker concedes.  It's not possible for him to get more money than "
         "you, even if he wins ALL the remaining cases.",
         Market::kResultWin},
        {0, Market::kPhaseNextAuction, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.playerOverLeft);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(RunTo(Market::kPhaseBidding));
        EndAuctionUnsold();
        ASSERT_TRUE(RunTo(Market::kPhaseReveal));
        const int32_t left = m_Logic->GetUnopenedTotal();
        m_Logic->SetCash(100000 + left + c.playerOverLeft, 100000);
        ASSERT_TRUE(RunTo(Market::kPhaseRollover));
        EXPECT_EQ(Message(), "Neither player\nbid. Nobody\nwins these\ncases.");
        ASSERT_TRUE(RunTo(c.phase));
        auto* popup = dynamic_cast<fairpick_test::CStandIn*>(m_World->GetVisiblePopup());
        EXPECT_EQ(popup ? popup->m_Args.m_Text : "", c.popup);
        if (c.result == 0)
            continue;
        ASSERT_TRUE(RunClosingPopupsTo(Market::kPhaseEnd));
        EXPECT_EQ(m_Logic->m_ResultCode, c.result);
        EXPECT_EQ(m_Logic->m_RoundWinnings, float(100000 + left + c.playerOverLeft));
    }

    // The Banker out of reach the other way: lost, and the game total goes.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(RunTo(Market::kPhaseBidding));
    m_Logic->m_GameTotal = 5000.0f;
    EndAuctionUnsold();
    ASSERT_TRUE(RunTo(Market::kPhaseReveal));
    m_Logic->SetCash(100000, 100001 + m_Logic->GetUnopenedTotal());
    std::string popup;
    ASSERT_TRUE(RunClosingPopupsTo(Market::kPhaseEnd, &popup));
    EXPECT_EQ(popup, "You lose.\n\nIt's not possible for you to get more money than the Banker, "
                     "even if you win ALL the remaining cases.");
    EXPECT_EQ(m_Logic->m_ResultCode, Market::kResultLost);
    EXPECT_EQ(m_Logic->m_bLost, 1);
    EXPECT_EQ(m_Logic->m_GameTotal, 0.0f);
}

TEST_F(MoneyMarketTest, EqualCashAfterTheNinthAuctionIsAWin)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(RunTo(Market::kPhaseBidding));
    m_Logic->SetAuctionIndex(8);
    m_Logic->SetCash(500000, 500000);
    EndAuctionUnsold();
    std::string popup;
    ASSERT_TRUE(RunClosingPopupsTo(Market::kPhaseEnd, &popup));
    EXPECT_EQ(popup, "Only three unopened cases remain.\n\nAuction complete.\n\nYou win!");
    EXPECT_EQ(m_Logic->GetAuctionIndex(), 9);
    EXPECT_EQ(m_Logic->m_ResultCode, Market::kResultWin);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 500000.0f);
}

TEST_F(MoneyMarketTest, TheSkipWordWinsByADollarAndEndsTheTickBeforeAnyBid)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(RunTo(Market::kPhaseBidding));
    m_Logic->SetCash(600000, 700000);
    // A bid placed in the tick the skip word arrives is not taken: the game
    // goes straight on to its end, with no auction paid for.
    m_Logic->SetBidAction(Market::kActionPlace);
    TypeSkipWord();
    Run(1);
    EXPECT_EQ(m_Logic->GetPhase(), Market::kPhaseNextAuction);
    EXPECT_EQ(m_Logic->GetCash(Market::kPlayer), 700001);
    EXPECT_EQ(m_Logic->GetAuctionIndex(), Market::kAuctionCount);
    EXPECT_EQ(m_Logic->GetHighBid(), 0);
    std::string popup;
    ASSERT_TRUE(RunClosingPopupsTo(Market::kPhaseEnd, &popup));
    EXPECT_EQ(popup, "Only three unopened cases remain.\n\nAuction complete.\n\nYou win!");
    EXPECT_EQ(m_Logic->m_ResultCode, Market::kResultWin);
    EXPECT_EQ(m_Logic->m_RoundWinnings, 700001.0f);
    for (int32_t slot = 0; slot < Market::kSlotCount; ++slot)
        EXPECT_FALSE(m_Logic->IsSlotOpened(slot)) << slot;
}

TEST_F(MoneyMarketTest, TheSlidersStepButtonsMoveTheBidByOneIncrementWithinTheCash)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(RunTo(Market::kPhaseBidding));
    C3DScrollBar* slider = m_Screen->GetSlider();
    ASSERT_NE(slider, nullptr);
    C3DUIElement* inc = slider->FindElementByName("IncButton");
    C3DUIElement* dec = slider->FindElementByName("DecButton");
    ASSERT_NE(inc, nullptr);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(slider->GetState(), UIState::kNormal);
    // (600,000 - 43,000) / 43,000: twelve steps above the minimum.
    EXPECT_FLOAT_EQ(m_Screen->GetBidStepSize(), 1.0f / 12.0f);
    auto* bidField = dynamic_cast<C3DUITextField*>(
        m_Screen->Get3DUIManager()->FindElementByNameAnyDepth("textfield_YourBid"));

    struct Click
    {
        C3DUIElement* button;
        int32_t cash;
        int32_t bid;
    };
    const Click clicks[] = {
        {inc, 600000, 86000},
        {inc, 600000, 129000},
        {dec, 600000, 86000},
        {inc, 600000, 129000},
        // Three steps up would be 172,000: above the cash, the bid stays.
        {inc, 150000, 129000},
        {dec, 150000, 129000},
    };
    for (const Click& c : clicks)
    {
        m_Logic->SetCash(c.cash, 600000);
        c.button->SetSelected(true);
        Run(1);
        EXPECT_EQ(m_Logic->GetBid(Market::kPlayer), c.bid);
        EXPECT_EQ(MarketFieldText(bidField), "Bid " + MarketMoney(c.bid));
    }
    // Off the player's turn the controls are disabled.
    m_Logic->SetBidAction(Market::kActionPlace);
    Run(1);
    EXPECT_EQ(slider->GetState(), UIState::kDisabled);
    EXPECT_EQ(inc->GetState(), UIState::kDisabled);
}

TEST_F(MoneyMarketTest, AnAuctionWorthLessThanSixDollarsStepsByADollar)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(RunTo(Market::kPhaseShuffled));
    // Nothing left on the board: three cases are worth 0 on average.
    for (int32_t slot = 0; slot < Market::kSlotCount; ++slot)
        m_Logic->SetSlotOpened(slot, true);
    ASSERT_TRUE(RunTo(Market::kPhaseBidding));
    EXPECT_EQ(m_Logic->GetIncrement(), 1);
    EXPECT_EQ(m_Logic->GetMinimumBid(), 1);
    EXPECT_EQ(m_Logic->GetBid(Market::kPlayer), 1);
    m_Screen->GetSlider()->FindElementByName("IncButton")->SetSelected(true);
    Run(1);
    EXPECT_EQ(m_Logic->GetBid(Market::kPlayer), 2);
}

namespace
{
class MoneyMarketGame : public minigame_test::MiniGamePlay
{
protected:
    static constexpr int32_t kSliderY = 450;
    static constexpr int32_t kTrackStartX = 260;
    static constexpr int64_t kExtraFrameMs = 440;

    bool IsPlayersTurn(Market& logic)
    {
        return logic.GetPhase() == Market::kPhaseBidding &&
               logic.GetCurrentBidder() == Market::kPlayer;
    }
    // Runs frames until the predicate holds, the game's time going on
    // faster than the pictures: each frame ticks the world several times
    // and draws once, so the Banker's thinking and the count-ups cost few
    // frames.
    template <typename F>
    bool FastUntil(F&& predicate, int budget = 1500)
    {
        for (int i = 0; i < budget; ++i)
        {
            if (predicate())
                return true;
            m_Driver.GetClock().Advance(kExtraFrameMs);
            if (!m_Driver.Frame())
                return predicate();
        }
        return predicate();
    }
    // Waits for the player's turn or the end of the game.
    bool WaitForTurn(Market& logic)
    {
        return FastUntil(
            [&] { return IsPlayersTurn(logic) || logic.GetPhase() >= Market::kPhaseGameOver; });
    }
    // Where a button of the board answers the pointer, found once.
    struct CMarketPoint
    {
        int32_t x = 0;
        int32_t y = 0;
    };
    ::testing::AssertionResult FindButton(const char* name, CMarketPoint& point)
    {
        C3DUIElement* button = m_Driver.FindElement("ButG_Main", name);
        if (!button || !testing_support::CGameDriver::FindElementCentre(*button, point.x, point.y))
            return ::testing::AssertionFailure() << name << " is not on the screen";
        return ::testing::AssertionSuccess();
    }
    // Clicks a button until the player's bid is the amount (a click during
    // the button's look change is not taken).
    bool ClickUntilBid(Market& logic, const CMarketPoint& button, int32_t bid)
    {
        for (int i = 0; i < 40 && logic.GetBid(Market::kPlayer) != bid; ++i)
        {
            const int32_t before = logic.GetBid(Market::kPlayer);
            m_Driver.ClickPoint(button.x, button.y);
            m_Driver.WaitUntil([&] { return logic.GetBid(Market::kPlayer) != before; }, 10);
        }
        return logic.GetBid(Market::kPlayer) == bid;
    }
};
} // namespace

TEST_F(MoneyMarketGame, NineAuctionsBidWithTheSliderAndTheButtons)
{
    // The Banker's draws and bids follow the shared sequence: from this
    // seed the game runs all nine auctions with the player in each.
    EngineSrand(1);
    // From the instructions' OK.
    ASSERT_TRUE(m_pWorld->ShowInstructions(Market::kGameType, true, false));
    ASSERT_TRUE(m_Driver.WaitForLayer("CInstructions"));
    ASSERT_TRUE(m_Driver.Click("", "BUT_OKAY"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CMoneyMarketScreen"));
    auto* logic = dynamic_cast<Market*>(m_pWorld->GetCurrentLogic());
    ASSERT_NE(logic, nullptr);

    ASSERT_TRUE(WaitForTurn(*logic));
    m_Driver.RunFrames(3);
    CMarketPoint place;
    CMarketPoint pass;
    CMarketPoint up;
    CMarketPoint down;
    ASSERT_TRUE(FindButton("But_Placebid", place));
    ASSERT_TRUE(FindButton("But_Dontbid", pass));
    ASSERT_TRUE(FindButton("IncButton", up));
    ASSERT_TRUE(FindButton("DecButton", down));

    // The player bids while behind the Banker and passes while ahead, which
    // keeps the order open to the last auction.
    int32_t turns = 0;
    int32_t lastAuction = -1;
    int32_t auctionsBid = 0;
    int32_t passes = 0;
    while (WaitForTurn(*logic) && logic->GetPhase() < Market::kPhaseGameOver)
    {
        // The bid controls come in over a few frames.
        m_Driver.RunFrames(3);
        if (logic->GetAuctionIndex() != lastAuction)
        {
            lastAuction = logic->GetAuctionIndex();
            ++auctionsBid;
        }
        const int32_t minimum = logic->GetMinimumBid();
        const int32_t increment = logic->GetIncrement();
        if (turns == 0)
        {
            // The thumb dragged to the middle of the track: the bid follows
            // the slider's step, and the thumb is drawn where it was left.
            C3DUIElement* nub = m_Driver.FindElement("ButG_Main", "nub");
            ASSERT_NE(nub, nullptr);
            m_Driver.DragPoint(kTrackStartX, kSliderY, 400, kSliderY);
            auto* screen = logic->GetMoneyMarketScreen();
            const int32_t step = screen->GetLastSliderStep();
            EXPECT_GT(step, 3);
            EXPECT_EQ(logic->GetBid(Market::kPlayer), minimum + step * increment);
            EXPECT_EQ(FieldText("ButG_Main", "textfield_YourBid"),
                      "Bid " + Money(minimum + step * increment));
            int32_t x = 0;
            int32_t y = 0;
            ASSERT_TRUE(testing_support::CGameDriver::FindElementCentre(*nub, x, y));
            EXPECT_NEAR(x, 400, 12);
            const testing_support::CFramePicture frame = m_Driver.CaptureFrame();
            for (const auto& [px, thumb] : {std::pair{x, true}, std::pair{kTrackStartX, false}})
            {
                const uint32_t colour = frame.At(px, kSliderY);
                const bool yellow = (colour >> 16) > 0xC0 && ((colour >> 8) & 0xFF) > 0x90 &&
                                    (colour & 0xFF) < 0x60;
                EXPECT_EQ(yellow, thumb) << px << std::hex << " " << colour;
            }
            // Back down to one step above the minimum with the left button,
            // a step per click.
            ASSERT_TRUE(ClickUntilBid(*logic, down, minimum + increment));
            EXPECT_EQ(screen->GetLastSliderStep(), 1);
        }
        else if (logic->GetCash(Market::kPlayer) > logic->GetCash(Market::kBanker))
        {
            m_Driver.ClickPoint(pass.x, pass.y);
            ASSERT_TRUE(FastUntil([&] { return !IsPlayersTurn(*logic); }));
            EXPECT_EQ(logic->GetBid(Market::kPlayer), 0);
            ++passes;
            ++turns;
            continue;
        }
        else if (turns % 2 == 0)
        {
            const int32_t raised = logic->GetBid(Market::kPlayer) + increment;
            if (raised <= logic->GetCash(Market::kPlayer))
            {
                EXPECT_TRUE(ClickUntilBid(*logic, up, raised));
            }
        }
        const int32_t bid = logic->GetBid(Market::kPlayer);
        m_Driver.ClickPoint(place.x, place.y);
        ASSERT_TRUE(FastUntil([&] { return !IsPlayersTurn(*logic); }));
        EXPECT_EQ(logic->GetHighBid(), bid);
        EXPECT_EQ(logic->GetHighBidder(), Market::kPlayer);
        ++turns;
    }
    EXPECT_EQ(auctionsBid, Market::kAuctionCount);
    EXPECT_GT(passes, 0);
    EXPECT_GT(turns - passes, Market::kAuctionCount / 2);
    EXPECT_EQ(logic->GetPhase(), Market::kPhaseGameOver);

    // The closing message, then the round's result.
    ASSERT_TRUE(m_Driver.WaitForLayer("CMessage"));
    const bool won = logic->GetCash(Market::kPlayer) >= logic->GetCash(Market::kBanker);
    const int32_t cash = logic->GetCash(Market::kPlayer);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "BUT_OKAY"));
    ASSERT_TRUE(FastUntil(
        [&]
        {
            const std::string top = m_Driver.GetTopLayerName();
            return top == "CResults" || top == "CQDRScreen";
        },
        2000));
    EXPECT_EQ(logic->m_ResultCode, won ? Market::kResultWin : Market::kResultLost);
    EXPECT_EQ(logic->m_GameTotal, won ? float(cash) : 0.0f);
    EXPECT_EQ(MarketFieldText(dynamic_cast<C3DUITextField*>(m_Driver.FindElement(
                  "ButG_Main", "textfield_YourScore", logic->GetMoneyMarketScreen()))),
              "Cash " + Money(cash));
}
