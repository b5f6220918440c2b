#include "core/Random.h"

#include <atomic>

namespace
{
// Relaxed atomics keep a stray call from a background thread from being a data
// race; the sequence itself is only meaningful on the main thread.
std::atomic<uint32_t> g_RandState{1};
} // namespace

void EngineSrand(uint32_t seed)
{
    g_RandState.store(seed, std::memory_order_relaxed);
}

int EngineRandStep(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

int EngineRand()
{
    uint32_t state = g_RandState.load(std::memory_order_relaxed);
    const int value = EngineRandStep(state);
    g_RandState.store(state, std::memory_order_relaxed);
    return value;
}
