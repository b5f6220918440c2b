#pragma once

#include "core/GameApp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    void InitializeRasterizer();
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

    void* m_pInstance = nullptr;

private:
    std::unique_ptr<platform::Window> m_pWindow;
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
// singleInstance, may be null) raises the window.
void RunMessageLoop(CWinGameApp* app, platform::SingleInstance* singleInstance);

// Program entry: single instance, application, settings, window, message
// loop, shut-down. Returns 0 in every case.
int WinMain(int argc, char** argv);
