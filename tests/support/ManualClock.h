#pragma once

#include "platform/Time.h"

#include <cstdint>
#include <functional>

namespace testing_support
{

// A clock the test moves by hand, counting microseconds. Each counter read
// may run a hook (to let time pass while the code under test works). An idle
// wait (the message loop's sleep until its next frame) takes no real time:
// the clock moves on by the wait at once and counts it. Sounds keep its time,
// so a sound's end comes after the same frames however fast the machine is.
class ManualClock : public platform::IClock
{
public:
    int64_t Counter() override
    {
        if (m_OnRead)
            m_OnRead();
        return m_Ms * 1000;
    }
    int64_t Frequency() override { return 1'000'000; }
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_Ms); }
    bool PassIdleTime(uint32_t ms) override
    {
        m_Ms += ms;
        ++m_IdleWaits;
        return true;
    }
    bool PacesSounds() override { return true; }

    void Advance(int64_t ms) { m_Ms += ms; }

    int64_t m_Ms = 1'000'000;
    int m_IdleWaits = 0;
    std::function<void()> m_OnRead;
};

// Installs a clock for the scope's lifetime.
class ScopedClock
{
public:
    explicit ScopedClock(platform::IClock* clock) { platform::SetClock(clock); }
    ~ScopedClock() { platform::SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace testing_support
