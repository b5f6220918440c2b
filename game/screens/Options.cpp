/*
 * Runs the options screen by polling its elements on every tick and writing their state straight
 * into the active CSettings object. Activate builds the screen once, loading the sliders and the
 * checkbox from the settings; Tick then applies volumes, cursor switch and help line before it
 * acts on the selected buttons. A reset request suspends all of that until the world's
 * confirmation answer is no longer 0. The screen ends through LeaveToMenu or StartUpdater, which
 * both save the settings and call Destroy, and m_bDestroyed keeps late calls from ending it twice.
 */
#include "game/screens/Options.h"

#include "core/IniReader.h"
#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "core/Settings.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/rules/ScoreCard.h"
#include "game/screens/ShellCommon.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "sound/SoundMan.h"
#include "ui/3DScrollBar.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "world/WinGameApp.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kOptionsBackControl = 124;

// The buttons that get the click sounds.
const char* const kOptionsButtons[] = {"but_UPDATE", "but_ACCEPT", "CheckBox", "but_reset"};

// A volume slider: its element, the settings field it edits, and the sample
// it answers a move with (the music has none: the menu music is its sample).
struct OptionsSlider
{
    const char* m_Name;
    // A pointer to member lets Build read and UpdateVolumes write the same field of whichever
    // settings object is active.
    float CSettings::*m_pField;
    const char* m_SampleCue;
    int m_Sample; // COptions::ESample, -1 for none
};
// The rows need not follow the order of ESample: m_Sample, not the row number, picks the handle.
// The audience row is second here but uses handle 2, and effects is last but uses handle 1. The -1
// sends a row down the music branch of UpdateVolumes.
const OptionsSlider kOptionsSliders[] = {
    {"HSCROLLVOICE", &CSettings::m_VoiceVolume, "bank_offer_intro", COptions::kVoice},
    {"HSCROLLAUDIENCE", &CSettings::m_AmbientVolume, "crowd_cheer", COptions::kAudience},
    {"HSCROLLMUSIC", &CSettings::m_MusicVolume, nullptr, -1},
    {"HSCROLLEFFECTS", &CSettings::m_EffectsVolume, "menu_slide_in", COptions::kEffects},
};

// What a start failure of the updater says: the usual reasons in words a
// player knows, anything else by the system's own text.
const char* LaunchErrorText(int error)
{
    switch (error)
    {
    case ENOENT:
        return "The specified file was not found.";
    case EACCES:
        return "The operating system denied access to the specified file.";
    case ENOMEM:
        return "There was not enough memory to complete the operation.";
    default:
        return std::strerror(error);
    }
}

// The static lives inside the function so that it is constructed on first use, whatever the
// start-up order of other globals. Callers get a reference, which is how SetUpdaterPath changes
// it.
std::string& UpdaterPathOverride()
{
    static std::string path;
    return path;
}

bool OptionsNameIs(const std::string& name, const char* wanted)
{
    // Element names are matched without regard to case; strcasecmp gives 0 for equal names.
    return strcasecmp(name.c_str(), wanted) == 0;
}
} // namespace

bool LaunchProgram(const std::string& path)
{
    // GetUpdaterPath gives an empty path when the program's folder can't be found; that fails here
    // before any process is tried and without a printed line.
    if (path.empty())
        return false;
    // Cleared first so that an error left by some earlier call is not reported as the reason for
    // this failure.
    errno = 0;
    if (platform::StartProcess(path, {}))
        return true;
    // Saved at once, because the calls that follow may change errno themselves.
    const int error = errno;
    DebugPrintf("COptions: %s (%s)\n", LaunchErrorText(error), path.c_str());
    return false;
}

COptions::COptions()
{
    SetModal(true);
}

COptions::~COptions() = default;

std::string COptions::GetUpdaterPath()
{
    // A set path wins over the computed one. Otherwise a program folder "/games/show" gives
    // "/games/show/Updater".
    if (!UpdaterPathOverride().empty())
        return UpdaterPathOverride();
    std::string folder;
    if (!platform::GetProgramFolder(folder))
        return "";
    return folder + "/" + kUpdaterName;
}

void COptions::SetUpdaterPath(const std::string& path)
{
    UpdaterPathOverride() = path;
}

