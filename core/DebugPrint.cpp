/*
 * Formats each message on the stack, then writes it to stderr without adding a newline.
 */
#include "core/DebugPrint.h"

#include <cstdarg>
#include <cstdio>

void DebugPrintf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::fputs(buffer, stderr);
}
