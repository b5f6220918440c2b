#pragma once

#include <cstddef>

// Masks every floating-point exception (invalid, divide by zero, overflow,
// underflow, inexact) for the calling thread, leaving the rounding mode as it
// is: operations then give infinities and NaNs rather than traps. Called after
// code that may have unmasked them (drivers, tools).
void MaskFloatingPointExceptions();

// Fills `buffer` with `length` bytes from the system's random source; false
// when the source failed (the buffer is then not to be used). Session keys
// come from here, never from the engine's game generator.
bool FillRandomBytes(void* buffer, size_t length);

// a + (b - a) * t in single precision.
inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

inline float ClampFloat(float value, float minimum, float maximum)
{
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}
