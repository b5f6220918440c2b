/*
 * Shows the score tables one at a time behind radio tabs. Build finds the widgets and shows the
 * requested tab; Tick then polls the button states after the base class has run, closing the popup
 * on okay or switching table through ShowTab. One index picks the tab button, the background frame
 * and the score-card table alike. Destroy nulls the widget pointers, which turns Tick and ShowTab
 * into no-ops.
 */
#include "game/screens/TabbedScores.h"

#include "core/InputEvent.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/ScoreCard.h"
#include "game/screens/ShellCommon.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UINode.h"

const char* const CTabbedScores::kTabButtons[kTabCount] = {"BUT_briefrun", "BUT_tovrinschoice",
                                                           "BUT_bankersdozen"};
// Frames run against the tab order: tab 0 takes frame 2 and tab 2 takes frame 0.
const int32_t CTabbedScores::kTabFrames[kTabCount] = {2, 1, 0};

namespace
{
constexpr int32_t kTablesBackControl = 124;

bool IsTabClicked(const C3DUIButton* button)
{
    // Either selected state counts as a click. A null button never does, so Tick needs no check
    // for widgets the mesh lacks.
    return button && (button->GetState() == UIState::kSelected ||
                      button->GetState() == UIState::kSelectedOver);
}
} // namespace

CTabbedScores::CTabbedScores(int32_t tab) : m_RequestedTab(tab)
{
    SetModal(true);
}

CTabbedScores::~CTabbedScores() = default;

void CTabbedScores::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag && !m_bBuilt)
    {
        m_bBuilt = true;
        Build();
    }
}

void CTabbedScores::Build()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    SetModal(true);
    LoadUI(kMeshPath, true);
    m_pMain = FindUIElement<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMain)
        return;
    m_pInitials = FindUIElement<C3DUIButtonGroup>(m_pMain, "butg_initials");
    if (m_pInitials)
        m_pInitials->SetState(UIState::kHidden);
    m_pScoreCard = world ? world->GetScoreCard() : nullptr;
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;
    m_pBackground = FindUIElement<CUINode>(m_pMain, "node_background");
    m_pOkay = FindUIElement<C3DUIButton>(m_pMain, "but_okay");
    if (m_pOkay)
    {
        m_pOkay->SetRolloverSoundById(rollover, false);
        m_pOkay->SetSelectSoundById(select, false);
    }
    m_pRadio = FindUIElement<C3DUIButtonGroup>(m_pMain, "butg_radio");
    for (int32_t tab = 0; tab < kTabCount; ++tab)
    {
        m_pTabs[tab] = FindUIElement<C3DUIButton>(m_pRadio, kTabButtons[tab]);
        if (m_pTabs[tab])
        {
            m_pTabs[tab]->SetRolloverSoundById(rollover, false);
            m_pTabs[tab]->SetSelectSoundById(select, false);
        }
    }
    m_pInitialsColumn = FindUIElement<C3DUITextField>(m_pMain, "textfield_initials");
    m_pScoresColumn = FindUIElement<C3DUITextField>(m_pMain, "textfield_scores");
    ShowTab(m_RequestedTab, false);
}

void CTabbedScores::ShowTab(int32_t tab, bool force)
{
    if (!m_pInitialsColumn || !m_pScoresColumn || !m_pScoreCard || !m_pBackground || !m_pRadio)
        return;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    const bool inGame = world && world->GetCurrentLogic();
    // The tab asked for at construction counts only while a game logic runs: without one, a
    // requested tab 2 opens as tab 0, yet a click on tab 2 passes force and shows it. An index out
    // of range becomes 0 either way.
    if ((!inGame && !force) || tab < 0 || tab >= kTabCount)
        tab = 0;
    m_pBackground->SetMultiTextureFrame("multitexture_background", uint32_t(kTabFrames[tab]), true);
    m_pRadio->SelectByName(kTabButtons[tab], false);
    FillScoreColumns(m_pInitialsColumn, m_pScoresColumn, m_pScoreCard, tab);
    m_ShownTab = tab;
}

void CTabbedScores::Tick(float seconds)
{
    if (!m_pMain)
        return;
    C3DUIActionLayer::Tick(seconds);
    if (IsTabClicked(m_pOkay))
    {
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->ClosePopup();
        return;
    }
    for (int32_t tab = 0; tab < kTabCount; ++tab)
        if (IsTabClicked(m_pTabs[tab]))
        {
            // The shown tab's button can stay selected, and without this test the columns would
            // then be refilled on every tick.
            if (tab != m_ShownTab)
                ShowTab(tab, true);
            break;
        }
}

void CTabbedScores::Destroy()
{
    m_pMain = nullptr;
    m_pInitials = nullptr;
    m_pRadio = nullptr;
    m_pBackground = nullptr;
    m_pOkay = nullptr;
    for (C3DUIButton*& button : m_pTabs)
        button = nullptr;
    m_pInitialsColumn = nullptr;
    m_pScoresColumn = nullptr;
    C3DUIActionLayer::Destroy();
}

void CTabbedScores::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    // Each event is marked, whether or not a widget used it, but only after the base class has
    // seen it.
    event->m_Flags |= kInputFlagConsumed;
    // The back control selects okay instead of closing here, so the popup closes in Tick by the
    // same path as a click.
    if (event->m_Control == kTablesBackControl && m_pOkay)
        m_pOkay->SetState(UIState::kSelected);
}

const char* CTabbedScores::GetName()
{
    return "CTabbedScores";
}
