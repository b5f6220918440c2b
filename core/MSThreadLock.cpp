#include "core/MSThreadLock.h"

bool CMSThreadLock::Lock(bool wait)
{
    if (wait)
        m_Mutex.lock();
    else if (!m_Mutex.try_lock())
        return false;
    // Only the holder changes the count, and the mutex orders one holder
    // after the next: a plain load and store count without a locked
    // read-modify-write on every lock.
    m_LockCount.store(m_LockCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

bool CMSThreadLock::Unlock()
{
    // Only a thread that holds the lock may release it, so while it does the
    // count is above 0 and no other thread can bring it down; a count of 0
    // means an unmatched Unlock, which must not reach the mutex.
    const int before = m_LockCount.load(std::memory_order_relaxed);
    if (before <= 0)
        return false;
    m_LockCount.store(before - 1, std::memory_order_relaxed);
    m_Mutex.unlock();
    return before == 1;
}
