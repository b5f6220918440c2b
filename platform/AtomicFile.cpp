/*
 * Writes the bytes to a uniquely named file beside the target and renames it over the target once
 * everything is on disk, so a reader opening the path finds either the old contents or the new.
 * The order is fixed: write, set permissions, flush, close, rename, then sync the folder. Each
 * failing step reports through one helper, and from the first write to the rename it also removes
 * the temporary file.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{
// Returns false so that a caller can report and leave in one statement; a null errorText skips the
// message.
bool Fail(std::string* errorText, const char* what, int error)
{
    if (errorText)
        *errorText = std::string(what) + ": " + std::strerror(error);
    return false;
}

// "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives "." for the working directory.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable; a folder that cannot be synced (some
// file systems refuse) does not undo a completed replacement.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

bool WriteFileAtomically(const std::string& path, const void* bytes, size_t count,
                         std::string* errorText)
{
    // The suffix is added to the full path because rename only replaces a file within one file
    // system.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(errorText, "create temporary file", errno);

    auto abandon = [&](const char* what)
    {
        // Saved first, since close and unlink can overwrite errno.
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(errorText, what, error);
    };

    const char* data = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count)
    {
        // A write may take fewer bytes than asked: with 10 to write and 4 taken, the next round
        // starts at offset 4 for 6.
        const ssize_t put = ::write(fd, data + done, count - done);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return abandon("write");
        }
        if (put == 0)
        {
            // A write of zero bytes sets no errno, so one is supplied; looping on instead might
            // never end.
            errno = EIO;
            return abandon("write");
        }
        done += static_cast<size_t>(put);
    }

    // mkostemp creates the file for the owner only; a replaced file keeps
    // its permissions, a new one gets the usual ones.
    struct stat old;
    mode_t mode = 0644;
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    if (::stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    if (::fchmod(fd, mode) != 0)
        return abandon("set permissions");
    // Flushed before the rename, or a crash could leave the new name on incomplete data.
    if (::fsync(fd) != 0)
        return abandon("flush to disk");
    // The descriptor is not to be closed again after a failed close, so this path cleans up
    // without abandon.
    if (::close(fd) != 0)
    {
        const int error = errno;
        ::unlink(temp.c_str());
        return Fail(errorText, "close", error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
    {
        const int error = errno;
        ::unlink(temp.c_str());
        return Fail(errorText, "rename", error);
    }
    SyncFolder(FolderOf(path));
    return true;
}

} // namespace platform