void COptions::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag && !m_bBuilt)
    {
        // Set before Build runs, so an activation arriving during the build can't start a second
        // one. The flag is not cleared by Destroy, so a destroyed screen is not built again.
        m_bBuilt = true;
        Build();
    }
}

void COptions::Build()
{
    SetClearBeforeDrawing(false);
    LoadUI(kMeshPath, true);
    // Everything else hangs below this group. Without it Build stops here, and Tick returns before
    // it touches any element.
    m_pMain = FindUIElement<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMain)
        return;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;
    // Accepts null so that a mesh lacking one of the buttons still gets a working screen.
    const auto giveClicks = [&](C3DUIButton* button)
    {
        if (!button)
            return;
        button->SetRolloverSoundById(rollover, false);
        button->SetSelectSoundById(select, false);
    };
    for (const char* name : kOptionsButtons)
        giveClicks(FindUIElement<C3DUIButton>(m_pMain, name));

    CSettings* settings = CSettings::GetActive();
    for (const OptionsSlider& row : kOptionsSliders)
    {
        C3DScrollBar* bar = FindUIElement<C3DScrollBar>(m_pMain, row.m_Name);
        if (!bar)
            continue;
        // Without active settings the slider keeps the position it has from the mesh.
        if (settings)
            bar->SetPosition(settings->*row.m_pField);
        // The search starts at the slider, not at the main group, because the sliders share these
        // two names for their step buttons.
        giveClicks(FindUIElement<C3DUIButton>(bar, "IncButton"));
        giveClicks(FindUIElement<C3DUIButton>(bar, "DecButton"));
    }

    if (C3DUIButton* check = FindUIElement<C3DUIButton>(m_pMain, "CheckBox"))
    {
        // Remembers the state the checkbox starts in, so the first UpdateCursorOption sees no
        // change and the restart message doesn't appear just from opening the screen.
        m_bCursorShown = settings && settings->m_MouseMode != 0;
        check->ChangeState(m_bCursorShown ? UIState::kSelected : UIState::kNormal, false);
    }
    // What the update button shows while the game hands over: not before.
    if (C3DUIElement* update = FindUIElement<C3DUIElement>(m_pMain, "Update"))
        update->SetState(UIState::kHidden);
    char value[256];
    // Runs one past the described elements: indexes 0 to 7 read their texts by element name, and
    // index 8 reads "defaulttext", which UpdateDescription shows when the mouse is over none of
    // them. A missing entry becomes an empty text.
    for (int i = 0; i <= kDescribedCount; ++i)
    {
        GetIniString("desc", i < kDescribedCount ? kDescribed[i] : "defaulttext", "", value,
                     sizeof(value), kDescriptionFile);
        m_Descriptions[i] = value;
    }
    m_pInfo = FindUIElement<C3DUITextField>(m_pMain, "textfield_info");
    if (m_pInfo)
    {
        m_pInfo->ClearText(m_pInfo->GetMaxLines());
        m_pInfo->SetWrap(true);
    }
    if (C3DUITextField* version = FindUIElement<C3DUITextField>(m_pMain, "textfield_Version"))
    {
        version->ClearText(version->GetMaxLines());
        version->AppendText(kVersionText, true);
    }
}

