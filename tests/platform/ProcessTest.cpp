#include "platform/Process.h"

#include "tests/support/TempDir.h"

#include <fstream>

#include <gtest/gtest.h>

TEST(PlatformProcess, ArgumentsReachTheProgramUnchanged)
{
    // test(1) compares its arguments: a shell would have split or run these.
    const std::string tricky = "a b; exit 7 $(false) 'q' \"*\"";
    platform::ProcessId id = 0;
    ASSERT_TRUE(platform::StartProcess("/usr/bin/test", {tricky, "=", tricky}, &id));
    int code = -1;
    ASSERT_TRUE(platform::WaitForProcess(id, 10000, &code));
    EXPECT_EQ(code, 0);

    ASSERT_TRUE(platform::StartProcess("/usr/bin/test", {"a", "=", "b"}, &id));
    ASSERT_TRUE(platform::WaitForProcess(id, 10000, &code));
    EXPECT_EQ(code, 1);
}

TEST(PlatformProcess, MissingProgramDoesNotStart)
{
    EXPECT_FALSE(platform::StartProcess("/nonexistent/program", {}));
    EXPECT_FALSE(platform::StartProcess("", {}));
}

TEST(PlatformProcess, OutputCanGoToAFile)
{
    testing_support::TempDir dir;
    const std::string log = (dir.Path() / "out.txt").string();
    platform::ProcessId id = 0;
    ASSERT_TRUE(platform::StartProcess("/usr/bin/printf", {"%s|", "a b", "c"}, &id, log.c_str()));
    int code = -1;
    ASSERT_TRUE(platform::WaitForProcess(id, 10000, &code));
    EXPECT_EQ(code, 0);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "a b|c|");
}
