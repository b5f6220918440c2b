#include "game/screens/MainScreen.h"

#include "assets/SourceDataSet.h"
#include "core/IniReader.h"
#include "core/InputEvent.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/screens/BriefcaseSelect.h"
#include "game/screens/ShellCommon.h"
#include "sound/SoundMan.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

const char* const CMainScreen::kButtonNames[kButtonCount] = {
    "BUT_PLAY", "BUT_PRACTICE", "BUT_OPTIONS", "BUT_CREDITS", "BUT_EXIT",
    "BUT_BACK", "BUT_SHORT",    "BUT_MEDIUM",  "BUT_LONG",    "BUT_HIGHSCORES",
};

namespace
{
constexpr const char* kTitleMovie = "data/ui/shell/mainscreen/bink/logoanim.bik";
constexpr const char* kTitleOutMovie = "data/ui/shell/mainscreen/bink/logoanim_out.bik";
constexpr const char* kMontageMovie = "data/ui/shell/mainscreen/bink/montage_new.bik";
// The case selection is the likeliest next screen: its mesh loads early.
constexpr const char* kCaseSelectionMesh = "DATA/UI/Shell/BriefcaseSelect/BriefcaseSelect.mesh";
constexpr float kMenuPreloadPriority = 0.35f;
constexpr int32_t kMenuBackControl = 124;

bool MenuNameIs(const std::string& name, const char* wanted)
{
    return strcasecmp(name.c_str(), wanted) == 0;
}

// The tournament length of a length button, 0 for any other name.
int32_t TournamentLengthOf(const std::string& name)
{
    if (MenuNameIs(name, "BUT_SHORT"))
        return 5;
    if (MenuNameIs(name, "BUT_MEDIUM"))
        return 8;
    if (MenuNameIs(name, "BUT_LONG"))
        return 13;
    return 0;
}
} // namespace

CMainScreen::CMainScreen(bool intro) : m_bIntro(intro)
{
    SetModal(true);
}

CMainScreen::~CMainScreen() = default;

void CMainScreen::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag && !m_bBuilt)
    {
        m_bBuilt = true;
        Build();
    }
}

void CMainScreen::Build()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    SetClearBeforeDrawing(false);
    LoadUI(kMeshPath, true);
    m_pMain = FindUIElement<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (m_pMain)
    {
        m_pGeneral = FindUIElement<C3DUIButtonGroup>(m_pMain, "butg_general");
        m_pTournament = FindUIElement<C3DUIButtonGroup>(m_pMain, "butg_tournament");
        if (m_pTournament)
            m_pTournament->SetState(UIState::kHidden);
        m_bTournamentShown = false;

        const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
        const int32_t select = world ? world->GetClickSoundCue(1) : -1;
        for (int i = 0; i < kButtonCount; ++i)
        {
            m_Buttons[i] = FindUIElement<C3DUIButton>(m_pMain, kButtonNames[i]);
            if (C3DUIButton* button = m_Buttons[i])
            {
                button->SetRolloverSoundById(rollover, false);
                button->SetSelectSoundById(select, false);
            }
        }

        GetButtonDescription();
        m_pInfo = FindUIElement<C3DUITextField>(m_pMain, "textfield_info");
        if (m_pInfo)
        {
            m_pInfo->ClearText(m_pInfo->GetMaxLines());
            m_pInfo->SetWrap(true);
        }

        if (m_bIntro)
            m_pIntroBox = FindUIElement<CUIMovie>(m_pMain, "moviebox");
        m_pTitleBox = FindUIElement<CUIMovie>(m_pMain, "moviebox_title");
        if (m_pTitleBox)
            PlayBoxMovie(m_pTitleBox, kTitleMovie, false, 0);
        m_pMontageBox = FindUIElement<CUIMovie>(m_pMain, "moviebox_montage");
        if (m_pMontageBox)
            PlayBoxMovie(m_pMontageBox, kMontageMovie, true, 3);

        CSoundMan* sound = GetSoundMan();
        const int32_t music = FindSoundCue("menu_music");
        if (world && sound && music >= 0 && music != world->m_CurrentMusicId)
        {
            world->m_CurrentMusicId = music;
            sound->PlayCue(music, uint32_t(-1), -1, 0, 0);
        }
    }
    if (CSourceDataSet* data = world ? world->GetDataSet() : nullptr)
    {
        data->QueueAsyncLoad(kCaseSelectionMesh);
        data->BeginAsyncLoading(nullptr, kMenuPreloadPriority);
    }
}

