#pragma once

#include <cstddef>

namespace platform
{

// Thread priority levels, from lowest to highest. On Linux an ordinary user
// may lower a thread's priority but usually not raise it above normal, so the
// level is a request that is applied where the system allows it.
enum class EThreadPriority
{
    Lowest = -2,
    BelowNormal = -1,
    Normal = 0,
    AboveNormal = 1,
    Highest = 2,
};

using ThreadFunction = void (*)(void* data);

// Starts a detached thread that calls function(data) at the given priority.
// A stack size of 0 takes the system's default. No handle is kept: the thread
// ends when the function returns. False when the thread could not be started.
bool StartDetachedThread(ThreadFunction function, void* data, size_t stackSize,
                         EThreadPriority priority);

// Applies `priority` to the calling thread where the system allows it; false
// when the request was refused (the thread keeps its priority).
bool SetCurrentThreadPriority(EThreadPriority priority);

} // namespace platform
