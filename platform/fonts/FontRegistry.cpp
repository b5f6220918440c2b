/*
 * Keeps one process-wide list of font file paths behind a mutex. Paths are compared as exact text,
 * so two spellings of one file make two entries.
 */
#include "platform/fonts/FontRegistry.h"

#include <algorithm>
#include <mutex>

namespace platform
{
namespace
{
// A local static is built on first use, so registering works even during the start-up of other
// static objects.
std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& RegistryFiles()
{
    static std::vector<std::string> files;
    return files;
}
} // namespace

void RegisterFontFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    std::vector<std::string>& files = RegistryFiles();
    if (std::find(files.begin(), files.end(), path) == files.end())
        files.push_back(path);
}

bool UnregisterFontFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    std::vector<std::string>& files = RegistryFiles();
    const auto it = std::find(files.begin(), files.end(), path);
    if (it == files.end())
        return false;
    files.erase(it);
    return true;
}

std::vector<std::string> GetRegisteredFontFiles()
{
    // The copy is made under the lock, so callers can walk it while other threads change the list.
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return RegistryFiles();
}

} // namespace platform
