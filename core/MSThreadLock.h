#pragma once

#include "core/BaseOMThreadLock.h"

#include <atomic>
#include <mutex>

// Recursive lock (the same thread may lock again) with a count of Lock calls
// not yet matched by Unlock, across all threads.
class CMSThreadLock final : public CBaseOMThreadLock
{
public:
    CMSThreadLock() = default;
    ~CMSThreadLock() override = default;

    bool Lock(bool wait) override;
    // True when this was the last outstanding lock (the count was 1). False,
    // and nothing is released, when the lock is not held at all.
    bool Unlock() override;
    bool IsLocked() const override { return m_LockCount.load() > 0; }

    int GetLockCount() const { return m_LockCount.load(); }

private:
    std::recursive_mutex m_Mutex;
    std::atomic<int> m_LockCount{0};
};
