// The updater and launcher program: one window beside the game that checks
// for updates at start and starts the game.

#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/SingleInstance.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "updater/LauncherApp.h"
#include "updater/StringTable.h"

#include <memory>
#include <string>
#include <vector>

using namespace updater;

// The single-instance check comes first, so a second start leaves before it shows a message or
// creates a window. After that come the options, the program folder, the window, the texts and
// last the launcher, followed by the message loop.
int main(int argc, char** argv)
{
    // One launcher per user: a second start brings the first to the front.
    std::string lockFolder;
    platform::SingleInstance::GetDefaultFolder("Tessaro", lockFolder);
    platform::SingleInstance instance(lockFolder, "TessaroUpdater");
    if (instance.Acquire() == platform::SingleInstance::Result::AlreadyRunning)
    {
        instance.SignalRunningInstance();
        return 0;
    }

    const SLauncherOptions options =
        ParseLauncherCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (options.hasMessage)
        platform::ShowMessageBox("Warning", options.message.c_str());

    std::string programFolder;
    // Falls back to the current folder when the program's own cannot be found. Making it current
    // lets relative paths start from there.
    if (!platform::GetProgramFolder(programFolder))
        platform::GetCurrentFolder(programFolder);
    platform::SetCurrentFolder(programFolder.c_str());

    // Declared before the window because the window's callback holds a reference to it. Messages
    // that arrive during Create find it null and skip the launcher.
    CLauncherApp* app = nullptr;
    platform::Window window;
    platform::WindowDesc desc;
    desc.title = "Tessaro Updater";
    desc.width = 400;
    desc.height = 300;
    const bool created = window.Create(
        desc,
        [&app](platform::Window& self, const platform::WindowMessage& message) -> intptr_t
        {
            if (app)
                app->HandleWindowMessage(message);
            switch (message.type)
            {
            case platform::WindowMessageType::Destroy:
                if (app)
                    app->RequestQuit();
                platform::PostQuitMessage(0);
                return 0;
            case platform::WindowMessageType::KeyDown:
                // The launcher has already been given this key above. Once the window is
                // destroyed, the default procedure must not be run on it, hence the direct return.
                if (platform::VirtualKeyFromScancode(message.scancode) == platform::kKeyEscape)
                {
                    self.Destroy();
                    return 0;
                }
                break;
            default:
                break;
            }
            return platform::DefaultWindowProcedure(self, message);
        });
    if (!created)
        return 0;

    CStringTable& table = GetStringTable();
    table.SetCrLfLineBreaks(true);
    table.RefreshEntries();
    std::string languageFile;
    // The code is checked before it becomes part of a path: "eng" leads to data/updater.eng. If
    // any of the three conditions fails, the built-in texts are used.
    if (IsSafeLanguageCode(options.language) &&
        platform::ResolvePath((programFolder + "/data/updater." + options.language).c_str(),
                              languageFile) &&
        table.LoadFromFile(languageFile))
        DebugPrintf("Updater: texts from %s\n", languageFile.c_str());
    else
        table.LoadFromText(kBuiltInStringTable);

    window.Show();
    app = new CLauncherApp(programFolder);
    app->SetWindow(&window);
    app->Initialize();

    int exitCode = 0;
    for (;;)
    {
        platform::PumpEvents();
        platform::WindowMessage message;
        // Waiting messages are handled one per turn, and the continue puts all of them ahead of
        // the next frame.
        if (platform::PeekMessage(message, nullptr))
        {
            if (message.type == platform::WindowMessageType::Quit)
            {
                exitCode = message.exitCode;
                break;
            }
            platform::DispatchMessage(message);
            continue;
        }
        if (instance.TakeRaiseRequest())
        {
            DebugPrintf("Updater: a second start asked for the window\n");
            window.Raise();
        }
        // Quitting also goes through the queue: destroying the window makes the callback post the
        // quit message, and a window already closed needs it posted here. The loop ends when that
        // message is read.
        if (app->IsQuitRequested())
        {
            if (window.IsOpen())
                window.Destroy();
            else
                platform::PostQuitMessage(0);
            continue;
        }
        if (app->IsActive())
            app->Frame();
        else
        {
            // No busy loop while another window has the focus.
            app->PumpUpdateStatus();
            // The wait is limited to one step so that the status window keeps being updated even
            // when no message comes.
            platform::WaitForMessage(CLauncherApp::kStepMs);
        }
    }
    // The window outlives the launcher, as it is destroyed when main returns. Clearing app keeps a
    // late message from reaching the deleted object.
    delete app;
    app = nullptr;
    return exitCode;
}
