/*
 * Connects the auction board's elements to the auction logic in both directions. Build finds the
 * elements by name once and keeps the pointers, which stay null where the mesh has no such
 * element. Tick carries the player's button presses and slider position to the logic, while the
 * Set, Show, Play and Update methods change what is seen. SetBidSteps gives the slider its scale,
 * and Tick divides by the step size it leaves, so the two have to agree. Destroy drops the
 * pointers again.
 */
#include "game/screens/MoneyMarketScreen.h"

#include "core/Localization.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/MoneyMarketLogic.h"
#include "game/screens/PopupElements.h"
#include "ui/3DScrollBar.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
constexpr const char* kMoneyMarketMovies = "data/ui/ingame/moneymarket/bink/";
// The slider's bid steps are counted from its position with this much
// slack, so that a position a rounding error short of a step counts as it;
// never more than half a step, so that a slider of very many steps (a
// dollar's step in a cheap auction) does not jump ahead at rest.
constexpr float kSliderSlack = 0.001f;

// Formats one index into an element name: "Node_%02i" with 7 gives "Node_07". The buffer holds 63
// characters, and snprintf cuts off anything longer.
std::string MoneyMarketName(const char* format, int32_t index)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, int(index));
    return name;
}

std::string MoneyMarketMovie(const char* file)
{
    return std::string(kMoneyMarketMovies) + file;
}

std::string MoneyMarketAmount(int32_t amount)
{
    char text[kMaxMoneyTextLength + 1];
    FormatMoney(text, double(amount), false, true, true, -1);
    return text;
}

void MoneyMarketSounds(C3DUIButton* button)
{
    if (!button)
        return;
    button->SetRolloverSoundByName("gen_case_rollover", false);
    button->SetSelectSoundByName("shell_UI_downclick", false);
}
} // namespace

CMoneyMarketScreen::CMoneyMarketScreen(CMoneyMarketLogic* logic) : m_pLogic(logic) {}

CMoneyMarketScreen::~CMoneyMarketScreen() = default;

void CMoneyMarketScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

// A slot outside 0 to 29 gives null, as does a slot whose node was not found.
C3DUIElement* CMoneyMarketScreen::GetBoardNode(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_pBoardNodes[slot] : nullptr;
}

void CMoneyMarketScreen::Build()
{
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    C3DUIManager* ui = Get3DUIManager();
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(ui, "ButG_Main");
    if (!m_pMainGroup)
        return;
    // A running logic of the right type replaces the one given to the constructor; with another
    // type or none the cast gives null and the constructor's stays.
    if (auto* running = dynamic_cast<CMoneyMarketLogic*>(GetRunningLogic()))
        m_pLogic = running;

    m_pPlaceBid = FindElementAs<C3DUIButton>(ui, "But_Placebid");
    m_pDontBid = FindElementAs<C3DUIButton>(ui, "But_Dontbid");
    MoneyMarketSounds(m_pPlaceBid);
    MoneyMarketSounds(m_pDontBid);

    if (auto* board = FindElementAs<C3DUIButtonGroup>(ui, "ButG_Dealboard"))
        for (int32_t i = 0; i < kSlotCount; ++i)
        {
            // Each slot has two nodes, slot 4 being "Node_04" on the deal board and "Node_Over_04"
            // in the main group; SetBoardValue writes both.
            m_pBoardNodes[i] = board->FindElementByName(MoneyMarketName("Node_%02i", i).c_str());
            m_pOverNodes[i] =
                m_pMainGroup->FindElementByName(MoneyMarketName("Node_Over_%02i", i).c_str());
        }
    if (auto* cases = FindElementAs<C3DUIButtonGroup>(ui, "ButG_Cases"))
    {
        m_pCasesMovie = FindElementAs<CUIMovie>(cases, "moviebox_cases");
        // These nodes share the names of the board's first three, so they are searched within
        // their own group.
        for (int32_t i = 0; i < 3; ++i)
            m_pDrawnCases[i] = cases->FindElementByName(MoneyMarketName("Node_%02i", i).c_str());
    }

    PlayBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup, "moviebox_yourconsole"),
                 MoneyMarketMovie("9.bik").c_str(), true, 3);
    for (const char* name :
         {"moviebox_bankerconsole", "moviebox_turnwindow", "moviebox_dealboard_upper"})
        PlayBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup, name),
                     MoneyMarketMovie("redsequence3.bik").c_str(), true, 3);

    m_pBrightenBanker = FindElementAs<CUINode>(m_pMainGroup, "node_brighten_Banker");
    m_pBrightenPlayer = FindElementAs<CUINode>(m_pMainGroup, "node_brighten_Player");
    m_pInfoMovie = FindElementAs<CUIMovie>(m_pMainGroup, "moviebox_info");
    // Starts with the player's side lit, the same look PlayAuctionMovie gives for side 0. All
    // three elements are needed, since the movie and the highlights change together.
    if (m_pBrightenBanker && m_pBrightenPlayer && m_pInfoMovie)
    {
        PlayBoxMovie(m_pInfoMovie, MoneyMarketMovie("9.bik").c_str(), true, 3);
        m_pBrightenBanker->QueueAnimation("idle", false, 1.0f, false);
        m_pBrightenPlayer->QueueAnimation("brighten", false, 1.0f, false);
    }

    // One field shows both the round and the bids left: the later text
    // stays.
    m_pRoundField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_????");
    m_pPlayerCashField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_YourScore");
    m_pBankerCashField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_BankersScore");
    m_pBidField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_YourBid");
    m_pMessageField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_Message");
    m_pBidsLeftField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_????");
    m_pHighBidField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_HighBid");

    m_pSlider = FindElementAs<C3DScrollBar>(m_pMainGroup, "HScrollAudience");
    if (!m_pSlider)
        return;
    MoneyMarketSounds(FindElementAs<C3DUIButton>(m_pSlider, "IncButton"));
    MoneyMarketSounds(FindElementAs<C3DUIButton>(m_pSlider, "DecButton"));
}

