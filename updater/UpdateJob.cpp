/*
 * Brings a game folder up to date from a server, on a worker thread. Run reads the settings,
 * CheckVersion compares the server's list with the local files, DownloadFiles fetches what differs
 * into temporary files, and Disconnect installs them only once all have arrived. Texts, progress
 * and button changes travel through a mutex-guarded event queue, which PumpDialog empties into the
 * dialog. Cancelling is a request that the worker polls between steps and that the transfers watch
 * too. Temporary files waiting for installation are listed in m_Fetched, and those left over are
 * deleted.
 */
#include "updater/UpdateJob.h"

#include "core/IniReader.h"
#include "platform/DebugPrint.h"
#include "platform/Http.h"
#include "updater/AuthCode.h"
#include "updater/StatusDialog.h"
#include "updater/StringTable.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unordered_set>

namespace updater
{
namespace
{

// Stands for "key not found": it is passed as the default, and ReadIniValue turns it into an empty
// string.
const char kIniDefault[] = "*J*U*N*K*";

bool EndsWithNoCase(const std::string& text, const char* end)
{
    const size_t length = std::char_traits<char>::length(end);
    // The length test comes first, because the subtraction would wrap round for a text shorter
    // than the ending.
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, end) == 0;
}

std::string FilePart(const std::string& name)
{
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string ReadIniValue(const std::string& file, const char* key)
{
    char value[512] = {};
    GetIniString("Updates", key, kIniDefault, value, int(sizeof(value)), file.c_str());
    if (strcasecmp(value, kIniDefault) == 0)
        return std::string();
    return value;
}

std::string FolderOf(const std::string& path)
{
    // Only the forward slash counts here, as this is used on local paths; a bare file name lies in
    // the current folder.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

// m_Folder is built from m_GameFolder and not from the parameter, which has been moved from by
// then, so m_GameFolder must stay declared before m_Folder.
CUpdateJob::CUpdateJob(std::string gameFolder)
    : m_GameFolder(std::move(gameFolder)), m_Folder(m_GameFolder),
      m_pDialog(std::make_unique<CStatusDialog>())
{
    // The dialog's first texts, as the worker's later ones, come through the
    // queue.
    Post(SStatusEvent::Type::ButtonText, 0, GetString("CANCEL_BUTTON"));
    Post(SStatusEvent::Type::ButtonEnabled, 1);
}

CUpdateJob::~CUpdateJob()
{
    // The order matters: the request lets the worker stop early, Join waits for it, and only then
    // is m_Fetched free to be touched from this thread. Destroying a std::thread that is still
    // joinable would end the program.
    RequestCancel();
    Join();
    DropFetched();
}

void CUpdateJob::SetTimeouts(uint32_t connectMs, uint32_t stallMs)
{
    // To be set before Start: the worker reads both values for each request without taking the
    // lock.
    m_ConnectTimeoutMs = connectMs;
    m_StallTimeoutMs = stallMs;
}

bool CUpdateJob::Start()
{
    // A thread that has run to its end is still joinable, so this refuses a second start until
    // Join has been called.
    if (m_Thread.joinable())
        return false;
    m_Thread = std::thread([this] { Run(); });
    return true;
}

void CUpdateJob::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void CUpdateJob::Post(SStatusEvent::Type type, int value, const std::string& text)
{
    // Guards the queue, which the worker fills while another thread may be emptying it.
    std::lock_guard<std::mutex> lock(m_Mutex);
    SStatusEvent event;
    event.type = type;
    event.value = value;
    event.text = text;
    m_Events.push_back(std::move(event));
}

void CUpdateJob::Log(const std::string& text)
{
    {
        // The inner block releases the lock before Post takes the same mutex; holding it across
        // that call would deadlock.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_LogText += text;
    }
    Post(SStatusEvent::Type::Log, 0, text);
}

std::vector<SStatusEvent> CUpdateJob::TakeStatusEvents()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<SStatusEvent> events;
    // Swapping keeps the lock short and leaves an empty queue; the caller then works through the
    // events in posting order without holding the mutex.
    events.swap(m_Events);
    return events;
}

std::string CUpdateJob::GetLogText() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LogText;
}

void CUpdateJob::PumpDialog()
{
    if (!m_pDialog)
        return;
    // The queued events go first, so that a button press is judged by the latest button state.
    for (const SStatusEvent& event : TakeStatusEvents())
        m_pDialog->Apply(event);
    if (m_pDialog->TakeButtonPress())
        PressDialogButton();
    // Tested again because PressDialogButton may already have released the dialog.
    if (m_pDialog && m_pDialog->IsClosed())
        m_pDialog.reset();
}

void CUpdateJob::PressDialogButton()
{
    if (!m_pDialog || !m_pDialog->IsButtonEnabled())
        return;
    // The button has two meanings: while the job runs it asks for cancelling and goes grey,
    // leaving the dialog open; after the end it closes the dialog.
    if (!IsFinished())
    {
        RequestCancel();
        m_pDialog->Apply({SStatusEvent::Type::ButtonEnabled, std::string(), 0});
        return;
    }
    m_pDialog->Close();
    m_pDialog.reset();
}

std::string CUpdateJob::MakeServerBase(const std::string& server)
{
    // A name with no scheme gets plain http. Trailing slashes go because MakeUrl puts one before
    // each part; a server of slashes alone shrinks to "http:", which Run does not accept.
    std::string base = server.find("://") != std::string::npos ? server : "http://" + server;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string CUpdateJob::MakeUrl(const std::string& base, const std::string& path)
{
    std::string url = base;
    size_t start = 0;
    while (start < path.size())
    {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = path.size();
        // Parts are encoded one by one, so the separators themselves stay plain slashes. Empty
        // parts are dropped: the path "a\b//c" adds "/a/b/c", and an empty path leaves the base as
        // it is.
        if (end > start)
            url += "/" + platform::UrlEncodePathPart(path.substr(start, end - start));
        start = end + 1;
    }
    return url;
}

bool CUpdateJob::IsProgramName(const std::string& name)
{
    // Folder, letter case and a closing ".exe" make no difference: "bin\UPDATER.EXE" is cut to
    // "UPDATER" and matches.
    std::string file = FilePart(name);
    if (EndsWithNoCase(file, ".exe"))
        file.resize(file.size() - 4);
    for (const char* program : {"Tessaro", "Updater", "TXR_Fixer"})
        if (strcasecmp(file.c_str(), program) == 0)
            return true;
    return false;
}

std::string CUpdateJob::LocalNameOf(const std::string& name)
{
    const std::string file = FilePart(name);
    // The updater's own file is stored beside the existing one under another name:
    // "bin/Updater.exe" becomes "bin/NewUpdater.exe". Checking and downloading both use this name,
    // so they look at the same local file.
    if (strcasecmp(file.c_str(), "Updater") == 0 || strcasecmp(file.c_str(), "Updater.exe") == 0)
        return name.substr(0, name.size() - file.size()) + "New" + file;
    return name;
}

void CUpdateJob::Run()
{
    const std::string ini = m_GameFolder + "/Updater.ini";
    const std::string server = ReadIniValue(ini, "UpdateServer");
    const std::string path = ReadIniValue(ini, "UpdatePath");
    const std::string code = ReadIniValue(ini, "AuthCode");
    std::string base;
    bool connected = false;
    if (!server.empty() && !path.empty() && !code.empty() && CheckAuthCode(server, path, code))
    {
        Log(GetString("CONNECTING"));
        base = MakeServerBase(server);
        // CheckVersion relies on this flag to decide whether program files may be fetched. Any
        // scheme other than these two counts as not connected.
        m_bSecure = base.compare(0, 8, "https://") == 0;
        connected = m_bSecure || base.compare(0, 7, "http://") == 0;
    }
    // A copy set up with no server has nothing to check: that is said as it
    // is, not as a failed connection.
    if (server.empty())
        Log(GetString("NO_SERVER"));
    else if (!connected)
        Log(GetString("ERR_CONNECT"));
    else if (RunUpdate(base, path) == kFilesQueued)
        Disconnect();
    // Finds work when cancelling comes after the last download: RunUpdate then returns kCancelled,
    // Disconnect is skipped, and the fetched files are still listed.
    DropFetched();

    if (IsCancelRequested())
        Post(SStatusEvent::Type::Close, 0);
    else
    {
        Post(SStatusEvent::Type::ButtonText, 0, GetString("OK_BUTTON"));
        Post(SStatusEvent::Type::ButtonEnabled, 1);
    }
    // Set last, so that the closing events are already queued when the job counts as finished.
    m_bFinished = true;
}

int CUpdateJob::RunUpdate(const std::string& serverBase, const std::string& updatePath)
{
    // The version file lies in the folder part of the update path, the data
    // files under the whole path.
    const size_t split = updatePath.find_last_of("\\/");
    const std::string versionFolder =
        split == std::string::npos ? std::string() : updatePath.substr(0, split);
    // For the update path "game/live" the version file is "game/version.bin" and the data lies
    // under "game/live"; a path without a separator puts the version file at the server's root.
    int code = CheckVersion(MakeUrl(MakeUrl(serverBase, versionFolder), "version.bin"));
    m_bDownloadSucceeded = false;
    if (code == kNothingToDo)
        Log(GetString("UP_TO_DATE"));
    else if (code == kFilesQueued)
    {
        Log(GetString("DOWNLOADING_FILES"));
        m_bDownloadSucceeded = DownloadFiles(MakeUrl(serverBase, updatePath));
        if (!m_bDownloadSucceeded && !IsCancelRequested())
        {
            Log(GetString("ERR_UPDATING"));
            code = kDownloadFailed;
        }
    }
    // A cancel request outweighs even a complete download, which keeps Run from installing
    // anything.
    return IsCancelRequested() ? kCancelled : code;
}

int CUpdateJob::CheckVersion(const std::string& versionUrl)
{
    // The queue holds indexes into the version list, so the two are emptied together.
    m_FetchQueue.clear();
    m_VersionList.clear();
    Log(GetString("DOWNLOAD_VERSION"));

    std::vector<uint8_t> bytes;
    platform::HttpOptions options;
    options.caFile = m_CaFile;
    options.connectTimeoutMs = m_ConnectTimeoutMs;
    options.stallTimeoutMs = m_StallTimeoutMs;
    options.maxBytes = int64_t(kMaxVersionFileBytes);
    options.cancel = &m_bCancel;
    const platform::HttpResult got = platform::HttpGet(
        versionUrl, options, nullptr,
        [&](const uint8_t* block, size_t count)
        {
            // The whole file is gathered in memory, up to the limit set in maxBytes, and parsed
            // only after the transfer has ended.
            bytes.insert(bytes.end(), block, block + count);
            return true;
        },
        kBlockSize);
    // Asked before the result is looked at, so that a cancelled transfer is not logged as a failed
    // connection.
    if (IsCancelRequested())
        return kCancelled;
    using Code = platform::HttpResult::Code;
    if (got.code != Code::Ok)
    {
        DebugPrintf("CUpdateJob: no version file from %s (status %ld, %s)\n", versionUrl.c_str(),
                    got.status, got.errorText.c_str());
        // Only a server that says the file is not there means there is
        // nothing new; every other failure is reported as one.
        if (got.code == Code::Status && (got.status == 404 || got.status == 410))
        {
            Log(GetString("VERSION_NOT_FOUND"));
            return kNothingToDo;
        }
        if (got.code == Code::TooLarge)
        {
            Log(GetString("ERR_VER_COMPRESS"));
            return kBadVersionFile;
        }
        Log(GetString(got.code == Code::Status ? "ERR_CANT_OPEN"
                      : got.code == Code::Read ? "ERR_INCOMPLETE_REMOTE"
                                               : "ERR_CONNECT"));
        return kNoConnection;
    }

    std::string error;
    if (!ReadVersionFile(bytes.data(), bytes.size(), m_VersionList, &error, &m_bCancel))
    {
        // The reader watches the cancel flag too, so its failure may only mean that the user
        // stopped it.
        if (IsCancelRequested())
            return kCancelled;
        DebugPrintf("CUpdateJob: version file refused: %s\n", error.c_str());
        Log(GetString("ERR_VER_COMPRESS"));
        return kBadVersionFile;
    }
    // A long list takes a while to check: the bar shows how far it got.
    Post(SStatusEvent::Type::ProgressRange, int(std::min<size_t>(m_VersionList.size(), INT_MAX)));
    Post(SStatusEvent::Type::ProgressPos, 0);
    // Every name must have its place inside the game folder, and a place of
    // its own, before anything is fetched or created.
    std::vector<std::string> paths(m_VersionList.size());
    // The keys are made from local names, after the updater's renaming: a list with both
    // "Updater.exe" and "NewUpdater.exe" is refused, as both would land in one file.
    std::unordered_set<std::string> localKeys;
    for (size_t i = 0; i < m_VersionList.size(); ++i)
    {
        if (IsCancelRequested())
        {
            m_VersionList.clear();
            return kCancelled;
        }
        const std::string local = LocalNameOf(m_VersionList[i].name);
        const bool placed = m_Folder.LocalPath(local, paths[i]);
        // One bad entry refuses the whole list. This pass ends before the next one starts, so a
        // refused list has created no folders.
        if (!placed || !localKeys.insert(EntryNameKey(local)).second)
        {
            DebugPrintf("CUpdateJob: version file refused: %s %s\n", m_VersionList[i].name.c_str(),
                        placed ? "names the same file as another entry"
                               : "leads outside the game folder");
            m_VersionList.clear();
            Log(GetString("ERR_VER_COMPRESS"));
            return kBadVersionFile;
        }
    }

    for (size_t i = 0; i < m_VersionList.size(); ++i)
    {
        if (IsCancelRequested())
            return kCancelled;
        // Posts at 1024, 2048 and so on, which keeps a long list from flooding the event queue.
        if (i % 1024 == 1023)
            Post(SStatusEvent::Type::ProgressPos, int(i + 1));
        const CUpdateFileEntry& entry = m_VersionList[i];
        if (entry.IsFolder())
        {
            // The folders before each separator; the entry's own only when
            // its name ends with one.
            const std::string& name = entry.name;
            // For "a/b/" this makes "a" and then "a/b", parents first; for "a/b" it makes only
            // "a".
            for (size_t at = name.find_first_of("\\/"); at != std::string::npos;
                 at = name.find_first_of("\\/", at + 1))
            {
                if (IsCancelRequested())
                    return kCancelled;
                std::string folder;
                // A failure here is not reported; DownloadListedFile creates the folders of its
                // file again and does report it.
                if (m_Folder.LocalPath(name.substr(0, at), folder))
                    m_Folder.CreateFolders(folder);
            }
            continue;
        }
        uint32_t crc = 0;
        // Only a regular file is compared: a listed name that is a link (or
        // a FIFO, a device) locally is never read through, and is replaced.
        const std::string& target = paths[i];
        struct stat info;
        const bool regular = ::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        // A missing, unreadable or differing file falls through to be fetched. The test comes
        // before the program rule, so a program that is already current causes no "Skipped" line.
        if (regular && Crc32OfFile(target, crc) && crc == entry.crc)
            continue;
        if (IsProgramName(entry.name) && !m_bSecure)
        {
            DebugPrintf("CUpdateJob: %s is a program and comes only from an https:// server; "
                        "skipped\n",
                        entry.name.c_str());
            Log("Skipped " + entry.name + ": programs are updated only over https://.\r\n");
            continue;
        }
        // The index stays valid because the list is not changed again until DownloadFiles has used
        // it.
        m_FetchQueue.push_back(int(i));
    }
    return m_FetchQueue.empty() ? kNothingToDo : kFilesQueued;
}

bool CUpdateJob::DownloadFiles(const std::string& dataUrl)
{
    if (!m_Folder.CreateFolders(m_GameFolder))
        return false;
    // All or nothing: one failure or a cancel request deletes the files already fetched, and none
    // of them gets installed.
    for (int index : m_FetchQueue)
        if (IsCancelRequested() || !DownloadListedFile(dataUrl, m_VersionList[size_t(index)]))
        {
            DropFetched();
            return false;
        }
    m_FetchQueue.clear();
    m_VersionList.clear();
    return true;
}

bool CUpdateJob::DownloadListedFile(const std::string& dataUrl, const CUpdateFileEntry& entry)
{
    std::string target;
    if (!m_Folder.LocalPath(LocalNameOf(entry.name), target) ||
        !m_Folder.CreateFolders(FolderOf(target)))
    {
        Log(GetString("ERR_CANT_CREATE"));
        return false;
    }
    const std::string display = FilePart(entry.name);
    // The file part alone is shown, and one of 260 bytes or more is replaced by a fixed text.
    Log(FormatText(GetString("DOWNLOADING"),
                   display.size() >= 260 ? GetString("NAME_TOO_LONG") : display));

    // The download gets a temporary file in the target's folder, so the present file is left alone
    // until Disconnect installs the new one.
    const std::string download = MakeTemporaryFile(FolderOf(target), target, nullptr);
    if (download.empty())
    {
        Log(GetString("ERR_CANT_CREATE"));
        return false;
    }
    // bzip2 can grow what it cannot compress by 1% and 600 bytes.
    const int64_t size = entry.size;
    bool compressed = true;
    // An entry of 1000000 bytes may therefore arrive as up to 1014096 compressed ones. The fixed
    // part leaves room for small and empty files.
    int code =
        DownloadFile(MakeUrl(dataUrl, entry.name + ".bz2"), download, size + size / 100 + 4096);
    // Only an error status from the server leads to the uncompressed file; a lost connection or a
    // full disk would fail again, so it ends the attempt.
    if (code == kCannotOpenRemote)
    {
        compressed = false;
        code = DownloadFile(MakeUrl(dataUrl, entry.name), download, size);
    }
    // Codes with no text of their own here, such as kCannotSend, are still covered by the general
    // error that RunUpdate logs.
    if (code == kCannotCreateLocal)
        Log(GetString("ERR_CANT_CREATE"));
    else if (code == kLargerThanListed)
        Log(FormatText(GetString("ERR_TOO_LARGE"), display));
    else if (code == kReadFailed || code == kWriteFailed)
        Log(GetString("ERR_INCOMPLETE_LOCAL"));
    if (code != kDownloaded)
    {
        // Not yet listed in m_Fetched, so DropFetched would not find this file.
        unlink(download.c_str());
        return false;
    }
    SFetched fetched;
    fetched.downloaded = download;
    fetched.compressed = compressed;
    fetched.target = target;
    // Copied, because DownloadFiles empties m_VersionList before Disconnect needs the size and
    // checksum.
    fetched.entry = entry;
    m_Fetched.push_back(std::move(fetched));
    return true;
}

int CUpdateJob::DownloadFile(const std::string& url, const std::string& localPath, int64_t maxBytes)
{
    std::string sizeText = " ??k";
    std::FILE* file = nullptr;
    bool writeFailed = false;
    bool createFailed = false;
    int blocks = 0;

    platform::HttpOptions options;
    options.caFile = m_CaFile;
    options.connectTimeoutMs = m_ConnectTimeoutMs;
    options.stallTimeoutMs = m_StallTimeoutMs;
    // Raised to at least 1, so that an entry listed with 0 bytes does not hand over a limit of 0.
    options.maxBytes = maxBytes > 0 ? maxBytes : 1;
    options.cancel = &m_bCancel;
    const platform::HttpResult got = platform::HttpGet(
        url, options,
        [&](long, int64_t length)
        {
            int range = 10;
            if (length >= 0)
            {
                char text[32];
                std::snprintf(text, sizeof(text), " %.0fk", double(length) / 1024.0);
                sizeText = text;
                // The text rounds and the range cuts off: 5000 bytes show as " 5k" with a range of
                // 4. With no known length the range stays at 10.
                range = int(length / 1024);
            }
            Post(SStatusEvent::Type::ProgressRange, range);
            Post(SStatusEvent::Type::ProgressPos, 0);
            if (IsCancelRequested())
                return false;
            // Opened only once the server has answered, so file is still null when the request
            // fails earlier; the clean-up below tests for that.
            file = std::fopen(localPath.c_str(), "wb");
            if (!file)
            {
                createFailed = true;
                return false;
            }
            Log(sizeText);
            return true;
        },
        [&](const uint8_t* bytes, size_t count)
        {
            Post(SStatusEvent::Type::ProgressPos, ++blocks);
            if (std::fwrite(bytes, 1, count, file) != count)
            {
                writeFailed = true;
                return false;
            }
            return true;
        },
        kBlockSize);

    int code = kDownloaded;
    using Code = platform::HttpResult::Code;
    switch (got.code)
    {
    case Code::Ok:
        code = kDownloaded;
        break;
    case Code::Status:
        code = kCannotOpenRemote;
        break;
    case Code::Refused:
    case Code::Connect:
        code = kCannotSend;
        break;
    case Code::Read:
        code = kReadFailed;
        break;
    case Code::TooLarge:
        DebugPrintf("CUpdateJob: %s is larger than its listed size\n", url.c_str());
        code = kLargerThanListed;
        break;
    case Code::Cancelled:
        code = kDownloadCancelled;
        break;
    case Code::Stopped:
        // Stopped means that one of the callbacks above returned false. The flags tell which
        // reason it was; with neither set, the header callback saw a cancel request.
        code = createFailed ? kCannotCreateLocal : writeFailed ? kWriteFailed : kDownloadCancelled;
        break;
    }
    if (got.code != Code::Ok && !got.errorText.empty())
        DebugPrintf("CUpdateJob: %s: %s\n", url.c_str(), got.errorText.c_str());
    if (file)
    {
        Log("\r\n");
        // Buffered data may fail to reach the disk only now, so flushing, syncing and closing all
        // count as part of the write.
        if (std::fflush(file) != 0 || fsync(fileno(file)) != 0)
            writeFailed = true;
        if (std::fclose(file) != 0)
            writeFailed = true;
        // Only a success is turned into a write failure; an earlier error keeps its own code.
        if (code == kDownloaded && writeFailed)
            code = kWriteFailed;
    }
    if (IsCancelRequested())
        code = kDownloadCancelled;
    return code;
}

void CUpdateJob::Disconnect()
{
    m_bInstallPending = m_bDownloadSucceeded;
    Log(GetString("DISCONNECTING"));
    if (!m_bInstallPending)
    {
        Post(SStatusEvent::Type::ButtonEnabled, 1);
        return;
    }
    // Only what this job fetched, each checked against its own entry. A file
    // whose content runs past its listed size fails the update too, but says
    // so in place of the advice to run as another user, which would not mend
    // it; it is the update's last word, so the log never ends in success.
    bool allInstalled = true;
    std::vector<std::string> tooLarge;
    for (const SFetched& fetched : m_Fetched)
    {
        const std::string name = FilePart(fetched.target);
        Log(FormatText(GetString("DECOMPRESSING"), name));
        const EInstallResult result =
            InstallFile(fetched.downloaded, fetched.compressed, fetched.target, fetched.entry.size,
                        fetched.entry.crc, IsProgramName(fetched.entry.name));
        // The temporary file is removed whatever the result, and one failed file does not keep the
        // others from being installed.
        unlink(fetched.downloaded.c_str());
        if (result != EInstallResult::Ok)
        {
            DebugPrintf("CUpdateJob: %s not installed (%d); the old file stays\n",
                        fetched.target.c_str(), int(result));
            if (result == EInstallResult::TooLarge)
            {
                tooLarge.push_back(name);
                continue;
            }
            Log(FormatText(GetString("ERR_DECOMPRESS_FILE"),
                           name + (fetched.compressed ? ".bz2" : "")));
            allInstalled = false;
        }
    }
    m_Fetched.clear();
    ShowUpdateNotes();
    if (!allInstalled)
        Log(GetString("ERR_DECOMPRESSING"));
    for (const std::string& name : tooLarge)
        Log(FormatText(GetString("ERR_TOO_LARGE"), name));
}

void CUpdateJob::ShowUpdateNotes()
{
    if (!m_bInstallPending)
        return;
    Log(GetString("UPDATE_COMPLETE"));
    std::string notes;
    // The notes are optional: without the file the log just lacks them, and the button is enabled
    // all the same.
    if (std::FILE* file = std::fopen((m_GameFolder + "/update.txt").c_str(), "rb"))
    {
        // The size is tested before each read, so at most 64 blocks, or 262144 bytes, are taken
        // and the rest of a longer file is ignored.
        char block[4096];
        size_t count;
        // The notes are shown, not kept: a sensible size is plenty.
        while (notes.size() < 256 * 1024 && (count = std::fread(block, 1, sizeof(block), file)) > 0)
            notes.append(block, count);
        std::fclose(file);
        Log(std::string("\r\n\r\n\r\n\r\n\r\n") + notes);
    }
    Post(SStatusEvent::Type::ButtonEnabled, 1);
}

void CUpdateJob::DropFetched()
{
    // Takes no lock: it runs on the worker, or in the destructor after Join.
    for (const SFetched& fetched : m_Fetched)
        unlink(fetched.downloaded.c_str());
    m_Fetched.clear();
}

} // namespace updater
