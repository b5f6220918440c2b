#pragma once

#include "core/BaseOMThreadLock.h"

#include <memory>

// The replaceable factory through which every engine lock is made. Its
// initial value makes a CMSThreadLock. With no factory installed, components
// get no lock (null) and run unguarded, which suits single-threaded tools.
using ThreadLockFactory = std::unique_ptr<CBaseOMThreadLock> (*)();

// Installs `factory` (null for none) and returns the previous one. Install it
// at start-up, before any thread that makes locks runs.
ThreadLockFactory SetThreadLockFactory(ThreadLockFactory factory);

// A new lock from the installed factory, or null when none is installed.
std::unique_ptr<CBaseOMThreadLock> CreateThreadLock();

// The initial factory: a new CMSThreadLock.
std::unique_ptr<CBaseOMThreadLock> CreateMSThreadLock();
