/*
 * Plays an auction game between the player and the Banker as a state machine: Tick looks at
 * m_Phase and runs one step, and the steps move on through SetPhase. StartRound loads the board
 * and must run first, since Tick does nothing without a screen. Within an auction, control loops
 * between announcing a turn, bidding and settling until one side is left, then passes through
 * payment, reveal and the counting up of cash. m_CurrentBidder ties the steps together: it is the
 * side to bid during the bidding and the side that pays and collects from payment onwards. The
 * screen feeds choices back through m_PendingAction and PlaceBid.
 */
#include "game/rules/MoneyMarketLogic.h"

#include "core/IniReader.h"
#include "core/Localization.h"
#include "core/PropertyTokenizer.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/MoneyMarketScreen.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace
{
// Seconds the Banker thinks before each bidding decision, a placed bid
// stands before it is settled, and the cases wait before they open.
constexpr float kBankerThinkSeconds = 3.0f;
constexpr float kSettleSeconds = 2.0f;
constexpr float kRevealSeconds = 2.0f;
// Least time between two steps of the cash counting up. The timer restarts from zero at each step,
// so one tick makes at most one step and slow frames stretch the count.
constexpr float kRolloverSeconds = 0.08f;
constexpr float kShuffleStepSeconds = 0.05f;
constexpr int32_t kShuffleSteps = 50;
// Divides the worth of the drawn cases into cash steps: 1000 dollars count up by 25 at a time, in
// 40 steps.
constexpr int32_t kRolloverStepsPerAuction = 40;

// Sums and raises in 64 bits, held to what the cash fields can keep.
int32_t MoneyMarketClamp(int64_t amount)
{
    // Clamping comes before the narrowing cast, so a sum of 3000000000 becomes 2147483647 instead
    // of wrapping to a negative amount.
    return int32_t(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX));
}

std::string MoneyMarketDollars(int32_t amount)
{
    char text[kMaxMoneyTextLength + 1];
    FormatMoney(text, double(amount), false, true, true, -1);
    return text;
}
} // namespace

CMoneyMarketLogic::CMoneyMarketLogic()
{
    m_RoundCount = 1;
    m_RoundIndex = 0;
}

CMoneyMarketLogic::~CMoneyMarketLogic() = default;

int32_t CMoneyMarketLogic::ValueIndexOf(int32_t dollars)
{
    for (int32_t i = 0; i < kValueCount; ++i)
        if (kCaseValues[i] == dollars)
            return i;
    return -1;
}

bool CMoneyMarketLogic::ParseLevel(const std::string (&rows)[kRowCount], int32_t level, CLevel& out,
                                   std::string& error)
{
    // Starts below every valid index, so the first value read replaces it in the max below.
    out.m_TopValueIndex = -1;
    int32_t count = 0;
    char text[96];
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        if (rows[r].empty())
        {
            std::snprintf(text, sizeof(text), "Missing row %d in level %d data\n", int(r + 1),
                          int(level));
            error = text;
            return false;
        }
        // The comma is a delimiter, so "1,000" arrives as 1 and 000 and counts as two cases, one
        // of 1 dollar and one of 0. Amounts in the rows must be written without separators.
        CPropertyTokenizer tokens(rows[r].c_str(), kDelimiters, "//", 256);
        for (;;)
        {
            tokens.SkipCommentLine();
            const char* token = tokens.NextToken();
            if (!token || !*token)
                break;
            // Delimiters come back as tokens of their own. Without this test atoi would turn each
            // into 0, a valid case value, and fill slots with it.
            if (tokens.WasDelimiter())
                continue;
            const int32_t dollars = std::atoi(token);
            const int32_t index = ValueIndexOf(dollars);
            if (index < 0)
            {
                std::snprintf(text, sizeof(text), "Unexpected value in ini file: %d", int(dollars));
                error = text;
                return false;
            }
            // Slots fill in reading order across the rows. A row need not hold exactly three
            // values, as only the total is checked after the loop.
            if (count < kSlotCount)
            {
                out.m_Slots[count] = index;
                out.m_TopValueIndex = std::max(out.m_TopValueIndex, index);
            }
            // Counted on past the board, so that the message says how many
            // the rows hold.
            if (count < INT32_MAX)
                ++count;
        }
    }
    if (count != kSlotCount)
    {
        std::snprintf(text, sizeof(text), "Expecting exactly %d values. Found %d\n",
                      int(kSlotCount), int(count));
        error = text;
        return false;
    }
    return true;
}

