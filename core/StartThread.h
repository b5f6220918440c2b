#pragma once

#include <cstddef>

using ThreadStartFunction = void (*)(void* data);

// The thread priority level for a priority given from 0 (lowest) to 1
// (highest): floor(priority * 4 + 0.5) - 2, kept within -2..2. So 0, 0.25,
// 0.5, 0.75 and 1 give lowest, below normal, normal, above normal and highest.
int ThreadPriorityLevel(float priority);

// Starts a thread that calls function(data) and ends when it returns. The
// thread is not joined and no handle is kept; whoever needs to know when it
// ends uses a flag it clears (see CGenericThreadData). A stack size of 0
// takes the default. False when the thread could not be started.
bool StartThread(ThreadStartFunction function, void* data, size_t stackSize, float priority);
