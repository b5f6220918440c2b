#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUIButton;
class C3DUIManager;
class C3DUITextField;
class CPieLogic;
class CUINode;

// The spinner game's board: the 24 slices with their values, the spinner
// whose animation moves the pointer, the swinging nub that sets a spin's
// strength, the indicator lamp, the spin button, the score, spins and round
// texts, and a fly-in text (its own UI manager) for the money a spin won.
class CPieScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/Pieceofthepie/pieceofthepie.mesh";
    static constexpr const char* kFlyinPath = "Data/ui/ingame/pieceofthepie/text_flyin.mesh";
    static constexpr int32_t kSliceCount = 24;
    // Below this speed the spinner has come to rest.
    static constexpr float kRestSpeed = 0.01f;

    // logic: the game it serves when the world has no running game yet.
    explicit CPieScreen(CPieLogic* logic = nullptr);
    ~CPieScreen() override;

    // Builds the screen the first time the world activates it.
    void Activate(bool flag) override;
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override { return "CPieScreen"; }

    bool ShowSliceValue(int32_t slice, float value);
    void HighlightSlice(int32_t slice, int32_t frame);
    void SetIndicator(bool on);
    void ShowScore(float amount);
    void ShowSpinsLeft();
    void ShowRound();
    void ShowFlyinAmount(float amount);
    void ClearFlyinText();
    void StopNub(bool reset);
    void ResetSpinner();
    bool IsSpinning() const;
    void PauseSpinner(bool on);
    void SlowSpinner(float amount);
    void DisableSpinButton();
    void EnableSpinButton();
    bool StartSpin();
    void BounceNub();
    void AdvanceBustAnimations();

    // The spinner's next speed when slowed by amount at animation time t of
    // a sequence of length: 0 once it comes to rest; it never comes to rest
    // in a slice's first 4 % or last 10 %.
    static float SlowedSpeed(float speed, float time, float length, float amount);

    CUINode* GetSpinner() const { return m_pSpinner; }
    CUINode* GetNub() const { return m_pNub; }
    CUINode* GetFlyinNode() const { return m_pFlyinNode; }
    CUINode* GetSliceNode(int32_t slice) const
    {
        return slice >= 0 && slice < kSliceCount ? m_pSliceNodes[slice] : nullptr;
    }
    C3DUITextField* GetSliceText(int32_t slice) const
    {
        return slice >= 0 && slice < kSliceCount ? m_pSliceTexts[slice] : nullptr;
    }
    // The frame a slice shows; -1 until one was set.
    int32_t GetSliceFrame(int32_t slice) const
    {
        return slice >= 0 && slice < kSliceCount ? m_SliceFrames[slice] : -1;
    }
    int32_t GetLastSliceFrame(int32_t slice) const;
    C3DUIButton* GetSpinButton() const { return m_pSpinButton; }
    C3DUIManager* GetFlyinManager() const { return m_pFlyinManager; }
    float GetSavedSpeed() const { return m_SavedSpeed; }
    // The spinner's speed; 0 without a spinner.
    float GetSpinnerSpeed() const;
    void SetSpinnerSpeed(float speed);

private:
    C3DUIElement* FindBoardElement(const char* name) const;
    void WriteText(C3DUITextField* field, const char* text);
    void SetSliceFrame(int32_t slice, int32_t frame);

    CPieLogic* m_pLogic = nullptr;
    CUINode* m_pSliceNodes[kSliceCount] = {};
    int32_t m_SliceFrames[kSliceCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    C3DUITextField* m_pSliceTexts[kSliceCount] = {};
    CUINode* m_pSpinner = nullptr;
    CUINode* m_pNub = nullptr;
    C3DUIButton* m_pSpinButton = nullptr;
    C3DUITextField* m_pScoreText = nullptr;
    C3DUIManager* m_pFlyinManager = nullptr; // owned
    C3DUITextField* m_pFlyinText = nullptr;
    CUINode* m_pFlyinNode = nullptr;
    CUINode* m_pIndicator = nullptr;
    C3DUITextField* m_pSpinsText = nullptr;
    C3DUITextField* m_pRoundText = nullptr;
    float m_SavedSpeed = 0.0f;
    bool m_bBuilt = false;
};
