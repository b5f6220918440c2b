#include "core/StartThread.h"

#include "platform/DebugPrint.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cmath>

int ThreadPriorityLevel(float priority)
{
    // Clamped before the conversion so that no value (not even NaN) reaches
    // an out-of-range float-to-int cast.
    const float clamped = priority > 0.0f ? std::min(priority, 1.0f) : 0.0f;
    return static_cast<int>(std::floor(clamped * 4.0f + 0.5f)) - 2;
}

bool StartThread(ThreadStartFunction function, void* data, size_t stackSize, float priority)
{
    const auto level = static_cast<platform::EThreadPriority>(ThreadPriorityLevel(priority));
    if (!platform::StartDetachedThread(function, data, stackSize, level))
    {
        DebugPrintf("StartThread: could not start a thread\n");
        return false;
    }
    return true;
}
