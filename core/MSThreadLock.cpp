#include "core/MSThreadLock.h"

bool CMSThreadLock::Lock(bool wait)
{
    if (wait)
        m_Mutex.lock();
    else if (!m_Mutex.try_lock())
        return false;
    ++m_LockCount;
    return true;
}

bool CMSThreadLock::Unlock()
{
    // Only a thread that holds the lock may release it, so while it does the
    // count is above 0 and no other thread can bring it down; a count of 0
    // means an unmatched Unlock, which must not reach the mutex.
    if (m_LockCount.load() <= 0)
        return false;
    const int before = m_LockCount.fetch_sub(1);
    m_Mutex.unlock();
    return before == 1;
}
