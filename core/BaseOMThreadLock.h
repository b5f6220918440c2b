#pragma once

// Abstract lock through which the engine guards data shared between threads.
// Every engine lock is made by the lock factory (core/ThreadLockFactory.h).
class CBaseOMThreadLock
{
public:
    CBaseOMThreadLock() = default;
    CBaseOMThreadLock(const CBaseOMThreadLock&) = delete;
    CBaseOMThreadLock& operator=(const CBaseOMThreadLock&) = delete;
    virtual ~CBaseOMThreadLock() = default;

    // With `wait`, blocks until the lock is held and returns true; without,
    // returns at once, true only when the lock was taken.
    virtual bool Lock(bool wait) = 0;
    virtual bool Unlock() = 0;
    virtual bool IsLocked() const = 0;
};
