// The version file's reader and writer, the CRC-32 and the authorisation code.

#include "updater/VersionFile.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/AuthCode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace updater;
using namespace updater_tests;

namespace
{

// Four 32-bit fields, each written low byte first: magic in bytes 0 to 3, count in 4 to 7, list
// size in 8 to 11, list CRC in 12 to 15. A count of 1 becomes 01 00 00 00.
std::vector<uint8_t> Header(uint32_t magic, uint32_t count, uint32_t size, uint32_t crc)
{
    std::vector<uint8_t> out;
    for (uint32_t value : {magic, count, size, crc})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

// The magic is right and the CRC is taken over the unpacked list, so a case built here gets past
// those checks and fails on the fault it is meant to show. A statedSize of 0 means the list's real
// size.
std::vector<uint8_t> WithList(uint32_t count, const std::string& list, uint32_t statedSize = 0)
{
    std::vector<uint8_t> out =
        Header(kVersionFileMagic, count, statedSize ? statedSize : uint32_t(list.size()),
               ComputeCrc32(list.data(), list.size()));
    const std::vector<uint8_t> packed = CompressBzip2(list.data(), list.size());
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Folder entries carry size -1, where an empty file has 0; the names passed in here end in a
// separator.
CUpdateFileEntry Folder(const std::string& name)
{
    CUpdateFileEntry folder;
    folder.name = name;
    folder.size = -1;
    return folder;
}

// A folder name of parts "d\" repeated.
std::string Deep(size_t parts)
{
    // Two parts give "d\d\", a folder two levels deep; appending a file name adds one more part.
    std::string name;
    for (size_t i = 0; i < parts; ++i)
        name += "d\\";
    return name;
}

// A name of the length in parts of 200 characters at most.
std::string LongName(size_t length)
{
    std::string name;
    // The separator falls at index 200, 401, 602 and so on, so a length of 401 is two full parts
    // with one separator between them.
    while (name.size() < length)
        name += name.size() % 201 == 200 ? '\\' : 'n';
    return name;
}

} // namespace

TEST(VersionFile, Crc32OfAbc)
{
    // The common CRC-32, as in zlib, gives 0x352441C2 for "abc". The value here pins the updater's
    // own variant, so a library routine cannot simply replace it.
    EXPECT_EQ(ComputeCrc32("abc", 3), 0x2C17398Cu);
}

TEST(VersionFile, RoundTripsEntriesAndFolders)
{
    // The empty "b.txt" has size 0 and must not be confused with the folder entry added below.
    std::vector<CUpdateFileEntry> entries = {Entry("data\\a.bin", "alpha"), Entry("b.txt", "")};
    CUpdateFileEntry folder;
    folder.name = "data\\sub\\";
    folder.size = -1;
    entries.push_back(folder);
    const std::vector<uint8_t> bytes = WriteVersionFile(entries);
    std::vector<CUpdateFileEntry> read;
    std::string error;
    ASSERT_TRUE(ReadVersionFile(bytes.data(), bytes.size(), read, &error)) << error;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, "data\\a.bin");
    EXPECT_EQ(read[0].crc, ComputeCrc32("alpha", 5));
    EXPECT_EQ(read[0].size, 5);
    EXPECT_TRUE(read[2].IsFolder());
}

TEST(VersionFile, RefusesBrokenFilesCleanly)
{
    const std::vector<uint8_t> good = WriteVersionFile({Entry("a.bin", "abc")});
    std::vector<uint8_t> wrongMagic = good;
    // Byte 3 is the top byte of the magic, and byte 12 below is the low byte of the list CRC. The
    // next two copies leave the header alone and spoil the end of the packed stream.
    wrongMagic[3] ^= 0x01;
    std::vector<uint8_t> badCrc = good;
    badCrc[12] ^= 0xFF;
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    std::vector<uint8_t> damaged = good;
    damaged[damaged.size() - 8] ^= 0xFF;
    // A name, its terminator and eight more bytes, 14 in all. In the cases below, 1000 entries
    // cannot fit in 14 bytes; a second entry cut to its first 6 bytes has a name but nothing after
    // it; and a stated size of 64 is 50 more than the list unpacks to.
    const std::string oneEntry = std::string("a.bin") + '\0' + "12345678";
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only, short", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"wrong magic", wrongMagic},
        {"list CRC mismatch", badCrc},
        {"truncated stream", truncated},
        {"damaged stream", damaged},
        {"list size past the bound", Header(kVersionFileMagic, 1, kMaxVersionListSize + 1, 0)},
        {"count the list cannot hold", WithList(1000, oneEntry)},
        {"count beyond the entries", WithList(2, oneEntry + oneEntry.substr(0, 6))},
        {"list shorter than stated", WithList(1, oneEntry, uint32_t(oneEntry.size() + 50))},
        {"name with ..", WithList(1, std::string("..\\x") + '\0' + "12345678")},
        {"absolute name", WithList(1, std::string("/etc/x") + '\0' + "12345678")},
        {"drive name", WithList(1, std::string("c:x") + '\0' + "12345678")},
        {"empty name", WithList(1, std::string("") + '\0' + "12345678")},
        {"names that differ only in case",
         WriteVersionFile({Entry("Data\\Keep.txt", "a"), Entry("data\\keep.txt", "b")})},
        {"one name twice, other separators",
         WriteVersionFile({Entry("data\\x.bin", "a"), Entry("data//x.bin", "b")})},
        {"a folder and a file of one name",
         WriteVersionFile({Entry("data\\x", "a"), Folder("DATA\\X\\")})},
        {"name past the length bound",
         WriteVersionFile({Entry(LongName(kMaxEntryNameLength + 1), "a")})},
        {"name past the depth bound", WriteVersionFile({Folder(Deep(kMaxEntryNameParts + 1))})},
        {"part past the length bound",
         WriteVersionFile({Entry("d\\" + std::string(kMaxEntryNamePartLength + 1, 'n'), "a")})},
    };
    for (const auto& item : cases)
    {
        std::vector<CUpdateFileEntry> read;
        std::string error;
        EXPECT_FALSE(ReadVersionFile(item.bytes.data(), item.bytes.size(), read, &error))
            << item.what;
        // Several cases hold a good first entry before the bad one. The output must still be
        // empty, so a caller cannot act on part of a list.
        EXPECT_TRUE(read.empty()) << item.what;
        EXPECT_FALSE(error.empty()) << item.what;
    }
}

