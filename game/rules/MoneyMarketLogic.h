#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <string>

class CMoneyMarketScreen;

// Nine auctions of three cases against the Banker. Thirty cases of known
// values lie on a board; each auction draws three of them unseen and sells
// them to the higher bidder, the sides bidding in turn by at least one
// increment until one passes or cannot outbid the other. The winner pays
// its bid and takes what the cases hold. After the ninth auction the side
// with more cash wins (equal cash is the player's); earlier, the game ends
// as soon as the cases left could no longer change the order. One round; a
// win pays the player's cash.
class CMoneyMarketLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 20;
    static constexpr int32_t kSlotCount = 30;
    static constexpr int32_t kRowCount = 10;
    static constexpr int32_t kValueCount = 26;
    static constexpr int32_t kAuctionCount = 9;
    static constexpr int32_t kBidsPerAuction = 9999;
    static constexpr int32_t kPlayer = 0;
    static constexpr int32_t kBanker = 1;
    static constexpr int32_t kResultWin = 15;
    static constexpr int32_t kResultLost = 116;
    static constexpr const char* kIniPath = "data/ui/ingame/MoneyMarket/MoneyMarket.ini";
    static constexpr const char* kErrorCaption = "Error reading Money Market ini file";
    // The delimiters of the tuning lists: a comma or a full stop splits a
    // number.
    static constexpr const char* kDelimiters = "!\"+=-(){}[]&*^%$#@?',.<>~`:;~";
    static constexpr const char* kNotEnoughCashText =
        "The other\nplayer doesn't\nhave enough\ncash to bid.";
    // The popups that end the game early, when the cases left can no longer
    // change who is ahead.
    static constexpr const char* kConcedeText =
        "You win!\n\nThe Banker concedes.  It's not possible for him to get more money than "
        "you, even if he wins ALL the remaining cases.";
    static constexpr const char* kBeatenText =
        "You lose.\n\nIt's not possible for you to get more money than the Banker, even if you "
        "win ALL the remaining cases.";

    // The dollar values a case can hold, by value index.
    static constexpr int32_t kCaseValues[kValueCount] = {
        0,     1,      5,      10,     25,     50,     75,     100,    200,
        300,   400,    500,    750,    1000,   5000,   10000,  25000,  50000,
        75000, 100000, 200000, 300000, 400000, 500000, 750000, 1000000};

    enum Phase
    {
        kPhaseStart = 0,
        kPhaseOpen = 1,
        kPhaseShuffle = 2,
        kPhaseShuffled = 3,
        kPhaseAuctionSetUp = 4,
        kPhaseTurn = 5,
        kPhaseBidding = 6,
        kPhaseLastChance = 7,
        kPhaseSettle = 8,
        kPhasePayment = 9,
        kPhaseReveal = 10,
        kPhaseRollover = 11,
        kPhaseNextAuction = 12,
        kPhaseGameOver = 13,
        kPhaseEnd = 14,
    };

    // Bidding actions waiting in phase 6.
    enum Action
    {
        kActionNone = 0,
        kActionRaise = 1,
        kActionPlace = 3,
        kActionPass = 4,
    };

    // A level of the tuning file.
    struct CLevel
    {
        int32_t m_Slots[kSlotCount] = {};
        int32_t m_TopValueIndex = -1;
        int32_t m_PlayerCash = 0;
        int32_t m_BankerCash = 0;
    };

    CMoneyMarketLogic();
    ~CMoneyMarketLogic() override;

    const char* GetName() override { return "CMoneyMarketLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;
    void PlayBetweenRoundsLine() override;

    // The screen's bidding: the action to take (3 place, 4 pass), and the
    // player's bid as a number of increments above the minimum; a bid above
    // the player's cash is ignored.
    void SetBidAction(int32_t action) { m_PendingAction = action; }
    void PlaceBid(int32_t step);

    // The value index of a dollar amount; -1 when no case holds it.
    static int32_t ValueIndexOf(int32_t dollars);
    // The slots of a level's ten rows; false with the message when a row is
    // missing, a value is not a case value or the rows hold other than 30.
    static bool ParseLevel(const std::string (&rows)[kRowCount], int32_t level, CLevel& out,
                           std::string& error);
    // A level from the tuning file, with both sides' cash; false with the
    // message as ParseLevel gives it.
    static bool ReadLevel(const char* file, int32_t level, CLevel& out, std::string& error);
    // The bid step of an auction whose three cases are worth expected on
    // average: a sixth of it cut to its leading two digits (100 and below
    // kept), at least one dollar.
    static int32_t IncrementFor(int32_t expected);

    // Reads the level; on a broken file says so and quits the program with
    // exit code -1 (false).
    bool ReadLevelData();
    int32_t GetUnopenedTotal() const;
    // The average worth of three cases still on the board.
    int32_t GetExpectedValue() const;
    void ComputeBidIncrement();
    int32_t ChooseBankerAction() const;

    CMoneyMarketScreen* GetMoneyMarketScreen() const { return m_pMoneyMarketScreen; }
    int32_t GetCash(int32_t side) const { return m_Cash[side & 1]; }
    int32_t GetBid(int32_t side) const { return m_Bid[side & 1]; }
    int32_t GetCurrentBidder() const { return m_CurrentBidder; }
    int32_t GetMinimumBid() const { return m_MinimumBid; }
    int32_t GetIncrement() const { return m_Increment; }
    int32_t GetAuctionIndex() const { return m_AuctionIndex; }
    int32_t GetHighBid() const { return m_HighBid; }
    int32_t GetHighBidder() const { return m_HighBidder; }
    int32_t GetSlotValueIndex(int32_t slot) const;
    bool IsSlotOpened(int32_t slot) const;
    int32_t GetDrawnSlot(int32_t i) const { return m_DrawnSlots[i % 3]; }
    int32_t GetPendingAction() const { return m_PendingAction; }
    bool IsLastChance() const { return m_bLastChance != 0; }

    // Test hooks: a position of an auction.
    void SetCash(int32_t player, int32_t banker);
    void SetBids(int32_t player, int32_t banker);
    void SetAuction(int32_t bidder, int32_t minimumBid, int32_t increment, bool lastChance);
    void SetSlotOpened(int32_t slot, bool opened);
    void SetAuctionIndex(int32_t index) { m_AuctionIndex = index; }
    void SetPhaseTimer(float seconds) { m_PhaseTimer = seconds; }

private:
    bool IsPopupOpen() const;
    bool IsHostIdle() const { return IsSoundFinished(m_HostLineHandle); }
    void ShowStatus();
    void AnnounceBid(int32_t side);
    void ShowMessage(const char* text, bool keep);
    void ShowPopupMessage(const char* text);
    static float ReloadIdleCountdown();
    void TickShuffle(float seconds);
    void SetUpAuction();
    void AnnounceTurn();
    void TickBidding(float seconds);
    void TickSettle();
    void PayAndDraw();
    void TickReveal();
    void TickRollover();
    void TickNextAuction();
    void TickGameOver();

    CMoneyMarketScreen* m_pMoneyMarketScreen = nullptr;
    int32_t m_SlotValue[kSlotCount] = {};
    uint8_t m_SlotOpened[kSlotCount] = {};
    int32_t m_DrawnSlots[3] = {};
    int32_t m_Bid[2] = {};
    int32_t m_Cash[2] = {};
    int32_t m_CashBeforePayment[2] = {};
    int32_t m_CurrentBidder = kPlayer;
    int32_t m_MinimumBid = 0;
    int32_t m_Increment = 0;
    int32_t m_BidsLeft = 0;
    int32_t m_BidsPerAuction = kBidsPerAuction;
    int32_t m_AuctionIndex = 0;
    int32_t m_HighBidder = 0;
    int32_t m_HighBid = 0;
    uint8_t m_bLastChance = 0;
    int32_t m_TopValueIndex = -1;
    int32_t m_ShuffleSteps = 0;
    float m_PhaseTimer = 0.0f;
    float m_IdleCountdown = 0.0f;
    int32_t m_RolloverTarget = 0;
    int32_t m_RolloverStep = 0;
    int32_t m_PendingAction = kActionNone;
    uint8_t m_bShuffleSound = 0;
};