void COptions::Tick(float seconds)
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (m_bAwaitingReset)
    {
        // The confirmation is open over the screen: nothing else happens
        // until it is answered.
        if (!world || world->m_ConfirmationAnswer == 0)
            return;
        // A positive answer resets the scores; a negative one just ends the wait.
        if (world->m_ConfirmationAnswer > 0)
            if (CScoreCard* card = world->GetScoreCard())
                card->ResetToDefaults();
        // Back to 0, or the next reset request would find this old answer and act on it without
        // asking.
        world->m_ConfirmationAnswer = 0;
        m_bAwaitingReset = false;
        return;
    }

    // Forgets samples that have finished. A handle of -1 is what allows UpdateVolumes to play that
    // slider's sample again.
    if (CSoundMan* sound = GetSoundMan())
        for (int32_t& handle : m_SampleHandles)
            if (handle != -1 && !sound->IsSoundAlive(handle))
                handle = -1;

    if (!m_pMain)
        return;
    C3DUIActionLayer::Tick(seconds);
    // Checked again because the layer's own tick has run in between, and Destroy sets m_pMain to
    // null.
    if (!m_pMain)
        return;

    // These run before the buttons are handled, so a slider or checkbox changed in the same tick
    // as Accept is in the settings before they are saved.
    UpdateVolumes();
    UpdateCursorOption();
    UpdateDescription();

    // The names are collected as copies, so the loop doesn't depend on the group's own list while
    // it changes states. Accept and update return at once, since both destroy the screen.
    std::vector<std::string> names;
    m_pMain->CollectSelectedNames(names);
    for (const std::string& name : names)
    {
        if (OptionsNameIs(name, "but_ACCEPT"))
        {
            LeaveToMenu();
            return;
        }
        if (OptionsNameIs(name, "but_UPDATE"))
        {
            StartUpdater();
            return;
        }
        if (OptionsNameIs(name, "but_reset"))
        {
            // Put back to normal, or it would still be collected as selected after the
            // confirmation and open it again.
            if (C3DUIButton* reset = FindUIElement<C3DUIButton>(m_pMain, name.c_str()))
                reset->SetState(UIState::kNormal);
            // From here Tick does nothing but wait for the answer, and HandleInputEvent drops its
            // events, so the back control can't leave the screen under the open popup.
            m_bAwaitingReset = true;
            if (world)
                world->ShowPopup(CFairpickWorld::kPopupResetScores, true);
        }
    }
}

void COptions::UpdateVolumes()
{
    CSettings* settings = CSettings::GetActive();
    if (!settings)
        return;
    for (const OptionsSlider& row : kOptionsSliders)
    {
        C3DScrollBar* bar = FindUIElement<C3DScrollBar>(m_pMain, row.m_Name);
        if (!bar)
            continue;
        // Snaps near-silence to real silence: a slider at 0.005 goes to 0, so the stored volume is
        // exactly zero. The position is read again afterwards for this reason.
        if (bar->GetPosition() < kSmallestMove)
            bar->SetPosition(0.0f);
        const float position = bar->GetPosition();
        float& stored = settings->*row.m_pField;
        // The music row has no sample and no smallest move; its position is stored on every tick.
        // Coming from 0 to 0.3 starts the menu music, and since 0.3 is then stored, the next tick
        // no longer sees silence and doesn't start it again.
        if (row.m_Sample < 0)
        {
            // The menu music does not start while its volume is silence:
            // coming up from silence starts it again, once.
            if (stored < kSmallestMove && position > 0.0f)
            {
                CFairpickWorld* world = CFairpickWorld::GetInstance();
                CSoundMan* sound = GetSoundMan();
                const int32_t music = FindSoundCue("menu_music");
                if (world && sound && music >= 0)
                {
                    // Recorded together with the start, so the world's idea of the current music
                    // matches the cue that is played below.
                    world->m_CurrentMusicId = music;
                    // The new volume first, or the silent category would
                    // refuse the cue.
                    stored = position;
                    sound->SetVolumesFromSettings(GetAppSettings());
                    sound->PlayCue(music, uint32_t(-1), -1, 0, 0);
                }
            }
            stored = position;
            continue;
        }
        // Measured against the stored volume, not the last tick's position, so a slow drag still
        // adds up. From 0.50, a position of 0.505 is ignored, while 0.52 is stored and answered
        // with a sample.
        if (std::fabs(position - stored) <= kSmallestMove)
            continue;
        stored = position;
        int32_t& handle = m_SampleHandles[row.m_Sample];
        // While the last sample still plays, the new volume is stored but no second sample is
        // started, so a long drag doesn't pile up sounds.
        if (handle == -1)
        {
            // Heard at the new volume.
            if (CSoundMan* sound = GetSoundMan())
                sound->SetVolumesFromSettings(GetAppSettings());
            handle = PlaySoundCueByName(row.m_SampleCue, -1);
        }
    }
    // Applied on every tick, which also covers moves that started no sample.
    if (CSoundMan* sound = GetSoundMan())
        sound->SetVolumesFromSettings(GetAppSettings());
}

