#include "core/TaskManager.h"

#include "core/StartThread.h"
#include "core/ThreadLockFactory.h"
#include "platform/DebugPrint.h"
#include "platform/Thread.h"
#include "platform/Time.h"

#include <algorithm>
#include <chrono>

namespace
{
constexpr uint32_t kTickSleepMs = 10;
constexpr uint32_t kRemoveWaitMs = 5;
constexpr uint32_t kHolderWaitMs = 1;

float SecondsBetween(uint32_t from, uint32_t to)
{
    return static_cast<float>(to - from) * 0.001f; // wraps like the millisecond clock
}
} // namespace

CTaskManager::CTaskManager()
{
    m_Running.store(true);
    m_Thread = std::thread([this] { ThreadMain(); });
}

CTaskManager::~CTaskManager()
{
    m_Running.store(false);
    WakeThread();
    if (m_Thread.joinable())
        m_Thread.join();

    // The manager's thread is gone: every remaining task, ticked or still
    // pending, is deleted here once nobody holds it.
    std::vector<std::pair<int32_t, std::unique_ptr<CTaskObject>>> remaining;
    {
        std::scoped_lock lock(m_PendingMutex, m_MapMutex);
        for (auto& task : m_PendingTasks)
            remaining.emplace_back(task->GetTaskID(), std::move(task));
        m_PendingTasks.clear();
        for (auto& [id, task] : m_Tasks)
            remaining.emplace_back(id, std::move(task));
        m_Tasks.clear();
    }
    for (auto& [id, task] : remaining)
    {
        if (task->m_Lock)
        {
            task->m_Lock->Lock(true);
            task->m_Removed.store(true);
            task->m_Lock->Unlock();
        }
        task->m_Removed.store(true);
        RetireTask(id, std::move(task));
    }
    for (;;)
    {
        DeleteRetiredTasks();
        {
            std::scoped_lock lock(m_MapMutex);
            if (m_RetiredTasks.empty())
                break;
        }
        platform::SleepMs(kHolderWaitMs);
    }

    // Own-thread tasks are deleted by their threads; wait for each to end.
    // A task may start another own-thread task until its thread sees the
    // stop request, so repeat until no record is left: a record missed here
    // would be freed with the map while its thread still reads it.
    for (;;)
    {
        std::map<int32_t, std::unique_ptr<CSingleTaskThreadData>> threads;
        {
            std::scoped_lock lock(m_MapMutex);
            threads.swap(m_ThreadTasks);
            m_bAnyThreadTasks.store(false, std::memory_order_relaxed);
        }
        if (threads.empty())
            break;
        for (auto& [id, record] : threads)
            record->RequestStop();
        for (auto& [id, record] : threads)
        {
            while (record->IsAlive())
                platform::SleepMs(kRemoveWaitMs);
        }
    }
}

void CTaskManager::WakeThread()
{
    {
        std::scoped_lock lock(m_WakeMutex);
        m_bWakeRequested = true;
    }
    m_Wake.notify_one();
}

void CTaskManager::ThreadMain()
{
    platform::SetCurrentThreadPriority(platform::EThreadPriority::Highest);
    uint32_t t0 = platform::Milliseconds();
    while (m_Running.load())
    {
        const uint32_t t1 = platform::Milliseconds();
        TickTasks(SecondsBetween(t0, t1));
        t0 = t1;
        // With nothing to tick and nothing waiting to be deleted the thread
        // sleeps until a task comes (a wake-up asked for meanwhile is kept
        // in the flag), rather than waking a hundred times a second for
        // nothing; a program spends most of its life so.
        bool idle = false;
        {
            std::scoped_lock lock(m_PendingMutex, m_MapMutex);
            idle = m_Tasks.empty() && m_PendingTasks.empty() && m_RetiredTasks.empty();
        }
        std::unique_lock lock(m_WakeMutex);
        if (idle)
        {
            m_Wake.wait(lock, [this] { return m_bWakeRequested || !m_Running.load(); });
            // A task added now gets its first tick at once, not the idle time.
            t0 = platform::Milliseconds();
        }
        else
        {
            m_Wake.wait_for(lock, std::chrono::milliseconds(kTickSleepMs),
                            [this] { return !m_Running.load(); });
        }
        m_bWakeRequested = false;
    }
    SetDead();
}

