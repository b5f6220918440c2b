// Writes the seed corpora: fuzz_seeds <corpus folder> [target...]. Each
// target's folder is emptied of earlier seeds of the same names and written
// again; files found by fuzzing and kept beside them stay.

#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fuzz_seeds
{

// Collects the seed writers that register themselves during static initialisation, then runs them
// from main and writes each seed to a file in its target's folder. The map is a function-local
// static because registrations in other source files may run in any order, and the first one to
// arrive must find it constructed. Main walks it in name order, limited to the targets given on
// the command line, and stops at the first write error it sees.
static std::map<std::string, std::function<void(SeedList&)>>& Writers()
{
    static std::map<std::string, std::function<void(SeedList&)>> writers;
    return writers;
}

// The result is constantly true, so that a static bool can be initialised with the call.
// Registering a target again replaces its earlier writer.
bool RegisterSeedWriter(const char* target, std::function<void(SeedList&)> writer)
{
    Writers()[target] = std::move(writer);
    return true;
}

} // namespace fuzz_seeds

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder> [target...]\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    // With only the folder given the range is empty, and an empty set selects every target.
    std::set<std::string> only(argv + 2, argv + argc);
    int written = 0;
    for (const auto& [target, writer] : fuzz_seeds::Writers())
    {
        if (!only.empty() && !only.count(target))
            continue;
        fuzz_seeds::SeedList seeds;
        writer(seeds);
        const std::filesystem::path folder = root / target;
        std::filesystem::create_directories(folder);
        for (const auto& seed : seeds)
        {
            std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                      static_cast<std::streamsize>(seed.bytes.size()));
            if (!out)
            {
                std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (folder / seed.name).c_str());
                return 1;
            }
            ++written;
        }
        std::printf("%s: %zu seeds\n", target.c_str(), seeds.size());
    }
    std::printf("%d files written\n", written);
    return 0;
}
