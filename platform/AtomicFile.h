#pragma once

#include <cstddef>
#include <string>

namespace platform
{

// Replaces the file at path with the given bytes, whole or not at all: the
// bytes go to a new temporary file in the same folder, which is flushed to
// disk and then renamed over the old file (keeping its permission bits).
// On any failure the temporary file is removed, the old file is untouched
// and errorText (when given) says what failed.
bool WriteFileAtomically(const std::string& path, const void* bytes, size_t count,
                         std::string* errorText = nullptr);

} // namespace platform