bool CMoneyMarketLogic::ReadLevel(const char* file, int32_t level, CLevel& out, std::string& error)
{
    std::string rows[kRowCount];
    char key[64];
    char value[250];
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        // Rows are numbered from 1 in the file: for level 1 the first key is Level1_Row1.
        std::snprintf(key, sizeof(key), "Level%d_Row%d", int(level), int(r + 1));
        // Emptied before each read, so that a reader that wrote nothing could not leave the
        // previous row's text to be taken again.
        value[0] = '\0';
        GetIniString("GameData", key, "", value, int(sizeof(value)), file);
        rows[r] = value;
    }
    // The board is checked before the cash is read, so on failure the cash fields of out keep what
    // they held.
    if (!ParseLevel(rows, level, out, error))
        return false;
    std::snprintf(key, sizeof(key), "Level%d_PlayerCash", int(level));
    value[0] = '\0';
    GetIniString("GameData", key, "", value, int(sizeof(value)), file);
    // Read in 64 bits and then clamped, so an entry of 5000000000 ends at the largest 32-bit
    // amount.
    out.m_PlayerCash = MoneyMarketClamp(std::strtoll(value, nullptr, 10));
    std::snprintf(key, sizeof(key), "Level%d_BankerCash", int(level));
    value[0] = '\0';
    GetIniString("GameData", key, "", value, int(sizeof(value)), file);
    out.m_BankerCash = MoneyMarketClamp(std::strtoll(value, nullptr, 10));
    return true;
}

int32_t CMoneyMarketLogic::IncrementFor(int32_t expected)
{
    // For an expected worth of 340000, a sixth is 56666. The loop cuts it to 5666, 566 and 56 with
    // k at 3, and multiplying back gives 56000. A worth of 600 gives 100, which the loop leaves
    // alone.
    int64_t v = expected / 6;
    int32_t k = 0;
    while (v > 100)
    {
        v /= 10;
        ++k;
    }
    for (int32_t i = 0; i < k; ++i)
        v *= 10;
    // An increment of 0 would let bids stand still and leave the slider
    // without a step: the smallest step is a dollar.
    return v > 0 ? MoneyMarketClamp(v) : 1;
}

bool CMoneyMarketLogic::ReadLevelData()
{
    CLevel level;
    std::string error;
    const bool read = ReadLevel(kIniPath, m_RoundIndex + 1, level, error);
    // The level is copied even when the read failed. StartRound ignores the result and still fills
    // the screen from these fields, so they need defined values; CLevel's initialisers supply them
    // for whatever was not parsed.
    m_TopValueIndex = level.m_TopValueIndex;
    for (int32_t i = 0; i < kSlotCount; ++i)
        m_SlotValue[i] = level.m_Slots[i];
    m_Cash[kPlayer] = level.m_PlayerCash;
    m_Cash[kBanker] = level.m_BankerCash;
    if (read)
        return true;
    // The auctions cannot run on a broken board: say so and end the program
    // with the code of a failed start.
    if (platform::ShowMessageBox(kErrorCaption, error.c_str(), platform::MessageBoxButtons::Ok) ==
        platform::MessageBoxAnswer::NotShown)
        DebugPrintf("%s: %s", kErrorCaption, error.c_str());
    // This only posts the request to quit. The function returns and the caller runs on until the
    // message is handled.
    platform::PostQuitMessage(-1);
    return false;
}

int32_t CMoneyMarketLogic::GetSlotValueIndex(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_SlotValue[slot] : -1;
}

bool CMoneyMarketLogic::IsSlotOpened(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount && m_SlotOpened[slot] != 0;
}

void CMoneyMarketLogic::SetCash(int32_t player, int32_t banker)
{
    m_Cash[kPlayer] = player;
    m_Cash[kBanker] = banker;
}

void CMoneyMarketLogic::SetBids(int32_t player, int32_t banker)
{
    m_Bid[kPlayer] = player;
    m_Bid[kBanker] = banker;
}

void CMoneyMarketLogic::SetAuction(int32_t bidder, int32_t minimumBid, int32_t increment,
                                   bool lastChance)
{
    // The mask keeps the index inside the two-element bid and cash arrays.
    m_CurrentBidder = bidder & 1;
    m_MinimumBid = minimumBid;
    m_Increment = increment;
    m_bLastChance = lastChance ? 1 : 0;
}

