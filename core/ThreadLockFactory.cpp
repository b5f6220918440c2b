/*
 * Makes locks through one atomic factory pointer, which can be swapped while another thread makes
 * a lock.
 */
#include "core/ThreadLockFactory.h"

#include "core/MSThreadLock.h"

#include <atomic>

namespace
{
std::atomic<ThreadLockFactory> g_ThreadLockFactory{&CreateMSThreadLock};
} // namespace

std::unique_ptr<CBaseOMThreadLock> CreateMSThreadLock()
{
    return std::make_unique<CMSThreadLock>();
}

ThreadLockFactory SetThreadLockFactory(ThreadLockFactory factory)
{
    return g_ThreadLockFactory.exchange(factory);
}

std::unique_ptr<CBaseOMThreadLock> CreateThreadLock()
{
    // Read once, so the pointer tested is the pointer called.
    const ThreadLockFactory factory = g_ThreadLockFactory.load();
    return factory ? factory() : nullptr;
}
