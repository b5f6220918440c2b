#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUIElement;
class C3DUITextField;
class CTryingTimesLogic;
class CUIMovie;
class CUINode;

// The board of 24 operation cells, the 24 closed cases with their lids and
// buttons, five lamps counting the cases since the last offer, three strike
// marks and the score. A click on a case becomes the logic's selection.
class CTryingTimesScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/TRYINGTIMES/TRYINGTIMES.mesh";
    static constexpr int32_t kCellCount = 24;
    static constexpr int32_t kLampCount = 5;

    // logic: the game it serves when the world has no running game yet.
    explicit CTryingTimesScreen(CTryingTimesLogic* logic = nullptr);
    ~CTryingTimesScreen() override;

    void Activate(bool flag) override;
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override { return "CTryingTimesScreen"; }

    void ResetBoard();
    void ResetStrikes();
    void ShowStrike(int32_t strike);
    void ClearRoundGoal(int32_t threshold);
    bool SetScoreText(const char* text);
    void UpdateLeds();
    void CloseLids();
    void UnhighlightAllCells();
    bool HighlightCell(int32_t cell);
    void UnhighlightCell(int32_t cell);
    void ShowDealBoardValue(int32_t cell);
    void RefreshCaseButtons();
    bool RevealCase(int32_t caseIndex, int32_t type);
    bool SetCaseSymbol(int32_t caseIndex, int32_t frame);
    bool PlayLidAnimation(int32_t caseIndex, const char* animation);

    // The symbol frame of a cell type; -1 for none.
    static int32_t GetCellFrame(int32_t type);

    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    CUINode* GetLid(int32_t index) const
    {
        return index >= 0 && index < kCellCount ? m_pLids[index] : nullptr;
    }
    C3DUIButton* GetCaseButton(int32_t index) const
    {
        return index >= 0 && index < kCellCount ? m_pButtons[index] : nullptr;
    }
    // The frame a lamp shows (-1 before one was set).
    int32_t GetLampFrame(int32_t lamp) const
    {
        return lamp >= 0 && lamp < kLampCount ? m_LampFrames[lamp] : -1;
    }

private:
    C3DUIElement* FindMainElement(const char* name) const;

    C3DUIButtonGroup* m_pMainGroup = nullptr;
    C3DUIButtonGroup* m_pBoardGroup = nullptr;
    CUINode* m_pCells[kCellCount] = {};
    CUINode* m_pLids[kCellCount] = {};
    CUINode* m_pCases[kCellCount] = {};
    C3DUIButton* m_pButtons[kCellCount] = {};
    CTryingTimesLogic* m_pLogic = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    C3DUITextField* m_pScoreText = nullptr;
    CUINode* m_pStrikes[3] = {};
    int32_t m_LampFrames[kLampCount] = {-1, -1, -1, -1, -1};
    bool m_bBuilt = false;
};
