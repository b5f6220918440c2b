/*
 * Loads, saves, lists and examines data files named by game paths. Resolve prefers an existing
 * copy for the current language, then finds the path's real spelling on disk. Loads return either
 * a block of their own or a place in one shared buffer guarded by a mutex and a user count; both
 * go back through FreeFileBuffer, once for each successful load. Saves build the new contents in
 * memory and replace the file in one step.
 */
#include "core/Files.h"

#include "core/Localization.h"
#include "core/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kSharedBufferSize = 1024000;
// Files up to this size are read whole into the shared buffer (room for the
// terminator included).
constexpr uint32_t kSharedLimit = kSharedBufferSize - 1;

// The shared buffer for small loads. Several callers of the same whole file
// may hold it at once (the data is read-only for them); any other load while
// it is held gets a block of its own, so data in use is never overwritten.
struct SharedBuffer
{
    std::mutex lock;
    uint8_t* bytes = nullptr;
    // Counts loads not yet given back. wholeFileName is set only while this is above 0, so after
    // the last release the file is read afresh from disk.
    int users = 0;
    std::string wholeFileName; // resolved name of the whole file it holds
    uint32_t byteCount = 0;
};

SharedBuffer& Shared()
{
    // Never deleted, so a block given back during static destruction still finds the lock and the
    // buffer.
    static SharedBuffer* shared = new SharedBuffer; // lives until exit
    return *shared;
}

// The path as the operating system wants it: either slash kind, and each
// component found without regard to letter case. A path that does not exist
// (yet) keeps the part that does, so new files land beside their folders.
std::string ToDiskPath(const std::string& path)
{
    std::string disk;
    platform::ResolvePath(path.c_str(), disk);
    return disk;
}

std::string Resolve(const char* path)
{
    std::string resolved;
    ResolveDataPath(path, resolved);
    return ToDiskPath(resolved);
}

void ReportLoadFailure(const char* path)
{
    std::string cwd;
    GetWorkingDirectory(cwd);
    DebugPrintf("Error Loading File: '");
    DebugPrintf("%s", path);
    DebugPrintf("' - Check Path and File Exists!\n");
    DebugPrintf("Current Working Directory: ");
    DebugPrintf("%s", cwd.c_str());
    DebugPrintf("\n");
}

void ReportCreateFailure(const char* path)
{
    DebugPrintf("Error Creating File: '");
    DebugPrintf("%s", path);
    DebugPrintf("' - Check Path and File Attributes!\n");
}

// Opens the resolved file and finds the byte range to read: n bytes from
// offset. Null (after the message) when it cannot be opened or the offset
// lies beyond the end.
std::FILE* OpenForLoad(const char* path, uint32_t offset, int maxBytes, uint32_t* fileSize,
                       uint32_t* n)
{
    std::FILE* file = OpenResolvedFile(path, "rb");
    if (!file)
    {
        ReportLoadFailure(path);
        return nullptr;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || size > 0x7FFFFFFF || offset > static_cast<unsigned long>(size) ||
        std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
    {
        DebugPrintf("Bad Seek Position! %s, %d\n", path, static_cast<int>(offset));
        std::fclose(file);
        return nullptr;
    }
    *fileSize = static_cast<uint32_t>(size);
    // The check above keeps this from wrapping. With 100 bytes, offset 90 and maxBytes 20, n
    // becomes 10; a negative maxBytes reads to the end.
    const uint32_t available = *fileSize - offset;
    *n = maxBytes < 0 ? available : std::min(available, static_cast<uint32_t>(maxBytes));
    return file;
}

// Reads n bytes into block and terminates the data after what arrived.
uint32_t ReadInto(std::FILE* file, uint8_t* block, uint32_t n)
{
    // block needs room for n + 1 bytes, the last for the zero after a full read.
    const uint32_t got = static_cast<uint32_t>(std::fread(block, 1, n, file));
    block[got] = 0;
    return got;
}

bool EndsWithSeparator(const std::string& text)
{
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}
} // namespace

bool ResolveDataPath(const char* path, std::string& resolved)
{
    return ResolveDataPathForLanguage(path, GetLanguageIndex(), resolved);
}

bool ResolveDataPathForLanguage(const char* path, int32_t languageIndex, std::string& resolved)
{
    // Set first, so that the caller has the base path whenever the result is false.
    resolved = path ? path : "";
    std::string localized;
    if (!LocalizePath(path, languageIndex, localized))
        return false;
    // A language without its own copy of the file reads the base file.
    std::error_code error;
    if (!fs::exists(ToDiskPath(localized), error))
        return false;
    resolved = localized;
    return true;
}

