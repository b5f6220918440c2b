/*
 * Locates the user's data, save, program and working folders, and maps data paths written with any
 * letter case or slash onto a case-sensitive file system. Folder texts come from the environment,
 * with the password database as the fallback for home; building them creates nothing on disk,
 * which is left to CreateFolders. Relative paths depend on the process-wide working folder, so
 * SetCurrentFolder changes what ResolvePath finds.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform
{
namespace
{
bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.empty() ? "." : path.c_str(), &info) == 0;
}

char FoldAscii(char c)
{
    // Only ASCII letters fold, whatever the locale; the bytes of other UTF-8 characters must match
    // exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    }
    // At least one text has ended here, so this is true only when both have: "ui" does not match
    // "uix".
    return *a == *b;
}

// The entry of `folder` whose name equals `name` without regard to case.
// When several do, the smallest by byte order, so the choice is stable.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& out)
{
    // ResolvePath passes an empty folder for the first component of a relative path; opendir would
    // fail on an empty text.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir))
    {
        if (!EqualNoCase(entry->d_name, name.c_str()))
            continue;
        // The order of readdir is unspecified, hence the comparison: of "Data" and "DATA", "DATA"
        // wins because 'A' sorts before 'a'.
        if (!found || std::strcmp(entry->d_name, out.c_str()) < 0)
            out = entry->d_name;
        found = true;
    }
    ::closedir(dir);
    return found;
}

bool HomeFolder(std::string& out)
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
    {
        out = home;
        return true;
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry && entry->pw_dir && entry->pw_dir[0] == '/')
    {
        out = entry->pw_dir;
        return true;
    }
    return false;
}
} // namespace

bool GetMyGamesFolder(std::string& out)
{
    out.clear();
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (dataHome && dataHome[0] == '/')
    {
        out = dataHome;
    }
    else
    {
        std::string home;
        if (!HomeFolder(home))
            return false;
        out = home + "/.local/share";
    }
    // Lets callers append "/" without doubling it, while a lone "/" stays the root: "/home/u//"
    // becomes "/home/u".
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
}

bool GetSaveFolder(const char* gameFolderName, std::string& out)
{
    std::string base;
    const bool found = GetMyGamesFolder(base);
    out = base.empty() ? std::string() : base + "/";
    out += "Ombrel Games/";
    out += gameFolderName ? gameFolderName : "";
    out += "/";
    return found;
}

bool ResolvePath(const char* path, std::string& out)
{
    out.clear();
    if (!path || !*path)
        return false;
    std::string given = path;
    for (char& c : given)
    {
        if (c == '\\')
            c = '/';
    }
    // A path that exists as given is returned without listing any folder, repeated slashes
    // included.
    if (Exists(given))
    {
        out = given;
        return true;
    }

    std::vector<std::string> parts;
    size_t start = 0;
    // Empty pieces are skipped, so "a//b/" yields "a" and "b"; the leading and trailing slashes
    // are remembered separately below.
    while (start <= given.size())
    {
        size_t end = given.find('/', start);
        if (end == std::string::npos)
            end = given.size();
        if (end > start)
            parts.push_back(given.substr(start, end - start));
        start = end + 1;
    }
    const bool absolute = given.front() == '/';
    const bool trailingSlash = given.size() > 1 && given.back() == '/';

    std::string resolved = absolute ? "/" : "";
    auto append = [&resolved](const std::string& part)
    {
        if (!resolved.empty() && resolved.back() != '/')
            resolved += '/';
        resolved += part;
    };
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const std::string& part = parts[i];
        std::string candidate = resolved;
        if (!candidate.empty() && candidate.back() != '/')
            candidate += '/';
        candidate += part;
        std::string match;
        // "." and ".." are kept without a lookup; the final Exists call still judges the whole
        // path.
        if (part == "." || part == ".." || Exists(candidate))
        {
            append(part);
        }
        else if (FindNoCase(resolved, part, match))
        {
            append(match);
        }
        else
        {
            // Nothing can exist below a missing component, so the search ends: with only "Data/UI"
            // present, "data/ui/new.txt" gives "Data/UI/new.txt" and false.
            for (size_t j = i; j < parts.size(); ++j)
                append(parts[j]);
            if (trailingSlash)
                resolved += '/';
            out = resolved;
            return false;
        }
    }
    if (trailingSlash)
        resolved += '/';
    out = resolved;
    return Exists(out);
}

bool GetProgramFolder(std::string& out)
{
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink cuts silently and adds no terminator, so a result filling all the offered bytes
    // counts as cut.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size() - 1)
        return false;
    out.assign(buffer.data(), static_cast<size_t>(length));
    const size_t slash = out.rfind('/');
    if (slash == std::string::npos)
        return false;
    out.resize(slash == 0 ? 1 : slash);
    return true;
}

bool GetCurrentFolder(std::string& out)
{
    std::vector<char> buffer(4096);
    if (!::getcwd(buffer.data(), buffer.size()))
        return false;
    out = buffer.data();
    return true;
}

bool SetCurrentFolder(const char* path)
{
    return path && ::chdir(path) == 0;
}

bool CreateFolders(const std::string& path)
{
    if (path.empty())
        return false;
    // Starting at 1 avoids an empty prefix for an absolute path; "a/b" makes "a", then "a/b".
    for (size_t pos = 1; pos <= path.size(); ++pos)
    {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also reported for a plain file, so the end result must be checked to be a folder.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace platform
