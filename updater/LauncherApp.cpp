/*
 * Runs the launcher's window content: it loads the sprites, draws them into a back buffer, and
 * turns button commands into actions such as starting the game or an update job.
 * HandleWindowMessage merely records mouse and key state; Frame passes that state to the UI
 * manager in fixed steps, and HandleCommand acts on a selected button at the start of a step.
 * While the update job has a status dialog, the buttons get no input but painting goes on.
 * SetWindow has to come before Initialize if the window is to take the background's size.
 */
#include "updater/LauncherApp.h"

#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/WindowBitmap.h"
#include "updater/ArtSetFile.h"
#include "updater/StatusDialog.h"
#include "updater/UIButton.h"
#include "updater/UpdateJob.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace updater
{

const char CLauncherApp::kPublisherUrl[] = "https://www.ombrel-games.example/publisher";
const char CLauncherApp::kOmbrelUrl[] = "https://www.ombrel-games.example/";

// The code becomes the ending of a file name, so '/' and '.' must not pass. The bytes are read as
// unsigned because isalnum is undefined for negative values.
bool IsSafeLanguageCode(const std::string& code)
{
    if (code.empty())
        return false;
    for (unsigned char c : code)
        if (!std::isalnum(c) && c != '-' && c != '_')
            return false;
    return true;
}

SLauncherOptions ParseLauncherCommandLine(const std::vector<std::string>& args)
{
    std::string text;
    for (size_t i = 0; i < args.size(); ++i)
        text += (i == 0 ? "" : " ") + args[i];
    // Lower-casing byte by byte keeps the length, so the positions worked out from args further
    // down still fit text.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    SLauncherOptions options;
    const size_t lang = text.find("--lang");
    if (lang != std::string::npos)
    {
        const size_t start = lang + 6;
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        options.language = text.substr(start, std::min<size_t>(end - start, 63));
    }
    // The text between the first double quote after the option and the next
    // (or the end) - unless the option ends its argument: a shell has then
    // already taken the quotes off, and the next argument is the text.
    const size_t message = text.find("--message");
    if (message != std::string::npos)
    {
        options.hasMessage = true;
        size_t used = 0;
        // Finds the argument that holds the option by adding up lengths, plus one for each joining
        // blank. For "a", "--message", "hi" the option is at 2 and its argument spans 2 to 11, so
        // it ends its argument; used is then 12, where "hi" begins.
        for (size_t i = 0; i < args.size(); ++i)
        {
            const size_t start = used;
            used += args[i].size() + 1;
            if (message < start || message >= start + args[i].size())
                continue;
            const bool endsArgument = message + 9 == start + args[i].size();
            if (endsArgument && i + 1 < args.size())
            {
                std::string next = text.substr(used, args[i + 1].size());
                // Quotes that reached the program are taken off here. Without a closing quote,
                // find returns npos and substr simply takes the rest.
                if (!next.empty() && next[0] == '"')
                    next = next.substr(1, next.find('"', 1) - 1);
                options.message = next;
                return options;
            }
            break;
        }
        // Reached when the option and its text share one argument, or when nothing follows it.
        // With no quote found the message stays empty, though hasMessage is still true.
        const size_t open = text.find('"', message);
        if (open != std::string::npos)
        {
            const size_t close = text.find('"', open + 1);
            options.message = text.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                               : close - open - 1);
        }
    }
    return options;
}

CLauncherApp::CLauncherApp(std::string programFolder)
    : m_ProgramFolder(std::move(programFolder)), m_BackBuffer(kWidth, kHeight)
{
    // The default opener hands the target over as a single argument, so no shell splits or
    // interprets it.
    m_Open = [](const std::string& target)
    { return platform::StartProcess("/usr/bin/xdg-open", {target}); };
}

CLauncherApp::~CLauncherApp()
{
    UnloadUI();
}

bool CLauncherApp::Initialize()
{
    // Set before loading, so the time spent in LoadUI counts as elapsed and the first frames catch
    // up on it.
    m_FrameClock = platform::Milliseconds();
    LoadUI();
    return true;
}

void CLauncherApp::GetWindowSize(int& width, int& height) const
{
    width = m_WindowWidth;
    height = m_WindowHeight;
}

