#pragma once

#include "core/BaseOMThreadLock.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CTaskManager;

// Base of every background task. The task manager ticks it about every 10 ms
// from its own thread (or from a thread of the task's own) and deletes it once
// it is removed; nobody else deletes a task that was added to a manager.
//
// A task may carry a lock (requested at CTaskManager::AddTask) that serialises
// its Tick against other threads: whoever reads a task's results takes it with
// CTaskManager::GetTask or LockTask and gives it back with UnlockTask. Between
// the two the task is not deleted, with or without a lock.
class CTaskObject
{
public:
    CTaskObject() = default;
    CTaskObject(const CTaskObject&) = delete;
    CTaskObject& operator=(const CTaskObject&) = delete;
    virtual ~CTaskObject() = default;

    virtual void Tick(float seconds);

    // False when the task is marked removed. Otherwise true when it has no
    // lock, else the lock's Lock(wait). Every true result is matched by one
    // UnlockTask.
    bool LockTask(bool wait);
    // True when the task has no lock, else the lock's Unlock().
    bool UnlockTask();

    int32_t GetTaskID() const { return m_TaskID.load(); }
    bool IsRemoved() const { return m_Removed.load(); }
    // Set on construction: the manager's thread skips the task for one pass
    // rather than wait while another thread holds its lock.
    bool GetSkipWhenBusy() const { return m_SkipWhenBusy.load(); }
    void SetSkipWhenBusy(bool skip) { m_SkipWhenBusy.store(skip); }
    bool HasLock() const { return m_Lock != nullptr; }

private:
    friend class CTaskManager;

    // Number of LockTask calls not yet matched by UnlockTask, plus look-ups of
    // CTaskManager::GetTask in progress. The manager deletes a task only once
    // it is unreachable and this count is 0.
    int GetHolderCount() const { return m_Holders.load(); }
    void AddHolder() { ++m_Holders; }
    void DropHolder();

    std::unique_ptr<CBaseOMThreadLock> m_Lock;
    std::atomic<int32_t> m_TaskID{-1};
    std::atomic<bool> m_Removed{false};
    std::atomic<bool> m_SkipWhenBusy{true};
    std::atomic<int> m_Holders{0};
};
