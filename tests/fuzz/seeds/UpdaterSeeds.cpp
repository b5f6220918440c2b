// Seeds for the updater's readers, written by the updater's own writers.

#include "tests/fuzz/seeds/SeedWriter.h"
#include "updater/StringTable.h"
#include "updater/VersionFile.h"

namespace
{

// Builds file lists for the version file writer and UTF-16 text for the string table reader. In
// the file list, the folder entry differs from the files by its trailing backslash and a size of
// -1.
updater::CUpdateFileEntry Entry(const std::string& name, int32_t size, uint32_t crc)
{
    updater::CUpdateFileEntry entry;
    entry.name = name;
    entry.size = size;
    entry.crc = crc;
    return entry;
}

// Writes the byte order mark FF FE and then each unit low byte first, whatever the host's order:
// the letter A becomes 41 00.
std::vector<uint8_t> Utf16(const std::u16string& text)
{
    std::vector<uint8_t> out = {0xFF, 0xFE};
    for (char16_t c : text)
    {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

} // namespace

FUZZ_SEEDS(VersionFile)
{
    seeds.push_back({"empty-list", updater::WriteVersionFile({})});
    seeds.push_back(
        {"files-and-folders",
         updater::WriteVersionFile({Entry("data\\", -1, 0), Entry("data\\a.bin", 5, 0x12345678),
                                    Entry("Tessaro", 100, 7)})});
}

FUZZ_SEEDS(StringTable)
{
    seeds.push_back({"built-in", Utf16(updater::kBuiltInStringTable)});
    // The field id A occurs twice, each time with different attributes, so the reader meets a
    // duplicate.
    seeds.push_back({"merged", Utf16(u"FILE_VERSION=\"2\"\r\nFIELD_ID=\"A\"\r\nTEXT=\"x<BR>y\"\r\n"
                                     u"LAST_MODIFIED=\"28/0/2005 1:51\"\r\nFIELD_ID=\"A\"\r\n"
                                     u"MAX_CHARS=\"-3\"\r\n")});
}
