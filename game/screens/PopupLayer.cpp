/*
 * Loads a popup's mesh, binds its main button group and closes the popup once okay is chosen. A
 * click and the back control take the same path: both leave the button selected, and the next Tick
 * consumes that state and asks the world to close. If the main group was not found, titles, ticks
 * and the back control do nothing.
 */
#include "game/screens/PopupLayer.h"

#include "core/InputEvent.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/UIMovie.h"

void CPopupLayer::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag)
        Build();
}

bool CPopupLayer::LoadPopup(const char* meshPath)
{
    SetModal(true);
    LoadUI(meshPath, true);
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    return m_pMainGroup != nullptr;
}

void CPopupLayer::ShowGameTitle(int32_t gameType)
{
    if (!m_pMainGroup || gameType < 1)
        return;
    C3DUIElement* titleA = m_pMainGroup->FindElementByName("node_title");
    C3DUIElement* titleB = m_pMainGroup->FindElementByName("node_title01");
    C3DUIElement* titleC = m_pMainGroup->FindElementByName("node_title02");
    if (!titleA || !titleB || !titleC)
        return;
    // Game types count from 1, so type 1 shows frame 0. The three parts change together or, if one
    // is missing, not at all.
    titleA->SetMultiTextureFrame("multitexture_titles_a", uint32_t(gameType - 1), false);
    titleB->SetMultiTextureFrame("multitexture_titles_b", uint32_t(gameType - 1), false);
    titleC->SetMultiTextureFrame("multitexture_titles_c", uint32_t(gameType - 1), false);
}

bool COkayPopup::LoadOkayPopup(const char* meshPath)
{
    if (!LoadPopup(meshPath))
        return false;
    m_pOkay = FindElementAs<C3DUIButton>(m_pMainGroup, "BUT_OKAY");
    SetClickCues(m_pOkay);
    m_pYes = m_pMainGroup->FindElementByName("yes");
    m_pYesHighlight = m_pMainGroup->FindElementByName("yes_h");
    return true;
}

void COkayPopup::UpdateHighlight()
{
    ShowHighlightOf(m_pYesHighlight, m_pOkay);
}

void COkayPopup::Tick(float seconds)
{
    if (!m_pMainGroup)
        return;
    C3DUIActionLayer::Tick(seconds);
    UpdateHighlight();
    if (TakeSelectedButton(m_pOkay))
        if (CFairpickWorld* world = GetFairpickWorld())
            world->ClosePopup();
}

void COkayPopup::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    event->Consume(false);
    // Only marks the button as selected; the popup itself is closed by Tick.
    if (m_pMainGroup && event->m_Control == CFairpickLogic::kBackControl && m_pOkay)
        m_pOkay->SetState(UIState::kSelected);
}

void COkayPopup::Destroy()
{
    m_pMainGroup = nullptr;
    m_pOkay = nullptr;
    m_pYes = nullptr;
    m_pYesHighlight = nullptr;
    // The movie is stopped while its box still exists, before the base class tears down.
    StopBoxMovie(m_pMovieBox);
    m_pMovieBox = nullptr;
    C3DUIActionLayer::Destroy();
}