void CMainScreen::Tick(float seconds)
{
    if (!m_pMain)
        return;
    C3DUIActionLayer::Tick(seconds);
    if (!m_pMain)
        return;
    if (!m_bLeaving)
        UpdateButtonDescription();

    if (m_bIntro && IsBoxMovieFinished(m_pIntroBox))
    {
        m_bIntro = false;
        if (m_pIntroBox)
            StopBoxMovie(m_pIntroBox);
    }

    if (m_bLeaving)
    {
        if (m_LeaveTimer >= 0.0f)
            m_LeaveTimer += seconds;
        if (IsBoxMovieFinished(m_pTitleBox) || m_LeaveTimer >= kLeaveSeconds)
        {
            m_LeaveTimer = -1.0f;
            m_bLeaving = false;
            Destroy();
        }
        return;
    }

    CFairpickWorld* world = CFairpickWorld::GetInstance();
    std::vector<std::string> names;
    m_pMain->CollectSelectedNames(names);
    for (const std::string& name : names)
    {
        C3DUIButton* button = FindUIElement<C3DUIButton>(m_pMain, name.c_str());
        if (MenuNameIs(name, "BUT_PLAY"))
        {
            if (button)
                button->SetState(UIState::kOver);
            if (m_pGeneral && m_pTournament && !m_bTournamentShown)
            {
                m_pGeneral->SetState(UIState::kHidden);
                m_pTournament->SetState(UIState::kNormal);
                m_bTournamentShown = true;
            }
            return;
        }
        if (MenuNameIs(name, "BUT_BACK"))
        {
            if (button)
                button->SetState(UIState::kOver);
            if (m_pGeneral && m_pTournament && m_bTournamentShown)
            {
                m_pGeneral->SetState(UIState::kNormal);
                m_pTournament->SetState(UIState::kHidden);
                m_bTournamentShown = false;
            }
            continue;
        }
        if (MenuNameIs(name, "BUT_PRACTICE"))
        {
            if (world)
                world->m_bPractice = 1;
            LeaveTo(new CBriefcaseSelect(true));
            return;
        }
        if (MenuNameIs(name, "BUT_OPTIONS") || MenuNameIs(name, "BUT_CREDITS"))
        {
            // Made through the screen table, where tests put stand-ins; a
            // table without the row leaves the button doing nothing.
            const char* screen = MenuNameIs(name, "BUT_OPTIONS") ? "COptions" : "CCredits";
            if (CGameActionLayer* next = MakeScreen(screen, CScreenArgs()))
                LeaveTo(next);
            else if (button)
                button->SetState(UIState::kOver);
            return;
        }
        if (MenuNameIs(name, "BUT_EXIT"))
        {
            LeaveTo(nullptr);
            return;
        }
        if (const int32_t length = TournamentLengthOf(name))
        {
            if (world)
            {
                world->m_bPractice = 0;
                world->ResetTournamentResults();
                world->StartTournament(length);
            }
            LeaveTo(new CBriefcaseSelect(true));
            return;
        }
        if (MenuNameIs(name, "BUT_HIGHSCORES"))
        {
            if (button)
                button->SetState(UIState::kOver);
            if (world)
                world->ShowPopup(CFairpickWorld::kPopupScores0, true);
            return;
        }
    }
}

void CMainScreen::LeaveTo(CGameActionLayer* layer)
{
    m_LeaveTimer = 0.0f;
    if (m_pTitleBox)
        PlayBoxMovie(m_pTitleBox, kTitleOutMovie, false, 0);
    m_bLeaving = true;
    m_pNextLayer = layer;
}

void CMainScreen::Destroy()
{
    // The world may destroy a layer again (clearing its stack); the next
    // screen is pushed once.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    m_pMain = nullptr;
    m_pGeneral = nullptr;
    m_pTournament = nullptr;
    m_pInfo = nullptr;
    std::fill(std::begin(m_Buttons), std::end(m_Buttons), nullptr);
    if (m_pIntroBox)
        StopBoxMovie(m_pIntroBox);
    m_pIntroBox = nullptr;
    if (m_pTitleBox)
        StopBoxMovie(m_pTitleBox);
    m_pTitleBox = nullptr;
    m_pMontageBox = nullptr;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    CGameActionLayer* next = m_pNextLayer;
    m_pNextLayer = nullptr;
    if (world)
    {
        if (next)
            world->PushLayer(next);
        else
            world->Quit();
    }
    else
        delete next;
    C3DUIActionLayer::Destroy();
}

void CMainScreen::HandleInputEvent(CInputEvent* event)
{
    if (m_bLeaving || !event)
        return;
    if (IsBoxMovieFinished(m_pIntroBox))
    {
        C3DUIActionLayer::HandleInputEvent(event);
        if (event->m_Control == kMenuBackControl)
            if (CFairpickWorld* world = CFairpickWorld::GetInstance())
                world->Quit();
        return;
    }
    if (event->m_Control == kTypedKeyControl || event->m_Control == -kFirstPointerControl)
        StopBoxMovie(m_pIntroBox);
}

const char* CMainScreen::GetName()
{
    return "CMainScreen";
}

void CMainScreen::UpdateButtonDescription()
{
    if (!m_pInfo)
        return;
    uint8_t index = kDefaultDescription;
    for (int i = 0; i < kButtonCount; ++i)
    {
        const C3DUIButton* button = m_Buttons[i];
        if (button &&
            (button->GetState() == UIState::kOver || button->GetState() == UIState::kSelectedOver))
        {
            index = uint8_t(i);
            break;
        }
    }
    if (index == m_ShownDescription)
        return;
    m_pInfo->ClearText(m_pInfo->GetMaxLines());
    m_pInfo->PlayTextAnimation("idle", 0.0f, 0.0f, 1.0f);
    m_pInfo->AppendText(m_Descriptions[index].c_str(), true);
    m_ShownDescription = index;
}

void CMainScreen::GetButtonDescription()
{
    char value[256];
    for (int i = 1; i <= kButtonCount; ++i)
    {
        char key[16];
        std::snprintf(key, sizeof(key), "but%i", i);
        GetIniString("desc", key, "", value, sizeof(value), kDescriptionFile);
        m_Descriptions[i - 1] = value;
    }
    GetIniString("desc", "defaulttext", "", value, sizeof(value), kDescriptionFile);
    m_Descriptions[kButtonCount] = value;
}
