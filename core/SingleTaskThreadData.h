#pragma once

#include "core/GenericThreadData.h"
#include "core/TaskObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CTaskManager;

// The record of a task that runs on a thread of its own. The task's thread
// owns the task and deletes it when it ends; the manager owns the record and
// deletes it once the thread has cleared the alive flag.
class CSingleTaskThreadData final : public CGenericThreadData
{
public:
    bool IsStopRequested() const { return m_StopRequest.load(); }
    void RequestStop() { m_StopRequest.store(true); }
    int32_t GetTaskID() const { return m_TaskID; }

private:
    friend class CTaskManager;

    std::atomic<bool> m_StopRequest{false};
    int32_t m_TaskID = -1;
    // The task is handed over under this mutex: its thread detaches it here
    // before deleting it, and look-ups from other threads take it here.
    std::mutex m_TaskMutex;
    std::unique_ptr<CTaskObject> m_Task;
};