std::FILE* OpenResolvedFile(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    // Writing goes through the same choice, so an existing language copy is the one overwritten,
    // and a later load reads it.
    return std::fopen(Resolve(path).c_str(), mode);
}

uint8_t* LoadFile(const char* path, uint32_t* size, uint32_t offset, int maxBytes)
{
    if (!path)
        return nullptr;
    uint32_t fileSize = 0, n = 0;
    std::FILE* file = OpenForLoad(path, offset, maxBytes, &fileSize, &n);
    if (!file)
        return nullptr;
    uint8_t* block = new uint8_t[size_t(n) + 1];
    const uint32_t got = ReadInto(file, block, n);
    std::fclose(file);
    if (size)
        *size = got;
    return block;
}

// The lock is held from the name test to the end of a read into the buffer, so no other thread
// sees it half filled. Where maxBytes cuts a whole file short, the zero still stands after the
// file's last byte, so callers must go by size.
uint8_t* LoadFileShared(const char* path, uint32_t* size, uint32_t offset, int maxBytes)
{
    if (!path)
        return nullptr;
    const std::string resolved = Resolve(path);
    SharedBuffer& shared = Shared();
    std::unique_lock guard(shared.lock);

    if (!shared.wholeFileName.empty() &&
        strcasecmp(resolved.c_str(), shared.wholeFileName.c_str()) == 0)
    {
        if (shared.byteCount < offset)
            return nullptr;
        const uint32_t available = shared.byteCount - offset;
        ++shared.users;
        if (size)
            *size = maxBytes < 0 ? available : std::min(available, static_cast<uint32_t>(maxBytes));
        // This may point into the middle of the buffer; FreeFileBuffer accepts that, as it tests
        // only the address range.
        return shared.bytes + offset;
    }
    if (shared.users > 0)
    {
        // Busy with other data: this caller gets a block of its own.
        guard.unlock();
        return LoadFile(path, size, offset, maxBytes);
    }

    shared.wholeFileName.clear();
    shared.byteCount = 0;
    uint32_t fileSize = 0, n = 0;
    std::FILE* file = OpenForLoad(path, offset, maxBytes, &fileSize, &n);
    if (!file)
        return nullptr;
    if (!shared.bytes)
        shared.bytes = new uint8_t[kSharedBufferSize];

    uint8_t* result;
    uint32_t got;
    if (offset == 0 && fileSize < kSharedLimit)
    {
        // The whole file is read even when maxBytes asks for less, so later callers of the same
        // file can share it; got is cut to n afterwards.
        got = ReadInto(file, shared.bytes, fileSize);
        if (got == fileSize)
        {
            // Only a complete read earns a name; after a short one, other callers do not take the
            // data for the whole file.
            shared.wholeFileName = resolved;
            shared.byteCount = got;
        }
        got = std::min(got, n);
        shared.users = 1;
        result = shared.bytes;
    }
    else if (n < kSharedLimit)
    {
        // A part of a file gets no name, so other loads use blocks of their own until it is given
        // back.
        got = ReadInto(file, shared.bytes, n);
        shared.users = 1;
        result = shared.bytes;
    }
    else
    {
        result = new uint8_t[size_t(n) + 1];
        got = ReadInto(file, result, n);
    }
    std::fclose(file);
    if (size)
        *size = got;
    return result;
}

void FreeFileBuffer(uint8_t* block)
{
    if (!block)
        return;
    SharedBuffer& shared = Shared();
    {
        std::lock_guard guard(shared.lock);
        // The address tells the two kinds of block apart. Holders share one count, so a second
        // call for the same load would take away another holder's claim.
        if (shared.bytes && block >= shared.bytes && block < shared.bytes + kSharedBufferSize)
        {
            if (shared.users > 0 && --shared.users == 0)
            {
                shared.wholeFileName.clear();
                shared.byteCount = 0;
            }
            return;
        }
    }
    delete[] block;
}

bool IsSharedBufferFree()
{
    SharedBuffer& shared = Shared();
    std::lock_guard guard(shared.lock);
    return shared.users == 0;
}

void ReleaseSharedFileBuffer()
{
    SharedBuffer& shared = Shared();
    std::lock_guard guard(shared.lock);
    if (shared.users > 0)
    {
        // Still held by a caller: freeing it now would pull data from under it.
        DebugPrintf("ReleaseSharedFileBuffer: the shared file buffer is still in use\n");
        return;
    }
    delete[] shared.bytes;
    shared.bytes = nullptr;
    shared.wholeFileName.clear();
    shared.byteCount = 0;
}

