// Fuzz programs feed readers broken input by design, so their refusals would
// flood the output; the log is dropped unless TESSARO_FUZZ_LOG is set.

#include "platform/DebugPrint.h"

#include <cstdlib>

namespace
{

void Discard(const char*) {}

const bool g_Quiet = []
{
    if (!std::getenv("TESSARO_FUZZ_LOG"))
        SetDebugPrintSink(&Discard);
    return true;
}();

} // namespace