void CLauncherApp::LoadUI()
{
    m_pArtFile = CArtSetFile::Create();
    bool loaded = false;
    // The first path that loads wins. The art file object is kept even if neither does, because
    // the sprite requests below go through it regardless.
    for (const char* name : {"Data/updater.bin", "Data/UI/Updater/updater.bin"})
    {
        std::string path;
        platform::ResolvePath((m_ProgramFolder + "/" + name).c_str(), path);
        if (m_pArtFile->Load(path))
        {
            loaded = true;
            break;
        }
    }
    if (!loaded)
        DebugPrintf("CLauncherApp: no art file under %s/Data; the launcher shows no pictures\n",
                    m_ProgramFolder.c_str());

    m_pBackground = m_pArtFile->CreateSprite("BackGround");
    if (m_pBackground)
    {
        // Limited to the back buffer: an 800x600 background gives a 640x480 window.
        m_WindowWidth = std::clamp(m_pBackground->GetWidth(), 1, kWidth);
        m_WindowHeight = std::clamp(m_pBackground->GetHeight(), 1, kHeight);
        if (m_pWindow)
        {
            // Grown from where the smaller window was placed, it must not
            // run off the screen it opens on.
            m_pWindow->SetClientSize(m_WindowWidth, m_WindowHeight);
            m_pWindow->FitToDisplay();
        }
    }
    const struct
    {
        const char* name;
        int command;
        bool onlyWithSprite;
    } buttons[] = {{"Play", kCommandPlay, false},
                   {"Publisher", kCommandPublisher, false},
                   {"Ombrel", kCommandOmbrel, false},
                   {"Update", kCommandUpdate, false},
                   {"Readme", kCommandReadme, true}};
    for (const auto& button : buttons)
    {
        CArtSetSprite* sprite = m_pArtFile->CreateSprite(button.name);
        // The other buttons are added even without a sprite, so the update command selected below
        // has its button when the art is missing.
        if (!sprite && button.onlyWithSprite)
            continue;
        m_Manager.AddElement(new CUIButton(sprite, button.command));
    }
    // The first frame reports the update command: every start checks for
    // updates without a click.
    m_Manager.SetStateIfCommand(kCommandUpdate, kStateSelected);
    if (CArtSetSprite* exitSprite = m_pArtFile->CreateSprite("Exit"))
        m_Manager.AddElement(new CUIButton(exitSprite, kCommandExit));
}

void CLauncherApp::UnloadUI()
{
    CArtSetFile::Release(m_pArtFile);
    m_pArtFile = nullptr;
    // DrawBackground tests this pointer, so clearing it stops any drawing from the released art
    // file.
    m_pBackground = nullptr;
    // The job's worker is cancelled and joined before the job goes.
    m_pUpdateJob.reset();
    m_Manager.RemoveAllElements();
}

bool CLauncherApp::IsInputBlocked() const
{
    return !m_bActive || (m_pUpdateJob && m_pUpdateJob->GetDialog());
}

void CLauncherApp::RequestQuit()
{
    m_bQuit = true;
}

bool CLauncherApp::LaunchGame()
{
    const std::string game = m_ProgramFolder + "/Tessaro";
    // Tested separately so that the log tells a missing or non-executable game from one that
    // failed to start.
    if (access(game.c_str(), X_OK) != 0)
    {
        DebugPrintf("CLauncherApp: The specified file was not found. (%s)\n", game.c_str());
        return false;
    }
    if (!platform::StartProcess(game, {}))
    {
        DebugPrintf("CLauncherApp: %s could not be started\n", game.c_str());
        return false;
    }
    return true;
}

void CLauncherApp::LaunchGameAndQuit()
{
    // The launcher closes only once the game has started; otherwise it stays open. If the message
    // box cannot be shown, the log gets the text instead.
    if (LaunchGame())
        RequestQuit();
    else if (platform::ShowMessageBox("ERROR", "Game not found.",
                                      platform::MessageBoxButtons::Ok) ==
             platform::MessageBoxAnswer::NotShown)
        DebugPrintf("CLauncherApp: Game not found.\n");
}

void CLauncherApp::StartUpdate()
{
    // The old job is destroyed before the new one is built; the assignment alone would do it the
    // other way round and let two jobs overlap on the same folder.
    m_pUpdateJob.reset();
    m_pUpdateJob = std::make_unique<CUpdateJob>(m_ProgramFolder);
    if (!m_CaFile.empty())
        m_pUpdateJob->SetCaFile(m_CaFile);
    // The status window opens only when the launcher has a window itself, and before the job
    // starts.
    if (m_pWindow && m_pUpdateJob->GetDialog())
        m_pUpdateJob->GetDialog()->OpenWindow();
    if (!m_pUpdateJob->Start())
        DebugPrintf("CLauncherApp: the update could not start\n");
}

void CLauncherApp::HandleCommand()
{
    const int command = m_Manager.GetActivatedCommand(kStateSelected);
    if (command == -1)
        return;
    // Put back to normal before acting, so that one selection runs its command once and not again
    // in each following step.
    m_Manager.SetStateIfCommand(command, kStateNormal);
    switch (command)
    {
    case kCommandPlay:
        LaunchGameAndQuit();
        break;
    case kCommandPublisher:
        m_Open(kPublisherUrl);
        break;
    case kCommandOmbrel:
        m_Open(kOmbrelUrl);
        break;
    case kCommandUpdate:
        StartUpdate();
        break;
    case kCommandReadme:
        m_Open(m_ProgramFolder + "/Readme.rtf");
        break;
    case kCommandExit:
        RequestQuit();
        break;
    default:
        break;
    }
}

void CLauncherApp::PumpJobDialog()
{
    if (!m_pUpdateJob)
        return;
    // Remembered so that only the change from open to closed brings the launcher forward. Testing
    // just for a missing dialog would raise the window on every call after that.
    const bool hadDialog = m_pUpdateJob->GetDialog() != nullptr;
    m_pUpdateJob->PumpDialog();
    if (!hadDialog || m_pUpdateJob->GetDialog())
        return;
    // The status window had the focus. Where no window manager hands it
    // back, nobody else would: the launcher is in front and answers again.
    m_bActive = true;
    if (m_pWindow)
        m_pWindow->Raise();
}

