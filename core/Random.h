#pragma once

#include <cstdint>

// The engine's random generator. Game formulas were tuned against a 15-bit
// linear congruential generator (results 0..32767, many callers scale by
// 1/32767), so the engine never uses the C library's rand().
constexpr int kEngineRandMax = 32767;

// Sets the generator state; a fresh process behaves as if seeded with 1.
void EngineSrand(uint32_t seed);

// Next value in 0..kEngineRandMax.
int EngineRand();

// The same generator over a state of the caller's own (1 is the unseeded
// state): for sequences that must not disturb or depend on the shared one.
int EngineRandStep(uint32_t& state);