// Without truncate the old contents are read first and patched: 10 old bytes, offset 8 and count 4
// give 12 bytes, the first 8 kept. A gap before offset is filled with zeros, also when truncate is
// set.
bool SaveFile(const char* path, const void* bytes, uint32_t count, uint32_t offset,
              bool createFolder, bool truncate)
{
    if (!path || !bytes)
        return false;
    const std::string resolved = Resolve(path);
    if (createFolder)
    {
        std::string folder;
        GetDirectoryOfPath(resolved.c_str(), folder);
        std::error_code error;
        // This makes one level only, so the parent must exist. An error here is left to show when
        // the file is written.
        if (!folder.empty() && !fs::exists(folder, error))
            fs::create_directory(folder, error);
    }

    // The new contents are built whole in memory so the file can be replaced
    // in one step.
    std::vector<uint8_t> contents;
    if (!truncate)
    {
        uint32_t oldSize = 0;
        std::FILE* old = std::fopen(resolved.c_str(), "rb");
        if (old)
        {
            if (std::fseek(old, 0, SEEK_END) == 0)
            {
                const long size = std::ftell(old);
                if (size > 0 && std::fseek(old, 0, SEEK_SET) == 0)
                {
                    contents.resize(static_cast<size_t>(size));
                    oldSize =
                        static_cast<uint32_t>(std::fread(contents.data(), 1, contents.size(), old));
                }
            }
            const bool readAll = oldSize == contents.size();
            std::fclose(old);
            if (!readAll)
            {
                // Writing back only a part of the old contents would lose the rest, so the file is
                // left as it was.
                ReportCreateFailure(path);
                return false;
            }
        }
    }
    const size_t end = size_t(offset) + count;
    if (contents.size() < end)
        contents.resize(end);
    if (count > 0)
        std::memcpy(contents.data() + offset, bytes, count);

    std::string why;
    if (!platform::WriteFileAtomically(resolved, contents.data(), contents.size(), &why))
    {
        ReportCreateFailure(path);
        DebugPrintf("SaveFile: %s (%s)\n", why.c_str(), path);
        return false;
    }
    return true;
}

bool SaveFileQuietly(const char* path, const void* bytes, uint32_t count)
{
    if (!path || (!bytes && count > 0))
        return false;
    return platform::WriteFileAtomically(Resolve(path), bytes, count);
}

bool FileExists(const char* path)
{
    if (!path)
        return false;
    const std::string resolved = Resolve(path);
    // With a wildcard, one matching file is enough and folders do not count; a plain name also
    // matches a folder.
    if (resolved.find_first_of("*?") != std::string::npos)
    {
        std::string folder;
        GetDirectoryOfPath(resolved.c_str(), folder);
        std::vector<std::string> names;
        ScanDirectory(folder.c_str(), GetFileNameFromPath(resolved.c_str()), names, false);
        return !names.empty();
    }
    std::error_code error;
    return fs::exists(resolved, error);
}

uint32_t GetFileSizeByName(const char* path)
{
    if (!path)
        return 0;
    std::error_code error;
    const std::string resolved = Resolve(path);
    if (!fs::is_regular_file(resolved, error))
        return 0;
    const uintmax_t size = fs::file_size(resolved, error);
    return error ? 0 : static_cast<uint32_t>(std::min<uintmax_t>(size, 0xFFFFFFFFu));
}

// A missing source is tested first and gives false even when there is no target. After that, a
// missing target or an unreadable time gives true.
bool IsFileOutOfDate(const char* target, const char* source)
{
    if (!source || !FileExists(source))
        return false;
    if (!target || !FileExists(target))
        return true;
    std::error_code error;
    const auto sourceTime = fs::last_write_time(Resolve(source), error);
    if (error)
        return true;
    const auto targetTime = fs::last_write_time(Resolve(target), error);
    if (error)
        return true;
    // Equal times count as out of date, because a source saved within the same clock step as the
    // target may be newer.
    return sourceTime >= targetTime;
}

bool DeleteFileByName(const char* path)
{
    if (!path || !*path)
        return false;
    // The name is taken as given (no language folder), but found as every
    // other name from data is: with either slash and any letter case.
    std::error_code error;
    return fs::remove(ToDiskPath(path), error);
}

