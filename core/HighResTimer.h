#pragma once

#include <cstdint>

// A stopwatch on the performance counter. Every stopwatch keeps the counter
// frequency it calibrated with; the calibration state and the smallest
// back-to-back counter read (subtracted from every measurement) are shared.
// Whoever starts a fresh stopwatch marks the shared calibration stale first,
// so that this start calibrates it.
class CHighResTimer
{
public:
    void Start();
    // Seconds since Start; a stopwatch read at once may give a small
    // negative value (the smallest counter read is subtracted).
    double GetElapsed() const;
    // Normally called by Start.
    void Calibrate();

    static void InvalidateCalibration();

private:
    enum : int
    {
        kStale = 0,
        kCounter = 1,
        kClock = 2,
    };

    int64_t m_Frequency = 0;
    int64_t m_Start = 0;
    double m_SecondsPerCount = 0.0;
    int m_Mode = kStale;
};
