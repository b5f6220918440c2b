#pragma once

#include "world/GameApp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CD3DRasterizer;

namespace platform
{
class SingleInstance;
class Window;
struct WindowMessage;
} // namespace platform

// The application on the desktop: the game window, its procedure, the
// start-up of the world, the sound manager and the rasterizer.
class CWinGameApp : public CGameApp
{
public:
    static constexpr const char* kWindowClassName = "Tessaro Games";
    // The message loop's pacing of an idle screen (CGameApp::m_IdlePeriodMs).
    static constexpr uint32_t kIdlePeriodMs = 200;
    // Keys "Width" and "Height": a larger full-screen display for the picture.
    static constexpr const char* kDisplaySizeFile = "data/Rez.ini";

    CWinGameApp();
    ~CWinGameApp() override;

    bool Initialize() override;
    void CreateSettings() override;
    void InitializeSounds() override;
    void PushStartLayer() override;
    void Quit() override;

    bool RegisterWindowClass();
    bool CreateMainWindow(bool show);
    void OnActivate(platform::Window* window, bool active);
    // Makes the program's own folder the working directory.
    void SetWorkingDirectory();
    // False when the program cannot go on (no device, or the player
    // cancelled a video warning); GetExitCode then holds the code it ends with.
    bool InitializeRasterizer();
    // The size in the display size file, when it holds one; size keeps its
    // value otherwise.
    static void ReadDisplaySize(int32_t size[2]);
    // Warns the player of a device without large textures or with little
    // texture memory, one OK/Cancel box each; false when the player
    // cancelled one (the program then ends). Without a display the warnings
    // go to the log and the game carries on.
    static bool ConfirmVideoWarnings(bool largeTextures, bool lowMemory);
    // In full screen, the window covers the display mode the rasterizer chose.
    void SetProperVideoModeForRender();

    // The arguments after the program name.
    void SetArguments(std::vector<std::string> arguments) { m_Arguments = std::move(arguments); }
    bool HasArgument(const char* keyword) const;

    platform::Window* GetWindow() const { return m_pWindow.get(); }
    // The code the program ends with after Initialize failed.
    int GetExitCode() const { return m_ExitCode; }

    void* m_pInstance = nullptr;

private:
    // Releases the rasterizer that did not start and keeps the exit code; false.
    bool FailStart(CD3DRasterizer* rasterizer, int exitCode);

    std::unique_ptr<platform::Window> m_pWindow;
    int m_ExitCode = 0;
    std::vector<std::string> m_Arguments;
};

CWinGameApp* GetWinGameApp();
void SetWinGameApp(CWinGameApp* app);
// The application's settings, or null without an application.
CSettings* GetAppSettings();
// True when the media-center shell was started again.
bool RelaunchMediaCenter();

// The game window's procedure.
intptr_t WndProc(platform::Window& window, const platform::WindowMessage& message);

// Pumps the window's messages, initialises the application once none is
// waiting, then runs frames until the application stops or the Quit
// message arrives. A raise request from a second start (through
// singleInstance, may be null) raises the window. Answers the code the
// program ends with: 0, or the application's when it could not start.
int RunMessageLoop(CWinGameApp* app, platform::SingleInstance* singleInstance);

// Program entry: single instance, application, settings, window, message
// loop, shut-down. Returns the message loop's code (0 unless the start failed).
int WinMain(int argc, char** argv);
