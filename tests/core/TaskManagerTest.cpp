// ctest-labels: threads
#include "core/TaskManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a test task reports; outlives the task so a test can see its deletion.
struct TaskProbe
{
    std::atomic<int> ticks{0};
    std::atomic<bool> deleted{false};
    std::mutex mutex;
    std::vector<float> seconds;
    std::thread::id thread;
};

class CProbeTask : public CTaskObject
{
public:
    explicit CProbeTask(TaskProbe& probe) : m_Probe(probe) {}
    ~CProbeTask() override { m_Probe.deleted = true; }
    void Tick(float seconds) override
    {
        {
            std::scoped_lock lock(m_Probe.mutex);
            m_Probe.seconds.push_back(seconds);
            m_Probe.thread = std::this_thread::get_id();
        }
        ++m_Probe.ticks;
    }

private:
    TaskProbe& m_Probe;
};

// Keeps the manager's thread inside its Tick until released, so tasks added
// meanwhile are certain to be still pending.
class CBlockingTask : public CTaskObject
{
public:
    CBlockingTask(std::atomic<bool>& entered, std::atomic<bool>& release)
        : m_Entered(entered), m_Release(release)
    {
    }
    void Tick(float) override
    {
        m_Entered = true;
        while (!m_Release.load())
            std::this_thread::sleep_for(1ms);
    }

private:
    std::atomic<bool>& m_Entered;
    std::atomic<bool>& m_Release;
};

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = Clock::now() + limit;
    while (!condition())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::unique_ptr<CTaskObject> Probe(TaskProbe& probe)
{
    return std::make_unique<CProbeTask>(probe);
}
} // namespace

TEST(TaskManager, IdsCountUpInAddOrderIncludingOwnThreadTasks)
{
    // The probes outlive the manager, whose thread ticks their tasks to the end.
    TaskProbe a, b, c, d;
    CTaskManager manager;
    EXPECT_EQ(manager.AddTask(nullptr, false, false, 0.5f), -1);
    EXPECT_EQ(manager.AddTask(Probe(a), false, false, 0.5f), 0);
    EXPECT_EQ(manager.AddTask(Probe(b), true, true, 0.5f), 1);
    EXPECT_EQ(manager.AddTask(Probe(c), true, false, 0.5f), 2);
    EXPECT_TRUE(manager.RemoveTask(1, true));
    EXPECT_EQ(manager.AddTask(Probe(d), false, false, 0.5f), 3); // never reused
}

TEST(TaskManager, ManagerThreadTicksAboutEveryTenMilliseconds)
{
    CTaskManager manager;
    TaskProbe probe;
    const int32_t id = manager.AddTask(Probe(probe), false, false, 0.5f);
    ASSERT_TRUE(WaitFor([&] { return probe.ticks.load() >= 3; }));

    const int before = probe.ticks.load();
    const auto start = Clock::now();
    std::this_thread::sleep_for(200ms);
    const int during = probe.ticks.load() - before;
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Every pass sleeps 10 ms, so the window holds at most one pass per 10 ms;
    // a loaded machine may give fewer, but never none.
    EXPECT_GE(during, 1);
    EXPECT_LE(during, elapsedMs / 10 + 2);

    ASSERT_TRUE(manager.RemoveTask(id, true));
    std::scoped_lock lock(probe.mutex);
    EXPECT_NE(probe.thread, std::this_thread::get_id());
    // Each pass passes the time since the previous one, its sleep included.
    for (size_t i = 1; i < probe.seconds.size(); ++i)
        EXPECT_GE(probe.seconds[i], 0.009f) << "tick " << i;
}