// A folder is made at each separator, so the last component counts as a file name unless a slash
// follows: "save/slot1/data.bin" makes save and save/slot1. The result is true in all cases and
// does not tell whether a folder was made.
bool CreateDirectoryPath(const char* path)
{
    if (!path)
        return true;
    const std::string text = path;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (!IsSeparator(text[i]))
            continue;
        const std::string component = text.substr(start, i - start);
        start = i + 1;
        // The root ("/..."), an empty component and a drive ("X:") are not
        // folders to create.
        if (component.empty() || (component.size() == 2 && component[1] == ':'))
            continue;
        std::error_code error;
        fs::create_directory(ToDiskPath(text.substr(0, i)), error);
    }
    return true;
}

void GetWorkingDirectory(std::string& out)
{
    std::error_code error;
    out = fs::current_path(error).string();
}

bool GetSaveFolder(std::string& out)
{
    const CSettings* settings = CSettings::GetActive();
    return GetSaveFolderFor(settings ? settings->m_GameFolderName.c_str() : "No Name", out);
}

bool GetSaveFolderFor(const char* gameFolderName, std::string& out)
{
    return platform::GetSaveFolder(gameFolderName, out);
}

bool MatchesWildcard(const char* name, const char* pattern)
{
    // Iterative '*' matching with one backtrack point.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            starPattern = ++pattern;
            starName = name;
        }
        else if (*pattern == '?' ||
                 (*pattern && std::tolower(static_cast<unsigned char>(*pattern)) ==
                                  std::tolower(static_cast<unsigned char>(*name))))
        {
            ++pattern;
            ++name;
        }
        else if (starPattern)
        {
            // The star takes in one more character and the rest is tried again: for "aab" against
            // "*ab", the second a fails against b, and the retry from there matches.
            pattern = starPattern;
            name = ++starName;
        }
        else
        {
            return false;
        }
    }
    // Stars left over match nothing; any other leftover means the name ended too soon. So "*.*"
    // needs a dot in the name.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

void ScanDirectory(const char* folder, const char* pattern, std::vector<std::string>& names,
                   bool recurse)
{
    const std::string given = folder ? folder : "";
    const std::string wanted = pattern ? pattern : "*";
    const std::string disk = given.empty() ? std::string(".") : Resolve(given.c_str());
    // The folder stays as the caller spelled it, not as found on disk, so results can go back
    // through Resolve. "data" becomes "data/", and an empty folder adds nothing.
    const std::string prefix = given.empty() || EndsWithSeparator(given) ? given : given + "/";

    std::error_code error;
    fs::directory_iterator it(disk, error);
    if (error)
        return;
    std::vector<std::string> files, folders;
    for (const fs::directory_entry& entry : it)
    {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (entry.is_directory(typeError))
        {
            if (recurse && name[0] != '.')
                folders.push_back(name);
        }
        else if (MatchesWildcard(name.c_str(), wanted.c_str()))
        {
            files.push_back(name);
        }
    }
    // Results are appended, this folder's files before those of its subfolders, in the order the
    // system lists them.
    for (const std::string& name : files)
        names.push_back(prefix + name);
    for (const std::string& name : folders)
        ScanDirectory((prefix + name).c_str(), pattern, names, true);
}

void ListFilesSorted(const char* folder, const char* pattern, std::vector<std::string>& names,
                     bool recurse)
{
    ScanDirectory(folder, pattern, names, recurse);
    // Directory order can differ between systems, and Crc32OfFiles chains its checksum in this
    // order. Entries already in names are sorted too.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              { return strcasecmp(a.c_str(), b.c_str()) < 0; });
}

const char* GetFileExtension(const char* name)
{
    if (!name)
        return nullptr;
    // The last dot counts: "a.tar.gz" gives "gz" and "a." an empty string. The result points into
    // name.
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : nullptr;
}

void GetDirectoryOfPath(const char* path, std::string& out)
{
    out.clear();
    if (!path)
        return;
    const char* last = nullptr;
    // The scan starts at the second character, so a leading slash alone yields no folder: "/a.dat"
    // gives an empty result, "data/a.dat" gives "data/". Testing *path keeps an empty string from
    // being read past its end.
    for (const char* c = path + 1; *path && *c; ++c)
        if (IsSeparator(*c))
            last = c;
    if (last)
        out.assign(path, last + 1);
}

const char* GetFileNameFromPath(const char* path)
{
    if (!path)
        return nullptr;
    // Splits at the same separator as GetDirectoryOfPath, so both parts joined give the path
    // again; a trailing slash leaves an empty name.
    const char* name = path;
    for (const char* c = path + 1; *path && *c; ++c)
        if (IsSeparator(*c))
            name = c + 1;
    return name;
}

// Throws nothing: it logs and returns, so callers must handle the failure themselves.
void ThrowBadFileException(const char* name)
{
    DebugPrintf("ThrowBadFileException: %s\n", name ? name : "");
}
