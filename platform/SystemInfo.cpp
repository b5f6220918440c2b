/*
 * Reads sysinfo and scales its count to bytes.
 */
#include "platform/SystemInfo.h"

#include <sys/sysinfo.h>

namespace platform
{

uint64_t GetTotalPhysicalMemory()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    // totalram counts blocks of mem_unit bytes.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

} // namespace platform
