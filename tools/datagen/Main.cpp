// Writes the game's data set under a folder (the game's working folder):
//   datagen [-v] <folder> [<record>]   makes <folder>/data/...; -v shows the
//   writers' log; <record> receives the run's record (see MakeRunRecord)
#include "core/Files.h"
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
    const bool verbose = argc >= 2 && std::strcmp(argv[1], "-v") == 0;
    const int first = verbose ? 2 : 1;
    if (argc - first != 1 && argc - first != 2)
    {
        std::fprintf(stderr, "usage: datagen [-v] <folder> [<record>]\n");
        return 2;
    }
    const char* folder = argv[first];
    const char* recordPath = argc - first == 2 ? argv[first + 1] : nullptr;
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
    if (recordPath)
    {
        const std::string record = datagen::MakeRunRecord(set);
        if (record.empty() || !SaveFile(recordPath, record.data(), uint32_t(record.size())))
        {
            std::fprintf(stderr, "datagen: the run's record could not be written to %s\n",
                         recordPath);
            return 1;
        }
    }
    int files = 0;
    for (int kind = 0; kind < int(datagen::EKind::kCount); ++kind)
        files += set.GetStats(datagen::EKind(kind)).files;
    std::printf("datagen: %d files under %s/data\n", files, folder);
    return 0;
}
