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

// The main menu: practice, tournaments of 5, 8 or 13 games, options,
// credits, the score tables and quitting. Every choice that leaves plays the
// title's out-movie first (at most kLeaveSeconds) and then pushes the chosen
// screen; quitting is a leave without a next screen. A help line describes
// the button under the mouse.
class CMainScreen : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Shell/MainScreen/MainScreen.mesh";
    static constexpr const char* kDescriptionFile =
        "data/ui/shell/mainscreen/buttondescriptions.ini";
    static constexpr float kLeaveSeconds = 2.5f;
    static constexpr int kButtonCount = 10;
    // The menu's buttons; the help text of index i is "but<i + 1>".
    static const char* const kButtonNames[kButtonCount];
    // The help-text index of the default text.
    static constexpr uint8_t kDefaultDescription = 10;

    // intro: the screen follows the splash.
    explicit CMainScreen(bool intro);
    ~CMainScreen() override;

    // Pushing the layer builds it.
    void Activate(bool flag) override;
    virtual void Build();
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override;

    // Starts leaving towards layer (null: quit when the leave ends).
    void LeaveTo(CGameActionLayer* layer);
    void GetButtonDescription();
    void UpdateButtonDescription();

    bool IsLeaving() const { return m_bLeaving; }
    bool AreTournamentButtonsShown() const { return m_bTournamentShown; }
    const std::string& GetDescription(int index) const { return m_Descriptions[index]; }

private:
    C3DUIButtonGroup* m_pMain = nullptr;
    C3DUIButtonGroup* m_pGeneral = nullptr;
    C3DUIButtonGroup* m_pTournament = nullptr;
    C3DUITextField* m_pInfo = nullptr;
    // The menu's buttons by kButtonNames, found when the screen is built
    // (the help line looks at them every tick); null where the menu has none.
    C3DUIButton* m_Buttons[kButtonCount] = {};
    CUIMovie* m_pIntroBox = nullptr;
    CUIMovie* m_pTitleBox = nullptr;
    CUIMovie* m_pMontageBox = nullptr;
    bool m_bIntro;
    bool m_bLeaving = false;
    CGameActionLayer* m_pNextLayer = nullptr;
    bool m_bTournamentShown = false;
    uint8_t m_ShownDescription = 255;
    float m_LeaveTimer = 0.0f;
    std::string m_Descriptions[kButtonCount + 1];
    bool m_bBuilt = false;
    bool m_bDestroyed = false;
};
