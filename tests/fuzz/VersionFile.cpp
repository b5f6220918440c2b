// The update server's "version.bin": a refusal or a list of entries whose
// names all stay inside the game folder, within the bounds, each naming a
// file of its own.

#include "updater/VersionFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<updater::CUpdateFileEntry> entries;
    std::string error;
    if (!updater::ReadVersionFile(data, size, entries, &error))
    {
        if (!entries.empty())
            fuzz_support::Fail("a refused version file left entries");
        return 0;
    }
    std::unordered_set<std::string> keys;
    for (const updater::CUpdateFileEntry& entry : entries)
    {
        if (!updater::IsSafeEntryName(entry.name))
            fuzz_support::Fail("an accepted entry name leaves the game folder");
        if (!keys.insert(updater::EntryNameKey(entry.name)).second)
            fuzz_support::Fail("two accepted entries name the same file");
    }
    return 0;
}
