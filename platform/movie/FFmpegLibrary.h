#pragma once

// The FFmpeg libraries, opened when a movie is first read or written rather
// than linked into every program: the codec libraries pull in some eighty
// more shared libraries, whose loading and start-up each program start would
// pay (a third of a CPU-second under the sanitizers) whether it plays a movie
// or not. They are the libraries of the version the build compiled against
// (the headers' major versions name them), so each function found meets the
// declaration it was compiled for.

#include <string>
#include <vector>

namespace platform
{

// The shared libraries' names, in the order they are opened.
std::vector<std::string> FFmpegLibraryNames();

// Opens the libraries (by name, in order) and looks up every function the
// movie code calls. False, with the missing library or function and the
// loader's reason in error, when one is missing. The libraries opened stay
// open.
bool CheckFFmpegLibraries(const std::vector<std::string>& libraries, std::string& error);

// Opens FFmpegLibraryNames() and looks up the functions, once per process
// (later calls give the first call's answer). When that fails the first call
// logs why, and no movie can be read or written; nothing else depends on them.
bool LoadFFmpeg();

} // namespace platform
