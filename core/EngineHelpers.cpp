#include "core/EngineHelpers.h"

#include "platform/DebugPrint.h"

#include <cerrno>
#include <cfenv>
#include <sys/random.h>

void MaskFloatingPointExceptions()
{
    std::fenv_t environment;
    std::fegetenv(&environment); // read, as the control word is, before the change
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

bool FillRandomBytes(void* buffer, size_t length)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    while (filled < length)
    {
        const ssize_t got = getrandom(bytes + filled, length - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            DebugPrintf("FillRandomBytes: the system's random source failed\n");
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}
