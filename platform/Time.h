#pragma once

#include <cstdint>

namespace platform
{

// Source of the engine's clocks. The system clock is steady_clock; tests
// install their own to drive frame timing deterministically.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual int64_t Counter() = 0;   // high-resolution ticks
    virtual int64_t Frequency() = 0; // ticks per second
    virtual uint32_t Milliseconds() = 0;
    // Lets up to `ms` of this clock's time pass for a caller with nothing to
    // do until then (the message loop between frames). A clock that moves
    // itself on answers true, and the caller does not wait; the system clock
    // answers false, and the caller waits in real time.
    virtual bool PassIdleTime(uint32_t /*ms*/) { return false; }
    // Whether sounds keep this clock's time: a sound started at t that
    // lasts d has ended once the clock passes t + d, whatever the device has
    // played by then. For a clock moved by hand, whose time runs apart from
    // the device's; the system clock answers false and the device decides.
    virtual bool PacesSounds() { return false; }
};

// Installs `clock` for every caller; null restores the system clock. The
// caller keeps ownership and must restore before destroying it.
void SetClock(IClock* clock);

int64_t QueryCounter();
int64_t CounterFrequency();
// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t Milliseconds();
// The installed clock's PassIdleTime.
bool PassIdleTime(uint32_t milliseconds);
// The installed clock's PacesSounds.
bool ClockPacesSounds();
void SleepMs(uint32_t milliseconds);

} // namespace platform
