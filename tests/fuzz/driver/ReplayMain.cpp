// Runs a fuzz target once on each file it is given, without libFuzzer, so the
// normal sanitizer build checks every seed and past finding. Every target is
// linked into this one program under its own name (see cmake/Fuzz.cmake).
//   fuzz_replay <Reader> [--optional] <file or folder>...
// A folder is replayed file by file in name order. A missing folder fails
// the run unless it follows --optional; so does a run that replays nothing.
// A sanitizer report ends the program, naming the input last printed.
//   fuzz_replay --each <corpus root> <findings root> <Reader>...
// replays each reader's <corpus root>/<Reader> and, where it exists,
// <findings root>/<Reader>, each reader in a process of its own forked from
// this one (its own static state, its own sanitizer reports and leak check),
// which spares every reader the program's start; the run fails when any
// reader's does, and names those that failed.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using FuzzEntry = int (*)(const uint8_t* data, size_t size);
using FuzzInit = int (*)(int* argc, char*** argv);

// Each target's LLVMFuzzerTestOneInput and optional LLVMFuzzerInitialize,
// renamed when it was compiled.
#define TESSARO_FUZZ_TARGET(name)                                                                  \
    extern "C" int FuzzTarget_##name(const uint8_t* data, size_t size);                            \
    extern "C" __attribute__((weak)) int FuzzInit_##name(int* argc, char*** argv);
#include "FuzzTargets.inc"
#undef TESSARO_FUZZ_TARGET

namespace
{

struct Target
{
    const char* Name;
    FuzzEntry Run;
    FuzzInit Init;
};

#define TESSARO_FUZZ_TARGET(name) {#name, &FuzzTarget_##name, &FuzzInit_##name},
const Target kTargets[] = {
#include "FuzzTargets.inc"
};
#undef TESSARO_FUZZ_TARGET

bool ReplayFile(FuzzEntry run, const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    // A copy of exactly the input's size, so reading past its end is caught.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    uint8_t* start = data.empty() ? nullptr : data.data();
    run(start, data.size());
    return true;
}

int ReplayTarget(int argc, char** argv);

// The --each form: a child per reader, one after the other.
int ReplayEach(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "replay: --each needs a corpus root, a findings root and readers\n");
        return 2;
    }
    const std::string corpus = argv[2];
    const std::string findings = argv[3];
    std::vector<std::string> failed;
    for (int i = 4; i < argc; ++i)
    {
        std::string name = argv[i];
        std::fprintf(stderr, "replay: reader %s\n", name.c_str());
        std::fflush(stderr);
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0)
        {
            std::perror("replay: fork");
            return 2;
        }
        if (child == 0)
        {
            std::string corpusDir = corpus + "/" + name;
            std::string findingsDir = findings + "/" + name;
            std::string optional = "--optional";
            char* args[] = {argv[0],         name.data(),        corpusDir.data(),
                            optional.data(), findingsDir.data(), nullptr};
            // exit, not return to a caller: the child's leak check runs at
            // its exit, over this reader's allocations only.
            std::exit(ReplayTarget(5, args));
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0)
        {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            failed.push_back(name);
            if (WIFSIGNALED(status))
                std::fprintf(stderr, "replay: reader %s ended by signal %d\n", name.c_str(),
                             WTERMSIG(status));
            else
                std::fprintf(stderr, "replay: reader %s failed (exit %d)\n", name.c_str(),
                             WEXITSTATUS(status));
        }
    }
    if (!failed.empty())
    {
        std::fprintf(stderr, "replay: %zu of %d readers failed:", failed.size(), argc - 4);
        for (const std::string& name : failed)
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 1;
    }
    std::fprintf(stderr, "replay: %d readers, all clean\n", argc - 4);
    return 0;
}

int ReplayTarget(int argc, char** argv)
{
    const Target* target = nullptr;
    for (const Target& candidate : kTargets)
    {
        if (argc > 1 && std::strcmp(argv[1], candidate.Name) == 0)
            target = &candidate;
    }
    if (!target)
    {
        std::fprintf(stderr, "replay: %s is not a fuzz target; the targets are:\n",
                     argc > 1 ? argv[1] : "(none)");
        for (const Target& candidate : kTargets)
            std::fprintf(stderr, "  %s\n", candidate.Name);
        return 2;
    }
    // The target sees its own name as the program's, as under libFuzzer.
    --argc;
    ++argv;
    if (target->Init)
        target->Init(&argc, &argv);

    bool optional = false;
    int replayed = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--optional") == 0)
        {
            optional = true;
            continue;
        }
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
        {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
            {
                ok = ReplayFile(target->Run, file) && ok;
                ++replayed;
            }
        }
        else if (std::filesystem::is_regular_file(path, error))
        {
            ok = ReplayFile(target->Run, path) && ok;
            ++replayed;
        }
        else if (!optional)
        {
            std::fprintf(stderr, "replay: %s is missing\n", path.c_str());
            ok = false;
        }
        optional = false;
    }
    if (replayed == 0)
    {
        std::fprintf(stderr, "replay: no input to replay\n");
        return 1;
    }
    std::fprintf(stderr, "replay: %d inputs, %s\n", replayed, ok ? "all clean" : "some unreadable");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--each") == 0)
        return ReplayEach(argc, argv);
    return ReplayTarget(argc, argv);
}