void CTaskManager::TickTasks(float seconds)
{
    {
        std::scoped_lock lock(m_PendingMutex, m_MapMutex);
        for (auto& task : m_PendingTasks)
        {
            const int32_t id = task->GetTaskID();
            m_Tasks.emplace(id, std::move(task));
        }
        m_PendingTasks.clear();
    }

    // Only this thread inserts into or erases from the map, so it walks it
    // without the lock and takes the lock only to erase.
    for (auto it = m_Tasks.begin(); it != m_Tasks.end();)
    {
        CTaskObject* task = it->second.get();
        if (task->IsRemoved())
        {
            std::unique_ptr<CTaskObject> removed;
            {
                std::scoped_lock lock(m_MapMutex);
                removed = std::move(it->second);
                it = m_Tasks.erase(it);
            }
            RetireTask(task->GetTaskID(), std::move(removed));
            continue;
        }
        ++it;
        if (task->m_Lock && !task->m_Lock->Lock(!task->GetSkipWhenBusy()))
            continue; // busy: skipped this pass, not waited for
        task->Tick(seconds);
        if (task->m_Lock)
            task->m_Lock->Unlock();
    }
    DeleteRetiredTasks();
}

void CTaskManager::RetireTask(int32_t taskID, std::unique_ptr<CTaskObject> task)
{
    {
        std::scoped_lock lock(m_MapMutex);
        m_RetiredTasks.push_back({taskID, std::move(task)});
    }
    // Deleted by the manager's thread once nobody holds it.
    WakeThread();
}

void CTaskManager::DeleteRetiredTasks()
{
    // The tasks are out of every container, so no new holder can appear; the
    // IDs stay listed until the tasks are deleted, for RemoveTask with wait.
    std::vector<std::unique_ptr<CTaskObject>> doomed;
    {
        std::scoped_lock lock(m_MapMutex);
        for (RetiredTask& retired : m_RetiredTasks)
        {
            if (retired.task && retired.task->GetHolderCount() == 0)
                doomed.push_back(std::move(retired.task));
        }
    }
    if (doomed.empty())
        return;
    doomed.clear();
    std::scoped_lock lock(m_MapMutex);
    std::erase_if(m_RetiredTasks, [](const RetiredTask& retired) { return !retired.task; });
}

bool CTaskManager::IsRetired(int32_t taskID) const
{
    return std::any_of(m_RetiredTasks.begin(), m_RetiredTasks.end(),
                       [taskID](const RetiredTask& retired) { return retired.id == taskID; });
}

int32_t CTaskManager::AddTask(std::unique_ptr<CTaskObject> task, bool lockWanted, bool ownThread,
                              float priority)
{
    if (!task)
        return -1;
    if (lockWanted && !task->m_Lock)
        task->m_Lock = CreateThreadLock();
    const int32_t id = m_NextTaskID.fetch_add(1);
    task->m_TaskID.store(id);

    if (!ownThread)
    {
        {
            std::scoped_lock lock(m_PendingMutex);
            m_PendingTasks.push_back(std::move(task));
        }
        WakeThread();
        return id;
    }

    auto record = std::make_unique<CSingleTaskThreadData>();
    record->m_TaskID = id;
    record->m_Task = std::move(task);
    CSingleTaskThreadData* started = record.get();
    {
        std::scoped_lock lock(m_MapMutex);
        m_ThreadTasks.emplace(id, std::move(record));
        m_bAnyThreadTasks.store(true, std::memory_order_relaxed);
    }
    if (!StartThread(&CTaskManager::SingleTaskThreadMain, started, 0, priority))
    {
        DebugPrintf("CTaskManager: no thread for task %d, task dropped\n", id);
        std::scoped_lock lock(m_MapMutex);
        m_ThreadTasks.erase(id);
        m_bAnyThreadTasks.store(!m_ThreadTasks.empty(), std::memory_order_relaxed);
        return -1;
    }
    return id;
}

