/*
 * Runs the screen where a case is picked before a game, in practice or tournament mode, and passes
 * the outcome to the next layer. Activate builds the layout once, and Tick then works through a
 * chain of early returns: a pending confirmation, showing the cases, leaving, starting a picked
 * game, and last reading the buttons. Input handling only forwards events, marks the back button
 * or cuts the opening movie short. The mode, opened cases, games played and current music live in
 * the shared CFairpickWorld. Leaving has two halves: LeaveTo starts the animations and Destroy
 * pushes the next layer.
 */
#include "game/screens/BriefcaseSelect.h"

#include "core/IniReader.h"
#include "core/InputEvent.h"
#include "core/Localization.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/screens/MainScreen.h"
#include "game/screens/ShellCommon.h"
#include "sound/SoundMan.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <vector>

// Static, so a screen opened later in the same run knows that the greeting was played; a plain
// member would start as false again with each new screen.
bool CBriefcaseSelect::s_bGreetingPlayed = false;

namespace
{
constexpr const char* kWalkthroughMovie = "data/ui/bink/walkthrough.bik";
constexpr const char* kPracticeGlowMovie = "data/ui/bink/glow_white.bik";
constexpr const char* kTournamentGlowMovie = "data/ui/bink/glow.bik";
constexpr const char* kInfoMovie = "data/ui/ingame/atoz/bink/bg_upper.bik";
constexpr int32_t kCasesBackControl = 124;

// Pads the index to two digits to match the element names: index 7 with but_ gives but_07, and 12
// gives but_12. The longest prefix used, node_question_, needs 17 bytes with digits and
// terminator.
std::string CaseName(const char* prefix, int index)
{
    char name[48];
    std::snprintf(name, sizeof(name), "%s%02i", prefix, index);
    return name;
}

// Ignores letter case because the same button is written both as BUT_BACK and as but_back in this
// code.
bool CaseNameIs(const std::string& name, const char* wanted)
{
    return strcasecmp(name.c_str(), wanted) == 0;
}

// Every sound of a cue stops.
void StopCueSounds(int32_t cue)
{
    CSoundMan* sound = GetSoundMan();
    // The world stores -1 when no music is recorded, so a negative cue means there is nothing to
    // stop.
    if (!sound || cue < 0)
        return;
    // A cue can be playing under more than one handle, so the handles are listed first and each is
    // matched by the cue behind it.
    std::vector<int32_t> handles;
    sound->ListCategorySounds(-1, &handles);
    for (int32_t handle : handles)
        if (sound->GetSoundCue(handle) == cue)
            sound->StopSound(handle);
}

// Accepts null so that callers can pass a lookup result straight in; a button the mesh lacks is
// skipped.
void GiveClickCues(C3DUIButton* button, int32_t rollover, int32_t select)
{
    if (!button)
        return;
    button->SetRolloverSoundById(rollover, false);
    button->SetSelectSoundById(select, false);
}
} // namespace

CBriefcaseSelect::CBriefcaseSelect(bool firstEntry) : m_bFirstEntry(firstEntry)
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // The mode is read once and stays fixed for the life of the screen. Without a world it becomes
    // false, which means tournament mode.
    m_bPractice = world && world->m_bPractice;
    SetModal(true);
}

CBriefcaseSelect::~CBriefcaseSelect() = default;

void CBriefcaseSelect::ResetPracticeGreeting()
{
    s_bGreetingPlayed = false;
}

void CBriefcaseSelect::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    // Later activations keep the elements and texts of the first build. The flag is set before
    // Build runs, so a build that gives up early is not tried again.
    if (flag && !m_bBuilt)
    {
        m_bBuilt = true;
        Build();
    }
}