void CMoneyMarketLogic::SetSlotOpened(int32_t slot, bool opened)
{
    if (slot >= 0 && slot < kSlotCount)
        m_SlotOpened[slot] = opened ? 1 : 0;
}

// Cases drawn by PayAndDraw are marked opened at once, so during the reveal and the counting their
// worth is already left out here.
int32_t CMoneyMarketLogic::GetUnopenedTotal() const
{
    int64_t total = 0;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!m_SlotOpened[i])
            total += kCaseValues[std::clamp(m_SlotValue[i], 0, kValueCount - 1)];
    return MoneyMarketClamp(total);
}

int32_t CMoneyMarketLogic::GetExpectedValue() const
{
    // Thirty cases make ten groups of three, and each finished auction removes one. A total of
    // 3400000 gives 340000 at index 0. The test below avoids a division by zero at index 10, which
    // TickNextAuction reaches after a skip.
    const int32_t groups = 10 - m_AuctionIndex;
    return groups > 0 ? GetUnopenedTotal() / groups : 0;
}

void CMoneyMarketLogic::ComputeBidIncrement()
{
    // Must run before the opening bids are set, as SetUpAuction derives them from the increment.
    // The opening minimum is one increment.
    m_Increment = IncrementFor(GetExpectedValue());
    m_MinimumBid = m_Increment;
}

// Judges the bid already entered for the Banker, not a new one. With an expected worth of 340000,
// an increment of 56000 and enough cash, the reasoned choice raises 56000 to 112000, 168000 and
// 224000, then places it, because 224000 is more than half the worth. A bid above the worth is
// passed.
int32_t CMoneyMarketLogic::ChooseBankerAction() const
{
    const float expected = float(GetExpectedValue());
    const float bid = float(m_Bid[kBanker]);
    // A bid of 0 cannot be divided by, so any positive worth then counts as more than twice the
    // bid.
    const bool aboveTwice = bid > 0.0f ? expected / bid > 2.0f : expected > 0.0f;
    int32_t action;
    if (aboveTwice && int64_t(m_Bid[kBanker]) + m_Increment <= m_Cash[kBanker] && !m_bLastChance)
        action = kActionRaise;
    else
        action = bid > expected ? kActionPass : kActionPlace;
    // Remainders 71 to 99, 29 of the 100, throw the reasoned choice away. The second draw then
    // passes on 51 of 100 and places on the rest, even where a raise was chosen.
    if (EngineRand() % 100 > 70)
        action = EngineRand() % 100 <= 50 ? kActionPass : kActionPlace;
    // The Banker never leaves the player without a bid to beat.
    if (m_Bid[kPlayer] == 0 && action == kActionPass)
        action = kActionPlace;
    return action;
}

bool CMoneyMarketLogic::IsPopupOpen() const
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

float CMoneyMarketLogic::ReloadIdleCountdown()
{
    // Gives 25 to 34 seconds.
    return float(30 - 5 + EngineRand() % 10);
}

void CMoneyMarketLogic::ShowStatus()
{
    if (m_pMoneyMarketScreen)
        m_pMoneyMarketScreen->UpdateBidBoard(m_RoundIndex, m_Cash[kPlayer], m_Cash[kBanker],
                                             m_Bid[kPlayer], m_BidsLeft, m_HighBid, m_HighBidder);
}

void CMoneyMarketLogic::ShowMessage(const char* text, bool keep)
{
    if (m_pMoneyMarketScreen)
        m_pMoneyMarketScreen->ShowMessage(text, keep);
}

void CMoneyMarketLogic::ShowPopupMessage(const char* text)
{
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->ShowMessage(text, true, 0, nullptr, true, -1, true);
}

void CMoneyMarketLogic::AnnounceBid(int32_t side)
{
    if (!m_pMoneyMarketScreen)
        return;
    m_pMoneyMarketScreen->PlayAuctionMovie(false, side);
    const std::string amount = MoneyMarketDollars(m_Bid[side & 1]);
    char text[kMaxMoneyTextLength + 64];
    if (side == kPlayer)
        std::snprintf(text, sizeof(text), "\nYou bid\n%s", amount.c_str());
    else
        std::snprintf(text, sizeof(text), "\nThe Banker\nbids\n%s", amount.c_str());
    ShowMessage(text, false);
}

