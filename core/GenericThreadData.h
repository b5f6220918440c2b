#pragma once

#include <atomic>

// Base of records that a thread owns while it runs. The alive flag is set from
// construction until the owning thread clears it as its very last act; another
// thread that sees it clear may delete the record.
class CGenericThreadData
{
public:
    CGenericThreadData() = default;
    CGenericThreadData(const CGenericThreadData&) = delete;
    CGenericThreadData& operator=(const CGenericThreadData&) = delete;
    virtual ~CGenericThreadData() = default;

    bool IsAlive() const { return m_Alive.load(std::memory_order_acquire); }
    // Called by the owning thread only, after its last use of the record.
    void SetDead() { m_Alive.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_Alive{true};
};