void CLauncherApp::PumpUpdateStatus()
{
    PumpJobDialog();
    if (m_pUpdateJob && m_pUpdateJob->GetDialog())
        m_pUpdateJob->GetDialog()->Paint();
}

void CLauncherApp::Frame()
{
    PumpJobDialog();
    if (m_bQuit)
        return;
    // Unsigned subtraction stays right when the 32-bit clock wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32.
    uint32_t elapsed = platform::Milliseconds() - m_FrameClock;
    if (elapsed <= kStepMs)
    {
        platform::SleepMs(kStepMs - elapsed);
        return;
    }
    // Catches up in whole steps, then paints once. With 100 ms elapsed it runs three steps (100,
    // 67, 34) and leaves 1 ms, which counts towards the next frame because m_FrameClock advances
    // by steps and is not set to the current time.
    while (elapsed > kStepMs)
    {
        ++m_StepCount;
        SUIInputEvent move;
        move.kind = m_bLeftDown ? -4 : 4;
        move.x = float(m_MouseX);
        move.y = float(m_MouseY);
        SUIInputEvent click = move;
        bool hasClick = false;
        // A held button sends kind 1 in every step, and the first step after its release sends -1
        // once.
        if (m_bLeftDown)
        {
            click.kind = 1;
            hasClick = true;
        }
        else if (m_bPreviousLeftDown)
        {
            click.kind = -1;
            hasClick = true;
        }
        // Updated while input is blocked as well, so a release during that time is not delivered
        // late once the block ends.
        m_bPreviousLeftDown = m_bLeftDown;
        if (!IsInputBlocked())
        {
            // Runs before this step's input, so it acts on what an earlier step selected. If it
            // opens a status dialog, the block takes effect from the next step.
            HandleCommand();
            m_Manager.Tick(float(kStepMs));
            m_Manager.HandleInput(move);
            if (hasClick)
                m_Manager.HandleInput(click);
            // There is room for one key: a later one replaces it before the step runs, and a key
            // that arrives while input is blocked is dropped, not saved up.
            if (m_bKeyPending)
            {
                SUIInputEvent key;
                key.kind = 0;
                key.x = float(m_Character);
                key.y = float(m_KeyCode);
                m_Manager.HandleInput(key);
                m_bKeyPending = false;
            }
        }
        else
            m_bKeyPending = false;
        m_FrameClock += kStepMs;
        elapsed -= kStepMs;
    }
    Paint();
}

void CLauncherApp::DrawBackground()
{
    if (m_pBackground)
        m_pBackground->Draw(&m_BackBuffer, 0, 0);
}

void CLauncherApp::RenderUI()
{
    m_Manager.Render(&m_BackBuffer, 0, 0);
}

void CLauncherApp::Paint()
{
    DrawBackground();
    RenderUI();
    // The last argument is the length of a row in bytes: 640 pixels of two bytes make 1280.
    if (m_pWindow)
        platform::ShowBitmapInWindow(*m_pWindow, m_BackBuffer.pixels.data(), m_BackBuffer.width,
                                     m_BackBuffer.height, m_BackBuffer.width * 2);
    if (m_pUpdateJob && m_pUpdateJob->GetDialog())
        m_pUpdateJob->GetDialog()->Paint();
}

void CLauncherApp::HandleWindowMessage(const platform::WindowMessage& message)
{
    using Type = platform::WindowMessageType;
    switch (message.type)
    {
    case Type::Activate:
        m_bActive = message.active;
        // The status window stays in front while it exists.
        if (message.active && m_pUpdateJob && m_pUpdateJob->GetDialog() &&
            m_pUpdateJob->GetDialog()->GetWindow())
            m_pUpdateJob->GetDialog()->GetWindow()->Raise();
        break;
    case Type::Paint:
        Paint();
        break;
    // A key-down fills the key code and clears the character, while a Char message does the
    // reverse, so the event Frame builds carries one or the other. Char uses only the first byte
    // of its text.
    case Type::KeyDown:
        m_bKeyPending = true;
        m_KeyCode = platform::VirtualKeyFromScancode(message.scancode);
        m_Character = 0;
        break;
    case Type::Char:
        m_bKeyPending = true;
        m_KeyCode = 0;
        m_Character = static_cast<unsigned char>(message.text[0]);
        break;
    case Type::LButtonDown:
        // A click in the window is the player using it, also where no
        // window manager gives it the focus.
        m_bActive = true;
        m_bLeftDown = true;
        m_MouseX = message.x;
        m_MouseY = message.y;
        break;
    case Type::LButtonUp:
        m_bLeftDown = false;
        m_MouseX = message.x;
        m_MouseY = message.y;
        break;
    case Type::MouseMove:
        m_MouseX = message.x;
        m_MouseY = message.y;
        break;
    default:
        break;
    }
}

} // namespace updater
