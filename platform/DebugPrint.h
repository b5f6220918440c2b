#pragma once

#include <cstddef>

// The engine's only log. Callers start each line with their class name and a
// colon and end it with "\n"; nothing is added. A message is formatted into
// the engine's 1024-byte line buffer and cut to fit, never overrun; a cut
// message whose format ends a line still ends with "\n". Lines go to standard
// error unless a sink is installed. Safe to call from any thread.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr size_t kDebugPrintBufferSize = 1024;

// Receives each formatted message (at most kDebugPrintBufferSize - 1
// characters). Installing null restores standard error; returns the previous
// sink. Tests install one to read the log.
using DebugPrintSink = void (*)(const char* text);
DebugPrintSink SetDebugPrintSink(DebugPrintSink sink);
