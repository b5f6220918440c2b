#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>
#include <vector>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUITextField;
class CRollquistLogic;
class CUIMovie;
class CUINode;

// Rollquist's board: five dice shown as short face clips, a hold button and
// a held marker under each, the roll button, the twenty-entry score card and
// the winnings, rolls, turns and hint texts. It rolls the dice, works out
// which open combinations the held dice cover, and turns clicks into the
// fields the logic polls (roll pressed, chosen combination).
class CRollquistScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/ingame/rollquist/rollquist.mesh";
    static constexpr const char* kFaceMovies[7] = {
        nullptr,
        "data/ui/ingame/rollquist/bink/dice_blue.bik",
        "data/ui/ingame/rollquist/bink/dice_purple.bik",
        "data/ui/ingame/rollquist/bink/dice_yellow.bik",
        "data/ui/ingame/rollquist/bink/dice_red.bik",
        "data/ui/ingame/rollquist/bink/dice_banker.bik",
        "data/ui/ingame/rollquist/bink/dice_wild.bik",
    };
    static constexpr const char* kHeldMovie = "data/ui/ingame/rollquist/bink/held.bik";
    // Score-card node frames.
    static constexpr int32_t kFrameOpen = 0;
    static constexpr int32_t kFrameAvailable = 1;
    static constexpr int32_t kFrameAvailableOver = 2;
    static constexpr int32_t kFrameUsed = 3;

    // logic: the game it serves when the world has no running game yet.
    explicit CRollquistScreen(CRollquistLogic* logic = nullptr);
    ~CRollquistScreen() override;

    // The screen builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CRollquistScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;

    // --- what the logic calls
    void ToggleDieHold(int32_t die);
    bool AreAllDiceIdle() const;
    void DisableHoldButtons();
    void EnableHoldButtons();
    void DisableRollButton();
    void EnableRollButton();
    void DisableScoreCardButtons();
    void DisableAllButtons();
    void ClearDieHolds();
    void ShowWinnings(float amount);
    void ShowRollsRemaining();
    void UpdateTurnsText();
    void UpdateHintText();
    void ShowUnholdHint();
    void RefreshScoreCard();
    // With recompute, the available combinations are found again and their
    // buttons enabled; then their nodes follow the pointer. True when at
    // least one combination is available.
    bool UpdateScoreCard(bool recompute);
    // Whether the player can still release a held die: one held since the
    // last roll whose hold button takes clicks.
    bool CanReleaseAnyDie() const;

    // --- rolling and the score card
    // Every die held since the last roll stays held for the rest of the turn.
    void LockHeldDice();
    // Draws the die's face and plays its clip; the die takes the face only
    // when the clip starts.
    void RollDie(int32_t die);
    bool RollUnheldDice();
    void CollectAvailableCombinations();
    void FindAvailableCombinations(std::vector<uint8_t>& list, int32_t blue, int32_t purple,
                                   int32_t yellow, int32_t red, int32_t wild) const;
    static bool CanCoverCombination(int32_t needBlue, int32_t needPurple, int32_t needYellow,
                                    int32_t needRed, int32_t blue, int32_t purple, int32_t yellow,
                                    int32_t red, int32_t wild);
    void EnableAvailableCombinations();

    CRollquistLogic* GetLogic() const { return m_pLogic; }
    const std::vector<uint8_t>& GetAvailable() const { return m_Available; }
    bool IsDieFlagged(int32_t die) const;
    C3DUIButton* GetHoldButton(int32_t die) const;
    C3DUIButton* GetRollButton() const { return m_pRollButton; }
    C3DUIButton* GetScoreCardButton(int32_t combo) const;
    CUINode* GetScoreCardNode(int32_t combo) const;
    CUIMovie* GetDieMovie(int32_t die) const;
    CUIMovie* GetHeldMarker(int32_t die) const;
    C3DUITextField* GetWinningsText() const { return m_pWinningsText; }
    C3DUITextField* GetRollsText() const { return m_pRollsText; }
    C3DUITextField* GetTurnsText() const { return m_pTurnsText; }
    C3DUITextField* GetHintText() const { return m_pHintText; }

    // Polled and reset by the logic.
    bool m_bRollPressed = false;
    int8_t m_HeldCount = 0;
    int8_t m_ChosenCombo = -1;

private:
    static constexpr int32_t kDice = 5;
    static constexpr int32_t kCombos = 20;

    void SetButtonState(C3DUIButton* button, int32_t state);
    void SetComboFrame(int32_t combo, int32_t frame);
    void HandleClicks();

    CRollquistLogic* m_pLogic = nullptr;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    C3DUIButton* m_pRollButton = nullptr;
    C3DUITextField* m_pWinningsText = nullptr;
    C3DUITextField* m_pRollsText = nullptr;
    C3DUITextField* m_pTurnsText = nullptr;
    C3DUITextField* m_pHintText = nullptr;
    bool m_HeldFlags[kDice] = {};
    // The die's clip started with its last roll; a clip that could not be
    // opened never finishes, and the roll must not wait for it.
    bool m_DieClipStarted[kDice] = {};
    CUIMovie* m_pDiceMovies[kDice] = {};
    CUIMovie* m_pHeldMarkers[kDice] = {};
    C3DUIButton* m_pHoldButtons[kDice] = {};
    C3DUIButton* m_pScoreCardButtons[kCombos] = {};
    CUINode* m_pScoreCardNodes[kCombos] = {};
    CUIMovie* m_pEffectsMovie = nullptr;
    CUIMovie* m_pTitleMovie = nullptr;
    std::vector<uint8_t> m_Available;
};
