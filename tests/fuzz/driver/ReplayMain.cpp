// Runs a fuzz target once on each file it is given, without libFuzzer, so the
// normal sanitizer build checks every seed and past finding.
//   fuzz_replay_<Reader> [--optional] <file or folder>...
// A folder is replayed file by file in name order. A missing folder fails
// the run unless it follows --optional; so does a run that replays nothing.
// A sanitizer report ends the program, naming the input last printed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{

bool ReplayFile(const std::filesystem::path& path)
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
    LLVMFuzzerTestOneInput(start, data.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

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
                ok = ReplayFile(file) && ok;
                ++replayed;
            }
        }
        else if (std::filesystem::is_regular_file(path, error))
        {
            ok = ReplayFile(path) && ok;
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