void CBriefcaseSelect::Build()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    SetClearBeforeDrawing(false);
    LoadUI(kMeshPath, true);
    // The other lookups start from this group or from a group found in it. If it is missing, Build
    // stops here and m_pMain stays null, which makes Tick return at once.
    m_pMain = FindUIElement<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMain)
        return;
    m_pAnimateNode = FindUIElement<CUINode>(m_pMain, "node_animate");
    m_pCasesNode = FindUIElement<CUINode>(m_pMain, "node_cases");
    m_pScoreNode = FindUIElement<CUINode>(m_pMain, "node_score");
    m_pForeground = FindUIElement<CUIMovie>(m_pMain, "Moviebox_fg");

    // The walkthrough is for a new tournament only. Practice gets the spoken greeting instead, and
    // a later visit within a tournament gets neither.
    if (!m_bPractice && m_bFirstEntry)
    {
        if (m_pForeground)
            PlayBoxMovie(m_pForeground, kWalkthroughMovie, false, 3);
    }
    else if (m_bPractice && !s_bGreetingPlayed)
    {
        s_bGreetingPlayed = true;
        m_HostLine = PlaySoundCueByName("h_free_play", -1);
    }

    m_bCasesShown = false;
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;

    m_pPractice = FindUIElement<C3DUIButtonGroup>(m_pMain, "ButG_Practice");
    m_pTournament = FindUIElement<C3DUIButtonGroup>(m_pMain, "ButG_Tournament");
    // One group serves each mode and the other is hidden. The info field is looked up only for a
    // tournament, so in practice m_pInfoText stays null.
    if (m_bPractice)
    {
        if (m_pTournament)
            m_pTournament->SetState(UIState::kHidden);
        if (CUIMovie* glow = FindUIElement<CUIMovie>(m_pPractice, "moviebox_00"))
            PlayBoxMovie(glow, kPracticeGlowMovie, true, 3);
    }
    else
    {
        if (m_pPractice)
            m_pPractice->SetState(UIState::kHidden);
        m_pInfoText = FindUIElement<C3DUITextField>(m_pTournament, "textfield_info");
        UpdateTournamentInfo();
        if (CUIMovie* glow = FindUIElement<CUIMovie>(m_pTournament, "moviebox_master"))
            PlayBoxMovie(glow, kTournamentGlowMovie, true, 3);
    }

    // CaseGroup chooses between m_pPractice and m_pTournament, so both lookups must come before
    // this call.
    C3DUIButtonGroup* cases = CaseGroup();
    for (int i = 0; i < kCaseCount; ++i)
        GiveClickCues(FindUIElement<C3DUIButton>(cases, CaseName("but_", i).c_str()), rollover,
                      select);

    if (!m_bPractice)
    {
        for (int i = 0; i < kCaseCount; ++i)
            if (CUINode* question =
                    FindUIElement<CUINode>(m_pTournament, CaseName("node_question_", i).c_str()))
                question->QueueAnimation("showing", false, 1.0f, false);
        // Cases opened earlier in the tournament are disabled and lose their question node. A case
        // is changed only when both elements exist, so the two never disagree.
        if (world)
            for (uint8_t opened : world->GetOpenedCases())
            {
                C3DUIButton* button =
                    FindUIElement<C3DUIButton>(m_pTournament, CaseName("but_", opened).c_str());
                CUINode* question = FindUIElement<CUINode>(
                    m_pTournament, CaseName("node_question_", opened).c_str());
                if (button && question)
                {
                    button->SetState(UIState::kDisabled);
                    question->SetState(UIState::kHidden);
                }
            }
    }

    GiveClickCues(FindUIElement<C3DUIButton>(m_pMain, "BUT_BACK"), rollover, select);
    LoadGameInfo();
    m_pScoreText = FindUIElement<C3DUITextField>(m_pMain, "textfield_score");
    m_pDescriptionText = FindUIElement<C3DUITextField>(m_pMain, "textfield_gamedescription");
    SetScoreText("");
    SetDescriptionText("");

    if (CUIMovie* info = FindUIElement<CUIMovie>(m_pMain, "moviebox_info"))
        PlayBoxMovie(info, kInfoMovie, true, 3);
    m_pBackNode = FindUIElement<CUINode>(m_pMain, "node_back");
    m_pRetract = FindUIElement<C3DUIButton>(m_pMain, "but_retract");
    m_pExpand = FindUIElement<C3DUIButton>(m_pMain, "but_expand");
    GiveClickCues(m_pRetract, rollover, select);
    GiveClickCues(m_pExpand, rollover, select);
    // The panel flag is still false, so this only sets the two button states and queues no
    // animation. It has to follow the three lookups above, since SetPanelExpanded does nothing
    // while one of them is null.
    SetPanelExpanded(false);

    if (m_bFirstEntry)
    {
        // The music playing (the menu's) stops; the case music starts once
        // the cases show.
        if (world)
        {
            StopCueSounds(world->m_CurrentMusicId);
            world->m_CurrentMusicId = -1;
        }
    }
    else
        StartCaseMusic();
}

void CBriefcaseSelect::StartCaseMusic()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    CSoundMan* sound = GetSoundMan();
    const int32_t music = FindSoundCue("music_opening_cases");
    // Recording the cue in the world lets a later call see that it is already the current music
    // and leave it running instead of starting it twice.
    if (world && sound && music >= 0 && music != world->m_CurrentMusicId)
    {
        world->m_CurrentMusicId = music;
        sound->PlayCue(music, uint32_t(-1), -1, 0, 0);
    }
}