void CMoneyMarketLogic::PlaceBid(int32_t step)
{
    // With a minimum of 100 and an increment of 50, step 3 bids 250. The 64-bit product keeps a
    // large step from wrapping to a small amount that would pass the cash test.
    const int64_t amount = int64_t(step) * m_Increment + m_MinimumBid;
    if (amount > m_Cash[kPlayer])
        return;
    // Only enters the amount. The bid counts once kActionPlace is handled in TickBidding.
    m_Bid[kPlayer] = int32_t(amount);
    ShowStatus();
}

void CMoneyMarketLogic::PlayBetweenRoundsLine()
{
    if (m_RoundIndex == 0)
        PlayHostLineByName("h_mm_between_rounds", false);
    else
        CFairpickLogic::PlayBetweenRoundsLine();
}

void CMoneyMarketLogic::StartRound()
{
    // Assigned directly, because SetPhase returns early when the phase is unchanged and otherwise
    // touches the bid controls of a screen that may not exist yet.
    m_Phase = kPhaseStart;
    // The screen is created once and kept for later calls; m_pScreen gives the base class the same
    // object.
    if (!m_pMoneyMarketScreen)
    {
        m_pMoneyMarketScreen = new CMoneyMarketScreen(this);
        m_pScreen = m_pMoneyMarketScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pMoneyMarketScreen);
    }
    // Has to precede the loop below, which hands m_SlotValue to the screen.
    ReadLevelData();
    m_bLost = 0;
    m_IdleCountdown = 0.0f;
    m_BidsPerAuction = kBidsPerAuction;
    m_AuctionIndex = 0;
    m_CurrentBidder = kPlayer;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        m_SlotOpened[i] = 0;
        m_pMoneyMarketScreen->SetBoardValue(i, m_SlotValue[i]);
    }
    m_Bid[kPlayer] = m_Bid[kBanker] = 0;
    m_CashBeforePayment[kPlayer] = m_CashBeforePayment[kBanker] = 0;
    m_bShuffleSound = 0;
    m_BidsLeft = 0;
    m_HighBid = 0;
    ShowMessage(" ", false);
    ShowStatus();
    m_pMoneyMarketScreen->PlayCasesClosedMovie();
}

void CMoneyMarketLogic::Destroy()
{
    if (m_pMoneyMarketScreen)
    {
        // Both pointers are cleared before the screen is torn down, so anything that calls back
        // meanwhile finds no screen, and a later Tick returns at once.
        CMoneyMarketScreen* screen = m_pMoneyMarketScreen;
        m_pMoneyMarketScreen = nullptr;
        m_pScreen = nullptr;
        screen->Destroy();
    }
    CFairpickLogic::Destroy();
}

void CMoneyMarketLogic::SetPhase(int32_t phase)
{
    // Entering the current phase again does nothing, so FinishRound runs once per entry into
    // kPhaseEnd and the idle countdown is not restarted.
    if (phase == m_Phase)
        return;
    // Reads m_CurrentBidder, so a caller must have the right bidder in place before it enters
    // kPhaseBidding. Every phase other than the player's own bidding gets state 7.
    if (m_pMoneyMarketScreen)
        m_pMoneyMarketScreen->SetBidControlsState(
            phase == kPhaseBidding && m_CurrentBidder == kPlayer ? 1 : 7);
    m_Phase = phase;
    switch (phase)
    {
    case kPhaseBidding:
        m_IdleCountdown = ReloadIdleCountdown();
        break;
    case kPhaseEnd:
        // m_bLost must be decided by now; TickGameOver sets it just before entering this phase.
        m_ResultCode = m_bLost ? kResultLost : kResultWin;
        FinishRound();
        break;
    default:
        break;
    }
}

