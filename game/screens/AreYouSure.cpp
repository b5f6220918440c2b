/*
 * Asks a yes-or-no question in a modal popup and carries out the answer. Activating the layer
 * builds it, and Tick then looks for a selected button, closes the popup and acts on the choice.
 * The back control takes the same path, since it only marks the no button as selected and leaves
 * the rest to Tick.
 */
#include "game/screens/AreYouSure.h"

#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"

#include <strings.h>

#include <string>
#include <vector>

CAreYouSure::CAreYouSure(int32_t mode) : m_Mode(mode) {}

CAreYouSure::~CAreYouSure() = default;

void CAreYouSure::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag)
        Build();
}

void CAreYouSure::Build()
{
    SetModal(true);
    LoadUI(kMeshPath, true);
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMainGroup)
        return;
    SetClickCues(FindElementAs<C3DUIButton>(m_pMainGroup, "BUT_YES"));
    SetClickCues(FindElementAs<C3DUIButton>(m_pMainGroup, "BUT_NO"));
    m_pFrame = m_pMainGroup->FindElementByName("node_frame");
    // A negative mode leaves the frame on the picture the mesh came with.
    if (m_pFrame && m_Mode >= 0)
        m_pFrame->SetMultiTextureFrame("multitexture_frame", uint32_t(m_Mode), false);
}

void CAreYouSure::QuitRunningGame()
{
    CFairpickWorld* world = GetFairpickWorld();
    if (!world)
        return;
    CScreenArgs args;
    CGameActionLayer* next = nullptr;
    if (world->m_bPractice)
    {
        args.m_Kind = 0;
        next = MakeScreen("CBriefcaseSelect", args);
    }
    else
    {
        // Both lists grow together, so one index finds a game and its total.
        world->m_PlayedGameTypes.push_back(uint8_t(world->GetCurrentGameType()));
        world->m_GameTotals.push_back(0.0f);
        next = MakeScreen("CTourneyResults", args);
    }
    world->ReturnToMainMenu(next, true);
}

void CAreYouSure::Tick(float seconds)
{
    if (!m_pMainGroup)
        return;
    C3DUIActionLayer::Tick(seconds);
    std::vector<C3DUIElement*> clicked;
    m_pMainGroup->CollectSelectedElements(clicked);
    for (C3DUIElement* element : clicked)
    {
        const bool yes = strcasecmp(element->GetName().c_str(), "BUT_YES") == 0;
        const bool no = strcasecmp(element->GetName().c_str(), "BUT_NO") == 0;
        if (!yes && !no)
            continue;
        // Taking the button out of the selected state keeps the same click from being collected
        // again.
        element->SetState(UIState::kOver);
        CFairpickWorld* world = GetFairpickWorld();
        if (!world)
            return;
        const bool inGame = world->GetCurrentGameType() != 0;
        world->ClosePopup();
        if (!inGame)
            world->m_ConfirmationAnswer = yes ? 1 : -1;
        else if (yes)
            QuitRunningGame();
        // Only the first answer counts, even if both buttons were collected in one frame.
        return;
    }
}

void CAreYouSure::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    // Every event is consumed after the base class has handled it, not just the back control.
    event->Consume(false);
    if (event->m_Control == CFairpickLogic::kBackControl)
        if (C3DUIElement* no = m_pMainGroup ? m_pMainGroup->FindElementByName("BUT_NO") : nullptr)
            no->SetState(UIState::kSelected);
}

void CAreYouSure::Destroy()
{
    m_pMainGroup = nullptr;
    m_pFrame = nullptr;
    C3DUIActionLayer::Destroy();
}