// With no task the manager's thread sleeps until one is added: each task
// added to an idle manager wakes it and is ticked, and its removal with
// wait returns once the manager deleted it.
TEST(TaskManager, AnIdleManagerWakesForEachTaskAdded)
{
    CTaskManager manager;
    for (int round = 0; round < 3; ++round)
    {
        // Time for the thread to find nothing to do and wait.
        std::this_thread::sleep_for(30ms);
        TaskProbe probe;
        const int32_t id = manager.AddTask(Probe(probe), true, false, 0.5f);
        ASSERT_TRUE(WaitFor([&] { return probe.ticks.load() >= 1; })) << "round " << round;
        EXPECT_TRUE(manager.RemoveTask(id, true));
        EXPECT_TRUE(probe.deleted.load()) << "round " << round;
    }
}

TEST(TaskManager, RemovingAPendingTaskDeletesItAtOnce)
{
    std::atomic<bool> entered{false}, release{false};
    CTaskManager manager;
    manager.AddTask(std::make_unique<CBlockingTask>(entered, release), false, false, 0.5f);
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));

    TaskProbe probe;
    const int32_t id = manager.AddTask(Probe(probe), true, false, 0.5f);
    EXPECT_TRUE(manager.IsTaskActive(id));
    EXPECT_TRUE(manager.RemoveTask(id, false));
    EXPECT_TRUE(probe.deleted.load());
    EXPECT_FALSE(manager.RemoveTask(id, false));
    EXPECT_FALSE(manager.IsTaskActive(id));
    EXPECT_EQ(manager.GetTask(id), nullptr);
    release = true;
    EXPECT_EQ(probe.ticks.load(), 0);
}

TEST(TaskManager, RemovingATickedTaskWithWaitReturnsAfterItsDeletion)
{
    CTaskManager manager;
    TaskProbe probe;
    const int32_t id = manager.AddTask(Probe(probe), true, false, 0.5f);
    ASSERT_TRUE(WaitFor([&] { return probe.ticks.load() >= 1; }));
    EXPECT_TRUE(manager.RemoveTask(id, true));
    EXPECT_TRUE(probe.deleted.load());
    EXPECT_FALSE(manager.IsTaskActive(id));
    EXPECT_FALSE(manager.RemoveTask(id, true)); // unknown by now: false at once
    EXPECT_FALSE(manager.RemoveTask(12345, true));
}

TEST(TaskManager, RemovingATickedTaskWithoutWaitLeavesDeletionToTheManager)
{
    CTaskManager manager;
    TaskProbe probe;
    const int32_t id = manager.AddTask(Probe(probe), false, false, 0.5f);
    ASSERT_TRUE(WaitFor([&] { return probe.ticks.load() >= 1; }));
    EXPECT_TRUE(manager.RemoveTask(id, false));
    EXPECT_FALSE(manager.IsTaskActive(id));
    EXPECT_EQ(manager.GetTask(id), nullptr);
    EXPECT_TRUE(WaitFor([&] { return probe.deleted.load(); }));
}

TEST(TaskManager, TaskHeldByACallerIsSkippedThenTickedAgain)
{
    CTaskManager manager;
    TaskProbe probe;
    const int32_t id = manager.AddTask(Probe(probe), true, false, 0.5f);
    ASSERT_TRUE(WaitFor([&] { return probe.ticks.load() >= 1; }));

    CTaskObject* task = manager.GetTask(id);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetTaskID(), id);
    const int held = probe.ticks.load();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(probe.ticks.load(), held); // the manager skipped it, without waiting
    EXPECT_TRUE(task->UnlockTask());
    EXPECT_TRUE(WaitFor([&] { return probe.ticks.load() > held; }));
    EXPECT_TRUE(manager.RemoveTask(id, true));
}