void CTaskManager::SingleTaskThreadMain(void* data)
{
    auto* record = static_cast<CSingleTaskThreadData*>(data);
    // Only this thread changes record->m_Task, so it reads it without the
    // record's mutex.
    CTaskObject* task = record->m_Task.get();
    uint32_t t0 = platform::Milliseconds();
    while (!record->IsStopRequested())
    {
        const uint32_t t1 = platform::Milliseconds();
        if (task->IsRemoved())
            break;
        if (task->LockTask(true))
        {
            task->Tick(SecondsBetween(t0, t1));
            task->UnlockTask();
        }
        platform::SleepMs(kTickSleepMs);
        t0 = t1;
    }
    DebugPrintf("Exiting Custom thread\n");

    // Hand the task over: once detached under the record's mutex no look-up
    // can reach it; marking it under its lock waits out a current holder, and
    // it is deleted only when no holder is left.
    std::unique_ptr<CTaskObject> owned;
    {
        std::scoped_lock lock(record->m_TaskMutex);
        owned = std::move(record->m_Task);
    }
    if (owned->m_Lock)
    {
        owned->m_Lock->Lock(true);
        owned->m_Removed.store(true);
        owned->m_Lock->Unlock();
    }
    owned->m_Removed.store(true);
    while (owned->GetHolderCount() > 0)
        platform::SleepMs(kHolderWaitMs);
    owned.reset();
    DebugPrintf("Setting thread dead\n");
    record->SetDead(); // last use of the record: the manager may delete it now
}

bool CTaskManager::RemoveTask(int32_t taskID, bool wait)
{
    {
        // A task not yet ticked is deleted here, at once, unless a caller
        // holds it; then the manager's thread deletes it once released.
        std::unique_ptr<CTaskObject> pending;
        bool foundPending = false;
        bool result = false;
        {
            std::scoped_lock lock(m_PendingMutex);
            auto it =
                std::find_if(m_PendingTasks.begin(), m_PendingTasks.end(),
                             [taskID](const auto& task) { return task->GetTaskID() == taskID; });
            if (it != m_PendingTasks.end())
            {
                foundPending = true;
                result = !(*it)->m_Removed.exchange(true);
                pending = std::move(*it);
                m_PendingTasks.erase(it);
                if (pending->GetHolderCount() > 0)
                    RetireTask(taskID, std::move(pending));
            }
        }
        if (foundPending)
            return result;
    }

    enum class EFound
    {
        Nowhere,
        Ticked,
        OwnThread
    };
    EFound found = EFound::Nowhere;
    bool result = false;
    {
        std::scoped_lock lock(m_MapMutex);
        if (auto it = m_Tasks.find(taskID); it != m_Tasks.end())
        {
            found = EFound::Ticked;
            result = !it->second->m_Removed.exchange(true);
        }
        else if (IsRetired(taskID))
        {
            found = EFound::Ticked;
        }
        else if (auto rec = m_ThreadTasks.find(taskID); rec != m_ThreadTasks.end())
        {
            found = EFound::OwnThread;
            CSingleTaskThreadData& record = *rec->second;
            std::scoped_lock taskLock(record.m_TaskMutex);
            if (!record.IsStopRequested() && record.m_Task)
            {
                record.RequestStop();
                result = true;
            }
        }
    }
    if (!wait || found == EFound::Nowhere)
        return result;

    for (;;)
    {
        platform::SleepMs(kRemoveWaitMs);
        std::unique_ptr<CSingleTaskThreadData> finished;
        std::scoped_lock lock(m_MapMutex);
        if (found == EFound::Ticked)
        {
            if (!m_Tasks.contains(taskID) && !IsRetired(taskID))
                return result;
            continue;
        }
        auto rec = m_ThreadTasks.find(taskID);
        if (rec == m_ThreadTasks.end())
            return result;
        if (!rec->second->IsAlive())
        {
            m_ThreadTasks.erase(rec);
            m_bAnyThreadTasks.store(!m_ThreadTasks.empty(), std::memory_order_relaxed);
            return result;
        }
    }
}

