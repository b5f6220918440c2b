/*
 * Times the steps of a held button and works out how far each step moves a value, by a tenth of
 * its size so that large values move fast.
 */
#include "editors/NumberRepeat.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool CNumberRepeat::Tick(float seconds, bool held)
{
    if (!held)
    {
        m_bFirstStep = true;
        m_Timer = 0.0f;
        return false;
    }
    m_Timer -= seconds;
    if (m_Timer > 0.0f)
        return false;
    // The timer is set anew rather than added to, so a slow frame of 0.2 s gives one step, not
    // four.
    m_Timer = m_bFirstStep ? 0.3f : 0.05f;
    m_bFirstStep = false;
    return true;
}

int32_t CNumberRepeat::StepInteger(int32_t value, int direction)
{
    // In double: every int32 and its tenth are exact enough, and the sum
    // cannot overflow before it is clamped.
    const double v = double(value);
    // From 15 the step is 1.5: up gives 16, down 13.
    const double step = std::max(1.0, std::fabs(v) * 0.1);
    const double moved = std::trunc(direction > 0 ? v + step : v - step);
    return int32_t(std::clamp(moved, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

float CNumberRepeat::StepNumber(float value, int direction)
{
    const float step = std::max(0.01f, std::fabs(value) * 0.1f);
    return direction > 0 ? value + step : value - step;
}
