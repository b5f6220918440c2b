#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUITextField;
class CAtoZLogic;
class CUIMovie;
class CUINode;

// AtoZ's board: twenty letter tiles in two rows, the keyboard of 26 letter
// buttons, the cash, the round, the price of the letter under the pointer,
// the six strike letters B A N K E R and the solve controls with the answer
// field. It buys the letters the player clicks and checks a typed answer.
class CAtoZScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/ingame/atoz/atoz.mesh";
    static constexpr int32_t kStrikeLetters = 6;
    static constexpr int32_t kMaxAnswerLength = 25;
    static constexpr float kSpinInterval = 1.0f / 30.0f;

    explicit CAtoZScreen(CAtoZLogic* logic = nullptr);
    ~CAtoZScreen() override;

    void Activate(bool flag) override;
    const char* GetName() override { return "CAtoZScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void UpdatePuzzleTiles(bool clear);
    bool RevealLetter(int32_t tile, char letter);
    void SetScoreText(float amount);
    void SetRoundText();
    void ResetAnswer();
    void SetSolveMode(bool on);
    void ShowAllLetterButtons();
    bool IsLetterSpinDone() const;
    // Checks the answer field (given the text, first written into it)
    // against the solution without regard to case.
    void ShowSolveResult(const char* answer);
    void UpdateStrikeLetters(bool reset);
    // Buys letter 0-25; false when the cash does not cover its price.
    bool BuyLetter(int32_t letter);
    // The letter of spin step 0-25: a to j, then t back to k, then u to z.
    static int32_t SpinLetter(int32_t step);

    int32_t GetStrikeCount() const { return m_StrikeCount; }
    int32_t GetSolveResult() const { return m_SolveResult; }
    void SetSolveResult(int32_t result) { m_SolveResult = result; }
    bool IsSolveMode() const { return m_bSolveMode; }
    int32_t GetSpinIndex() const { return m_SpinIndex; }
    CAtoZLogic* GetLogic() const { return m_pLogic; }
    C3DUITextField* GetAnswerField() const { return m_pAnswerField; }
    C3DUITextField* GetPriceField() const { return m_pPriceField; }
    C3DUIButton* GetLetterButton(int32_t letter) const;
    CUINode* GetStrikeLetter(int32_t index) const;

private:
    void ClearAnswerField();

    C3DUIButtonGroup* m_pMainGroup = nullptr;
    CAtoZLogic* m_pLogic = nullptr;
    CUIMovie* m_pBackgroundMovies[3] = {};
    CUIMovie* m_pUpperMovie = nullptr;
    CUIMovie* m_pLastSpinMovie = nullptr;
    C3DUIButton* m_pSolveButton = nullptr;
    C3DUIButton* m_pCancelButton = nullptr;
    C3DUIButton* m_pSubmitButton = nullptr;
    CUINode* m_pStrikeLetters[kStrikeLetters] = {};
    C3DUIButtonGroup* m_pLetterGroup = nullptr;
    C3DUIButtonGroup* m_pAnswerGroup = nullptr;
    C3DUITextField* m_pAnswerField = nullptr;
    C3DUITextField* m_pPriceField = nullptr;
    C3DUIButton* m_pLetterButtons[26] = {};
    int8_t m_SpinIndex = 0;
    int32_t m_StrikeCount = 0;
    float m_SpinTimer = kSpinInterval;
    int32_t m_SolveResult = 0;
    bool m_bSolveMode = false;
};