void CMoneyMarketLogic::Tick(float seconds)
{
    if (!m_pMoneyMarketScreen)
        return;
    CFairpickLogic::Tick(seconds);
    // The base class still ticks under a popup, but the phases and their timers stand still. The
    // popups that announce the result therefore hold back TickGameOver until they are closed.
    if (IsPopupOpen())
    {
        // The shuffle's loop would run on under the popup.
        if (m_bShuffleSound)
            StopEffect();
        return;
    }
    switch (m_Phase)
    {
    case kPhaseStart:
        SetPhase(kPhaseOpen);
        break;
    case kPhaseOpen:
        SetPhase(kPhaseShuffle);
        m_PhaseTimer = 0.0f;
        m_ShuffleSteps = 0;
        PlayEffectByName("gen_shuffle", true);
        m_bShuffleSound = 1;
        m_pMoneyMarketScreen->PlayAuctionMovie(true, m_CurrentBidder);
        ShowMessage("Get ready\nfor the first\nauction...", false);
        break;
    case kPhaseShuffle:
        TickShuffle(seconds);
        break;
    case kPhaseShuffled:
        SetPhase(kPhaseAuctionSetUp);
        break;
    case kPhaseAuctionSetUp:
        SetUpAuction();
        break;
    case kPhaseTurn:
        AnnounceTurn();
        break;
    case kPhaseBidding:
        TickBidding(seconds);
        break;
    case kPhaseLastChance:
        m_PhaseTimer += seconds;
        if (m_PhaseTimer > kBankerThinkSeconds)
            SetPhase(kPhaseTurn);
        break;
    case kPhaseSettle:
        m_PhaseTimer += seconds;
        if (m_PhaseTimer > kSettleSeconds)
            TickSettle();
        break;
    case kPhasePayment:
        PayAndDraw();
        break;
    case kPhaseReveal:
        m_PhaseTimer += seconds;
        if (m_PhaseTimer > kRevealSeconds)
            TickReveal();
        break;
    case kPhaseRollover:
        m_PhaseTimer += seconds;
        if (m_PhaseTimer > kRolloverSeconds)
        {
            // Cleared before the call, so that when TickRollover moves to kPhaseNextAuction the
            // pause there starts from zero.
            m_PhaseTimer = 0.0f;
            TickRollover();
        }
        break;
    case kPhaseNextAuction:
        m_PhaseTimer += seconds;
        if (m_PhaseTimer > kBankerThinkSeconds)
            TickNextAuction();
        break;
    case kPhaseGameOver:
        TickGameOver();
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CMoneyMarketLogic::TickShuffle(float seconds)
{
    m_PhaseTimer += seconds;
    if (m_PhaseTimer <= kShuffleStepSeconds)
        return;
    m_PhaseTimer = 0.0f;
    ++m_ShuffleSteps;
    // Steps 1 to 49 hide or show each value at random; step 50 shows them all and leaves the
    // phase.
    if (m_ShuffleSteps < kShuffleSteps)
    {
        for (int32_t i = 0; i < kSlotCount; ++i)
            m_pMoneyMarketScreen->SetBoardValueHidden(i, EngineRand() % 2 == 0);
        return;
    }
    for (int32_t i = 0; i < kSlotCount; ++i)
        m_pMoneyMarketScreen->SetBoardValueHidden(i, false);
    SetPhase(kPhaseShuffled);
}

void CMoneyMarketLogic::SetUpAuction()
{
    ComputeBidIncrement();
    m_pMoneyMarketScreen->PlayAuctionMovie(false, m_CurrentBidder);
    StopEffect();
    m_bShuffleSound = 0;
    PlayEffectByName("gen_shuffle_stop", true);
    PlayEffectByName("crowd_cheer", true);
    // The opening side starts with one increment entered, or all its cash if that is less. Nothing
    // changes m_CurrentBidder after payment, so the winner of one auction opens the next.
    m_Bid[m_CurrentBidder] = std::min(m_Increment, m_Cash[m_CurrentBidder]);
    // A bid of 0 means that the side has no bid standing; the pass branch of TickBidding and
    // TickReveal rely on it.
    m_Bid[1 - m_CurrentBidder] = 0;
    SetPhase(kPhaseTurn);
    m_bLastChance = 0;
    m_BidsLeft = m_BidsPerAuction;
}

void CMoneyMarketLogic::AnnounceTurn()
{
    m_pMoneyMarketScreen->PlayAuctionMovie(false, m_CurrentBidder);
    if (m_CurrentBidder == kPlayer)
        ShowMessage("\nIt's your\nturn to bid.", true);
    else
        ShowMessage("\nIt's the\nBanker's turn\nto bid.", false);
    ShowStatus();
    if (m_CurrentBidder == kPlayer)
    {
        // Uses the same scale as PlaceBid: cash 1000, minimum 300 and increment 200 give 3 steps,
        // for a top bid of 900. The increment must not be 0, which IncrementFor ensures.
        const int64_t steps = (int64_t(m_Cash[kPlayer]) - m_MinimumBid) / m_Increment;
        m_pMoneyMarketScreen->SetBidSteps(MoneyMarketClamp(steps));
    }
    m_PhaseTimer = 0.0f;
    // Drops any action left from before, so that it cannot be carried out in this turn.
    m_PendingAction = kActionNone;
    SetPhase(kPhaseBidding);
}

void CMoneyMarketLogic::TickBidding(float seconds)
{
    if (m_pMoneyMarketScreen->TakeSkipRequest())
    {
        // One dollar more than the Banker makes the player the winner. If the sum is held at the
        // limit the two are equal, which also counts as a win.
        m_Cash[kPlayer] = MoneyMarketClamp(int64_t(m_Cash[kBanker]) + 1);
        // TickNextAuction raises this to 10, past the last auction, and so goes straight to the
        // final result.
        m_AuctionIndex = kAuctionCount;
        SetPhase(kPhaseNextAuction);
        // The skip's win stands: no bidding action of this tick may move
        // the game on and pay for an auction.
        return;
    }
    const int32_t bidder = m_CurrentBidder;
    const int32_t other = 1 - bidder;
    if (bidder == kBanker)
    {
        m_PhaseTimer += seconds;
        // The timer is not reset by a raise, so after the first wait the Banker decides again on
        // every tick until it places or passes.
        if (m_PhaseTimer > kBankerThinkSeconds)
            m_PendingAction = ChooseBankerAction();
    }
    switch (m_PendingAction)
    {
    case kActionNone:
        // Only the player's idle time is counted here. It brings host lines but never ends the
        // turn.
        if (bidder != kPlayer)
            break;
        m_IdleCountdown -= seconds;
        if (m_IdleCountdown < 0.0f)
        {
            m_IdleCountdown = ReloadIdleCountdown();
            PlayHostLineByName(EngineRand() % 100 > 50 ? "h_mm_idle" : "h_generic_idle", false);
        }
        break;
    case kActionRaise:
        // A raise keeps the phase, so the bidder can raise again before placing. One that exceeds
        // the cash is dropped.
        if (int64_t(m_Bid[bidder]) + m_Increment <= m_Cash[bidder])
            m_Bid[bidder] += m_Increment;
        m_PendingAction = kActionNone;
        ShowStatus();
        break;
    case kActionPlace:
        AnnounceBid(bidder);
        m_HighBidder = bidder;
        m_HighBid = m_Bid[bidder];
        PlayEffectByName("mm_place_bid", false);
        SetPhase(kPhaseSettle);
        m_PhaseTimer = 0.0f;
        m_PendingAction = kActionNone;
        ShowStatus();
        break;
    case kActionPass:
        m_Bid[bidder] = 0;
        m_pMoneyMarketScreen->PlayAuctionMovie(false, bidder);
        ShowMessage(bidder == kPlayer ? "\nYou decide\nnot to bid."
                                      : "\nThe Banker\ndecides not\nto bid.",
                    false);
        PlayEffectByName("mm_dont_bid", false);
        // The other side's bid stands and wins. The turn is handed over first because PayAndDraw
        // charges m_CurrentBidder.
        if (m_Bid[other] != 0)
        {
            m_CurrentBidder = other;
            SetPhase(kPhasePayment);
        }
        else if (m_bLastChance)
        {
            // Both sides have passed. The current bid was set to 0 above, so payment costs nothing
            // and the drawn cases go to nobody.
            SetPhase(kPhasePayment);
        }
        else
        {
            // The first pass with no bid standing gives the other side one chance at the minimum,
            // or at all its cash if that is less.
            m_CurrentBidder = other;
            m_bLastChance = 1;
            m_Bid[other] = std::min(m_MinimumBid, m_Cash[other]);
            SetPhase(kPhaseLastChance);
        }
        m_PendingAction = kActionNone;
        ShowStatus();
        break;
    default:
        m_PendingAction = kActionNone;
        break;
    }
}

void CMoneyMarketLogic::TickSettle()
{
    --m_BidsLeft;
    ShowStatus();
    const int32_t bidder = m_CurrentBidder;
    const int32_t other = 1 - bidder;
    // The other side has already passed, so a bid placed on the last chance wins without an
    // answer.
    if (m_bLastChance)
    {
        SetPhase(kPhasePayment);
        return;
    }
    if (m_BidsLeft <= 0)
    {
        SetPhase(kPhasePayment);
        m_pMoneyMarketScreen->PlayAuctionMovie(false, kBanker);
        ShowMessage("\nThat was the\nlast bid.", false);
        m_PhaseTimer = 0.0f;
        return;
    }
    // Equality is enough to end the auction: against a bid of 500, a side with 500 in cash can
    // match it but not beat it.
    if (m_Bid[bidder] >= m_Cash[other])
    {
        m_pMoneyMarketScreen->PlayAuctionMovie(false, bidder);
        ShowMessage(kNotEnoughCashText, false);
        SetPhase(kPhasePayment);
        return;
    }
    m_CurrentBidder = other;
    m_MinimumBid = MoneyMarketClamp(int64_t(m_Bid[bidder]) + m_Increment);
    // After a bid of 600 with an increment of 200 the minimum is 800. A side holding 700 gets 700
    // entered, still above the standing bid because the test above ruled out cash of 600 or less.
    m_Bid[other] = std::min(m_MinimumBid, m_Cash[other]);
    SetPhase(kPhaseTurn);
}

void CMoneyMarketLogic::PayAndDraw()
{
    const int32_t winner = m_CurrentBidder;
    // Kept for TickRollover, which compares it with the other side's cash to tell whether this
    // auction changed the lead.
    m_CashBeforePayment[winner] = m_Cash[winner];
    m_Cash[winner] = MoneyMarketClamp(int64_t(m_Cash[winner]) - m_Bid[winner]);
    for (int32_t i = 0; i < 3; ++i)
    {
        // If the random slot is already open, the search takes the next closed one, wrapping from
        // 29 to 0. Marking each slot opened inside the loop keeps the three draws of an auction
        // distinct.
        int32_t slot = EngineRand() % kSlotCount;
        // A full board has nothing to draw: the search stops after one turn
        // round it rather than circling for ever.
        for (int32_t tries = 0; tries < kSlotCount && m_SlotOpened[slot]; ++tries)
            slot = (slot + 1) % kSlotCount;
        m_SlotOpened[slot] = 1;
        m_DrawnSlots[i] = slot;
        m_pMoneyMarketScreen->ShowDrawnCase(i, m_SlotValue[slot]);
    }
    ShowStatus();
    m_PhaseTimer = 0.0f;
    SetPhase(kPhaseReveal);
}

void CMoneyMarketLogic::TickReveal()
{
    const int32_t winner = m_CurrentBidder;
    const int32_t bid = m_Bid[winner];
    if (bid != 0)
    {
        m_pMoneyMarketScreen->PlayAuctionMovie(false, winner);
        ShowMessage(winner == kPlayer ? "You win\nwhat's in\nthese three\ncases!"
                                      : "The Banker\nwins what's\nin these\nthree cases.",
                    false);
    }
    else
    {
        ShowMessage("Neither player\nbid. Nobody\nwins these\ncases.", false);
    }
    int64_t sum = 0;
    bool top = false;
    for (int32_t slot : m_DrawnSlots)
    {
        const int32_t index = std::clamp(m_SlotValue[slot], 0, kValueCount - 1);
        sum += kCaseValues[index];
        m_pMoneyMarketScreen->SetBoardValueHidden(slot, true);
        // Compares with the highest value this level holds, which need not be the last entry of
        // kCaseValues.
        top = top || index == m_TopValueIndex;
    }
    if (winner == kPlayer && bid != 0)
    {
        // The level's top case cheers whatever it cost. Otherwise, for a bid of 1000, cases worth
        // 1000 or more sound good and less sounds bad. The host praises 2000 and up, laments below
        // 500 and stays silent in between.
        PlayEffectByName(top ? "crowd_cheer" : (sum >= bid ? "crowd_ok" : "gen_lose"), true);
        if (sum >= 2 * int64_t(bid))
            PlayHostLineByName(EngineRand() % 100 > 50 ? "h_mm_good" : "h_generic_good", false);
        else if (2 * sum < bid)
            PlayHostLineByName(EngineRand() % 100 > 50 ? "h_mm_bad" : "h_generic_bad", false);
    }
    m_pMoneyMarketScreen->PlayCasesOpenMovie();
    ShowStatus();
    // The bid has already been taken from the cash, so only the worth of the cases is added.
    // Without a bid the target equals the present cash and the count ends on its first step.
    m_RolloverTarget = MoneyMarketClamp(m_Cash[winner] + (bid != 0 ? sum : 0));
    // Cases worth under 40 dollars would divide to 0 and the count would never reach its target,
    // hence at least 1.
    m_RolloverStep = std::max(MoneyMarketClamp(sum / kRolloverStepsPerAuction), 1);
    SetPhase(kPhaseRollover);
}

void CMoneyMarketLogic::TickRollover()
{
    const int32_t winner = m_CurrentBidder;
    if (m_Cash[winner] < m_RolloverTarget)
    {
        PlayEffectByName("gen_case_rollover", true);
        m_Cash[winner] = MoneyMarketClamp(int64_t(m_Cash[winner]) + m_RolloverStep);
        ShowStatus();
        return;
    }
    // Takes back an overshoot: a gain of 1005 counts in steps of 25, reaches 1025 on step 41 and
    // is cut to 1005 here.
    m_Cash[winner] = std::min(m_Cash[winner], m_RolloverTarget);
    const int64_t left = GetUnopenedTotal();
    const int64_t player = m_Cash[kPlayer];
    const int64_t banker = m_Cash[kBanker];
    // The lead must exceed all that is left. With 500000 against 300000 and 200000 still on the
    // board, the Banker could draw level, so play goes on; one dollar more for the player ends it.
    if (player > banker + left)
    {
        ShowPopupMessage(kConcedeText);
        SetPhase(kPhaseGameOver);
        ShowStatus();
        return;
    }
    if (banker > player + left)
    {
        ShowPopupMessage(kBeatenText);
        PlayHostLineByName("h_mm_lose", false);
        SetPhase(kPhaseGameOver);
        ShowStatus();
        return;
    }
    SetPhase(kPhaseNextAuction);
    if (m_AuctionIndex < kAuctionCount)
        ShowMessage("\nNext\nauction...\n", false);
    m_pMoneyMarketScreen->PlayAuctionMovie(true, winner);
    // This sound runs through the pause before the next auction, until SetUpAuction stops it.
    PlayEffectByName("gen_shuffle", true);
    m_bShuffleSound = 1;
    if (IsHostIdle())
    {
        const int32_t loser = 1 - winner;
        // True when the winner was behind before paying and is now ahead. The loser's cash does
        // not change during an auction, so its present value serves for both comparisons.
        const bool overtook =
            m_CashBeforePayment[winner] < m_Cash[loser] && m_Cash[winner] > m_Cash[loser];
        if (overtook)
            PlayHostLineByName(
                winner == kPlayer ? "h_mm_more_than_banker" : "h_mm_less_than_banker", false);
    }
    ShowStatus();
}

void CMoneyMarketLogic::TickNextAuction()
{
    m_PhaseTimer = 0.0f;
    m_pMoneyMarketScreen->PlayCasesClosedMovie();
    // After the ninth auction this becomes 9 and the game ends, with 27 of the 30 cases drawn.
    // Earlier auctions go back to kPhaseShuffled, so the flickering board appears only before the
    // first.
    ++m_AuctionIndex;
    m_HighBid = 0;
    ShowStatus();
    if (m_AuctionIndex < kAuctionCount)
    {
        SetPhase(kPhaseShuffled);
        return;
    }
    // Equal cash is a win. TickGameOver must split the cases the same way, or the popup and the
    // payout would disagree.
    const bool won = m_Cash[kPlayer] >= m_Cash[kBanker];
    char text[128];
    std::snprintf(text, sizeof(text),
                  "Only three unopened cases remain.\n\nAuction complete.\n\n%s",
                  won ? "You win!" : "You lose.");
    ShowPopupMessage(text);
    // The host cheers a win rather than mourning it.
    PlayHostLineByName(won ? "h_mm_good" : "h_mm_lose", false);
    SetPhase(kPhaseGameOver);
}

void CMoneyMarketLogic::TickGameOver()
{
    // Waits for the host's closing line to finish before the round ends.
    if (!IsHostIdle())
        return;
    if (m_Cash[kPlayer] < m_Cash[kBanker])
    {
        // A loss clears the total of the whole game as well as this round's winnings.
        m_RoundWinnings = 0.0f;
        m_GameTotal = 0.0f;
        m_bLost = 1;
    }
    else
    {
        m_RoundWinnings = float(m_Cash[kPlayer]);
    }
    SetPhase(kPhaseEnd);
}
