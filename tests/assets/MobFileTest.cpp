/*
 * Builds small mob archives, changes them and checks the result as raw bytes, record counts or
 * loaded entries. An archive is two header words (version and record count), then fixed-size
 * records, then the data blocks; a version 2 record takes 80 bytes: kind, a 64-byte name, index,
 * offset and size. Changes go either through UpdateMobfile on a path or through CMobReference,
 * which names one entry, or a whole file when its index is -1. Damaged archives have to be refused
 * and left byte for byte as they were.
 */
#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "tests/assets/AssetTestSupport.h"

#include <cstring>

using namespace asset_test;

namespace
{

class MobFile : public AssetTest
{
protected:
    // An archive with one entry per block, of the given kinds (-1 without).
    std::string MakeArchive(const char* name, const std::vector<std::vector<uint8_t>>& blocks,
                            const std::vector<int32_t>& kinds = {})
    {
        const std::string path = PathOf(name);
        std::vector<const uint8_t*> data;
        std::vector<uint32_t> sizes;
        std::vector<int32_t> indices;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // Only pointers into blocks are gathered here, so blocks has to stay unchanged until
            // UpdateMobfile returns.
            data.push_back(blocks[i].data());
            sizes.push_back(uint32_t(blocks[i].size()));
            indices.push_back(int32_t(i));
        }
        // EXPECT rather than ASSERT, because an ASSERT needs a function returning void; after a
        // failure the path is still returned and the test goes on.
        EXPECT_TRUE(UpdateMobfile(path.c_str(), data, sizes, indices, nullptr,
                                  kinds.empty() ? nullptr : &kinds));
        return path;
    }
};

// The total is 8 header bytes, two records of 80 bytes and the two blocks: 8 + 160 + 100 + 50 =
// 318.
TEST_F(MobFile, TwoEntriesMakeThreeHundredEighteenBytes)
{
    const std::string path =
        MakeArchive("a.mob", {std::vector<uint8_t>(100, 1), std::vector<uint8_t>(50, 2)});
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // A wrong size ends the test here, since the lines below index into the bytes directly.
    ASSERT_EQ(bytes.size(), 318u);
    EXPECT_EQ(WordAt(bytes, 0), 2u);
    EXPECT_EQ(WordAt(bytes, 4), 2u);
    // Offsets of the records at 8 and 88 (kind, name, index, then offset).
    EXPECT_EQ(WordAt(bytes, 8 + 72), 168u);
    // The second block follows the first without padding: 168 + 100 = 268.
    EXPECT_EQ(WordAt(bytes, 88 + 72), 268u);
    EXPECT_EQ(bytes[168], 1);
    EXPECT_EQ(bytes[268], 2);
}

TEST_F(MobFile, FindsRecordsByKindAndCounts)
{
    const std::string path = MakeArchive("k.mob", {{1}, {2}, {3}}, {5, 7, 5});
    uint32_t offset = 0, size = 0;
    int32_t counter = 0;
    // The number 1 counts among the records of kind 5, not among all of them: the entry with index
    // 1 has kind 7, and the match is the third block, the second one of kind 5.
    ASSERT_TRUE(FindMobfileRecord(path.c_str(), 1, 5, offset, size, counter));
    EXPECT_EQ(ReadBytes(path)[offset], 3);
    // There is no third record of kind 5, although an entry with index 2 and that kind exists.
    EXPECT_FALSE(FindMobfileRecord(path.c_str(), 2, 5, offset, size, counter));
    EXPECT_EQ(CountMobfileRecords(path.c_str(), 5), 2u);
    EXPECT_EQ(CountMobfileRecords(path.c_str(), -1), 3u);
    // A file that does not exist counts as holding no records.
    EXPECT_EQ(CountMobfileRecords(PathOf("missing.mob").c_str(), -1), 0u);
}

