/*
 * Starts the game, runs its loop and takes it down again. WinMain takes the single-instance lock
 * and creates the app, its settings and its window, in that order; RunMessageLoop then calls
 * Initialize, which builds the world, the sound, the device and the first layer. The world has to
 * come before sound and device, since both are attached to it. Window events return through
 * WndProc, which finds the app by a global pointer. Quit is reached from the window's destruction
 * as well as from WinMain, and does its work only while a world exists.
 */
#include "world/WinGameApp.h"

#include "core/DebugSwitches.h"
#include "core/Files.h"
#include "core/PoolMemoryManager.h"
#include "core/Profiler.h"
#include "core/PropertyText.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "core/StringUtil.h"
#include "core/Win32MouseSampler.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/FixedTextureCache.h"
#include "render/RenderContext.h"
#include "sound/SoundManDX8.h"
#include "ui/MouseCursor.h"
#include "world/AppFactoryRecord.h"
#include "world/GameWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Does not own the app: WinMain creates and deletes it, and clears this pointer before the delete.
CWinGameApp* g_pWinGameApp = nullptr;

constexpr uint32_t kRenderFlagReflections = 0x2;
constexpr uint64_t kLowTextureMemory = 24000000;
constexpr uint64_t kMediumTextureMemory = 48000000;
// The figure the warning shows for kLowTextureMemory; the two must change together.
constexpr int kLowTextureMemoryMegs = 24;
constexpr const char* kVideoWarningCaption = "Video Warning";
constexpr const char* kLargeTexturesWarning =
    "Warning! Your video card may not allow large textures necessary for rendering video. "
    "Certain elements may not appear correctly.";
// A format string: ConfirmVideoWarnings fills in the %d before the text is shown.
constexpr const char* kLowMemoryWarning =
    "Warning! Your video card has less than %d megs of texture memory. Certain elements may "
    "not appear correctly. Please close any other applications that may be using memory or "
    "check that your video card and/or drivers are up to date!";

// One video warning; false when the player pressed Cancel.
bool ConfirmVideoWarning(const char* text)
{
    const platform::MessageBoxAnswer answer =
        platform::ShowMessageBox(kVideoWarningCaption, text, platform::MessageBoxButtons::OkCancel);
    // A box that could not be shown counts as consent, so the game still starts and the log keeps
    // the warning.
    if (answer == platform::MessageBoxAnswer::NotShown)
        DebugPrintf("CWinGameApp: %s: %s\n", kVideoWarningCaption, text);
    return answer != platform::MessageBoxAnswer::Cancel;
}
} // namespace

CWinGameApp* GetWinGameApp()
{
    return g_pWinGameApp;
}

void SetWinGameApp(CWinGameApp* app)
{
    g_pWinGameApp = app;
}

CSettings* GetAppSettings()
{
    // Also null after Quit, which deletes the settings while the app is still there.
    return g_pWinGameApp ? g_pWinGameApp->m_pSettings : nullptr;
}

bool RelaunchMediaCenter()
{
    return platform::StartMediaCenterShell();
}

CWinGameApp::CWinGameApp() = default;

CWinGameApp::~CWinGameApp() = default;

bool CWinGameApp::HasArgument(const char* keyword) const
{
    for (const std::string& argument : m_Arguments)
    {
        // Equal length plus a matching start makes a whole-word test that ignores case:
        // "-SafeMode" matches "-safemode", while "-safemode2" does not.
        if (argument.size() == std::strlen(keyword) && StartsWithNoCase(argument.c_str(), keyword))
            return true;
    }
    return false;
}

void CWinGameApp::SetWorkingDirectory()
{
    // The folder of the program itself: a command line may hold slashes in
    // its arguments, so it says nothing reliable about where the program is.
    std::string folder;
    if (!platform::GetProgramFolder(folder) || !platform::SetCurrentFolder(folder.c_str()))
        DebugPrintf("CWinGameApp: could not make the program's folder the working folder\n");
}

