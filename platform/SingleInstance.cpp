#include "platform/SingleInstance.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform
{
namespace
{
bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}
} // namespace

SingleInstance::SingleInstance(std::string folder, std::string name)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    m_LockPath = folder + name + ".lock";
    m_SocketPath = folder + name + ".sock";
}

SingleInstance::~SingleInstance()
{
    if (m_ListenFd >= 0)
    {
        ::close(m_ListenFd);
        // Removed while the lock is still held, so no newcomer's socket goes.
        ::unlink(m_SocketPath.c_str());
    }
    if (m_LockFd >= 0)
        ::close(m_LockFd); // releases the lock; the file stays for the next start
}

bool SingleInstance::GetDefaultFolder(const char* gameFolderName, std::string& out)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
    {
        out = runtime;
        return true;
    }
    const bool found = GetSaveFolder(gameFolderName, out);
    return CreateFolders(out) && found;
}

SingleInstance::Result SingleInstance::Acquire()
{
    if (m_LockFd >= 0)
        return Result::Acquired;
    // Close-on-exec: a program the game starts (the updater) must not
    // inherit the lock, or it would keep the next game from starting.
    const int fd = ::open(m_LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::AlreadyRunning : Result::Failed;
    }
    m_LockFd = fd;
    Listen(); // without the socket the game still runs; a second start cannot raise it
    return Result::Acquired;
}

bool SingleInstance::Listen()
{
    sockaddr_un address;
    if (!MakeAddress(m_SocketPath, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // We hold the lock, so a socket file left here belongs to a game that
    // ended without cleaning up.
    ::unlink(m_SocketPath.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 8) != 0)
    {
        ::close(fd);
        return false;
    }
    m_ListenFd = fd;
    return true;
}

bool SingleInstance::SignalRunningInstance(uint32_t waitMs)
{
    sockaddr_un address;
    if (!MakeAddress(m_SocketPath, address))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const int result =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        ::close(fd);
        if (result == 0)
            return true; // the connection itself is the request
        if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SingleInstance::TakeRaiseRequest()
{
    if (m_ListenFd < 0)
        return false;
    bool requested = false;
    for (;;)
    {
        const int fd = ::accept4(m_ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            break;
        ::close(fd);
        requested = true;
    }
    return requested;
}

} // namespace platform