void CBriefcaseSelect::Tick(float seconds)
{
    // Destroy clears m_pMain as well, so a destroyed screen no longer ticks.
    if (!m_pMain)
        return;
    C3DUIActionLayer::Tick(seconds);
    CFairpickWorld* world = CFairpickWorld::GetInstance();

    // While the leave question is open nothing below runs, so no case can be picked under it. An
    // answer of 0 means still waiting, a positive one leaves for the main menu, and a negative one
    // resumes the screen. Without a world the answer counts as -1, so the wait cannot last
    // forever.
    if (m_bAwaitingAnswer)
    {
        const int32_t answer = world ? world->m_ConfirmationAnswer : -1;
        if (answer == 0)
            return;
        if (answer > 0)
            LeaveTo(new CMainScreen(false));
        // Reset to 0, or this answer would be taken as the reply to the next question.
        if (world)
            world->m_ConfirmationAnswer = 0;
        m_bAwaitingAnswer = false;
        return;
    }

    // Happens once, guarded by m_bCasesShown. On a first entry the music waits for this point; on
    // other entries Build has already started it.
    if (!m_bCasesShown && IsBoxMovieFinished(m_pForeground))
    {
        if (m_pForeground)
            StopBoxMovie(m_pForeground);
        ShowCases();
        if (m_bFirstEntry)
            StartCaseMusic();
    }

    if (m_bLeaving)
    {
        // A frame node the mesh lacks counts as done, so the leave ends.
        if (IsElementAnimationDone(m_pAnimateNode) && IsElementAnimationDone(m_pCasesNode) &&
            IsElementAnimationDone(m_pScoreNode))
        {
            m_bLeaving = false;
            Destroy();
        }
        return;
    }

    // The pick was stored at the end of an earlier Tick and is held for as long as a popup is
    // open.
    if (m_Picked != -1 && world && world->GetPopupCount() == 0)
    {
        if (!m_bPractice)
        {
            // The order matters: RemoveDrawnGame derives the tier from m_GamesPlayed, so the
            // counter may rise only afterwards. With 2 of 8 games played the type leaves tier 0;
            // counting first would give 3 and point to tier 1.
            world->RecordOpenedCase(m_Picked);
            const int32_t type = world->DrawNextGame();
            RemoveDrawnGame(type);
            // From here m_Picked holds a game index instead of a case index, so the type
            // computation below serves both modes. A drawn type 7 is stored as 6 and becomes 7
            // again; in practice case 6 gives type 7 directly.
            m_Picked = int8_t(type - 1);
            ++world->m_GamesPlayed;
        }
        // Forgetting the music id lets a later StartCaseMusic play the cue again rather than skip
        // it as current.
        world->m_CurrentMusicId = -1;
        const int32_t type = m_Picked + 1;
        CScreenArgs args;
        args.m_pFrom = this;
        args.m_Kind = type;
        world->PushLayer(MakeScreen("CTransitionIn", args));
        PreloadInstructions(type);
        // Clearing the pick keeps the next Tick from pushing a second transition. Hover texts and
        // idle prompts end here for this screen, since m_bHoverText is not set back to true.
        m_Picked = -1;
        m_bHoverText = false;
        return;
    }

    if (m_HostLine != -1 && IsSoundFinished(m_HostLine))
        m_HostLine = -1;

    if (m_bPractice && m_bHoverText)
    {
        UpdateHoverText();
        // Hovering does not reset the timer. If it passes the limit while the host is still
        // speaking, it restarts without a prompt, so the next chance comes another 30 seconds
        // later.
        m_IdleTimer += seconds;
        if (m_IdleTimer > kIdlePromptSeconds)
        {
            m_IdleTimer = 0.0f;
            if (m_HostLine == -1)
                PlaySoundCueByName("h_choose_game_idle", -1);
        }
    }

    std::vector<std::string> names;
    m_pMain->CollectSelectedNames(names);
    for (const std::string& name : names)
    {
        if (CaseNameIs(name, "BUT_BACK"))
        {
            if (m_bPractice)
                LeaveTo(new CMainScreen(false));
            else
            {
                // Takes the button out of its selected state, so it is not collected again once
                // the player has chosen to stay.
                if (C3DUIButton* back = FindUIElement<C3DUIButton>(m_pMain, "but_back"))
                    back->SetState(UIState::kNormal);
                if (world)
                    world->ShowPopup(CFairpickWorld::kPopupLeaveTournament, true);
                m_bAwaitingAnswer = true;
            }
            return;
        }
        // The button named but_retract is the one visible while the panel is collapsed, so
        // choosing it expands the panel. The break, unlike a return, still lets a case be read
        // below.
        if (CaseNameIs(name, "but_retract"))
        {
            if (m_pRetract)
                m_pRetract->SetState(UIState::kOver);
            SetPanelExpanded(true);
            break;
        }
        if (CaseNameIs(name, "but_expand"))
        {
            if (m_pExpand)
                m_pExpand->SetState(UIState::kOver);
            SetPanelExpanded(false);
            break;
        }
    }

    C3DUIButtonGroup* cases = CaseGroup();
    if (!cases)
        return;
    names.clear();
    cases->CollectSelectedNames(names);
    // If several cases are selected in one frame, the last match wins. The pick is only stored
    // here; the next Tick acts on it.
    for (const std::string& name : names)
        for (int i = 0; i < kCaseCount; ++i)
            if (CaseNameIs(name, CaseName("but_", i).c_str()))
            {
                if (C3DUIButton* button = FindUIElement<C3DUIButton>(cases, name.c_str()))
                    button->ChangeState(UIState::kOver, false);
                m_Picked = int8_t(i);
            }
}

