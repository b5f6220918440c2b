#pragma once

#include <atomic>
#include <cstdint>

namespace platform
{

// A lock for data that one thread takes nearly always and others seldom (a
// buffer's bytes and changed range: the drawing thread's locks and uploads
// every frame, a loader's fill now and then). Taken free it costs one atomic
// compare-and-swap and given back one atomic exchange, against the few dozen
// instructions of each pthread mutex call. A thread that finds it taken
// sleeps on the word (std::atomic::wait, a futex), never spins for long: the
// holder may keep it across a GL call.
//
// lock and unlock are named as std::lock_guard wants them.
class CGfxSleepLock
{
public:
    void lock()
    {
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            LockContended();
    }

    void unlock()
    {
        // Only a holder that someone waited on wakes anyone.
        if (m_State.exchange(kFree, std::memory_order_release) == kHeldWaitedOn)
            m_State.notify_one();
    }

private:
    [[gnu::noinline]] void LockContended()
    {
        // Taken as waited on: the thread that finally gets it cannot know
        // whether others still sleep, so its unlock wakes one (at worst for
        // nothing).
        while (m_State.exchange(kHeldWaitedOn, std::memory_order_acquire) != kFree)
            m_State.wait(kHeldWaitedOn, std::memory_order_relaxed);
    }

    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;
    static constexpr uint32_t kHeldWaitedOn = 2;
    std::atomic<uint32_t> m_State{kFree};
};

} // namespace platform