// The bid buttons are read in any phase, while the slider counts only during the player's turn in
// the bidding phase.
void CMoneyMarketScreen::Tick(float seconds)
{
    CFairpickScreen::Tick(seconds);
    if (m_pPlaceBid)
    {
        if (TakeSelectedButton(m_pPlaceBid) && m_pLogic)
            m_pLogic->SetBidAction(CMoneyMarketLogic::kActionPlace);
        if (TakeSelectedButton(m_pDontBid) && m_pLogic)
            m_pLogic->SetBidAction(CMoneyMarketLogic::kActionPass);
    }
    if (m_pSlider && m_pLogic && m_pLogic->GetPhase() == CMoneyMarketLogic::kPhaseBidding &&
        m_pLogic->GetCurrentBidder() == CMoneyMarketLogic::kPlayer)
    {
        // With 10 steps a step is 0.1: a position of 0.2999 plus 0.001 gives 3.009 steps, cut to
        // 3, where 0.2999 alone would give 2. With 1000 steps the slack is limited to 0.0005, so a
        // slider at rest gives 0.5, cut to 0.
        const float slack = std::min(kSliderSlack, m_BidStepSize * 0.5f);
        const int32_t step = int32_t((m_pSlider->GetPosition() + slack) / m_BidStepSize);
        // The logic hears of a bid only when the step changes, not on every tick the slider rests.
        if (step != m_LastSliderStep)
        {
            m_pLogic->PlaceBid(step);
            m_LastSliderStep = step;
        }
    }
}

void CMoneyMarketScreen::Destroy()
{
    // The movies are stopped while their boxes are still known, and the base class is torn down
    // last, when no pointer here refers to an element any more.
    StopBoxMovie(m_pCasesMovie);
    StopBoxMovie(m_pInfoMovie);
    m_pLogic = nullptr;
    m_pMainGroup = nullptr;
    m_pPlaceBid = nullptr;
    m_pDontBid = nullptr;
    for (int32_t i = 0; i < kSlotCount; ++i)
        m_pBoardNodes[i] = m_pOverNodes[i] = nullptr;
    m_pCasesMovie = nullptr;
    for (C3DUIElement*& drawn : m_pDrawnCases)
        drawn = nullptr;
    m_pInfoMovie = nullptr;
    m_pBrightenBanker = m_pBrightenPlayer = nullptr;
    m_pRoundField = m_pPlayerCashField = m_pBankerCashField = nullptr;
    m_pBidField = m_pMessageField = m_pBidsLeftField = m_pHighBidField = nullptr;
    m_pSlider = nullptr;
    CFairpickScreen::Destroy();
}

// Sets the two buttons, the slider and the slider's own parts to one state. All three controls
// must exist, while a missing part is skipped.
void CMoneyMarketScreen::SetBidControlsState(int32_t state)
{
    if (!m_pPlaceBid || !m_pDontBid || !m_pSlider)
        return;
    m_pPlaceBid->SetState(state);
    m_pDontBid->SetState(state);
    m_pSlider->SetState(state);
    for (const char* name : {"IncButton", "DecButton", "nub"})
        if (C3DUIElement* child = m_pSlider->FindElementByName(name))
            child->SetState(state);
}

// A negative value index changes nothing; it would turn into a huge frame number when cast to
// unsigned.
void CMoneyMarketScreen::SetBoardValue(int32_t slot, int32_t valueIndex)
{
    if (slot < 0 || slot >= kSlotCount || !m_pBoardNodes[slot] || !m_pOverNodes[slot] ||
        valueIndex < 0)
        return;
    m_pBoardNodes[slot]->SetMultiTextureFrame("multitexture_values", uint32_t(valueIndex), true);
    m_pOverNodes[slot]->SetMultiTextureFrame("multitexture_values", uint32_t(valueIndex), true);
}

