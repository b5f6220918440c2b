#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DScrollBar;
class C3DUIButton;
class C3DUIButtonGroup;
class C3DUIElement;
class C3DUITextField;
class CMoneyMarketLogic;
class CUIMovie;
class CUINode;

// MoneyMarket's board: the 30 values, the three drawn cases, the bid board
// (round and bids left, both sides' cash, the player's bid, the high bid),
// the logic's messages and the turn movie with the two sides' highlights.
// The bid slider and its step buttons set the player's bid in increments;
// two buttons place the bid or pass.
class CMoneyMarketScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/MONEYMARKET/MONEYMARKET.mesh";
    static constexpr int32_t kSlotCount = 30;

    explicit CMoneyMarketScreen(CMoneyMarketLogic* logic = nullptr);
    ~CMoneyMarketScreen() override;

    // The screen builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CMoneyMarketScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;

    void SetBidControlsState(int32_t state);
    void SetBoardValue(int32_t slot, int32_t valueIndex);
    void SetBoardValueHidden(int32_t slot, bool hidden);
    void ShowDrawnCase(int32_t i, int32_t valueIndex);
    void PlayCasesOpenMovie();
    void PlayCasesClosedMovie();
    void UpdateBidBoard(int32_t roundIndex, int32_t playerCash, int32_t bankerCash,
                        int32_t playerBid, int32_t bidsLeft, int32_t highBid, int32_t highBidder);
    // With keep the field is written without being shown.
    void ShowMessage(const char* text, bool keep);
    // The slider offers steps + 1 bids (one at least) and goes back to the
    // lowest.
    void SetBidSteps(int32_t steps);
    void PlayAuctionMovie(bool betweenAuctions, int32_t side);

    CMoneyMarketLogic* GetLogic() const { return m_pLogic; }
    C3DScrollBar* GetSlider() const { return m_pSlider; }
    C3DUIElement* GetBoardNode(int32_t slot) const;
    C3DUIElement* GetDrawnCase(int32_t i) const { return m_pDrawnCases[i % 3]; }
    C3DUITextField* GetMessageField() const { return m_pMessageField; }
    float GetBidStepSize() const { return m_BidStepSize; }
    int32_t GetLastSliderStep() const { return m_LastSliderStep; }

private:
    CMoneyMarketLogic* m_pLogic = nullptr;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    C3DUIButton* m_pPlaceBid = nullptr;
    C3DUIButton* m_pDontBid = nullptr;
    C3DUIElement* m_pBoardNodes[kSlotCount] = {};
    C3DUIElement* m_pOverNodes[kSlotCount] = {};
    CUIMovie* m_pCasesMovie = nullptr;
    C3DUIElement* m_pDrawnCases[3] = {};
    CUIMovie* m_pInfoMovie = nullptr;
    CUINode* m_pBrightenBanker = nullptr;
    CUINode* m_pBrightenPlayer = nullptr;
    C3DUITextField* m_pRoundField = nullptr;
    C3DUITextField* m_pPlayerCashField = nullptr;
    C3DUITextField* m_pBankerCashField = nullptr;
    C3DUITextField* m_pBidField = nullptr;
    C3DUITextField* m_pMessageField = nullptr;
    C3DUITextField* m_pBidsLeftField = nullptr;
    C3DUITextField* m_pHighBidField = nullptr;
    C3DScrollBar* m_pSlider = nullptr;
    float m_BidStepSize = 1.0f;
    int32_t m_LastSliderStep = 0;
};