CTaskObject* CTaskManager::HoldPinnedTask(CTaskObject* task)
{
    const bool locked = task->LockTask(true);
    task->DropHolder();
    if (!locked)
        return nullptr;
    if (task->IsRemoved())
    {
        task->UnlockTask();
        return nullptr;
    }
    return task;
}

CTaskObject* CTaskManager::GetTask(int32_t taskID)
{
    // Each look-up pins the task (a holder) under the lock that keeps it
    // reachable, so it cannot be deleted before it is locked.
    CTaskObject* pinned = nullptr;
    {
        std::scoped_lock lock(m_PendingMutex);
        for (const auto& task : m_PendingTasks)
        {
            if (task->GetTaskID() == taskID && !task->IsRemoved())
            {
                pinned = task.get();
                pinned->AddHolder();
                break;
            }
        }
    }
    if (pinned)
    {
        if (CTaskObject* held = HoldPinnedTask(pinned))
            return held;
        pinned = nullptr;
    }
    {
        std::scoped_lock lock(m_MapMutex);
        if (auto it = m_Tasks.find(taskID); it != m_Tasks.end() && !it->second->IsRemoved())
        {
            pinned = it->second.get();
            pinned->AddHolder();
        }
        else if (auto rec = m_ThreadTasks.find(taskID); rec != m_ThreadTasks.end())
        {
            CSingleTaskThreadData& record = *rec->second;
            std::scoped_lock taskLock(record.m_TaskMutex);
            if (record.m_Task && !record.m_Task->IsRemoved())
            {
                pinned = record.m_Task.get();
                pinned->AddHolder();
            }
        }
    }
    return pinned ? HoldPinnedTask(pinned) : nullptr;
}

bool CTaskManager::IsTaskActive(int32_t taskID)
{
    {
        std::scoped_lock lock(m_PendingMutex);
        for (const auto& task : m_PendingTasks)
        {
            if (task->GetTaskID() == taskID)
                return !task->IsRemoved();
        }
    }
    std::scoped_lock lock(m_MapMutex);
    if (auto it = m_Tasks.find(taskID); it != m_Tasks.end())
        return !it->second->IsRemoved();
    if (auto rec = m_ThreadTasks.find(taskID); rec != m_ThreadTasks.end())
    {
        CSingleTaskThreadData& record = *rec->second;
        std::scoped_lock taskLock(record.m_TaskMutex);
        return !record.IsStopRequested() && record.m_Task && !record.m_Task->IsRemoved();
    }
    return false;
}

void CTaskManager::CleanUpFinishedThreads(float)
{
    // Every tick asks; without own-thread tasks there is nothing to look at
    // and the map's lock is not taken.
    if (!m_bAnyThreadTasks.load(std::memory_order_relaxed))
        return;
    std::scoped_lock lock(m_MapMutex);
    std::erase_if(m_ThreadTasks, [](const auto& entry) { return !entry.second->IsAlive(); });
    m_bAnyThreadTasks.store(!m_ThreadTasks.empty(), std::memory_order_relaxed);
}

namespace
{
CTaskManager* g_pCurrentTaskManager = nullptr;
}

CTaskManager* GetCurrentTaskManager()
{
    return g_pCurrentTaskManager;
}

void SetCurrentTaskManager(CTaskManager* current)
{
    g_pCurrentTaskManager = current;
}
