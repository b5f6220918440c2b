#include "core/HighResTimer.h"

#include "platform/Time.h"

#include <atomic>
#include <ctime>

namespace
{
// Stored with release order: a reader needs no more than the smallest read
// published before the state that says it is there, and a full fence on each
// of a frame's stores costs more than the calibration's reads.
std::atomic<int> g_CalibrationState{0};
std::atomic<int64_t> g_SmallestRead{200};

int64_t ClockMilliseconds()
{
    return static_cast<int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}
} // namespace

void CHighResTimer::InvalidateCalibration()
{
    g_CalibrationState.store(kStale, std::memory_order_release);
}

void CHighResTimer::Calibrate()
{
    g_CalibrationState.store(kClock, std::memory_order_release);
    const int64_t frequency = platform::CounterFrequency();
    if (frequency <= 0)
        return;
    m_Frequency = frequency;
    m_SecondsPerCount = 1.0 / static_cast<double>(frequency);
    int64_t smallest = 200;
    // No read is quicker than none: once a pair of reads gave the same
    // count, further rounds cannot lower the smallest. The world calibrates
    // twice a frame, and a counter coarser than a read gives such a pair at
    // once.
    for (int round = 0; round < 20 && smallest > 0; ++round)
    {
        const int64_t first = platform::QueryCounter();
        const int64_t second = platform::QueryCounter();
        const auto difference = static_cast<int32_t>(static_cast<uint32_t>(second - first));
        if (difference >= 0 && difference < smallest)
            smallest = difference;
    }
    g_SmallestRead.store(smallest, std::memory_order_release);
    g_CalibrationState.store(kCounter, std::memory_order_release);
}

void CHighResTimer::Start()
{
    // A stopwatch that never calibrated has no frequency of its own, whatever
    // the shared state says.
    if (g_CalibrationState.load() == kStale || m_SecondsPerCount == 0.0)
        Calibrate();
    m_Mode = g_CalibrationState.load() == kCounter && m_SecondsPerCount > 0.0 ? kCounter : kClock;
    m_Start = m_Mode == kCounter ? platform::QueryCounter() : ClockMilliseconds();
}

double CHighResTimer::GetElapsed() const
{
    switch (m_Mode)
    {
    case kCounter:
        return static_cast<double>(platform::QueryCounter() - m_Start - g_SmallestRead.load()) *
               m_SecondsPerCount;
    case kClock:
        return static_cast<double>(ClockMilliseconds() - m_Start) / 1000.0;
    default:
        return 0.0;
    }
}
