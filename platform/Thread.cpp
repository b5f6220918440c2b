#include "platform/Thread.h"

#include <climits>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{

struct StartRecord
{
    ThreadFunction function;
    void* data;
    EThreadPriority priority;
};

void* Trampoline(void* arg)
{
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(arg));
    SetCurrentThreadPriority(record->priority);
    record->function(record->data);
    return nullptr;
}

} // namespace

bool SetCurrentThreadPriority(EThreadPriority priority)
{
    // Ordinary threads share one scheduling class on Linux; a thread's nice
    // value is its only per-thread weight. Raising it needs CAP_SYS_NICE, so
    // the higher levels usually stay at normal.
    const int nice = -5 * static_cast<int>(priority);
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

bool StartDetachedThread(ThreadFunction function, void* data, size_t stackSize,
                         EThreadPriority priority)
{
    if (!function)
        return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0 && pthread_attr_setstacksize(&attributes, stackSize) != 0)
        pthread_attr_setstacksize(&attributes, PTHREAD_STACK_MIN);
    auto record = std::make_unique<StartRecord>(StartRecord{function, data, priority});
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, &Trampoline, record.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        record.release(); // the thread frees it
    return started;
}

} // namespace platform
