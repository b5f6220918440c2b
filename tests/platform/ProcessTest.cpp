/*
 * Starts real system programs directly and checks what they received, how they ended and where
 * their output went. The programs do the checking: test(1) reports through its exit code whether
 * its arguments arrived whole, and printf writes them to a file. A start fills in the process id,
 * which the wait then uses to fetch the exit code.
 */
#include "platform/Process.h"

#include "tests/support/TempDir.h"

#include <cerrno>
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

    // Unequal strings make test(1) exit with 1, so the 0 above was the program's own answer.
    ASSERT_TRUE(platform::StartProcess("/usr/bin/test", {"a", "=", "b"}, &id));
    ASSERT_TRUE(platform::WaitForProcess(id, 10000, &code));
    EXPECT_EQ(code, 1);
}

TEST(PlatformProcess, AProgramThatCannotStartSaysWhy)
{
    testing_support::TempDir dir;
    // A file that is there but may not be run.
    const std::string plain = (dir.Path() / "plain").string();
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is started.
    std::ofstream(plain) << "not a program\n";
    const struct
    {
        std::string program;
        int error;
    } cases[] = {
        {"/nonexistent/program", ENOENT},
        {(dir.Path() / "missing").string(), ENOENT},
        {plain, EACCES},
        {"", EINVAL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        // Cleared so that an error left by an earlier case cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(platform::StartProcess(c.program, {}));
        EXPECT_EQ(errno, c.error);
    }
}

TEST(PlatformProcess, OutputCanGoToAFile)
{
    testing_support::TempDir dir;
    const std::string log = (dir.Path() / "out.txt").string();
    platform::ProcessId id = 0;
    // printf repeats its format for each argument left over, giving "a b|c|"; a split at the space
    // would give "a|b|c|".
    ASSERT_TRUE(platform::StartProcess("/usr/bin/printf", {"%s|", "a b", "c"}, &id, log.c_str()));
    int code = -1;
    ASSERT_TRUE(platform::WaitForProcess(id, 10000, &code));
    EXPECT_EQ(code, 0);
    // Read only after the wait, when the program has written everything.
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "a b|c|");
}
