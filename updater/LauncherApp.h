#pragma once

#include "updater/BackBuffer.h"
#include "updater/UIManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
class Window;
struct WindowMessage;
} // namespace platform

namespace updater
{

class CArtSetFile;
class CArtSetSprite;
class CUpdateJob;

// What the command line asks for.
struct SLauncherOptions
{
    std::string language = "eng";
    bool hasMessage = false;
    std::string message;
};
// Reads "--lang" and "--message" from the arguments joined by blanks and
// lower-cased. A language code keeps at most 63 characters. The message is
// the argument after "--message" when the option ends its argument (as a
// shell passes `--message "Disk FULL"`), else the text between the next two
// double quotes.
SLauncherOptions ParseLauncherCommandLine(const std::vector<std::string>& args);
// A language code may name a file: letters, digits, '-' and '_' only.
bool IsSafeLanguageCode(const std::string& code);

// Commands of the launcher's buttons.
enum
{
    kCommandPlay = 1,
    kCommandPublisher = 2,
    kCommandOmbrel = 3,
    kCommandUpdate = 4,
    kCommandReadme = 5,
    kCommandExit = 10,
};

// The launcher: a background picture and six buttons in a 640x480 15-bit
// picture, run in fixed 33 ms steps; starts the game or an update job.
class CLauncherApp
{
public:
    static constexpr uint32_t kStepMs = 33;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    explicit CLauncherApp(std::string programFolder);
    ~CLauncherApp();
    CLauncherApp(const CLauncherApp&) = delete;
    CLauncherApp& operator=(const CLauncherApp&) = delete;

    // The window the picture is shown in (may be null: nothing is shown).
    void SetWindow(platform::Window* window) { m_pWindow = window; }
    bool Initialize();
    // One idle step of the message loop.
    void Frame();
    // Brings the status window up to date; the loop calls this also while
    // the launcher's own window is inactive (the status window has the
    // focus then).
    void PumpUpdateStatus();
    void Paint();
    void RenderUI();
    void HandleWindowMessage(const platform::WindowMessage& message);

    void RequestQuit();
    bool IsQuitRequested() const { return m_bQuit; }
    bool LaunchGame();
    void LaunchGameAndQuit();
    void HandleCommand();
    bool IsInputBlocked() const;
    void SetActive(bool active) { m_bActive = active; }
    bool IsActive() const { return m_bActive; }

    CUIManager& GetManager() { return m_Manager; }
    CBackBuffer& GetBackBuffer() { return m_BackBuffer; }
    CUpdateJob* GetUpdateJob() const { return m_pUpdateJob.get(); }
    CArtSetSprite* GetBackground() const { return m_pBackground; }
    const std::string& GetProgramFolder() const { return m_ProgramFolder; }
    int GetStepCount() const { return m_StepCount; }
    // The client size the background asks for; 400x300 without one.
    void GetWindowSize(int& width, int& height) const;

    // Where update jobs and the game are found; tests point these at their
    // own files.
    void SetCaFile(std::string caFile) { m_CaFile = std::move(caFile); }
    // Starts xdg-open (web pages, the readme); replaceable for tests.
    using OpenFunction = std::function<bool(const std::string& target)>;
    void SetOpenFunction(OpenFunction open) { m_Open = std::move(open); }

    // The web pages of the publisher and the maker.
    static const char kPublisherUrl[];
    static const char kOmbrelUrl[];

private:
    // Passes the job's events to its status window; once that window has
    // closed, the launcher takes its own focus back.
    void PumpJobDialog();
    void LoadUI();
    void UnloadUI();
    void StartUpdate();
    void DrawBackground();

    std::string m_ProgramFolder;
    uint32_t m_FrameClock = 0;
    CUIManager m_Manager;
    CBackBuffer m_BackBuffer;
    bool m_bQuit = false;
    bool m_bActive = true;
    bool m_bKeyPending = false;
    int m_KeyCode = 0;
    int m_Character = 0;
    bool m_bLeftDown = false;
    bool m_bPreviousLeftDown = false;
    int m_MouseX = 0;
    int m_MouseY = 0;
    int m_StepCount = 0;
    int m_WindowWidth = 400;
    int m_WindowHeight = 300;
    CArtSetFile* m_pArtFile = nullptr;
    CArtSetSprite* m_pBackground = nullptr;
    std::unique_ptr<CUpdateJob> m_pUpdateJob;
    platform::Window* m_pWindow = nullptr;
    std::string m_CaFile;
    OpenFunction m_Open;
};

} // namespace updater