void CWinGameApp::CreateSettings()
{
    const CAppFactoryRecord* factories = CAppFactoryRecord::GetActive();
    CSettings* settings = factories ? factories->CreateSettings() : new CSettings();
    m_pSettings = settings;
    CSettings::SetActive(settings);
    settings->Load();

    // Full quality at every start; not saved by itself.
    CRenderOptions& options = settings->m_RenderOptions;
    // Runs after Load, so it overrides the loaded detail settings. Flags 15 (binary 1111) without
    // the reflections bit 0x2 come out as 13.
    options.SetFullDetail();
    options.m_RenderFlags = 15;
    options.m_RenderFlags &= ~kRenderFlagReflections;

    // Holding F12 during the start flips between full screen and window, and the choice is saved.
    // That save comes before the size below is filled in.
    if (platform::QueryAsyncKey(platform::kKeyF12).down)
    {
        options.m_bFullScreen = options.m_bFullScreen ? 0 : 1;
        DebugPrintf(options.m_bFullScreen ? "Switching to Fullscreen Mode!\n"
                                          : "Switching to Windowed Mode!\n");
        settings->Save();
    }
    options.m_Width = m_Width;
    options.m_Height = m_Height;
}

bool CWinGameApp::RegisterWindowClass()
{
    return true; // SDL windows need no class; the name titles the window
}

bool CWinGameApp::CreateMainWindow(bool show)
{
    // Needs CreateSettings to have run; without settings the game opens in a window.
    const bool fullScreen = m_pSettings && m_pSettings->m_RenderOptions.m_bFullScreen;
    platform::WindowDesc desc;
    desc.title = kWindowClassName;
    desc.fullScreen = fullScreen;
    // The full-screen size is only a first request: SetProperVideoModeForRender later fits the
    // window to the rasterizer's size.
    desc.width = fullScreen ? 1600 : m_Width;
    desc.height = fullScreen ? 1200 : m_Height;
    desc.visible = false;

    auto window = std::make_unique<platform::Window>();
    if (!window->Create(desc, WndProc))
        return false;
    m_pWindow = std::move(window);
    // Full screen shows the window whatever `show` says.
    if (fullScreen)
    {
        platform::ShowSystemCursor(false);
        m_pWindow->Show();
    }
    else if (show)
    {
        m_pWindow->Show();
    }
    return true;
}

void CWinGameApp::OnActivate(platform::Window* /*window*/, bool active)
{
    // An activation that arrives before the world exists is dropped.
    if (CGameWorld* world = GetAppWorld())
        world->SetWindowActive(active);
}

bool CWinGameApp::Initialize()
{
    // Every start writes its loading profile to the log.
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginProfile(kProfileLoading, true);
    profiler.BeginSection("Initialize", kProfileLoading);

    // Seeded from the clock before the world is created, so random draws made during start-up can
    // differ from run to run.
    EngineSrand(platform::Milliseconds());

    CGameWorld* world = nullptr;
    if (const CAppFactoryRecord* factories = CAppFactoryRecord::GetActive())
        world = factories->CreateWorld(m_pWindow.get(), m_pInstance, m_pSettings);
    else
    {
        world = new CGameWorld();
        // The steps below find the world through GetAppWorld, so it must be registered here; a
        // factory's CreateWorld has to see to that itself.
        SetAppWorld(world);
        world->Initialize(m_pWindow.get(), m_pInstance, m_pSettings, true);
    }

    profiler.BeginSection("InitializeSounds", kProfileLoading);
    InitializeSounds();
    profiler.EndSection("InitializeSounds", kProfileLoading);
    profiler.BeginSection("InitializeRasterizer", kProfileLoading);
    // The result is kept until the section has ended, so that success and failure both close it.
    const bool rasterizerStarted = InitializeRasterizer();
    profiler.EndSection("InitializeRasterizer", kProfileLoading);
    if (!rasterizerStarted)
    {
        // Every way out must close the section and the profile opened at the top.
        profiler.EndSection("Initialize", kProfileLoading);
        profiler.EndProfile(true);
        return false;
    }

    platform::ShowSystemCursor(false);
    if (CMouseCursor* cursor = world->GetMouseCursor())
    {
        cursor->SetFrame(0);
        cursor->Show(true, 0);
    }

    PushStartLayer();

    // The clock values are taken after loading, so the time spent loading is not counted from
    // them.
    m_StartTime = platform::Milliseconds();
    m_LastCounter = platform::QueryCounter();
    m_CounterFrequency = platform::CounterFrequency();
    if (m_pWindow)
        m_pWindow->Show();
    profiler.EndSection("Initialize", kProfileLoading);
    profiler.EndProfile(true);
    return true;
}

