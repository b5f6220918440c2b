#pragma once

#include <cstdint>
#include <string>

namespace platform
{

// Keeps one running copy of the game per user. The running game holds an
// exclusive lock on "<name>.lock" and listens on the UNIX socket
// "<name>.sock" beside it; a second start finds the lock taken, connects to
// the socket to ask the running game to raise its window, and ends.
class SingleInstance
{
public:
    enum class Result
    {
        Acquired,       // this process is the running game
        AlreadyRunning, // another process holds the lock
        Failed,         // no lock could be made; the game runs unguarded
    };

    // `folder` holds the lock and the socket; `name` is the file stem.
    SingleInstance(std::string folder, std::string name);
    ~SingleInstance(); // stops listening and releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The per-user folder for the lock: $XDG_RUNTIME_DIR, else the save
    // folder of gameFolderName (created when missing).
    static bool GetDefaultFolder(const char* gameFolderName, std::string& out);

    Result Acquire();
    bool IsHeld() const { return m_LockFd >= 0; }

    // Second start: asks the running game to raise its window. Retries for a
    // while (waitMs), as the running game may still be starting. True when
    // the request was delivered.
    bool SignalRunningInstance(uint32_t waitMs = 2000);

    // Running game: true when at least one raise request arrived since the
    // last call. Never blocks.
    bool TakeRaiseRequest();

    const std::string& GetLockPath() const { return m_LockPath; }
    const std::string& GetSocketPath() const { return m_SocketPath; }

private:
    bool Listen();

    std::string m_LockPath;
    std::string m_SocketPath;
    int m_LockFd = -1;
    int m_ListenFd = -1;
};

} // namespace platform
