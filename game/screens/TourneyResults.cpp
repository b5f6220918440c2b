/*
 * Reads the world's tournament records into the rows of a results layer and picks the screen that
 * follows. Activation runs Build, which looks the elements up by name and has FillRows copy titles
 * and winnings from the world; after that Tick waits for OK. m_pMainGroup doubles as the sign that
 * the layer is live: it is null before the mesh is loaded and again after Destroy, and FillRows
 * and Tick do nothing without it.
 */
#include "game/screens/TourneyResults.h"

#include "core/IniReader.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"

#include <cstdio>

CTourneyResults::CTourneyResults() = default;

CTourneyResults::~CTourneyResults() = default;

void CTourneyResults::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag)
        Build();
}

void CTourneyResults::Build()
{
    SetModal(true);
    LoadUI(kMeshPath, true);
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMainGroup)
        return;
    m_pOkay = FindElementAs<C3DUIButton>(m_pMainGroup, "BUT_OKAY");
    SetClickCues(m_pOkay);
    m_pTotalField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_total");
    FillRows();
}

// The number in the key is one below the game type, so type 5 reads "gamename4". The buffer starts
// zeroed, so out gets a terminated string even if nothing is written to it.
void CTourneyResults::GetGameTitle(int32_t gameType, std::string& out)
{
    char key[32];
    char value[128] = {};
    std::snprintf(key, sizeof(key), "gamename%i", gameType - 1);
    GetIniString("Gamedata", key, "", value, int(sizeof(value)), kGameInfoFile);
    out = value;
}

void CTourneyResults::FillRows()
{
    CFairpickWorld* world = GetFairpickWorld();
    if (!m_pMainGroup || !world)
        return;
    for (int32_t i = 0; i < kRowCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "textfield_title_%02i", i);
        C3DUITextField* title = FindElementAs<C3DUITextField>(m_pMainGroup, name);
        std::snprintf(name, sizeof(name), "textfield_Score_%02i", i);
        C3DUITextField* score = FindElementAs<C3DUITextField>(m_pMainGroup, name);
        if (!title || !score)
            continue;
        // Both fields are blanked before the type is checked, so a row without a game stays empty:
        // type 21 in row 3 leaves textfield_title_03 and textfield_Score_03 blank.
        WriteFieldText(title, "");
        WriteFieldText(score, "");
        const int32_t type = world->GetPlayedGameType(size_t(i));
        if (type >= 21)
            continue;
        std::string gameTitle;
        GetGameTitle(type, gameTitle);
        WriteFieldText(title, gameTitle.c_str());
        WriteFieldMoney(score, world->GetGameTotal(size_t(i)));
    }
    WriteFieldMoney(m_pTotalField, world->m_TournamentTotal);
}

void CTourneyResults::Tick(float seconds)
{
    if (!m_pMainGroup)
        return;
    C3DUIActionLayer::Tick(seconds);
    if (!TakeSelectedButton(m_pOkay))
        return;
    // Destroy clears m_pMainGroup, so a further Tick stops at its first check and OK cannot push a
    // second screen.
    Destroy();
    CFairpickWorld* world = GetFairpickWorld();
    if (!world)
        return;
    CScreenArgs args;
    args.m_Kind = 0;
    // With 3 of 5 games played the case selection follows; with 5 of 5 the main screen does, and
    // the total is handed to the high scores.
    if (world->m_GamesPlayed < world->m_TournamentLength)
    {
        world->PushLayer(MakeScreen("CBriefcaseSelect", args));
        return;
    }
    world->PushLayer(MakeScreen("CMainScreen", args));
    world->ShowHighScore(world->m_TournamentTotal, true);
}

// The back control does not close the layer here: it marks OK as selected, and the next Tick takes
// the same path as for a click.
void CTourneyResults::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    event->Consume(false);
    if (event->m_Control == CFairpickLogic::kBackControl && m_pOkay)
        m_pOkay->SetState(UIState::kSelected);
}

void CTourneyResults::Destroy()
{
    m_pMainGroup = nullptr;
    m_pTotalField = nullptr;
    m_pOkay = nullptr;
    C3DUIActionLayer::Destroy();
}