void CBriefcaseSelect::HandleInputEvent(CInputEvent* event)
{
    if (m_bAwaitingAnswer || !event)
        return;
    // Until the foreground movie has finished, events do not reach the buttons, and only the two
    // controls tested at the end have an effect.
    if (IsBoxMovieFinished(m_pForeground))
    {
        C3DUIActionLayer::HandleInputEvent(event);
        // The back control only marks the button as selected, so Tick treats it like a click,
        // including the confirmation in a tournament.
        if (event->m_Control == kCasesBackControl)
            if (C3DUIButton* back = FindUIElement<C3DUIButton>(m_pMain, "but_back"))
                back->SetState(UIState::kSelected);
        return;
    }
    if (event->m_Control == kTypedKeyControl || event->m_Control == -kFirstPointerControl)
        StopBoxMovie(m_pForeground);
}

const char* CBriefcaseSelect::GetName()
{
    return "CBriefcaseSelect";
}

// Holds on to the layer until Destroy pushes or deletes it. From now on Tick only waits for the
// animations, which are queued on all three nodes or on none. A host line still playing is cut
// off.
void CBriefcaseSelect::LeaveTo(CGameActionLayer* layer)
{
    m_bLeaving = true;
    m_pNextLayer = layer;
    if (m_pAnimateNode && m_pCasesNode && m_pScoreNode)
    {
        m_pAnimateNode->QueueAnimation("out", false, 1.0f, false);
        m_pCasesNode->QueueAnimation("out", false, 1.0f, false);
        m_pScoreNode->QueueAnimation("out", false, 1.0f, false);
    }
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->SelectMusic(true, nullptr);
    if (m_HostLine != -1)
    {
        if (CSoundMan* sound = GetSoundMan())
            sound->StopSound(m_HostLine);
    }
}

void CBriefcaseSelect::Destroy()
{
    // The transition destroys the screen, and the world may again when it
    // clears its stack: the next screen is pushed once.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    m_pMain = nullptr;
    if (m_pForeground)
        StopBoxMovie(m_pForeground);
    m_pForeground = nullptr;
    m_pScoreText = nullptr;
    if (CGameActionLayer* next = m_pNextLayer)
    {
        // Cleared before the push, so the layer cannot be handed over twice. Without a world it
        // would have no owner and is deleted.
        m_pNextLayer = nullptr;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(next);
        else
            delete next;
    }
    m_pBackNode = nullptr;
    m_pRetract = nullptr;
    m_pExpand = nullptr;
    m_pInfoText = nullptr;
    m_bPanelExpanded = false;
    C3DUIActionLayer::Destroy();
}

// Entry i belongs to game type i + 1, so type 1 reads gameName0 and GameDesc0, and type 20 reads
// gameName19 and GameDesc19.
void CBriefcaseSelect::LoadGameInfo()
{
    char value[128];
    for (int i = 0; i < kCaseCount; ++i)
    {
        char key[24];
        std::snprintf(key, sizeof(key), "gameName%i", i);
        GetIniString("GameData", key, "Game Name", value, sizeof(value), kGameInfoFile);
        m_Names[i] = value;
        std::snprintf(key, sizeof(key), "GameDesc%i", i);
        GetIniString("GameData", key, "Game Description", value, sizeof(value), kGameInfoFile);
        m_Descriptions[i] = value;
    }
}

