#pragma once

// A clock that drives a movie's decoding in seconds.
class CBaseMovieTimer
{
public:
    virtual ~CBaseMovieTimer() = default;
    // Kept for the slot order of the timers' interface; does nothing.
    virtual void Idle() {}
    virtual void Reset() = 0;
    virtual float GetTime() = 0;
};
