#pragma once

#include "core/GenericThreadData.h"
#include "core/SingleTaskThreadData.h"
#include "core/TaskObject.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Background scheduler. Its thread (started by the constructor at the highest
// priority the system grants) ticks every added task about every 10 ms, and
// sleeps until a task is added while it has none to tick or delete; a task
// may instead get a thread of its own. The manager owns every task handed to
// AddTask: tasks are deleted by the manager's thread or by their own thread,
// never by the caller. The alive flag stays set while the manager's thread
// runs.
//
// Lock order: the pending lock before the map lock. A task's Tick may add,
// find and remove tasks, but must not remove with wait (it would wait for the
// thread that runs it).
class CTaskManager final : public CGenericThreadData
{
public:
    CTaskManager();
    ~CTaskManager() override;

    // Takes ownership of `task` and returns its ID (0, 1, 2, … in call order,
    // never reused), or -1 for a null task or when its own thread could not be
    // started (the task is then deleted). With `lockWanted` a task without a
    // lock gets one from the lock factory. With `ownThread` the task runs on a
    // new thread at `priority` (0 lowest … 1 highest); otherwise the manager's
    // thread ticks it from its next pass on.
    int32_t AddTask(std::unique_ptr<CTaskObject> task, bool lockWanted, bool ownThread,
                    float priority);

    // True when this call marked the task for removal. A task not yet ticked
    // is deleted at once; a ticked task by the manager's next pass; an
    // own-thread task is asked to stop and its thread deletes it. With `wait`,
    // returns only after the task has been deleted.
    bool RemoveTask(int32_t taskID, bool wait);

    // The task, locked (LockTask(true) succeeded), or null when no task has the
    // ID or it is marked removed. Release it with UnlockTask; until then it is
    // not deleted.
    CTaskObject* GetTask(int32_t taskID);

    // True while the task exists and is not marked removed (for an own-thread
    // task also: no stop request and its thread still runs it).
    bool IsTaskActive(int32_t taskID);

    // The world's per-tick call: forgets own-thread tasks whose thread ended.
    void CleanUpFinishedThreads(float seconds);

private:
    struct RetiredTask
    {
        int32_t id;
        std::unique_ptr<CTaskObject> task; // null once deleted
    };

    void ThreadMain();
    void TickTasks(float seconds);
    // Moves a removed task out of reach; it is deleted once nobody holds it.
    void RetireTask(int32_t taskID, std::unique_ptr<CTaskObject> task);
    void DeleteRetiredTasks();
    bool IsRetired(int32_t taskID) const; // under the map lock
    static void SingleTaskThreadMain(void* record);
    // Locks a task pinned by a look-up and drops the pin; null when it cannot
    // be locked or was removed meanwhile.
    static CTaskObject* HoldPinnedTask(CTaskObject* task);

    // Wakes the manager's thread from its idle wait: set (under m_WakeMutex,
    // which is taken last, after any other lock) when a task is added or
    // retired and when the manager goes.
    void WakeThread();

    std::atomic<bool> m_Running{false};
    std::thread m_Thread;
    std::mutex m_WakeMutex;
    std::condition_variable m_Wake;
    bool m_bWakeRequested = false; // guarded by m_WakeMutex

    std::mutex m_PendingMutex; // guards m_PendingTasks
    // Guards lookup and change of m_Tasks (only the manager's thread changes
    // it, so it reads it without the lock), m_RetiredTasks and m_ThreadTasks.
    mutable std::mutex m_MapMutex;

    std::map<int32_t, std::unique_ptr<CSingleTaskThreadData>> m_ThreadTasks;
    // Whether m_ThreadTasks holds any record, set under m_MapMutex with
    // every change and read without it.
    std::atomic<bool> m_bAnyThreadTasks{false};
    std::map<int32_t, std::unique_ptr<CTaskObject>> m_Tasks;
    std::vector<RetiredTask> m_RetiredTasks;
    std::atomic<int32_t> m_NextTaskID{0};
    std::vector<std::unique_ptr<CTaskObject>> m_PendingTasks;
};

// The running world's task manager, or null. The world sets it when it makes the
// task manager and clears it when it goes, so code below the world reaches it
// without knowing the world.
CTaskManager* GetCurrentTaskManager();
void SetCurrentTaskManager(CTaskManager* current);
