#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUIButton;
class C3DUIElement;
class C3DUITextField;
class CGrassLogic;
class CUIMovie;
class CUINode;

// One card of a side's row: it shows a value, or the number of a closed
// case, and turns over as it arrives.
class CGrassCard
{
public:
    CGrassCard(CUINode* flip, C3DUIElement* caseElement, C3DUIElement* valueElement)
        : m_pFlip(flip), m_pCase(caseElement), m_pValue(valueElement)
    {
    }

    // Shows the case number's or the value's face; false when an element
    // is missing, for a value card of 0, or when the frame could not be set.
    bool Update();
    // Turns the card in unless it is already shown.
    void TurnIn();
    // A card not dealt (yet, or again in a new round) shows no face.
    void HideFaces();

    CUINode* m_pFlip = nullptr;
    C3DUIElement* m_pCase = nullptr;
    C3DUIElement* m_pValue = nullptr;
    int8_t m_CaseNumber = 0; // 1..24 for a closed case, 0 for a value card
    float m_Value = 0.0f;
    uint8_t m_bShown = 0;
};

// The keep-or-give game's board: the 24 cases, the list of the round's
// values (those handed out darkened) and the two rows of twelve cards. A
// click on a case becomes the logic's pick.
class CGrassScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath =
        "DATA/UI/ingame/THEGRASSISALWAYSGREENER/THEGRASSISALWAYSGREENER.mesh";
    static constexpr int32_t kCaseCount = 24;
    static constexpr int32_t kCardCount = 12;

    explicit CGrassScreen(CGrassLogic* logic = nullptr);
    ~CGrassScreen() override;

    void Activate(bool flag) override;
    const char* GetName() override { return "CGrassScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;

    void ShowCaseTotals(float playerTotal, float bankerTotal);
    void ShowRound(int32_t roundIndex);
    void SetUpBoard();
    void ResetBoard();
    bool SetCaseState(int32_t caseIndex, int32_t state);
    void MarkValueOnBoard(float value);
    // Side 0 is the player's row, any other the Banker's.
    bool AddValueCard(int32_t side, float value);
    bool AddCaseCard(int32_t side, int32_t caseNumber);
    bool RevealCaseCard(int32_t side, float value);
    bool SetBoardValue(int32_t i, float value);
    bool ShowCardValue(int32_t side, int32_t index, float value);

    CGrassCard* GetCard(int32_t side, int32_t index) const;
    float GetBoardValue(int32_t i) const { return i >= 0 && i < kCaseCount ? m_BoardValues[i] : 0; }
    C3DUIElement* GetBoardValueNode(int32_t i) const
    {
        return i >= 0 && i < kCaseCount ? m_pBoardValues[i] : nullptr;
    }
    C3DUIElement* GetDarkenNode(int32_t i) const
    {
        return i >= 0 && i < kCaseCount ? m_pDarken[i] : nullptr;
    }
    C3DUITextField* GetScoreField(int32_t side) const
    {
        return side == 0 ? m_pPlayerScore : m_pBankerScore;
    }

private:
    CGrassCard** Row(int32_t side) { return side == 0 ? m_pPlayerCards : m_pBankerCards; }
    bool AddCard(int32_t side, float value, int32_t caseNumber);
    void DeleteCards();

    CGrassLogic* m_pLogic = nullptr;
    CGrassCard* m_pPlayerCards[kCardCount] = {};
    CGrassCard* m_pBankerCards[kCardCount] = {};
    C3DUIButton* m_pCaseButtons[kCaseCount] = {};
    C3DUIElement* m_pCaseNodes[kCaseCount] = {};
    C3DUIElement* m_pBoardValues[kCaseCount] = {};
    C3DUIElement* m_pDarken[kCaseCount] = {};
    float m_BoardValues[kCaseCount] = {};
    C3DUITextField* m_pPlayerScore = nullptr;
    C3DUITextField* m_pBankerScore = nullptr;
    C3DUITextField* m_pRoundText = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
};
