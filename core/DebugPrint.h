#pragma once

// The engine's only log. Lines go to standard error; each message is bounded
// to the engine's 1024-byte line buffer and cut, never overrun.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
