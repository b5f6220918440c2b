#pragma once

#include "updater/InstallFolder.h"
#include "updater/VersionFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updater
{

class CStatusDialog;

// What the worker tells the status dialog; the main thread applies these.
struct SStatusEvent
{
    enum class Type
    {
        Log,           // append text
        ProgressRange, // 0 .. value
        ProgressPos,   // value
        ButtonText,    // text
        ButtonEnabled, // value 0 or 1
        Close,         // the dialog closes itself
    };
    Type type = Type::Log;
    std::string text;
    int value = 0;
};

// One run of the update check on a worker thread: reads "Updater.ini" in
// the game folder, fetches "version.bin" from the update server, downloads
// what differs and installs it. The worker touches no window: everything it
// shows goes through a locked queue that the dialog empties on the main
// thread.
class CUpdateJob
{
public:
    // Result codes of the steps.
    enum
    {
        kNothingToDo = 0,
        kFilesQueued = 1,
        kBadVersionFile = 2,
        kNoConnection = 3,
        kCancelled = 4,
        kDownloadFailed = 5,
    };
    // DownloadFile's codes.
    enum
    {
        kDownloaded = 0,
        kCannotOpenRemote = 1,
        kCannotCreateLocal = 3,
        kReadFailed = 4,
        kWriteFailed = 5,
        kDownloadCancelled = 6,
        kCannotSend = 7,
        kLargerThanListed = 8, // more bytes came than the version file allows
    };
    static constexpr size_t kMaxVersionFileBytes = 32 * 1024 * 1024;
    static constexpr size_t kBlockSize = 1024;

    explicit CUpdateJob(std::string gameFolder);
    // Cancels a running worker and waits for it before anything goes.
    ~CUpdateJob();
    CUpdateJob(const CUpdateJob&) = delete;
    CUpdateJob& operator=(const CUpdateJob&) = delete;

    // Certificate authorities for https:// in place of the system's.
    void SetCaFile(std::string caFile) { m_CaFile = std::move(caFile); }
    void SetTimeouts(uint32_t connectMs, uint32_t stallMs);

    // Starts the worker; false when it could not start.
    bool Start();
    void RequestCancel() { m_bCancel = true; }
    bool IsCancelRequested() const { return m_bCancel; }
    bool IsFinished() const { return m_bFinished; }
    void Join();

    // The worker's body; tests may run it on their own thread.
    void Run();

    std::vector<SStatusEvent> TakeStatusEvents();
    // Every log text so far (for tests and the debug output).
    std::string GetLogText() const;

    // The status dialog; null once it has closed. Main thread only.
    CStatusDialog* GetDialog() const { return m_pDialog.get(); }
    // Applies waiting events to the dialog and drops a closed one.
    void PumpDialog();
    // The dialog's button: cancels a running worker, closes a finished one.
    void PressDialogButton();

    // The steps, in the order Run takes them.
    int RunUpdate(const std::string& serverBase, const std::string& updatePath);
    int CheckVersion(const std::string& versionUrl);
    bool DownloadFiles(const std::string& dataUrl);
    int DownloadFile(const std::string& url, const std::string& localPath, int64_t maxBytes);
    bool DownloadListedFile(const std::string& dataUrl, const CUpdateFileEntry& entry);
    void Disconnect();
    void ShowUpdateNotes();

    const std::vector<CUpdateFileEntry>& GetVersionList() const { return m_VersionList; }
    const std::vector<int>& GetFetchQueue() const { return m_FetchQueue; }

    // The server's base address: "UpdateServer" with its scheme and port,
    // or "http://" and a bare host.
    static std::string MakeServerBase(const std::string& server);
    // base + "/" + each part of path ('\' or '/' separated) percent-encoded.
    static std::string MakeUrl(const std::string& base, const std::string& path);
    // The game, the updater and the repair tool, with or without ".exe".
    static bool IsProgramName(const std::string& name);
    // The local name of a listed one: the updater's own program becomes
    // "New" + its name, so the running program is never replaced.
    static std::string LocalNameOf(const std::string& name);

private:
    struct SFetched
    {
        std::string downloaded; // temporary file beside the target
        bool compressed = false;
        std::string target;
        CUpdateFileEntry entry;
    };

    void Log(const std::string& text);
    void Post(SStatusEvent::Type type, int value, const std::string& text = std::string());
    void DropFetched();

    std::string m_GameFolder;
    CInstallFolder m_Folder;
    std::string m_CaFile;
    uint32_t m_ConnectTimeoutMs = 10000;
    uint32_t m_StallTimeoutMs = 30000;
    bool m_bSecure = false; // the server is https://

    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bFinished{false};
    bool m_bDownloadSucceeded = false;
    bool m_bInstallPending = false;

    std::vector<CUpdateFileEntry> m_VersionList;
    std::vector<int> m_FetchQueue;
    std::vector<SFetched> m_Fetched;

    mutable std::mutex m_Mutex;
    std::vector<SStatusEvent> m_Events;
    std::string m_LogText;

    std::unique_ptr<CStatusDialog> m_pDialog;
    std::thread m_Thread;
};

} // namespace updater
