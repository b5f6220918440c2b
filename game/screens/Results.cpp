/*
 * Shows the result of a round on the instructions mesh, using the deal and lights movies of
 * CQDRScreen. Build does all the work here; input, highlight and closing come from COkayPopup.
 */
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

// Null texts become empty strings, since a std::string may not be built from null.
CResults::CResults(const char* message, const char* text)
    : m_Message(message ? message : ""), m_Text(text ? text : "")
{
}

CResults::~CResults() = default;

void CResults::Build()
{
    if (!LoadOkayPopup(kMeshPath))
        return;
    C3DUIManager* manager = Get3DUIManager();
    // Kept in the inherited member, so the base popup can stop it when the popup goes.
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
    // Without a world the type is 0, which shows no title.
    ShowGameTitle(world ? world->GetCurrentGameType() : 0);
}