void CWinGameApp::InitializeSounds()
{
    CGameWorld* world = GetAppWorld();
    // Without a world the game goes on silent instead of failing the start.
    if (!world)
        return;
    CPoolMemoryManager* memory = world->GetMemoryManager();
    // Memory taken while the sound manager is created and its banks load falls under the sound
    // context. The pop below has the same condition, so the two stay paired.
    if (memory)
        memory->PushContext(CPoolMemoryManager::kContextSound);
    CSoundManDX8* soundManager = new CSoundManDX8(m_pWindow.get(), m_pSettings);
    world->SetSoundMan(soundManager);
    soundManager->LoadBanks(nullptr, true);
    if (memory)
        memory->PopContext();
}

bool CWinGameApp::InitializeRasterizer()
{
    CGameWorld* world = GetAppWorld();
    // With nothing to attach a device to, the step counts as done rather than failed.
    if (!world || !world->GetRenderContext() || !m_pSettings)
        return true;
    CRenderContext* renderContext = world->GetRenderContext();
    // A Direct3D rasterizer already in the render context is reused. A new one belongs to this
    // method until BindRasterizer near the end, so each failure before that must delete it.
    auto* rasterizer = dynamic_cast<CD3DRasterizer*>(renderContext->GetRasterizer());
    if (!rasterizer)
        rasterizer = new CD3DRasterizer(); // the world deletes it with the render context

    CRenderOptions& options = m_pSettings->m_RenderOptions;
    options.m_bForceHardAlpha = 0;
    renderContext->m_bRasterizerStarted = 1;

    // The display size: a larger full-screen mode may be asked for by the
    // display size file; the picture keeps the settings' size.
    int32_t displaySize[2] = {options.m_Width, options.m_Height};
    ReadDisplaySize(displaySize);
    // Passing the display size separately lets a larger mode be asked for without changing the
    // settings' width and height.
    if (!rasterizer->Init(m_pWindow.get(), &options, false, true, displaySize))
    {
        DebugPrintf("CWinGameApp: the rasterizer could not start\n");
        return FailStart(rasterizer, rasterizer->GetInitExitCode());
    }

    const platform::GfxCaps& firstCaps = rasterizer->GetDevice()->m_Caps;
    // The comparison is strict: a limit of exactly 512 brings the warning and 1024 does not.
    const bool largeTextures = firstCaps.MaxTextureWidth > 512 && firstCaps.MaxTextureHeight > 512;
    // Measured once on the first device; the value still decides the low-memory flag and the cache
    // budgets if a second device replaces it.
    const uint64_t textureMemory = rasterizer->GetAvailableTextureMem();
    const bool lowMemory = textureMemory < kLowTextureMemory;
    if (!largeTextures || lowMemory)
    {
        // The player reads the warnings and may end the program there; OK
        // carries on with a fresh device at the settings' own size.
        if (renderContext->GetRasterizer() == rasterizer)
            renderContext->DetachRasterizer();
        delete rasterizer;
        // Cancel ends the start with exit code -1. The rasterizer is already deleted, so null is
        // passed to keep FailStart from deleting it again.
        if (!ConfirmVideoWarnings(largeTextures, lowMemory))
            return FailStart(nullptr, -1);
        rasterizer = new CD3DRasterizer();
        // The null display size drops any size read from the display size file.
        if (!rasterizer->Init(m_pWindow.get(), &options, false, true, nullptr))
        {
            // Nothing below works without a device: end as a first failure does.
            DebugPrintf("CWinGameApp: the rasterizer could not start again after the warning\n");
            return FailStart(rasterizer, -1);
        }
    }

    // Devices that only take power-of-two textures draw through the software
    // vertex road.
    const platform::GfxCaps& caps = rasterizer->GetDevice()->m_Caps;
    // The caps are fetched anew because firstCaps refers into the first device, which may be gone
    // by now.
    if (caps.TexturePow2Only && !caps.TextureNonPow2Conditional)
        rasterizer->ForceSoftwareVertexProcessing(true);
    // The limit is twice the warning's: 30000000 bytes give no warning but still set the flag,
    // while 48000000 leave it off.
    options.m_bLowVideoMemory = textureMemory < kMediumTextureMemory ? 1 : 0;

    // Either word changes the saved settings, not just this run. When both are given, "-safemode"
    // wins.
    if (HasArgument("-safemode"))
    {
        options.m_bSafeMode = 1;
        m_pSettings->Save();
    }
    else if (HasArgument("-dynamic"))
    {
        options.m_bSafeMode = 0;
        m_pSettings->Save();
    }
    if (CFixedTextureCache* cache = rasterizer->GetTextureCache())
        cache->ApplyStartUpBudgets(textureMemory);

    // Sharper mip levels where the texture filter could afford anisotropy.
    const uint32_t anisotropy = rasterizer->GetAnisotropy();
    // An anisotropy of 1 or less gives -1.0, 2 gives -0.25 and anything higher 0.
    rasterizer->SetLodBiasOffset(anisotropy <= 1 ? -1.0f : anisotropy == 2 ? -0.25f : 0.0f);
    renderContext->m_DetailScale = 1.0f;
    // From here on the render context holds the rasterizer, and this method must no longer delete
    // it.
    renderContext->BindRasterizer(rasterizer, 0);
    StoreDisplayBitDepth(*rasterizer);

    SetProperVideoModeForRender();
    if (m_pWindow)
        m_pWindow->Show();
    return true;
}

