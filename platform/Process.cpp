/*
 * Starts child processes with posix_spawn and waits for them by polling. The caller keeps the id
 * from StartProcess and hands it to WaitForProcess.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace platform
{

bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  ProcessId* outId, const char* outputPath)
{
    if (program.empty())
    {
        errno = EINVAL;
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // The argument list must end in a null pointer; the others point into program and args, which
    // outlive the spawn call.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // Standard error is made a copy of standard output after the file is opened, so both go to the
    // same file.
    if (outputPath)
    {
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath,
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = 0;
    const int result =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
    {
        // posix_spawn returns its reason instead of setting errno.
        errno = result;
        return false;
    }
    if (outId)
        *outId = pid;
    return true;
}

bool WaitForProcess(ProcessId id, uint32_t timeoutMs, int* exitCode)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        int status = 0;
        // WNOHANG returns 0 while the child is still running. A successful wait also collects the
        // child, so its exit code can be had only once.
        const pid_t result = ::waitpid(id, &status, WNOHANG);
        if (result == id)
        {
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (result < 0 && errno != EINTR)
            return false;
        // Tested after waitpid, so a timeout of 0 still checks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace platform
