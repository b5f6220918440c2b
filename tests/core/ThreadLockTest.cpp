// ctest-labels: threads
#include "core/MSThreadLock.h"
#include "core/StartThread.h"
#include "core/ThreadLockFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

// The count goes 0, 1, 2, 1, 0 here, and Unlock returns true only for the call that brings it to
// zero. A caller can so tell a nested release from the one that frees the lock.
TEST(MSThreadLock, CountsRecursiveLocksAndReportsTheLastUnlock)
{
    CMSThreadLock lock;
    EXPECT_FALSE(lock.IsLocked());
    ASSERT_TRUE(lock.Lock(true));
    ASSERT_TRUE(lock.Lock(false)); // the holder may lock again, even without waiting
    EXPECT_EQ(lock.GetLockCount(), 2);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(lock.Unlock()); // another lock is still outstanding
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_FALSE(lock.Unlock()); // unmatched: reported, nothing released
    EXPECT_EQ(lock.GetLockCount(), 0);
}

TEST(MSThreadLock, TryFromAnotherThreadFailsWhileHeldAndWaitBlocksUntilReleased)
{
    CMSThreadLock lock;
    ASSERT_TRUE(lock.Lock(true));
    // The try has to run on a second thread, because the holder itself would succeed by locking
    // recursively.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.Lock(false); }).get());

    std::atomic<bool> acquired{false};
    std::thread waiter(
        [&]
        {
            lock.Lock(true);
            acquired = true;
            lock.Unlock();
        });
    // Gives the waiter time to reach its blocking Lock. A waiter that starts late leaves the flag
    // false as well, so a slow machine cannot fail the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    EXPECT_TRUE(lock.Unlock());
    waiter.join();
    EXPECT_TRUE(acquired.load());

    EXPECT_TRUE(
        std::async(std::launch::async, [&] { return lock.Lock(false) && lock.Unlock(); }).get());
    EXPECT_FALSE(lock.IsLocked());
}

TEST(ThreadLockFactory, MakesMSThreadLocksAndNoneWhenEmptied)
{
    auto lock = CreateThreadLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_NE(dynamic_cast<CMSThreadLock*>(lock.get()), nullptr);

    // The factory is shared state, so the old one is kept and put back below; otherwise later
    // CreateThreadLock calls in this process would return null.
    const ThreadLockFactory previous = SetThreadLockFactory(nullptr);
    EXPECT_EQ(CreateThreadLock(), nullptr);
    EXPECT_EQ(SetThreadLockFactory(previous), nullptr);
    EXPECT_NE(CreateThreadLock(), nullptr);
}

TEST(StartThread, PriorityFractionMapsToLevels)
{
    const struct
    {
        float priority;
        int level;
    } cases[] = {{0.0f, -2}, {0.1f, -2}, {0.25f, -1}, {0.5f, 0}, {0.75f, 1},
                 {1.0f, 2},  {2.0f, 2},  {-1.0f, -2}, {NAN, -2}};
    // Fractions below 0 or above 1 end at the outer levels -2 and 2, and NaN also gives -2.
    for (const auto& c : cases)
        EXPECT_EQ(ThreadPriorityLevel(c.priority), c.level) << "priority " << c.priority;
}

TEST(StartThread, RunsTheFunctionWithItsDataOnAnotherThread)
{
    struct Start
    {
        std::promise<std::thread::id> ran;
    } start;
    ASSERT_TRUE(StartThread(
        [](void* data) { static_cast<Start*>(data)->ran.set_value(std::this_thread::get_id()); },
        &start, 0, 0.5f));
    // get() blocks until the started function has stored its thread id.
    EXPECT_NE(start.ran.get_future().get(), std::this_thread::get_id());
}
