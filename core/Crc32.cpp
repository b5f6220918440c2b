/*
 * Computes a table-driven CRC-32 one byte at a time over memory, one file or a set of files. The
 * running value passes through UpdateCrc32 from buffer to buffer, so the chunk size does not alter
 * the result and several files hash like their contents joined together.
 */
#include "core/Crc32.h"

#include "core/Files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kPolynomial = 0x04C11DB7u;
constexpr size_t kMaxWildcardFiles = 1024;

struct Crc32Table
{
    uint32_t entries[256];

    Crc32Table()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            // For i = 1, seven shifts reach 0x80000000 and the eighth gives the polynomial itself,
            // so entries[1] is 0x04C11DB7.
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ kPolynomial : crc << 1;
            entries[i] = crc;
        }
    }
};

// Built once, on first use, safely from any thread.
const Crc32Table& Table()
{
    static const Crc32Table table;
    return table;
}

// Continues crc over the file's bytes; false when it does not open.
bool UpdateCrc32OfFile(uint32_t& crc, const char* path, int chunkSize)
{
    std::FILE* file = OpenResolvedFile(path, "rb");
    if (!file)
        return false;
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkSize));
    for (;;)
    {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        crc = UpdateCrc32(crc, chunk.data(), static_cast<int>(got));
        // A short read is the end; chunkSize must therefore be above 0, or this test could never
        // succeed.
        if (got < chunk.size())
            break;
    }
    std::fclose(file);
    return true;
}
} // namespace

void BuildCrc32Table()
{
    Table();
}

uint32_t UpdateCrc32(uint32_t crc, const void* bytes, int count)
{
    const uint32_t* table = Table().entries;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < count; ++i)
        crc = (crc << 8) ^ table[(crc >> 24) ^ data[i]];
    return crc;
}

uint32_t Crc32OfFiles(const char* path, int chunkSize)
{
    if (!path)
        return 0;
    uint32_t crc = 0;
    if (chunkSize > 0 && UpdateCrc32OfFile(crc, path, chunkSize))
        return crc;
    if (!std::strchr(path, '*') || chunkSize <= 0)
        return 0;

    std::string folder;
    GetDirectoryOfPath(path, folder);
    std::vector<std::string> names;
    // Sorting fixes the order, on which the chained CRC depends; the names come back with the
    // folder in front, ready to open.
    ListFilesSorted(folder.c_str(), GetFileNameFromPath(path), names, false);
    if (names.size() > kMaxWildcardFiles)
        names.resize(kMaxWildcardFiles);
    for (const std::string& name : names)
        UpdateCrc32OfFile(crc, name.c_str(), chunkSize);
    return crc;
}