void CBriefcaseSelect::UpdateTournamentInfo()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (!m_pInfoText || !world)
        return;
    char money[kMaxMoneyTextLength + 1];
    FormatMoney(money, world->m_TournamentTotal, false, true, true, -1);
    // The 64 extra bytes hold the fixed wording (35 characters), two numbers of at most 11
    // characters each and the terminator, 58 in total.
    char text[kMaxMoneyTextLength + 64];
    std::snprintf(text, sizeof(text), "Total Winnings: %s\nGames Played: %i of %i", money,
                  int(world->m_GamesPlayed), int(world->m_TournamentLength));
    m_pInfoText->ClearText(m_pInfoText->GetMaxLines());
    m_pInfoText->AppendText(text, true);
}

void CBriefcaseSelect::UpdateHoverText()
{
    // The first hovered case in index order decides both texts; with none hovered, the loop falls
    // through to the prompt.
    for (int i = 0; i < kCaseCount; ++i)
    {
        const C3DUIButton* button =
            FindUIElement<C3DUIButton>(m_pMain, CaseName("but_", i).c_str());
        if (button &&
            (button->GetState() == UIState::kOver || button->GetState() == UIState::kSelectedOver))
        {
            SetScoreText(m_Names[i].c_str());
            SetDescriptionText(m_Descriptions[i].c_str());
            return;
        }
    }
    SetScoreText("Select A Case");
    SetDescriptionText("");
}

bool CBriefcaseSelect::SetScoreText(const char* text)
{
    return ReplaceFieldText(m_pScoreText, text);
}

bool CBriefcaseSelect::SetDescriptionText(const char* text)
{
    return ReplaceFieldText(m_pDescriptionText, text);
}

void CBriefcaseSelect::ShowCases()
{
    // The score node is animated only in practice, where its texts follow the pointer. The flag
    // below is set even when a node is missing, otherwise Tick would call this again every frame.
    if (m_pAnimateNode && m_pCasesNode && m_pScoreNode)
    {
        m_pAnimateNode->QueueTransition("idle_showing", false, 1.0f, false);
        m_pAnimateNode->QueueAnimation("showing", false, 1.0f, false);
        if (m_bPractice)
        {
            m_pScoreNode->QueueTransition("intro", false, 1.0f, false);
            m_pScoreNode->QueueAnimation("showing", false, 1.0f, false);
        }
    }
    m_bCasesShown = true;
}

void CBriefcaseSelect::SetPanelExpanded(bool expand)
{
    if (!m_pBackNode || !m_pRetract || !m_pExpand)
        return;
    if (expand)
    {
        m_pRetract->SetState(UIState::kHidden);
        m_pExpand->SetState(UIState::kNormal);
        // Button states are set on every call, but the animation is queued only on a real change,
        // so asking for the current state does not replay it.
        if (!m_bPanelExpanded)
        {
            m_pBackNode->QueueTransition("idle_expanded", false, 1.0f, false);
            m_pBackNode->QueueAnimation("expanded", false, 1.0f, false);
            m_bPanelExpanded = true;
        }
    }
    else
    {
        m_pRetract->SetState(UIState::kNormal);
        m_pExpand->SetState(UIState::kHidden);
        if (m_bPanelExpanded)
        {
            m_pBackNode->QueueTransition("expanded_idle", false, 1.0f, false);
            m_pBackNode->QueueAnimation("idle", false, 1.0f, false);
            m_bPanelExpanded = false;
        }
    }
}

// Splits the tournament into three stretches by games played. For 13 games the limits are 5 and
// 10: 0 to 4 played gives tier 0, 5 to 9 gives tier 1, and 10 or more gives tier 2.
void CBriefcaseSelect::RemoveDrawnGame(int32_t type)
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (!world)
        return;
    const int32_t length = world->m_TournamentLength;
    const int32_t played = world->m_GamesPlayed;
    int32_t first = 0, second = 0;
    switch (length)
    {
    case 5:
        first = 2, second = 4;
        break;
    case 8:
        first = 3, second = 6;
        break;
    case 13:
        first = 5, second = 10;
        break;
    // With another length both limits stay 0, so a count of 0 or more ends in tier 2.
    default:
        break;
    }
    int32_t tier = 2;
    if (played < first)
        tier = 0;
    else if (played < second)
        tier = 1;
    world->RemoveFromTier(tier, type);
}
