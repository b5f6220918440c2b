#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

using ProcessId = int;

// Starts `program` (a path; no search along PATH, no shell) with `args` as
// its arguments after the program name. The new process inherits the
// environment and the working folder; its standard output and error go to
// outputPath when one is given (created or emptied), else where ours go.
// True when it started; false with errno holding the reason otherwise
// (ENOENT for a missing program, EACCES for one that may not be run).
bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  ProcessId* outId = nullptr, const char* outputPath = nullptr);

// Waits up to timeoutMs for a started process to end. True when it ended;
// exitCode gets its exit status, or 128 + the signal that ended it.
bool WaitForProcess(ProcessId id, uint32_t timeoutMs, int* exitCode);

} // namespace platform
