#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUIButton;
class C3DUITextField;
class CUINode;
class CWeightAndSeeLogic;

// WeightAndSee's board and its scale: twelve gold bars on the table, a pan
// of six slots, the gold case of hidden weight and the beam between them.
// The beam swings to a pose set by the ratio of the two weights and shows
// a reading when it stops; clicks on bars and pan slots become moves,
// counted in the logic's weighings.
class CWeightAndSeeScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/ingame/weightandsee/weightandsee.mesh";
    static constexpr const char* kBarFrames = "multitexture_cases";
    static constexpr int32_t kBarCount = 12;
    static constexpr int32_t kPanSlots = 6;
    static constexpr uint8_t kEmpty = 255;
    static constexpr uint32_t kOnPanFrame = 24;
    static constexpr float kSwingSpeed = 0.35f;

    explicit CWeightAndSeeScreen(CWeightAndSeeLogic* logic = nullptr);
    ~CWeightAndSeeScreen() override;

    void Activate(bool flag) override;
    const char* GetName() override { return "CWeightAndSeeScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;

    void SetUpRound();
    void ShowAllBarWeights();
    void ClearPan();
    bool SetScaleTarget(float panWeight, bool force);
    void ShowGuessesLeft(int8_t left);
    void ShowRound(int8_t round);
    void EnableAllButtons();
    void DisableAllButtons();
    bool IsBalanced() const;
    void ShowBalanceHighlights();
    void HideBalanceHighlights();

    int32_t GetPanWeight() const;
    bool AddToPan(int32_t bar);
    bool RemoveFromPan(int32_t bar);
    bool IsOnPan(int32_t bar) const;
    void ShowScaleReading(int32_t panWeight);
    void UpdateScaleMotion();
    // The texture frame of a bar's weight (0 for a weight no bar has).
    static uint32_t GetWeightFrame(int32_t weight);
    // The bars' weights, lightest first.
    static int32_t GetStandardWeight(int32_t bar);

    float GetGoldCaseWeight() const { return m_GoldCaseWeight; }
    // Test hook: a gold case of a known weight.
    void SetGoldCaseWeight(float weight) { m_GoldCaseWeight = weight; }
    int32_t GetBarWeight(int32_t bar) const;
    uint8_t GetPanBar(int32_t slot) const;
    float GetStopTime() const { return m_StopTime; }
    CUINode* GetBeam() const { return m_pBeam; }
    C3DUIButton* GetBarButton(int32_t bar) const;
    C3DUIButton* GetPanButton(int32_t slot) const;
    CUINode* GetBarNode(int32_t bar) const;
    CUINode* GetPanNode(int32_t slot) const;

private:
    void ShowBarWeight(CUINode* node, uint8_t weight, bool show);
    void ShowPanSlots();
    bool RefreshBarFrames();
    void UpdatePanButtons();
    void PlayMoveCue(const char* name);

    CWeightAndSeeLogic* m_pLogic = nullptr;
    CUINode* m_pBeam = nullptr;
    CUINode* m_pPanNodes[kPanSlots] = {};
    CUINode* m_pBarNodes[kBarCount] = {};
    C3DUIButton* m_pBarButtons[kBarCount] = {};
    C3DUIButton* m_pPanButtons[kPanSlots] = {};
    uint8_t m_BarWeights[kBarCount] = {};
    uint8_t m_Pan[kPanSlots] = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
    C3DUITextField* m_pGuessesText = nullptr;
    C3DUITextField* m_pRoundText = nullptr;
    C3DUITextField* m_pReadingText = nullptr;
    float m_GoldCaseWeight = 0.0f;
    float m_LastPanWeight = 500.0f;
    float m_StopTime = 0.0f;
    // Green, yellow, red, upper, lower.
    CUINode* m_pHighlights[5] = {};
};
