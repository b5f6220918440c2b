#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The seed corpora are written by the engine's own writers: each file under
// tests/fuzz/seeds/ registers a writer per fuzz target, and the fuzz_seeds
// program (tools/fuzz --seeds) writes tests/fuzz/corpus/<target>/<name>.
namespace fuzz_seeds
{

struct Seed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

using SeedList = std::vector<Seed>;

// Registers target's writer; used through the FUZZ_SEEDS macro.
bool RegisterSeedWriter(const char* target, std::function<void(SeedList&)> writer);

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace fuzz_seeds

#define FUZZ_SEEDS_JOIN2(a, b) a##b
#define FUZZ_SEEDS_JOIN(a, b) FUZZ_SEEDS_JOIN2(a, b)
// FUZZ_SEEDS(Target) { seeds.push_back({"name", bytes}); }
#define FUZZ_SEEDS(target)                                                                         \
    static void FUZZ_SEEDS_JOIN(WriteSeeds_, target)(fuzz_seeds::SeedList & seeds);                \
    static const bool FUZZ_SEEDS_JOIN(g_Registered_, target) =                                     \
        fuzz_seeds::RegisterSeedWriter(#target, &FUZZ_SEEDS_JOIN(WriteSeeds_, target));            \
    static void FUZZ_SEEDS_JOIN(WriteSeeds_, target)(fuzz_seeds::SeedList & seeds)