TEST_F(MobFile, VersionOneRecordsHaveKindZero)
{
    // Version 1: no kind field, 76-byte records.
    std::vector<uint8_t> bytes(8 + 76 * 2 + 2, 0);
    PutWord(bytes, 0, 1);
    PutWord(bytes, 4, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Without the kind the fields sit four bytes earlier than in version 2: index at 64,
        // offset at 68, size at 72. The one-byte blocks lie at 160 and 161.
        const size_t at = 8 + 76 * i;
        PutWord(bytes, at + 64, i);
        PutWord(bytes, at + 68, uint32_t(8 + 76 * 2 + i));
        PutWord(bytes, at + 72, 1);
    }
    const std::string path = PathOf("v1.mob");
    WriteBytes(path, bytes);
    // Asks for kind 0 and not -1, as -1 matches any kind and would not show what kind the records
    // were given.
    EXPECT_EQ(CountMobfileRecords(path.c_str(), 0), 2u);
}

TEST_F(MobFile, WriteDataReplacesOneEntryAndKeepsTheOthers)
{
    const std::string path = MakeArchive("w.mob", {{'a'}, {'b', 'b'}, {'c'}, {'d', 'd'}, {'e'}});
    CMobReference entry(path.c_str(), 3, -1);
    const std::vector<uint8_t> replacement(10, 'x');
    ASSERT_TRUE(entry.WriteData(replacement.data(), uint32_t(replacement.size())));
    EXPECT_TRUE(entry.IsResolved());
    EXPECT_EQ(entry.GetSize(), 10u);

    for (int32_t i = 0; i < 5; ++i)
    {
        // A new reference has to find its entry in the file again, so this checks the rewritten
        // archive and not what the writing reference remembers.
        CMobReference reference(path.c_str(), i, -1);
        uint32_t size = 0;
        uint8_t* data = reference.LoadData(&size);
        ASSERT_NE(data, nullptr) << i;
        // The bytes are copied out first, as the loaded buffer is released on the next line.
        const std::vector<uint8_t> got(data, data + size);
        FreeFileBuffer(data);
        const std::vector<std::vector<uint8_t>> expected = {
            {'a'}, {'b', 'b'}, {'c'}, replacement, {'e'}};
        EXPECT_EQ(got, expected[size_t(i)]) << i;
    }

    // A whole-file reference replaces the file.
    CMobReference whole(PathOf("plain.bin").c_str(), -1, -1);
    const uint8_t text[] = {'h', 'i'};
    ASSERT_TRUE(whole.WriteData(text, 2));
    EXPECT_EQ(ReadBytes(PathOf("plain.bin")), std::vector<uint8_t>({'h', 'i'}));
}

// A reference that was resolved before it writes reads what it wrote, as
// the entry grows and shrinks and as a whole file grows and shrinks.
TEST_F(MobFile, WriteDataThroughAResolvedReferenceReadsTheNewBytes)
{
    // Loads through the caller's own reference, so any state it kept from before a write is put to
    // the test. A failed load gives an empty vector, which then fails the comparison.
    const auto read = [](CMobReference& reference)
    {
        uint32_t size = 0;
        uint8_t* data = reference.LoadData(&size);
        std::vector<uint8_t> got =
            data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
        FreeFileBuffer(data);
        return got;
    };
    const std::string path = MakeArchive("g.mob", {{'a'}, {'b', 'b'}, {'c'}});
    CMobReference entry(path.c_str(), 1, -1);
    // This first read resolves the reference while the entry still has two bytes; the writes below
    // must replace that old size and position.
    ASSERT_EQ(read(entry), std::vector<uint8_t>({'b', 'b'}));
    CMobReference whole(PathOf("whole.bin").c_str(), -1, -1);
    const std::vector<uint8_t> first(40, 'w');
    ASSERT_TRUE(whole.WriteData(first.data(), uint32_t(first.size())));
    ASSERT_EQ(read(whole), first);

    // The entry goes from 2 bytes to 30, 1 and 7, the whole file from 40 to 30, 1 and 7, so both
    // shrink and grow.
    for (const size_t size : {size_t(30), size_t(1), size_t(7)})
    {
        // The fill character differs per size ('0', '1', '7'), so bytes left from an earlier round
        // would show.
        const std::vector<uint8_t> bytes(size, uint8_t('0' + size % 10));
        ASSERT_TRUE(entry.WriteData(bytes.data(), uint32_t(size))) << size;
        EXPECT_TRUE(entry.IsResolved()) << size;
        EXPECT_EQ(entry.GetSize(), size);
        EXPECT_EQ(read(entry), bytes) << size;
        // The entries around it keep their bytes wherever they moved.
        CMobReference after(path.c_str(), 2, -1);
        EXPECT_EQ(read(after), std::vector<uint8_t>({'c'})) << size;

        ASSERT_TRUE(whole.WriteData(bytes.data(), uint32_t(size))) << size;
        EXPECT_TRUE(whole.IsResolved()) << size;
        EXPECT_EQ(read(whole), bytes) << size;
    }
}

