#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUIElement;
class C3DUITextField;
class CHighLowLogic;
class CUIMovie;
class CUINode;

// HighLow's board: the 24 values, the 24 cases, the open case and the new
// case with their numbers, the higher and lower buttons, the winnings, the
// prompt, the strike marks and the LEDs of the calls since the last offer.
// Clicks become the logic's pick and answer.
class CHighLowScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/HighLow/HighLow.mesh";
    static constexpr int32_t kCaseCount = 24;

    // logic: the game it serves when the world has no running game yet.
    explicit CHighLowScreen(CHighLowLogic* logic = nullptr);
    ~CHighLowScreen() override;

    // The screen builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CHighLowScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void ResetBoard();
    void ResetStrikes();
    void ShowStrike(int32_t strike);
    void ShowRound(int32_t roundIndex);
    void ShowWinnings(float amount);
    void ShowPrompt(int32_t kind);
    void UpdateLeds();
    void SetOverlayHidden(int32_t entry, bool hide);
    void EnableHigherLower(bool on);
    void SetCaseButtonsState(int32_t state);
    void PlayCaseMovie(int32_t step, int32_t first, int32_t second);

    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    CHighLowLogic* GetLogic() const { return m_pLogic; }
    bool IsPicked(int32_t caseIndex) const;
    bool IsResolving() const { return m_bResolve; }

private:
    CHighLowLogic* m_pLogic = nullptr;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    C3DUIElement* m_pOverlays[kCaseCount] = {};
    C3DUIElement* m_pCaseNodes[kCaseCount] = {};
    C3DUIButton* m_pCaseButtons[kCaseCount] = {};
    CUIMovie* m_pCasesMovie = nullptr;
    C3DUIElement* m_pOpenCase = nullptr;
    C3DUIElement* m_pNewCase = nullptr;
    C3DUITextField* m_pScoreField = nullptr;
    C3DUITextField* m_pRoundsField = nullptr;
    C3DUITextField* m_pInfoField = nullptr;
    C3DUIButton* m_pHigher = nullptr;
    C3DUIButton* m_pLower = nullptr;
    CUINode* m_pStrikes[3] = {};
    uint8_t m_Picked[kCaseCount] = {};
    bool m_bResolve = false;
    float m_ResolveClock = 0.0f;
};
