// How the pie's spinner slows down, on plain numbers.
#include "game/screens/PieScreen.h"

#include <cmath>

float CPieScreen::SlowedSpeed(float speed, float time, float length, float amount)
{
    // A spinner without a sequence has no slices to stop in: it stops at
    // once rather than dividing by its zero length for ever.
    if (!(speed >= kRestSpeed) || !(length > 0.0f))
        return 0.0f;
    const float width = length / float(kSliceCount);
    const float inSlice = std::fmod(time, width) / width;
    const float slowed = speed - amount;
    if (slowed > kRestSpeed)
        return slowed;
    if (inSlice >= 0.04f && inSlice <= 0.9f)
        return slowed;
    return speed;
}
