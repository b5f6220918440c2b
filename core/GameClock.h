#pragma once

// The running world's game time in seconds, or 0 without a world. The world
// points this at its own clock for as long as it runs, so effects timed by
// game time (shader animation, light flicker) read it without knowing the
// world.
double GetCurrentGameTime();
// Whether a world is running its clock.
bool HasGameClock();
void SetCurrentGameTimeSource(const double* gameTime);
