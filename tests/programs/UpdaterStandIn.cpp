// Stands in for the updater in the game's tests: it writes down how it was
// started (its argument count, then each argument on a line) to the file
// that TESSARO_STANDIN_RECORD names, and ends.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* record = std::getenv("TESSARO_STANDIN_RECORD");
    if (!record)
        return 2;
    // Written under another name and moved into place, so that a reader
    // never sees half a record.
    char partial[4096];
    std::snprintf(partial, sizeof(partial), "%s.partial", record);
    std::FILE* file = std::fopen(partial, "w");
    if (!file)
        return 3;
    std::fprintf(file, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return std::rename(partial, record) == 0 ? 0 : 4;
}