// Returns false in every case, so that a caller can end with `return FailStart(...)`. The exit
// code is what RunMessageLoop hands back once Initialize has failed.
bool CWinGameApp::FailStart(CD3DRasterizer* rasterizer, int exitCode)
{
    if (rasterizer)
    {
        CRenderContext* renderContext = GetAppWorld() ? GetAppWorld()->GetRenderContext() : nullptr;
        // Detached before the delete, or the render context would keep a pointer to a deleted
        // rasterizer.
        if (renderContext && renderContext->GetRasterizer() == rasterizer)
            renderContext->DetachRasterizer();
        delete rasterizer;
    }
    m_ExitCode = exitCode;
    return false;
}

bool CWinGameApp::ConfirmVideoWarnings(bool largeTextures, bool lowMemory)
{
    // Up to two boxes appear, one after the other; Cancel in the first skips the second.
    if (!largeTextures && !ConfirmVideoWarning(kLargeTexturesWarning))
        return false;
    if (lowMemory)
    {
        char text[512];
        std::snprintf(text, sizeof(text), kLowMemoryWarning, kLowTextureMemoryMegs);
        if (!ConfirmVideoWarning(text))
            return false;
    }
    return true;
}

// The caller fills in the size beforehand, and every early return leaves it as it was, so a
// missing or damaged file means no override.
void CWinGameApp::ReadDisplaySize(int32_t size[2])
{
    if (!FileExists(kDisplaySizeFile))
        return; // the usual case: no override
    uint8_t* text = LoadFile(kDisplaySizeFile, nullptr);
    if (!text)
        return;
    // The fallbacks are a fixed 800 and 600, not the size the caller passed in.
    const float width = ReadPropertyFloat(reinterpret_cast<const char*>(text), "Width", 800.0f);
    const float height = ReadPropertyFloat(reinterpret_cast<const char*>(text), "Height", 600.0f);
    FreeFileBuffer(text);
    // A size no display can have is a damaged file, not a request.
    auto usable = [](float value)
    { return std::isfinite(value) && value >= 1.0f && value < 65536.0f; };
    // Checked before the conversion, since turning a float outside the integer's range into an int
    // is undefined. 65535.5 passes and is cut to 65535; 0.5 or a NaN is refused, and one bad value
    // rejects both.
    if (!usable(width) || !usable(height))
    {
        DebugPrintf("CWinGameApp: '%s' holds no usable size (%g x %g); keeping %d x %d\n",
                    kDisplaySizeFile, double(width), double(height), size[0], size[1]);
        return;
    }
    size[0] = static_cast<int32_t>(width);
    size[1] = static_cast<int32_t>(height);
}

