#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform
{

// Calls a function every `period` milliseconds on a thread of its own (the
// multimedia timer the engine was written against). Calls never overlap; a
// late call is not made up for. Stop waits for a call in progress to end, so
// once it returns nothing the callback uses is touched any more.
class PeriodicTimer
{
public:
    PeriodicTimer() = default;
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // False when already running or the thread cannot be started.
    bool Start(uint32_t periodMs, std::function<void()> callback);
    // Must not be called from the callback itself.
    void Stop();
    bool IsRunning() const { return m_Thread.joinable(); }

private:
    void Run(uint32_t periodMs);

    std::function<void()> m_Callback;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_StopRequested = false;
};

} // namespace platform