void CMoneyMarketScreen::SetBoardValueHidden(int32_t slot, bool hidden)
{
    if (slot < 0 || slot >= kSlotCount || !m_pBoardNodes[slot])
        return;
    m_pBoardNodes[slot]->SetState(hidden ? UIState::kHidden : UIState::kNormal);
}

void CMoneyMarketScreen::ShowDrawnCase(int32_t i, int32_t valueIndex)
{
    if (i < 0 || i >= 3 || !m_pDrawnCases[i] || valueIndex < 0)
        return;
    m_pDrawnCases[i]->SetMultiTextureFrame("multitexture_key", uint32_t(valueIndex), true);
}

void CMoneyMarketScreen::PlayCasesOpenMovie()
{
    if (m_pCasesMovie)
        PlayBoxMovie(m_pCasesMovie, MoneyMarketMovie("cases_open.bik").c_str(), false, 3);
}

void CMoneyMarketScreen::PlayCasesClosedMovie()
{
    if (m_pCasesMovie)
        PlayBoxMovie(m_pCasesMovie, MoneyMarketMovie("cases_closed.bik").c_str(), false, 3);
}

void CMoneyMarketScreen::UpdateBidBoard(int32_t roundIndex, int32_t playerCash, int32_t bankerCash,
                                        int32_t playerBid, int32_t bidsLeft, int32_t highBid,
                                        int32_t highBidder)
{
    char text[kMaxMoneyTextLength + 64];
    std::snprintf(text, sizeof(text), "Round %d", int(roundIndex + 1));
    WriteFieldText(m_pRoundField, text);
    std::snprintf(text, sizeof(text), "Cash %s", MoneyMarketAmount(playerCash).c_str());
    WriteFieldText(m_pPlayerCashField, text);
    std::snprintf(text, sizeof(text), "Cash %s", MoneyMarketAmount(bankerCash).c_str());
    WriteFieldText(m_pBankerCashField, text);
    // The buffer still holds the banker's cash here, so it is emptied first; a bid below 1 then
    // clears the field.
    text[0] = '\0';
    if (playerBid >= 1)
        std::snprintf(text, sizeof(text), "Bid %s", MoneyMarketAmount(playerBid).c_str());
    WriteFieldText(m_pBidField, text);
    std::snprintf(text, sizeof(text), "Bids Left %d", int(bidsLeft));
    WriteFieldText(m_pBidsLeftField, text);
    text[0] = '\0';
    // Any bidder other than 1 reads as "You". With no high bid the name is left out too.
    if (highBid >= 1)
        std::snprintf(text, sizeof(text), "High bid: %s\n%s", MoneyMarketAmount(highBid).c_str(),
                      highBidder == 1 ? "Banker" : "You");
    WriteFieldText(m_pHighBidField, text);
}

void CMoneyMarketScreen::ShowMessage(const char* text, bool keep)
{
    if (!m_pMessageField)
        return;
    WriteFieldText(m_pMessageField, text ? text : "");
    if (!keep)
        m_pMessageField->SetState(UIState::kNormal);
}

// With 4 steps the step size is 0.25, so the positions 0, 0.25, 0.5, 0.75 and 1 are the bids 0 to
// 4. Fewer than 1 step gives a step size of 1, which keeps Tick from dividing by zero.
void CMoneyMarketScreen::SetBidSteps(int32_t steps)
{
    m_BidStepSize = steps < 1 ? 1.0f : 1.0f / float(steps);
    if (!m_pSlider)
        return;
    m_pSlider->SetStep(m_BidStepSize);
    // Position and last step go back together, so the next tick computes step 0 and sends no bid
    // the player did not make.
    m_pSlider->SetPosition(0.0f);
    m_LastSliderStep = 0;
}

// betweenAuctions is looked at first; side then has no effect and both highlights rest. Otherwise
// side 0 lights the player and any other side the banker.
void CMoneyMarketScreen::PlayAuctionMovie(bool betweenAuctions, int32_t side)
{
    if (!m_pInfoMovie || !m_pBrightenBanker || !m_pBrightenPlayer)
        return;
    const char* movie = "redsequence3.bik";
    const char* banker = "brighten";
    const char* player = "idle";
    if (betweenAuctions)
    {
        movie = "3.bik";
        banker = "idle";
    }
    else if (side == 0)
    {
        movie = "9.bik";
        banker = "idle";
        player = "brighten";
    }
    PlayBoxMovie(m_pInfoMovie, MoneyMarketMovie(movie).c_str(), true, 3);
    m_pBrightenBanker->QueueAnimation(banker, false, 1.0f, false);
    m_pBrightenPlayer->QueueAnimation(player, false, 1.0f, false);
}
