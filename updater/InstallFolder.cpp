/*
 * Maps listed names to paths under one root folder and replaces files there through a temporary
 * file and a rename. LocalPath and CreateFolders both rest on IsInside, which compares real paths
 * with links resolved. InstallFile makes no such check itself: it takes its target as given, and
 * the target's folder must already exist, because the temporary file is created in it.
 */
#include "updater/InstallFolder.h"

#include "core/Crc32.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "updater/VersionFile.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace updater
{
namespace
{

// Empty when the path does not exist or cannot be resolved. realpath allocates its result with
// malloc, hence the free.
std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out(real);
    std::free(real);
    return out;
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". Both "/" and "." are their own parents,
// which is how the climb in IsInside knows it has reached the top.
std::string Parent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count)
{
    // write may take fewer bytes than asked, so the rest is offered again until nothing is left.
    while (count > 0)
    {
        const ssize_t written = ::write(fd, bytes, count);
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

} // namespace

CInstallFolder::CInstallFolder(std::string root) : m_Root(std::move(root))
{
    // A lone "/" is kept, since stripping it would leave an empty root.
    while (m_Root.size() > 1 && m_Root.back() == '/')
        m_Root.pop_back();
}

bool CInstallFolder::IsInside(const std::string& path) const
{
    const std::string root = RealPath(m_Root);
    if (root.empty())
        return false;
    std::string existing = path;
    struct stat info;
    // Climbs to the deepest part that exists. lstat also counts a dangling link as existing;
    // RealPath then fails on it and the path is refused, instead of the climb passing over the
    // link.
    while (::lstat(existing.c_str(), &info) != 0)
    {
        const std::string parent = Parent(existing);
        if (parent == existing)
            return false;
        existing = parent;
    }
    const std::string real = RealPath(existing);
    if (real.empty())
        return false;
    // The added slash makes the match end at a folder boundary: with root "/games/a", the path
    // "/games/ab" is not inside.
    return real == root || real.compare(0, root.size() + 1, root + "/") == 0;
}

bool CInstallFolder::LocalPath(const std::string& name, std::string& out) const
{
    if (!IsSafeEntryName(name))
        return false;
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    std::string resolved;
    platform::ResolvePath((m_Root + "/" + relative).c_str(), resolved);
    // The folder of the file must lie inside; the file itself may be a link,
    // which a rename replaces rather than follows.
    if (!IsInside(Parent(resolved)))
    {
        DebugPrintf("CInstallFolder: %s leads outside %s\n", name.c_str(), m_Root.c_str());
        return false;
    }
    out = resolved;
    return true;
}

bool CInstallFolder::CreateFolders(const std::string& folder) const
{
    // Checked before creation so that no folder is made through a link leading out, and again
    // afterwards, when the whole path exists and can be resolved.
    if (!IsInside(folder))
    {
        DebugPrintf("CInstallFolder: %s leads outside %s\n", folder.c_str(), m_Root.c_str());
        return false;
    }
    if (!platform::CreateFolders(folder))
        return false;
    return IsInside(folder);
}

bool Crc32OfFile(const std::string& path, uint32_t& crc)
{
    // Not through a link, and without waiting on a FIFO's writer: only a
    // regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // The open descriptor is examined, not the path, so the file tested is the very one read
    // below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return false;
    }
    // An empty file yields 0. When a read fails midway, crc holds a partial value, so it counts
    // only if the function returns true.
    crc = 0;
    std::vector<uint8_t> block(65536);
    bool ok = true;
    for (;;)
    {
        const ssize_t count = ::read(fd, block.data(), block.size());
        if (count == 0)
            break;
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        crc = UpdateCrc32(crc, block.data(), int(count));
    }
    ::close(fd);
    return ok;
}

// The name may be a whole path; its last part is used, cut to 100 bytes so that the additions
// still fit the usual file name limit. mkstemp writes the final name into pattern. With fdOut the
// caller owns the open descriptor and must close it; without it the empty file stays behind,
// closed.
std::string MakeTemporaryFile(const std::string& folder, const std::string& name, int* fdOut)
{
    const size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() > 100)
        base.resize(100);
    std::string pattern = folder + "/." + base + ".part-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return std::string();
    ::fchmod(fd, 0600);
    if (fdOut)
        *fdOut = fd;
    else
        ::close(fd);
    return pattern;
}

