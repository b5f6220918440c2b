// Writes the game's data set under a folder (the game's working folder):
//   datagen [-v] <folder>   makes <folder>/data/...; -v shows the writers' log
#include "platform/DebugPrint.h"
#include "tools/datagen/DataGen.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
void DropLine(const char*) {}
} // namespace

int main(int argc, char** argv)
{
    const bool verbose = argc == 3 && std::strcmp(argv[1], "-v") == 0;
    if (argc != 2 && !verbose)
    {
        std::fprintf(stderr, "usage: datagen [-v] <folder>\n");
        return 2;
    }
    const char* folder = argv[argc - 1];
    // The writers report every texture they store; the build wants one line.
    if (!verbose)
        SetDebugPrintSink(DropLine);
    std::string error;
    datagen::CDataSet set;
    if (!datagen::Generate(folder, error, &set))
    {
        std::fprintf(stderr, "datagen: %s\n", error.c_str());
        return 1;
    }
    int files = 0;
    for (int kind = 0; kind < int(datagen::EKind::kCount); ++kind)
        files += set.GetStats(datagen::EKind(kind)).files;
    std::printf("datagen: %d files under %s/data\n", files, folder);
    return 0;
}
