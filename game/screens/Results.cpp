#include "game/screens/Results.h"

#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "game/screens/QDRScreen.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

CResults::CResults(const char* message, const char* text)
    : m_Message(message ? message : ""), m_Text(text ? text : "")
{
}

CResults::~CResults() = default;

void CResults::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag)
        Build();
}

void CResults::Build()
{
    SetModal(true);
    LoadUI(kMeshPath, true);
    C3DUIManager* manager = Get3DUIManager();
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(manager, "ButG_Main");
    if (!m_pMainGroup)
        return;
    m_pOkay = FindElementAs<C3DUIButton>(m_pMainGroup, "BUT_OKAY");
    SetClickCues(m_pOkay);
    m_pYes = m_pMainGroup->FindElementByName("yes");
    m_pYesHighlight = m_pMainGroup->FindElementByName("yes_h");
    m_pMovieBox = FindElementAs<CUIMovie>(manager, "moviebox_bg");
    PlayBoxMovie(m_pMovieBox, CQDRScreen::kDealMovie, true, 3);
    PlayBoxMovie(FindElementAs<CUIMovie>(manager, "moviebox_low"), CQDRScreen::kLightsMovie, true,
                 3);
    PlayBoxMovie(FindElementAs<CUIMovie>(manager, "moviebox_offer"), CQDRScreen::kLightsMovie, true,
                 3);
    WriteFieldText(FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_instructions"),
                   m_Text.c_str());
    WriteFieldText(FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_bulletpoints"),
                   m_Message.c_str());

    CFairpickWorld* world = GetFairpickWorld();
    const int32_t gameType = world ? world->GetCurrentGameType() : 0;
    C3DUIElement* titleA = m_pMainGroup->FindElementByName("node_title");
    C3DUIElement* titleB = m_pMainGroup->FindElementByName("node_title01");
    C3DUIElement* titleC = m_pMainGroup->FindElementByName("node_title02");
    if (titleA && titleB && titleC && gameType >= 1)
    {
        titleA->SetMultiTextureFrame("multitexture_titles_a", uint32_t(gameType - 1), false);
        titleB->SetMultiTextureFrame("multitexture_titles_b", uint32_t(gameType - 1), false);
        titleC->SetMultiTextureFrame("multitexture_titles_c", uint32_t(gameType - 1), false);
    }
}

void CResults::Tick(float seconds)
{
    if (!m_pMainGroup)
        return;
    C3DUIActionLayer::Tick(seconds);
    ShowHighlightOf(m_pYesHighlight, m_pOkay);
    if (TakeSelectedButton(m_pOkay))
        if (CFairpickWorld* world = GetFairpickWorld())
            world->ClosePopup();
}

void CResults::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    event->Consume(false);
    if (event->m_Control == CFairpickLogic::kBackControl && m_pOkay)
        m_pOkay->SetState(UIState::kSelected);
}

void CResults::Destroy()
{
    m_pMainGroup = nullptr;
    m_pOkay = nullptr;
    m_pYes = nullptr;
    m_pYesHighlight = nullptr;
    StopBoxMovie(m_pMovieBox);
    m_pMovieBox = nullptr;
    C3DUIActionLayer::Destroy();
}