void CWinGameApp::SetProperVideoModeForRender()
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    CGameWorld* world = GetAppWorld();
    // Only full screen is adjusted; a windowed game keeps the size of its window.
    if (!m_pSettings || !m_pSettings->m_RenderOptions.m_bFullScreen || !rasterizer || !world)
        return;
    DebugPrintf("SetProperVideoModeForRender: SetWindowPos w = %d, h = %d\n",
                world->GetScreenWidth(), world->GetScreenHeight());
    if (!m_pWindow || !m_pWindow->IsOpen())
    {
        DebugPrintf("SetProperVideoModeForRender: Failed SetWindowPos call.\n");
        return;
    }
    m_pWindow->SetPosition(0, 0);
    // Uses the rasterizer's size, since the display size file may have asked for a mode larger
    // than the settings' size.
    m_pWindow->SetClientSize(static_cast<int>(rasterizer->GetScreenWidth()),
                             static_cast<int>(rasterizer->GetScreenHeight()));
    DebugPrintf("SetProperVideoModeForRender: Successed SetWindowPos call.\n");
}

void CWinGameApp::PushStartLayer()
{
    CGameWorld* world = GetAppWorld();
    const CAppFactoryRecord* factories = CAppFactoryRecord::GetActive();
    if (!world || !factories)
        return;
    // A factory may return null, in which case the world starts without a layer.
    if (CGameActionLayer* layer = factories->CreateStartLayer())
        world->PushLayer(layer);
}

void CWinGameApp::Quit()
{
    // The missing world marks a Quit already done: the window's destruction usually gets here
    // first, and WinMain's own call then returns at once.
    if (!GetAppWorld())
        return;
    // The world goes before the settings because it was given a pointer to them when it was
    // created.
    delete GetAppWorld();
    SetAppWorld(nullptr);
    delete m_pSettings;
    m_pSettings = nullptr;
    platform::ShowSystemCursor(true);
    // RunMessageLoop returns when it takes this message from the queue.
    platform::PostQuitMessage(0);
    DebugPrintf("Program should quit normally now...\n");
}

namespace
{
// The mouse's messages, which the mouse sampler turns into input.
bool IsMouseMessage(platform::WindowMessageType type)
{
    using platform::WindowMessageType;
    switch (type)
    {
    case WindowMessageType::MouseMove:
    case WindowMessageType::LButtonDown:
    case WindowMessageType::LButtonUp:
    case WindowMessageType::RButtonDown:
    case WindowMessageType::RButtonUp:
    case WindowMessageType::MButtonDown:
    case WindowMessageType::MButtonUp:
    case WindowMessageType::MouseWheel:
        return true;
    default:
        return false;
    }
}

// What the player does with the mouse and the keyboard.
bool IsInputMessage(platform::WindowMessageType type)
{
    using platform::WindowMessageType;
    // Only these messages make the loop call NoteInput; moving or resizing the window does not
    // count as the player's activity.
    return IsMouseMessage(type) || type == WindowMessageType::KeyDown ||
           type == WindowMessageType::KeyUp || type == WindowMessageType::Char;
}
} // namespace