TEST(TaskManager, OwnThreadTaskRunsOnItsThreadAndStopsOnRemoval)
{
    CTaskManager manager;
    TaskProbe waited, left;
    const int32_t first = manager.AddTask(Probe(waited), true, true, 0.5f);
    const int32_t second = manager.AddTask(Probe(left), false, true, 0.25f);
    ASSERT_TRUE(WaitFor([&] { return waited.ticks.load() >= 2 && left.ticks.load() >= 2; }));
    {
        std::scoped_lock lock(waited.mutex);
        EXPECT_NE(waited.thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(manager.IsTaskActive(first));

    EXPECT_TRUE(manager.RemoveTask(first, true));
    EXPECT_TRUE(waited.deleted.load());
    EXPECT_FALSE(manager.IsTaskActive(first));

    EXPECT_TRUE(manager.RemoveTask(second, false));
    EXPECT_FALSE(manager.IsTaskActive(second));
    EXPECT_FALSE(manager.RemoveTask(second, false)); // already asked to stop
    EXPECT_TRUE(WaitFor([&] { return left.deleted.load(); }));
    manager.CleanUpFinishedThreads(0.1f);
}

// A task taken with GetTask is not deleted until it is given back, whether the
// manager's thread or the task's own thread deletes it.
TEST(TaskManager, HeldTaskOutlivesItsRemovalUntilUnlocked)
{
    for (const bool ownThread : {false, true})
    {
        for (const bool lockWanted : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << "own thread " << ownThread << ", lock " << lockWanted);
            CTaskManager manager;
            TaskProbe probe;
            const int32_t id = manager.AddTask(Probe(probe), lockWanted, ownThread, 0.5f);
            ASSERT_TRUE(WaitFor([&] { return probe.ticks.load() >= 1; }));
            CTaskObject* task = manager.GetTask(id);
            ASSERT_NE(task, nullptr);

            EXPECT_TRUE(manager.RemoveTask(id, false));
            EXPECT_FALSE(manager.IsTaskActive(id));
            if (!ownThread)
            {
                EXPECT_EQ(manager.GetTask(id), nullptr); // marked removed at once
            }
            std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(probe.deleted.load());
            EXPECT_EQ(task->GetTaskID(), id); // still a live object
            task->UnlockTask();
            EXPECT_TRUE(WaitFor([&] { return probe.deleted.load(); }));
        }
    }
}

TEST(TaskManager, DestructionDeletesEveryTask)
{
    TaskProbe ticked, ownThread, pending;
    {
        std::atomic<bool> entered{false}, release{false};
        CTaskManager manager;
        manager.AddTask(Probe(ticked), true, false, 0.5f);
        manager.AddTask(Probe(ownThread), true, true, 0.5f);
        ASSERT_TRUE(WaitFor([&] { return ticked.ticks.load() >= 1; }));
        manager.AddTask(std::make_unique<CBlockingTask>(entered, release), false, false, 0.5f);
        ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
        manager.AddTask(Probe(pending), false, false, 0.5f);
        release = true;
    }
    EXPECT_TRUE(ticked.deleted.load());
    EXPECT_TRUE(ownThread.deleted.load());
    EXPECT_TRUE(pending.deleted.load());
}

namespace
{
// An own-thread task that starts another own-thread task on every tick, as
// a streaming task may start a decoder: some of those starts land while the
// manager is being destroyed.
class CSpawningTask : public CTaskObject
{
public:
    CSpawningTask(CTaskManager& manager, TaskProbe& child) : m_Manager(manager), m_Child(child) {}
    void Tick(float) override
    {
        // A long tick: the destructor most likely starts during it.
        std::this_thread::sleep_for(30ms);
        m_Manager.AddTask(std::make_unique<CProbeTask>(m_Child), false, true, 0.5f);
    }

private:
    CTaskManager& m_Manager;
    TaskProbe& m_Child;
};
} // namespace

TEST(TaskManager, DestructorEndsOwnThreadTasksStartedWhileItRuns)
{
    // Each child owns a probe slot it reports deletion into; all share one.
    TaskProbe child;
    {
        CTaskManager manager;
        ASSERT_GE(
            manager.AddTask(std::make_unique<CSpawningTask>(manager, child), false, true, 0.5f), 0);
        while (child.ticks.load() == 0)
            std::this_thread::sleep_for(1ms);
    }
    // Every thread the manager started has ended with it: no tick comes later.
    const int ticks = child.ticks.load();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(child.ticks.load(), ticks);
}
