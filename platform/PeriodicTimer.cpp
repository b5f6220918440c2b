/*
 * Runs a callback on its own thread, waiting on a condition variable between calls so that Stop
 * can cut the wait short.
 */
#include "platform/PeriodicTimer.h"

#include <chrono>
#include <system_error>

namespace platform
{

PeriodicTimer::~PeriodicTimer()
{
    Stop();
}

bool PeriodicTimer::Start(uint32_t periodMs, std::function<void()> callback)
{
    if (m_Thread.joinable() || !callback || periodMs == 0)
        return false;
    m_Callback = std::move(callback);
    // Clears the mark left by an earlier Stop; no lock is needed because the thread does not exist
    // yet.
    m_StopRequested = false;
    try
    {
        m_Thread = std::thread([this, periodMs] { Run(periodMs); });
    }
    catch (const std::system_error&)
    {
        m_Callback = nullptr;
        return false;
    }
    return true;
}

void PeriodicTimer::Stop()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StopRequested = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
    m_Callback = nullptr;
}

void PeriodicTimer::Run(uint32_t periodMs)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(periodMs);
    auto next = Clock::now() + period;
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        if (m_Wake.wait_until(lock, next, [this] { return m_StopRequested; }))
            return;
        // Unlocked during the callback so that Stop can set its flag; the next wait then returns
        // at once.
        lock.unlock();
        m_Callback();
        lock.lock();
        next += period;
        const auto now = Clock::now();
        // With a 10 ms period, a call due at 100 that ends at 125 is followed by one at 135.
        if (next <= now)
            next = now + period;
    }
}

} // namespace platform
