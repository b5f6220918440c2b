#include "platform/DebugPrint.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
std::atomic<DebugPrintSink> g_DebugPrintSink{nullptr};
} // namespace

DebugPrintSink SetDebugPrintSink(DebugPrintSink sink)
{
    return g_DebugPrintSink.exchange(sink);
}

void DebugPrintf(const char* format, ...)
{
    if (!format)
        return;
    char buffer[kDebugPrintBufferSize];
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (needed < 0)
        return; // the arguments could not be formatted
    if (static_cast<size_t>(needed) >= sizeof(buffer))
    {
        // Cut: keep the line end so the next message starts a line of its own.
        const size_t formatLength = std::strlen(format);
        if (formatLength > 0 && format[formatLength - 1] == '\n')
            buffer[sizeof(buffer) - 2] = '\n';
    }
    if (DebugPrintSink sink = g_DebugPrintSink.load())
        sink(buffer);
    else
        std::fputs(buffer, stderr);
}
