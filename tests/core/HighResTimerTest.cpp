#include "core/HighResTimer.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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

namespace
{
// Each read moves the count by the next step of its script (then by
// nothing), so that the second read of each calibration pair differs from
// the first by a chosen amount.
class ScriptedClock : public platform::IClock
{
public:
    int64_t Counter() override
    {
        if (m_Reads < m_Steps.size())
            m_Now += m_Steps[m_Reads];
        ++m_Reads;
        return m_Now;
    }
    int64_t Frequency() override { return 1'000'000; }
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_Now / 1000); }
    std::vector<int64_t> m_Steps;
    size_t m_Reads = 0;
    int64_t m_Now = 0;
};
} // namespace

TEST(HighResTimer, CalibrationTakesTheSmallestPairAndStopsAtNone)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> pairDifferences; // of the calibration's pairs, in order
        int64_t smallest;
        size_t pairsRead;
    };
    std::vector<int64_t> falling;
    for (int64_t d = 20; d >= 1; --d)
        falling.push_back(d);
    const Case cases[] = {
        {"a pair without a tick ends it", {7, 5, 0, 9, 0, 3}, 0, 3},
        {"the last of twenty pairs is the smallest", falling, 1, 20},
        {"pairs slower than the bound keep it", std::vector<int64_t>(20, 300), 200, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedClock clock;
        for (int64_t difference : c.pairDifferences)
        {
            clock.m_Steps.push_back(11); // between pairs
            clock.m_Steps.push_back(difference);
        }
        platform::SetClock(&clock);
        CHighResTimer::InvalidateCalibration();
        CHighResTimer timer;
        timer.Start();
        // The pairs, then the start's own read.
        EXPECT_EQ(clock.m_Reads, c.pairsRead * 2 + 1);
        clock.m_Steps.clear();
        clock.m_Now += 1000;
        EXPECT_NEAR(timer.GetElapsed(), double(1000 - c.smallest) * 1e-6, 1e-12);
        platform::SetClock(nullptr);
    }
}
