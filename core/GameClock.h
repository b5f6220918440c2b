#pragma once

// The running world's game time in seconds, or 0 without a world. The world
// points this at its own clock for as long as it runs, so effects timed by
// game time (shader animation, light flicker) read it without knowing the
// world.
double GetCurrentGameTime();
// Whether a world is running its clock.
bool HasGameClock();
void SetCurrentGameTimeSource(const double* gameTime);

// The world's tick before its first tick.
inline constexpr float kStartingTickLength = 0.033f;
inline constexpr float kStartingTickRate = 30.30303f;

// The length in seconds of the world's current tick (32 to 128 ms in play)
// and its reciprocal (0 for a tick of no length), which the world writes
// every tick; effects that turn a per-tick change into a rate or a rate
// into ticks read them. Without a world they answer the world's starting
// tick.
float GetCurrentTickLength();
float GetCurrentTickRate();
// The world points these at its own two fields; null for both restores the
// starting tick.
void SetCurrentTickSource(const float* length, const float* rate);
