// The Updater program itself: one launcher per user.

#include "platform/Process.h"
#include "tests/support/TempDir.h"
#include "tests/updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

// Polls every 20 ms. The condition is asked once more after the deadline, so one that came true
// during the last sleep still counts, and a limit of 0 seconds tests it once.
template <typename Condition>
bool WaitFor(Condition condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Points XDG_RUNTIME_DIR (where the per-user lock lives) at a folder of the
// test's own while it lives.
class ScopedRuntimeFolder
{
public:
    explicit ScopedRuntimeFolder(const std::filesystem::path& folder)
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Whether the variable existed is kept apart from its text, since an empty value is not
        // the same as none. The text is copied because setenv may invalidate what getenv returned.
        m_bHad = old != nullptr;
        if (old)
            m_Old = old;
        std::filesystem::create_directories(folder);
        // The XDG rules want this folder open to its owner only.
        chmod(folder.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~ScopedRuntimeFolder()
    {
        if (m_bHad)
            setenv("XDG_RUNTIME_DIR", m_Old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool m_bHad = false;
    std::string m_Old;
};

} // namespace

TEST(UpdaterProgram, ASecondStartRaisesTheFirstAndEnds)
{
    testing_support::TempDir dir;
    // Set before the programs start, since they inherit the environment. Declared after dir, so
    // the variable is restored before the folder is removed.
    ScopedRuntimeFolder runtime(dir.Path() / "run");
    const std::string firstLog = (dir.Path() / "first.log").string();
    platform::ProcessId first = 0;
    ASSERT_TRUE(platform::StartProcess(TESSARO_UPDATER_PATH, {}, &first, firstLog.c_str()));
    const std::filesystem::path socket = dir.Path() / "run" / "TessaroUpdater.sock";
    // The second start has to wait for the socket, or the two could race to be the first.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }, 20));

    platform::ProcessId second = 0;
    ASSERT_TRUE(platform::StartProcess(TESSARO_UPDATER_PATH, {}, &second,
                                       (dir.Path() / "second.log").c_str()));
    int code = -1;
    EXPECT_TRUE(platform::WaitForProcess(second, 20000, &code));
    EXPECT_EQ(code, 0);
    // The first program writes its log in its own time, so the log is read again until the line
    // appears.
    EXPECT_TRUE(WaitFor(
        [&]
        {
            return updater_tests::ReadFile(firstLog).find("a second start asked for the window") !=
                   std::string::npos;
        },
        20))
        << updater_tests::ReadFile(firstLog);

    // The session's request to end closes the window and the program.
    ::kill(first, SIGTERM);
    // Reset so that the second program's 0 cannot pass for the first one's.
    code = -1;
    EXPECT_TRUE(platform::WaitForProcess(first, 20000, &code));
    EXPECT_EQ(code, 0) << updater_tests::ReadFile(firstLog);
}
