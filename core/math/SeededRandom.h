#pragma once

#include <cstdint>
#include <cstring>

// The seeded random step that terrain, shadows and decorations share, each
// with a seed of its own so that a square, a layer or a placement run draws
// the same numbers on every run: state = state x 1664525 + 1013904223
// (modulo 2^32). It is not the engine's 15-bit generator (core/Random.h),
// which keeps a shared state for the game's own draws.
inline uint32_t SeededRandStep(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// One step, as a fraction in [0, 1): the new state's low 23 bits as the
// mantissa of a float in [1, 2), minus 1.
inline float SeededRandFraction(uint32_t& state)
{
    const uint32_t bits = 0x3F800000u | (SeededRandStep(state) & 0x007FFFFFu);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value - 1.0f;
}
