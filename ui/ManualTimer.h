#pragma once

#include "ui/BaseMovieTimer.h"

// A timer whose owner writes its time directly (m_Time, in seconds).
class CManualTimer : public CBaseMovieTimer
{
public:
    void Reset() override { m_Time = 0.0f; }
    float GetTime() override { return m_Time; }

    float m_Time = 0.0f;
};