intptr_t WndProc(platform::Window& window, const platform::WindowMessage& message)
{
    using platform::WindowMessageType;
    // May be null while the app is being torn down, so each case that uses it checks first.
    CWinGameApp* app = GetWinGameApp();
    if (IsMouseMessage(message.type))
        return CWin32MouseSampler::HandleMouseMessage(window, message);
    switch (message.type)
    {
    case WindowMessageType::Create:
    case WindowMessageType::DisplayChange:
        return 0;
    case WindowMessageType::Destroy:
        if (app)
            app->Quit();
        return 0;
    case WindowMessageType::Size:
        if (app)
        {
            // The app follows the window's actual size. CreateSettings copied these values
            // earlier, so a later change does not reach the render options from here.
            app->m_Width = message.x;
            app->m_Height = message.y;
        }
        return 0;
    case WindowMessageType::Activate:
        if (app)
            app->OnActivate(&window, message.active);
        return 0;
    case WindowMessageType::Paint:
        return 1;
    case WindowMessageType::Close:
        // Closing runs through the Destroy case above, which calls Quit, and that posts the
        // message ending the loop.
        window.Destroy();
        return 0;
    case WindowMessageType::SetCursor:
    {
        // The system cursor is hidden first and comes back only when the game's own cursor is
        // visible, so before the cursor and rasterizer exist it stays hidden.
        platform::ShowSystemCursor(false);
        CGameWorld* world = GetAppWorld();
        CMouseCursor* cursor = world ? world->GetMouseCursor() : nullptr;
        CD3DRasterizer* rasterizer = GetD3DRasterizer();
        if (cursor && rasterizer)
        {
            const bool visible = cursor->IsVisible(0);
            rasterizer->ShowCursor(visible);
            platform::ShowSystemCursor(visible);
        }
        return 1;
    }
    case WindowMessageType::KeyUp:
        // Alt combinations would open the window menu elsewhere; swallowed.
        if (message.modifiers & platform::kModifierAlt)
            return 0;
        return platform::DefaultWindowProcedure(window, message);
    default:
        return platform::DefaultWindowProcedure(window, message);
    }
}

// Returns the exit code for WinMain. The frame period below is whole milliseconds: 60 Hz gives
// 1000 / 60 = 16, and a refresh rate of 0 is raised to 1, which avoids a division by zero and
// gives 1000.
int RunMessageLoop(CWinGameApp* app, platform::SingleInstance* singleInstance)
{
    platform::Window* window = app->GetWindow();
    platform::WindowMessage message;

    // Everything the window's creation queued is handled before start-up.
    while (platform::PeekMessage(message, nullptr))
    {
        // A window closed before start-up ends the program before any world or device is built.
        if (message.type == platform::WindowMessageType::Quit)
            return 0;
        platform::DispatchMessage(message);
    }
    if (!window || !window->IsOpen())
        return 0; // closed before the game started

    // Initialize runs after the first events are handled, and a failure there ends the program
    // with the code FailStart stored.
    if (!app->Initialize())
        return app->GetExitCode();
    // No more frames than the display shows, also where the swap does not
    // wait for it.
    app->m_DisplayPeriodMs = uint32_t(1000 / std::max(window->GetRefreshRate(), 1));
    // A screen left alone with nothing much moving on it draws five frames a
    // second.
    app->m_IdlePeriodMs = CWinGameApp::kIdlePeriodMs;
    // Notes input once up front, so the idle period is measured from the loop's start.
    app->NoteInput();
    while (app->RunFrame())
    {
        // The request comes from a second start of the game, which calls SignalRunningInstance in
        // WinMain and then exits.
        if (singleInstance && singleInstance->TakeRaiseRequest() && window->IsOpen())
        {
            DebugPrintf("CWinGameApp: another start asked for this window; raising it\n");
            window->Raise();
        }
        // The whole queue is emptied between frames, so several events can be handled before the
        // next one.
        while (platform::PeekMessage(message, nullptr))
        {
            if (message.type == platform::WindowMessageType::Quit)
                return 0;
            if (IsInputMessage(message.type))
                app->NoteInput();
            platform::DispatchMessage(message);
        }
        // Between world frames the loop sleeps on the event queue until the
        // next frame is due; an event wakes it at once.
        if (!app->DidRunWorldFrame())
        {
            // Zero means a frame is already due, so the loop goes straight on without sleeping.
            const uint32_t wait = app->GetMillisecondsToNextFrame();
            if (wait > 0)
                platform::WaitForMessage(wait);
        }
    }
    return 0;
}

