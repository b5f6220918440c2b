#include "platform/Process.h"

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
