// Making the whole data set: BM_WholeSetAgainstPlain runs every builder into
// a fresh folder and, as the baseline in the same run, writes the very same
// bytes into another fresh folder with plain stdio. "ratio" is the
// generator's time over the plain writes'; "<kind> s" splits the generator's
// time by what it made (meshes with their materials, textures, sounds with
// their banks, fonts, text files), and "total s" is the whole run. Our own
// target: the whole set in under 10 s on the CI machine (Release).

#include "tools/datagen/DataGen.h"
#include "platform/DebugPrint.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

void DropLine(const char*) {}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path FreshFolder(const char* name)
{
    const fs::path folder = fs::temp_directory_path() /
                            ("tessaro-bench-" + std::string(name) + "-" + std::to_string(getpid()));
    std::error_code code;
    fs::remove_all(folder, code);
    fs::create_directories(folder, code);
    return folder;
}

// The plain baseline: each file written whole with stdio, its folder made
// first.
bool WritePlain(const fs::path& root,
                const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
{
    for (const auto& [path, bytes] : files)
    {
        const fs::path target = root / path;
        std::error_code code;
        fs::create_directories(target.parent_path(), code);
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (!file)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (std::fclose(file) != 0 || !ok)
            return false;
    }
    return true;
}

void BM_WholeSetAgainstPlain(benchmark::State& state)
{
    SetDebugPrintSink(DropLine);
    // The bytes of the set, for the baseline: one run that keeps them.
    datagen::CDataSet reference;
    reference.KeepWritten(true);
    std::string error;
    if (!datagen::Generate(FreshFolder("datagen-reference").string(), error, &reference))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    double generator = 0.0, plain = 0.0;
    double kinds[int(datagen::EKind::kCount)] = {};
    uint64_t bytes = 0;
    int files = 0;
    for (auto _ : state)
    {
        const fs::path made = FreshFolder("datagen");
        const fs::path copied = FreshFolder("datagen-plain");
        datagen::CDataSet set;
        auto start = std::chrono::steady_clock::now();
        const bool ok = datagen::Generate(made.string(), error, &set);
        generator += Since(start);
        start = std::chrono::steady_clock::now();
        const bool plainOk = WritePlain(copied, reference.GetWritten());
        plain += Since(start);
        if (!ok || !plainOk)
        {
            state.SkipWithError(ok ? "the plain copy failed" : error.c_str());
            break;
        }
        bytes = 0;
        files = 0;
        for (int kind = 0; kind < int(datagen::EKind::kCount); ++kind)
        {
            const datagen::CKindStats& stats = set.GetStats(datagen::EKind(kind));
            kinds[kind] += stats.seconds;
            bytes += stats.bytes;
            files += stats.files;
        }
    }
    const double runs = double(state.iterations());
    if (runs == 0.0)
        return;
    state.counters["ratio"] = plain > 0.0 ? generator / plain : 0.0;
    state.counters["total s"] = generator / runs;
    state.counters["plain s"] = plain / runs;
    for (int kind = 0; kind < int(datagen::EKind::kCount); ++kind)
        state.counters[std::string(datagen::GetKindName(datagen::EKind(kind))) + " s"] =
            kinds[kind] / runs;
    state.counters["files"] = files;
    state.counters["MB"] = double(bytes) / 1e6;
    std::error_code code;
    for (const char* name : {"datagen-reference", "datagen", "datagen-plain"})
        fs::remove_all(FreshFolder(name), code);
}
BENCHMARK(BM_WholeSetAgainstPlain)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
