// Runs the built program headless, as a player would start it.
#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace
{
// A file that does not exist yet reads as an empty string, since nothing can be copied from a
// stream that failed to open. WaitForLog relies on this while the started program has not yet made
// its log.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variables go into the test's own environment, so they must be set before Start for
        // the program to inherit them. The last argument 1 overwrites what an earlier test left
        // there, so each test points the program at its own m_Dir.
        std::string folder;
        ASSERT_TRUE(platform::GetProgramFolder(folder));
        m_Program = folder + "/Tessaro";
        ASSERT_TRUE(std::filesystem::exists(m_Program)) << m_Program;
        std::filesystem::create_directories(m_Dir.Path() / "run");
        std::filesystem::create_directories(m_Dir.Path() / "data");
        setenv("XDG_RUNTIME_DIR", (m_Dir.Path() / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_Dir.Path() / "data").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

    // The checks here are EXPECT because gtest's fatal assertions need a function that returns
    // void.
    platform::ProcessId Start(const char* logName)
    {
        platform::ProcessId id = 0;
        const std::string log = (m_Dir.Path() / logName).string();
        EXPECT_TRUE(platform::StartProcess(m_Program, {}, &id, log.c_str()));
        return id;
    }

    // Waits until the log holds `text`; false after the time-out.
    bool WaitForLog(const char* logName, const char* text, int timeoutMs = 30000)
    {
        // The steady clock keeps the time-out right when the system time is changed. The whole log
        // is read again every 20 ms, so text written in pieces is still found once it is complete.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ReadAll(m_Dir.Path() / logName).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The program gets 60 seconds to end by itself, then it is killed so that it does not outlive
    // the test. ADD_FAILURE does not return, so the caller still gets a code to compare with 0.
    int Stop(platform::ProcessId id)
    {
        ::kill(id, SIGTERM); // what closing the session does; SDL turns it into a close
        int code = -1;
        if (!platform::WaitForProcess(id, 60000, &code))
        {
            ::kill(id, SIGKILL);
            platform::WaitForProcess(id, 10000, &code);
            ADD_FAILURE() << "the program did not end";
        }
        return code;
    }

    // gtest builds a new fixture for each test, so the same log name in two tests means two
    // different files.
    testing_support::TempDir m_Dir;
    std::string m_Program;
};
} // namespace

TEST_F(Program, StartsHeadlessAndEndsCleanlyWhenClosed)
{
    const platform::ProcessId id = Start("game.log");
    ASSERT_TRUE(WaitForLog("game.log", "Adding Layer\n")) << ReadAll(m_Dir.Path() / "game.log");
    // The graphics device stands on the game window of the offscreen driver:
    // full screen by default, the 800 x 600 picture in the display's mode.
    const std::string started = ReadAll(m_Dir.Path() / "game.log");
    EXPECT_NE(started.find("CD3DRasterizer: full-screen device "), std::string::npos) << started;
    EXPECT_NE(started.find(", picture 800 x 600"), std::string::npos) << started;
    EXPECT_TRUE(std::filesystem::exists(m_Dir.Path() / "run/Tessaro Games.lock"));
    EXPECT_TRUE(std::filesystem::exists(m_Dir.Path() / "run/Tessaro Games.sock"));
    EXPECT_EQ(Stop(id), 0);
    // The log is read a second time because the quitting line comes after the copy in `started`
    // was taken.
    const std::string log = ReadAll(m_Dir.Path() / "game.log");
    EXPECT_NE(log.find("Program should quit normally now...\n"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(m_Dir.Path() / "run/Tessaro Games.sock"));
}

TEST_F(Program, SecondStartRaisesTheRunningGameAndEnds)
{
    const platform::ProcessId first = Start("first.log");
    ASSERT_TRUE(WaitForLog("first.log", "Adding Layer\n")) << ReadAll(m_Dir.Path() / "first.log");

    const platform::ProcessId second = Start("second.log");
    int code = -1;
    // No signal is sent to the second program: it must end by itself, and its log is read only
    // after that.
    ASSERT_TRUE(platform::WaitForProcess(second, 60000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_NE(ReadAll(m_Dir.Path() / "second.log").find("already running"), std::string::npos);
    // The first program writes its line in its own time, so this polls instead of reading once.
    EXPECT_TRUE(WaitForLog("first.log", "raising it"));

    EXPECT_EQ(Stop(first), 0);
    // With the first gone the lock is free again.
    const platform::ProcessId third = Start("third.log");
    EXPECT_TRUE(WaitForLog("third.log", "Adding Layer\n"));
    EXPECT_EQ(Stop(third), 0);
}

namespace
{
// Every file under the folder with its size and last write time.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>>
Listing(const std::filesystem::path& folder)
{
    std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> files;
    // Only regular files are listed, under paths relative to the folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).string()] = {entry.file_size(),
                                                                       entry.last_write_time()};
    return files;
}
} // namespace

TEST_F(Program, AStartLeavesTheGamesDataFolderAsItWas)
{
    // An installed game's folder may not be written: what the game reads
    // converted (the menu's sparkle, its picture) ships converted.
    const std::filesystem::path data = std::filesystem::path(m_Program).parent_path() / "data";
    const auto before = Listing(data);
    const platform::ProcessId id = Start("game.log");
    ASSERT_TRUE(WaitForLog("game.log", "CAssetPreloader...Done."))
        << ReadAll(m_Dir.Path() / "game.log");
    // Leaves time for a late write after preloading is done.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(Stop(id), 0);
    const std::string log = ReadAll(m_Dir.Path() / "game.log");
    EXPECT_EQ(log.find("Saving File"), std::string::npos) << log;
    // Equal maps mean no file was added, removed, resized or rewritten, as the write times are
    // compared too.
    EXPECT_TRUE(Listing(data) == before);
}
