#pragma once

#include "core/BaseOMThreadLock.h"

// Holds a data set's lock (when it has one) for a scope. The lock is
// recursive, so operations that call one another take it again freely.
class CDataSetLock
{
public:
    explicit CDataSetLock(CBaseOMThreadLock* lock) : m_pLock(lock)
    {
        if (m_pLock)
            m_pLock->Lock(true);
    }
    ~CDataSetLock()
    {
        if (m_pLock)
            m_pLock->Unlock();
    }
    CDataSetLock(const CDataSetLock&) = delete;
    CDataSetLock& operator=(const CDataSetLock&) = delete;

private:
    CBaseOMThreadLock* m_pLock;
};
