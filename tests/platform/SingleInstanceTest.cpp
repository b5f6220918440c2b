/*
 * Checks the lock that lets one copy of the game run per folder and name, and the signal by which
 * a later copy asks the first to come forward. Several objects in one process stand in for several
 * copies, and a temporary folder keeps each test's lock and socket apart. The holder must have
 * acquired the lock before another object's signal is answered.
 */
#include "platform/SingleInstance.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::SingleInstance;

TEST(PlatformSingleInstance, SecondStartSignalsTheRunningOne)
{
    testing_support::TempDir dir;
    SingleInstance running(dir.Path().string(), "Tessaro Games");
    ASSERT_EQ(running.Acquire(), SingleInstance::Result::Acquired);
    EXPECT_FALSE(running.TakeRaiseRequest());

    SingleInstance second(dir.Path().string(), "Tessaro Games");
    EXPECT_EQ(second.Acquire(), SingleInstance::Result::AlreadyRunning);
    // Being refused must not leave the second object believing it owns the lock; it can still
    // signal.
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(second.SignalRunningInstance());
    EXPECT_TRUE(running.TakeRaiseRequest());
    EXPECT_FALSE(running.TakeRaiseRequest()); // one request, taken once
}

TEST(PlatformSingleInstance, LockIsFreeAgainAfterTheGameEnds)
{
    testing_support::TempDir dir;
    {
        // The inner scope ends this object's life, and its destructor has to give up the lock
        // before the next one asks.
        SingleInstance first(dir.Path().string(), "game");
        ASSERT_EQ(first.Acquire(), SingleInstance::Result::Acquired);
    }
    SingleInstance next(dir.Path().string(), "game");
    EXPECT_EQ(next.Acquire(), SingleInstance::Result::Acquired);
    // Its own socket replaced the old one and answers.
    SingleInstance probe(dir.Path().string(), "game");
    // The probe never acquires anything, so signalling does not depend on a failed Acquire first.
    EXPECT_TRUE(probe.SignalRunningInstance());
    EXPECT_TRUE(next.TakeRaiseRequest());
}

TEST(PlatformSingleInstance, StaleSocketWithoutARunningGameIsNotAnswered)
{
    testing_support::TempDir dir;
    SingleInstance lonely(dir.Path().string(), "game");
    // Nobody listens: the signal gives up instead of hanging.
    EXPECT_FALSE(lonely.SignalRunningInstance(100));
}

TEST(PlatformSingleInstance, UnusableFolderFails)
{
    SingleInstance nowhere("/nonexistent/folder", "game");
    EXPECT_EQ(nowhere.Acquire(), SingleInstance::Result::Failed);
}

TEST(PlatformSingleInstance, DefaultFolderIsTheRuntimeFolderElseTheSaveFolder)
{
    testing_support::TempDir dir;
    const std::string runtime = (dir.Path() / "run").string();
    const std::string data = (dir.Path() / "data").string();
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string folder;
    EXPECT_TRUE(SingleInstance::GetDefaultFolder("Tessaro Games", folder));
    // The runtime folder wins while both variables are set, and comes back exactly as given, with
    // no subfolder added.
    EXPECT_EQ(folder, runtime);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(SingleInstance::GetDefaultFolder("Tessaro Games", folder));
    EXPECT_EQ(folder, data + "/Ombrel Games/Tessaro Games/");
    // Nothing in the test makes this folder, so the call itself has to.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}