EInstallResult InstallFile(const std::string& source, bool compressed, const std::string& target,
                           int64_t expectedSize, uint32_t expectedCrc, bool executable)
{
    std::FILE* input = std::fopen(source.c_str(), "rb");
    if (!input)
        return EInstallResult::CannotRead;
    int fd = -1;
    // Beside the target, the file is on the same file system, which rename needs to replace the
    // target in one step.
    const std::string temporary = MakeTemporaryFile(Parent(target), target, &fd);
    if (temporary.empty())
    {
        std::fclose(input);
        return EInstallResult::CannotWrite;
    }

    // The first failure stays in result: the later steps run only while it is Ok, apart from the
    // clean-up.
    EInstallResult result = EInstallResult::Ok;
    uint32_t crc = 0;
    int64_t written = 0;
    std::vector<uint8_t> block(16384);
    auto take = [&](const uint8_t* bytes, size_t count)
    {
        // Tested before writing, so the temporary file never outgrows the listed size: with 100
        // expected and 90 written, a block of 20 is refused whole.
        if (written + int64_t(count) > expectedSize)
        {
            result = EInstallResult::TooLarge;
            return false;
        }
        if (!WriteAll(fd, bytes, count))
        {
            result = EInstallResult::CannotWrite;
            return false;
        }
        crc = UpdateCrc32(crc, bytes, int(count));
        written += int64_t(count);
        return true;
    };
    if (compressed)
    {
        int status = BZ_OK;
        BZFILE* reader = BZ2_bzReadOpen(&status, input, 0, 0, nullptr, 0);
        if (status != BZ_OK)
            result = EInstallResult::Damaged;
        while (result == EInstallResult::Ok && status == BZ_OK)
        {
            const int count = BZ2_bzRead(&status, reader, block.data(), int(block.size()));
            // The call that reports the end of the stream can still deliver the last bytes, so
            // they are taken for that status too.
            if ((status == BZ_OK || status == BZ_STREAM_END) && count > 0)
                take(block.data(), size_t(count));
        }
        // A stream cut short ends the loop with an error status instead of BZ_STREAM_END and lands
        // here.
        if (result == EInstallResult::Ok && status != BZ_STREAM_END)
            result = EInstallResult::Damaged;
        int closeStatus = BZ_OK;
        if (reader)
            BZ2_bzReadClose(&closeStatus, reader);
    }
    else
    {
        size_t count;
        while (result == EInstallResult::Ok &&
               (count = std::fread(block.data(), 1, block.size(), input)) > 0)
            take(block.data(), count);
        if (result == EInstallResult::Ok && std::ferror(input))
            result = EInstallResult::CannotRead;
    }
    std::fclose(input);
    // Only content that is too short can get here, as take has already refused any excess.
    if (result == EInstallResult::Ok && written != expectedSize)
        result = EInstallResult::WrongSize;
    if (result == EInstallResult::Ok && crc != expectedCrc)
        result = EInstallResult::WrongCrc;

    if (result == EInstallResult::Ok)
    {
        // The permission bits of the regular file replaced (never those of
        // what a link points at, and never set-id or sticky bits).
        struct stat old;
        mode_t mode = executable ? 0755 : 0644;
        if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            mode = old.st_mode & 0777;
        // Mode and content are settled and flushed before the rename, so the target's name does
        // not come to point at data still unwritten.
        if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
            result = EInstallResult::CannotWrite;
    }
    // close stands first in the condition so that it runs after a failure too; its own error
    // counts, since a write error may surface only here.
    if (::close(fd) != 0 && result == EInstallResult::Ok)
        result = EInstallResult::CannotWrite;
    if (result == EInstallResult::Ok && ::rename(temporary.c_str(), target.c_str()) != 0)
        result = EInstallResult::CannotWrite;
    if (result != EInstallResult::Ok)
        ::unlink(temporary.c_str());
    return result;
}

} // namespace updater
