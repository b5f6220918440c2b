#include "core/EngineHelpers.h"

#include "platform/DebugPrint.h"

#include <cerrno>
#include <cfenv>
#include <sys/random.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

void MaskFloatingPointExceptions()
{
#if defined(__GLIBC__)
    // Asked at the end of every render pass, where the traps are nearly
    // always masked already: the control words are written only on a change.
    bool masked = fegetexcept() == 0; // the x87 control word
#if defined(__x86_64__) || defined(__i386__)
    // SSE arithmetic traps by MXCSR, which can differ from the x87 word.
    constexpr unsigned kSseMasks = unsigned(FE_ALL_EXCEPT) << 7;
    masked = masked && (_mm_getcsr() & kSseMasks) == kSseMasks;
#endif
    if (!masked)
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
