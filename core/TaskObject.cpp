#include "core/TaskObject.h"

void CTaskObject::Tick(float) {}

bool CTaskObject::LockTask(bool wait)
{
    if (m_Removed.load())
        return false;
    AddHolder();
    if (m_Lock && !m_Lock->Lock(wait))
    {
        DropHolder();
        return false;
    }
    return true;
}

bool CTaskObject::UnlockTask()
{
    const bool result = m_Lock ? m_Lock->Unlock() : true;
    DropHolder();
    return result;
}

void CTaskObject::DropHolder()
{
    // An unmatched UnlockTask must not make the count negative, or a later
    // holder would look like none and its task could be deleted under it.
    int holders = m_Holders.load();
    while (holders > 0 && !m_Holders.compare_exchange_weak(holders, holders - 1))
    {
    }
}