void COptions::UpdateCursorOption()
{
    C3DUIButton* check = FindUIElement<C3DUIButton>(m_pMain, "CheckBox");
    CSettings* settings = CSettings::GetActive();
    if (!check || !settings)
        return;
    const bool on = check->IsSelected();
    // Written on every tick, while the message below waits for an actual change of the checkbox.
    settings->m_MouseMode = on ? 1 : 0;
    if (on == m_bCursorShown)
        return;
    m_bCursorShown = on;
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->ShowMessage(kRestartMessage, true, 0, nullptr, false, -1, true);
}

void COptions::UpdateDescription()
{
    if (!m_pInfo)
        return;
    CInputMan* input = CInputMan::GetGlobal();
    int x = -1;
    int y = -1;
    if (input)
        input->GetCursorPosition(0, x, y);
    // The value one past the last element means that nothing was found. It also ends the loop: the
    // first element under the mouse wins, in the order of kDescribed. Without an input manager the
    // loop doesn't run and the default text is shown.
    int index = kDescribedCount;
    for (int i = 0; i < kDescribedCount && input && index == kDescribedCount; ++i)
    {
        C3DUIElement* element = FindUIElement<C3DUIElement>(m_pMain, kDescribed[i]);
        if (!element)
            continue;
        bool over = element->IsPointOverYou(x, y);
        // A slider's step buttons at its ends are part of it.
        const auto* slider = dynamic_cast<const CBaseUIContainer*>(element);
        // Skipped as soon as the slider's own area was hit; the buttons are asked just when it was
        // not.
        for (const char* step : {"IncButton", "DecButton"})
            if (C3DUIElement* button = over ? nullptr : FindUIElement<C3DUIElement>(slider, step))
                over = button->IsPointOverYou(x, y);
        if (over)
            index = i;
    }
    // The text is rewritten on a change alone, which keeps its animation from restarting every
    // tick. The starting value -1 equals no index, so the first update always writes.
    if (index == m_ShownDescription)
        return;
    m_pInfo->ClearText(m_pInfo->GetMaxLines());
    m_pInfo->PlayTextAnimation("idle", 0.0f, 0.0f, 1.0f);
    m_pInfo->AppendText(m_Descriptions[index].c_str(), true);
    m_ShownDescription = index;
}

void COptions::LeaveToMenu()
{
    // Accept and the back control can both lead here; the second call must not push another menu.
    if (m_bDestroyed)
        return;
    // The old screen goes before the new menu is made and pushed. Saving works after it because
    // the settings belong to CSettings, not to this screen.
    Destroy();
    if (CSettings* settings = CSettings::GetActive())
        settings->Save();
    CScreenArgs args; // not after the splash
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        if (CGameActionLayer* menu = MakeScreen("CMainScreen", args))
            world->PushLayer(menu);
}

void COptions::StartUpdater()
{
    // Has to come before Destroy, which clears m_pMain and with it the way to find the element.
    if (C3DUIElement* update = FindUIElement<C3DUIElement>(m_pMain, "Update"))
        update->SetState(UIState::kOver);
    // Saved before the updater is launched, so it can't start while the player's changes are still
    // unsaved.
    if (CSettings* settings = CSettings::GetActive())
        settings->Save();
    Destroy();
    // The updater replaces the game's files: the game goes whether it
    // started or not.
    LaunchProgram(GetUpdaterPath());
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->Quit();
}

void COptions::Destroy()
{
    // The world may destroy a layer again when it clears its stack.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    // The cached pointers are dropped before the base class tears down the layer, so later calls
    // meet null instead of elements that may be gone.
    m_pMain = nullptr;
    m_pInfo = nullptr;
    C3DUIActionLayer::Destroy();
    if (CSoundMan* sound = GetSoundMan())
        for (int32_t& handle : m_SampleHandles)
        {
            // Stops the samples this screen started; the menu music has no handle here and plays
            // on.
            if (handle != -1)
                sound->StopSound(handle);
            handle = -1;
        }
}

void COptions::HandleInputEvent(CInputEvent* event)
{
    if (!event || m_bAwaitingReset || m_bDestroyed)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    // The base class sees the event first. If its handling already ended the screen, LeaveToMenu
    // notices m_bDestroyed and does nothing.
    if (event->m_Control == kOptionsBackControl)
        LeaveToMenu();
}

const char* COptions::GetName()
{
    return "COptions";
}
