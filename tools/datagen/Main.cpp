// Writes the game's data set under a folder (the game's working folder):
//   datagen <folder>        makes <folder>/data/...
#include "tools/datagen/DataGen.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: datagen <folder>\n");
        return 2;
    }
    std::string error;
    datagen::CDataSet set;
    if (!datagen::Generate(argv[1], error, &set))
    {
        std::fprintf(stderr, "datagen: %s\n", error.c_str());
        return 1;
    }
    int files = 0;
    for (int kind = 0; kind < int(datagen::EKind::kCount); ++kind)
        files += set.GetStats(datagen::EKind(kind)).files;
    std::printf("datagen: %d files under %s/data\n", files, argv[1]);
    return 0;
}