int WinMain(int argc, char** argv)
{
    std::vector<std::string> arguments;
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
    {
        // The arguments are kept twice: as separate words for HasArgument, and joined with spaces
        // for the searches that work on the whole command line.
        arguments.emplace_back(argv[i]);
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    // A substring search that ignores case, so the word also counts inside a longer argument.
    const bool fromMediaCenter = FindSubstringNoCase(commandLine.c_str(), "--from_mce") != nullptr;

    // Asked before the lock, app or window exist, so a refusal has nothing to undo.
    if (platform::QueryGameAccess(argc > 0 ? argv[0] : "") == platform::GameAccess::Refused)
    {
        if (fromMediaCenter)
            RelaunchMediaCenter();
        return 0;
    }

    std::string lockFolder;
    platform::SingleInstance::GetDefaultFolder(CWinGameApp::kWindowClassName, lockFolder);
    // Lives on the stack until WinMain returns, and so outlasts the app and its shutdown.
    platform::SingleInstance singleInstance(lockFolder, CWinGameApp::kWindowClassName);
    switch (singleInstance.Acquire())
    {
    case platform::SingleInstance::Result::AlreadyRunning:
        DebugPrintf("CWinGameApp: the game is already running; asking it to show its window\n");
        singleInstance.SignalRunningInstance();
        return 0;
    case platform::SingleInstance::Result::Failed:
        // A lock that cannot be taken does not stop the game; it only loses the guard against a
        // second copy.
        DebugPrintf("CWinGameApp: no single-instance lock in '%s'; running anyway\n",
                    lockFolder.c_str());
        break;
    case platform::SingleInstance::Result::Acquired:
        break;
    }

    CWinGameApp* app = new CWinGameApp();
    // Set before the window is created, because WndProc looks the app up for events the window
    // sends.
    SetWinGameApp(app);
    app->SetArguments(arguments);
    // The hidden debug words also work as command-line words.
    ParseDebugCommandLine(commandLine.c_str());
    // Relative file names used from here on resolve against the program's folder, so this precedes
    // loading the settings.
    app->SetWorkingDirectory();
    app->CreateSettings();

    // The settings must exist by now, since the window reads its full-screen choice from them.
    if (!app->RegisterWindowClass() || !app->CreateMainWindow(true))
    {
        DebugPrintf("CWinGameApp: could not create the game window\n");
        // Cleared before the delete: the app owns the window, and an event sent while that is
        // destroyed must find null rather than a half-destroyed app.
        SetWinGameApp(nullptr);
        delete app;
        if (fromMediaCenter)
            RelaunchMediaCenter();
        return 0;
    }

    const int exitCode = RunMessageLoop(app, &singleInstance);

    // Does nothing if the window's destruction already quit; otherwise it frees the world while
    // the app and its window still exist.
    app->Quit();
    SetWinGameApp(nullptr);
    delete app;
    if (fromMediaCenter)
        RelaunchMediaCenter();
    return exitCode;
}
