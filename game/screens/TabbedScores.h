#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUITextField;
class CInputEvent;
class CScoreCard;
class CUINode;

// The score tables with a tab per tournament length, opened from the main
// menu and from the in-game scores button.
class CTabbedScores : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath =
        "DATA/UI/POPUPS/highscores_tournament/highscores_tournament.mesh";
    static constexpr int32_t kTabCount = 3;
    // Per tab: its radio button and its frame of the background.
    static const char* const kTabButtons[kTabCount];
    static const int32_t kTabFrames[kTabCount];

    explicit CTabbedScores(int32_t tab);
    ~CTabbedScores() override;

    // Pushing the layer builds it.
    void Activate(bool flag) override;
    virtual void Build();
    // Outside a game only tab 0 can be asked for, unless forced.
    void ShowTab(int32_t tab, bool force);
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override;

    int32_t GetShownTab() const { return m_ShownTab; }

private:
    C3DUIButtonGroup* m_pMain = nullptr;
    C3DUIButtonGroup* m_pInitials = nullptr;
    C3DUIButtonGroup* m_pRadio = nullptr;
    CScoreCard* m_pScoreCard = nullptr;
    CUINode* m_pBackground = nullptr;
    C3DUIButton* m_pOkay = nullptr;
    C3DUIButton* m_pTabs[kTabCount] = {};
    C3DUITextField* m_pInitialsColumn = nullptr;
    C3DUITextField* m_pScoresColumn = nullptr;
    int32_t m_RequestedTab;
    int32_t m_ShownTab = -1;
    bool m_bBuilt = false;
};