// Both entries have index 0, but the second is stored with kind -1. Kind is part of what
// identifies an entry, so it is added beside the one of kind 4.
TEST_F(MobFile, AnEntryOfAnyKindDoesNotReplaceOneOfARealKind)
{
    const std::string path = MakeArchive("r.mob", {{1}}, {4});
    const uint8_t data = 9;
    ASSERT_TRUE(UpdateMobfile(path.c_str(), {&data}, {1}, {0}, nullptr, nullptr));
    EXPECT_EQ(CountMobfileRecords(path.c_str(), -1), 2u);
}

TEST_F(MobFile, NamesAreCutAndTerminated)
{
    const std::string longName(100, 'n');
    const uint8_t data = 1;
    const std::vector<const char*> names{longName.c_str()};
    const std::string path = PathOf("n.mob");
    ASSERT_TRUE(UpdateMobfile(path.c_str(), {&data}, {1}, {0}, &names, nullptr));

    // A stored name with no terminator at all is cut when read.
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The name begins at 12, after 8 header bytes and the 4-byte kind. Filling all 64 bytes leaves
    // no NUL and stops just short of the index.
    std::memset(bytes.data() + 12, 'z', 64);
    WriteBytes(path, bytes);
    CFileIOStream stream;
    ASSERT_TRUE(stream.OpenFile(path.c_str(), false));
    CMobfileHeader header;
    std::vector<CMobfileRecord> records;
    ASSERT_TRUE(ReadMobfileTable(stream, header, records));
    ASSERT_EQ(records.size(), 1u);
    // The last of the 64 bytes has to give way to the terminator, which leaves 63.
    EXPECT_EQ(std::string(records[0].name), std::string(63, 'z'));
}

TEST_F(MobFile, BrokenArchivesAreRefusedAndNotRewritten)
{
    const std::string good = MakeArchive("good.mob", {{1, 2, 3}, {4, 5}});
    const std::vector<uint8_t> bytes = ReadBytes(good);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // The header needs 8 bytes.
    cases.push_back({"cut in the header", {bytes.begin(), bytes.begin() + 6}});
    // The second record spans bytes 88 to 167, so 100 bytes end inside it.
    cases.push_back({"cut in the records", {bytes.begin(), bytes.begin() + 100}});
    std::vector<uint8_t> huge = bytes;
    // At 80 bytes a record this count needs 0x500000000 bytes, which wraps to 0 in 32 bits, so a
    // size check done in 32 bits would let it pass.
    PutWord(huge, 4, 0x10000000u);
    cases.push_back({"oversized count", huge});
    std::vector<uint8_t> version = bytes;
    PutWord(version, 0, 7);
    cases.push_back({"unknown version", version});
    std::vector<uint8_t> offset = bytes;
    PutWord(offset, 88 + 72, 0xFFFFFF00u);
    cases.push_back({"entry past the end", offset});

    for (const Case& c : cases)
    {
        const std::string path = PathOf("broken.mob");
        WriteBytes(path, c.bytes);
        const uint8_t data = 7;
        // No entry has index 5, so on an intact archive this update would simply add one.
        EXPECT_FALSE(UpdateMobfile(path.c_str(), {&data}, {1}, {5}, nullptr, nullptr)) << c.what;
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.what; // left as it was
    }
    EXPECT_TRUE(m_Log.Contains("CMobfile: "));
    EXPECT_TRUE(m_Log.Contains("promises 268435456 records"));
}

} // namespace