TEST(VersionFile, SafeNames)
{
    // Two dots are refused only as a whole part, so "a..b" and "..a\b" pass. Both separators
    // count, a leading one is refused, and so is a colon.
    for (const char* name : {"a", "data\\b.bin", "x/y/z", "a..b", "..a\\b", "dir\\"})
        EXPECT_TRUE(IsSafeEntryName(name)) << name;
    for (const char* name : {"", "..", "a\\..", "a/../b", "\\a", "/a", "a:b", "..\\"})
        EXPECT_FALSE(IsSafeEntryName(name)) << name;
    // The bounds, just inside and just past.
    EXPECT_TRUE(IsSafeEntryName(std::string(kMaxEntryNamePartLength, 'n')));
    EXPECT_FALSE(IsSafeEntryName(std::string(kMaxEntryNamePartLength + 1, 'n')));
    // One part fewer than the bound plus the file "f" makes exactly the bound; the next line has
    // one part too many.
    EXPECT_TRUE(IsSafeEntryName(Deep(kMaxEntryNameParts - 1) + "f"));
    EXPECT_FALSE(IsSafeEntryName(Deep(kMaxEntryNameParts) + "f"));
    EXPECT_TRUE(IsSafeEntryName(LongName(kMaxEntryNameLength)));
    EXPECT_FALSE(IsSafeEntryName(LongName(kMaxEntryNameLength + 1)));

    // The key lowers the case, turns both separators into "/", joins doubled ones and drops a
    // trailing one. That is how "data\x" and "DATA\X\" collide as "data/x" in the refused cases
    // above.
    EXPECT_EQ(EntryNameKey("Data\\Sub//File.TXT"), "data/sub/file.txt");
    EXPECT_EQ(EntryNameKey("dir\\"), "dir");
}

TEST(VersionFile, ACancelStopsTheReading)
{
    std::vector<CUpdateFileEntry> entries;
    for (int i = 0; i < 50; ++i)
        entries.push_back(Entry("f" + std::to_string(i), "x"));
    const std::vector<uint8_t> bytes = WriteVersionFile(entries);
    // The flag is already set when the reading starts, so the result does not depend on timing.
    // Clearing it lets the same bytes load, which shows that the cancel alone caused the failure.
    std::atomic<bool> cancel{true};
    std::vector<CUpdateFileEntry> read;
    std::string error;
    EXPECT_FALSE(ReadVersionFile(bytes.data(), bytes.size(), read, &error, &cancel));
    EXPECT_TRUE(read.empty());
    cancel = false;
    EXPECT_TRUE(ReadVersionFile(bytes.data(), bytes.size(), read, &error, &cancel)) << error;
    EXPECT_EQ(read.size(), 50u);
}

TEST(AuthCode, TwentyOneCharactersTiedToServerAndPath)
{
    const std::string code = ComputeAuthCode("updates.example", "tessaro\\current");
    EXPECT_EQ(code.size(), kAuthCodeLength);
    EXPECT_EQ(code, ComputeAuthCode("updates.example", "tessaro\\current"));
    EXPECT_NE(code, ComputeAuthCode("updates.example", "tessaro\\other"));
    EXPECT_NE(code, ComputeAuthCode("other.example", "tessaro\\current"));
    EXPECT_TRUE(CheckAuthCode("updates.example", "tessaro\\current", code));
    // Dropping the first character leaves a code that is one short.
    EXPECT_FALSE(CheckAuthCode("updates.example", "tessaro\\current", code.substr(1)));
}
