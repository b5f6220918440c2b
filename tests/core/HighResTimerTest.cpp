#include "core/HighResTimer.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

namespace
{
class SteppingClock : public platform::IClock
{
public:
    int64_t Counter() override { return m_Now += m_Step; }
    int64_t Frequency() override { return 1'000'000; } // microseconds
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_Now / 1000); }
    int64_t m_Now = 0;
    int64_t m_Step = 3;
};
} // namespace

TEST(HighResTimer, MeasuresCounterTimeLessTheSmallestRead)
{
    SteppingClock clock;
    platform::SetClock(&clock);
    CHighResTimer::InvalidateCalibration();
    CHighResTimer timer;
    timer.Start();
    // Read at once: one step passed, the smallest read (one step) is taken off.
    EXPECT_NEAR(timer.GetElapsed(), 0.0, 1e-9);
    clock.m_Now += 250'000;
    EXPECT_NEAR(timer.GetElapsed(), 0.250003, 1e-9);

    // A stopwatch that never calibrated calibrates itself even when the
    // shared state is fresh.
    CHighResTimer fresh;
    fresh.Start();
    clock.m_Now += 1'000'000;
    EXPECT_NEAR(fresh.GetElapsed(), 1.0, 1e-9);
    platform::SetClock(nullptr);
}
