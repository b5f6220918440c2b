#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <string>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUITextField;
class CGameActionLayer;
class CInputEvent;
class CUIMovie;
class CUINode;

// The case selection between the main menu and every mini-game: twenty
// cases. In a tournament the player opens one case per game and the next
// game is drawn from the tournament's tiers; in practice case i is game
// type i + 1 and hovering a case shows the game's name and description. A
// pick hands over to the transition into the game; back returns to the main
// menu (in a tournament after a confirmation).
class CBriefcaseSelect : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Shell/BriefcaseSelect/BriefcaseSelect.mesh";
    static constexpr const char* kGameInfoFile = "data/ui/shell/briefcaseselect/gameinfo.ini";
    static constexpr int kCaseCount = 20;
    // Practice: seconds between the host's prompts to choose a game.
    static constexpr float kIdlePromptSeconds = 30.0f;

    // firstEntry: opened from the main menu for a new tournament or practice.
    explicit CBriefcaseSelect(bool firstEntry);
    ~CBriefcaseSelect() override;

    // Pushing the layer builds it.
    void Activate(bool flag) override;
    virtual void Build();
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override;

    // Starts the leave animations; Destroy pushes layer when they end.
    void LeaveTo(CGameActionLayer* layer);
    void LoadGameInfo();
    void UpdateTournamentInfo();
    void UpdateHoverText();
    bool SetScoreText(const char* text);
    bool SetDescriptionText(const char* text);
    void ShowCases();
    void SetPanelExpanded(bool expand);
    // Takes a drawn game type out of the tier it was drawn from.
    void RemoveDrawnGame(int32_t type);

    // The practice greeting plays once per run; tests start a new "run".
    static void ResetPracticeGreeting();

    int32_t GetPicked() const { return m_Picked; }
    bool IsPractice() const { return m_bPractice; }
    bool AreCasesShown() const { return m_bCasesShown; }
    bool IsLeaving() const { return m_bLeaving; }
    bool IsAwaitingAnswer() const { return m_bAwaitingAnswer; }
    bool IsPanelExpanded() const { return m_bPanelExpanded; }
    bool IsHoverTextOn() const { return m_bHoverText; }
    int32_t GetHostLineHandle() const { return m_HostLine; }
    const std::string& GetGameName(int index) const { return m_Names[index]; }
    const std::string& GetGameDescription(int index) const { return m_Descriptions[index]; }

private:
    C3DUIButtonGroup* CaseGroup() const { return m_bPractice ? m_pPractice : m_pTournament; }
    // The music of the case selection, unless it already plays.
    void StartCaseMusic();

    C3DUIButtonGroup* m_pMain = nullptr;
    CUIMovie* m_pForeground = nullptr;
    C3DUITextField* m_pScoreText = nullptr;
    C3DUITextField* m_pDescriptionText = nullptr;
    CUINode* m_pAnimateNode = nullptr;
    CUINode* m_pCasesNode = nullptr;
    CUINode* m_pScoreNode = nullptr;
    CUINode* m_pBackNode = nullptr;
    C3DUIButton* m_pRetract = nullptr;
    C3DUIButton* m_pExpand = nullptr;
    C3DUIButtonGroup* m_pPractice = nullptr;
    C3DUIButtonGroup* m_pTournament = nullptr;
    C3DUITextField* m_pInfoText = nullptr;
    bool m_bFirstEntry;
    bool m_bPractice;
    bool m_bCasesShown = false;
    bool m_bLeaving = false;
    CGameActionLayer* m_pNextLayer = nullptr;
    int8_t m_Picked = -1;
    bool m_bPanelExpanded = false;
    std::string m_Names[kCaseCount];
    std::string m_Descriptions[kCaseCount];
    int32_t m_HostLine = -1;
    float m_IdleTimer = 0.0f;
    bool m_bHoverText = true;
    bool m_bAwaitingAnswer = false;
    bool m_bBuilt = false;
    bool m_bDestroyed = false;

    static bool s_bGreetingPlayed;
};
