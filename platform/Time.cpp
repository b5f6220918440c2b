/*
 * Forwards the engine's clock queries through one atomic pointer, which starts at the steady_clock
 * source and is swapped by SetClock. Each query loads the pointer anew, so a swap takes effect at
 * the next call.
 */
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform
{
namespace
{
using SteadyClock = std::chrono::steady_clock;

class SystemClock final : public IClock
{
public:
    int64_t Counter() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   SteadyClock::now().time_since_epoch())
            .count();
    }
    int64_t Frequency() override { return 1'000'000'000; }
    uint32_t Milliseconds() override
    {
        // The cast keeps the low 32 bits. Unsigned differences stay right across the wrap: 5 -
        // 4294967290 gives 11.
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         SteadyClock::now().time_since_epoch())
                                         .count());
    }
};

SystemClock g_SystemClock;
std::atomic<IClock*> g_Clock{&g_SystemClock};
} // namespace

void SetClock(IClock* clock)
{
    g_Clock.store(clock ? clock : &g_SystemClock);
}

int64_t QueryCounter()
{
    return g_Clock.load()->Counter();
}
int64_t CounterFrequency()
{
    return g_Clock.load()->Frequency();
}
uint32_t Milliseconds()
{
    return g_Clock.load()->Milliseconds();
}

bool PassIdleTime(uint32_t milliseconds)
{
    return g_Clock.load()->PassIdleTime(milliseconds);
}

bool ClockPacesSounds()
{
    return g_Clock.load()->PacesSounds();
}

// Sleeps in real time, whatever clock is installed.
void SleepMs(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
