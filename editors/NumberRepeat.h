#pragma once

#include <cstdint>

// The auto-repeat of the number panels' Inc and Dec buttons, shared by every
// integer and number panel: a press steps at once, holding steps again after
// 0.3 s and then every 0.05 s.
class CNumberRepeat
{
public:
    // Advances the timer by the frame time; true when a held button steps
    // now. Releasing both buttons (held false) makes the next press step at
    // once.
    bool Tick(float seconds, bool held);

    // One step of an integer up (direction > 0) or down: a tenth of its size,
    // at least 1, truncated. Held long enough the value would pass the 32-bit
    // range; it stops at the limit instead of wrapping around.
    static int32_t StepInteger(int32_t value, int direction);
    // One step of a number: a tenth of its size, at least 0.01.
    static float StepNumber(float value, int direction);

private:
    float m_Timer = 0.0f;
    bool m_bFirstStep = true;
};
