// ctest-labels: threads
#include "platform/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using platform::PeriodicTimer;

TEST(PeriodicTimer, CallsRepeatedlyOnItsOwnThreadUntilStopped)
{
    // Declared before the flags the callback captures by reference, so Stop has to run before the
    // test ends: the flags are destroyed first.
    PeriodicTimer timer;
    std::atomic<int> calls{0};
    // Only a callback on the starting thread clears it, so a single wrong call among many is still
    // seen at the end.
    std::atomic<bool> otherThread{true};
    const auto mainThread = std::this_thread::get_id();
    ASSERT_TRUE(timer.Start(2,
                            [&]
                            {
                                if (std::this_thread::get_id() == mainThread)
                                    otherThread = false;
                                ++calls;
                            }));
    EXPECT_FALSE(timer.Start(2, [] {})); // already running
    // Gives up after 2000 sleeps, so a timer that never fires fails the count below instead of
    // hanging.
    for (int i = 0; i < 2000 && calls.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_GE(calls.load(), 3);
    EXPECT_TRUE(otherThread.load());
    const int after = calls.load();
    // Five periods of 2 ms: a thread still running after Stop would raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls.load(), after);
}

TEST(PeriodicTimer, StopWaitsForTheCallInProgress)
{
    PeriodicTimer timer;
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    ASSERT_TRUE(timer.Start(1,
                            [&]
                            {
                                inside = true;
                                // Much longer than the polling step below, so Stop arrives while
                                // this call is still asleep.
                                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                finished = true;
                            }));
    while (!inside.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.Stop();
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(timer.Start(1, [] {})); // restartable
}
