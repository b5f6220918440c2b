/*
 * Checks how CScoreCard ranks scores, lays out its file and recovers from files it cannot read.
 * Expected files are put together by hand with CScoreBytes rather than by the class's own writer,
 * so a layout change made to both reader and writer still fails here. Most tests share one path:
 * bytes go to GetPath(), a card built with no argument loads them in its constructor, and the
 * tables or the file left behind are compared. A card built with false starts with empty tables
 * instead, which keeps defaults out of the expected values.
 */
#include "game/rules/ScoreCard.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/Random.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedDataHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Builds score files byte by byte, little-endian.
struct CScoreBytes
{
    std::vector<uint8_t> bytes;

    // Returns the builder itself, as the other appenders do, so a whole file reads as one chain in
    // file order.
    CScoreBytes& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    CScoreBytes& Int(int32_t value)
    {
        uint32_t raw = static_cast<uint32_t>(value);
        // Shifting fixes the byte order whatever the host's is: 3 becomes 03 00 00 00, and -1
        // becomes four FF bytes.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
        return *this;
    }
    // Stored as an int32 length and then the characters, with no terminator: "AB" takes six bytes.
    CScoreBytes& Text(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    CScoreBytes& Double(double value)
    {
        uint64_t raw = 0;
        // Copies the bit pattern; a cast would convert the number and lose the fraction.
        std::memcpy(&raw, &value, sizeof(raw));
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
        return *this;
    }
    // The leading 1 marks a score stored as an eight-byte double. Entries with kind 0 carry an
    // int32 score and are spelled out by the tests that need them.
    CScoreBytes& Entry(const std::string& initials, double score)
    {
        return Byte(1).Text(initials).Double(score);
    }
};

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The folder is created first because opening a stream does not create
// it, and the temporary stream closes at the end of its statement, so the bytes are written out
// before a card reads them.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Keeps the table's order, so comparing the result checks ranks as well as values.
std::vector<double> Scores(const CScoreCard& card, int table)
{
    std::vector<double> scores;
    for (const CScoreCard::Entry& entry : card.GetTable(table))
        scores.push_back(entry.m_Score);
    return scores;
}

// Ten scores, highest first, in steps of the base: 75000 gives 750000, 675000 and so on down to
// 75000.
std::vector<double> DefaultScores(double base)
{
    std::vector<double> scores;
    for (int k = 10; k >= 1; --k)
        scores.push_back(k * base);
    return scores;
}

// GoogleTest builds a new fixture for each test, so m_Home is set up before the body runs and torn
// down after it.
class ScoreCardTest : public ::testing::Test
{
protected:
    testing_support::ScopedDataHome m_Home;
};

TEST_F(ScoreCardTest, AFirstStartWritesTheThreeDefaultTables)
{
    const std::string path = CScoreCard::GetPath();
    EXPECT_NE(path.find("/ScoreCard/ScoreCard.QDR"), std::string::npos);
    // Has to come before the card is built, since the constructor is what writes the file.
    ASSERT_FALSE(FileExists(path.c_str()));
    CScoreCard card;
    ASSERT_TRUE(FileExists(path.c_str()));
    EXPECT_FALSE(card.IsDirty());
    // The lowest default score of each table, which is also the step between its ranks.
    const double bases[] = {75000.0, 100000.0, 125000.0};
    for (int table = 0; table < CScoreCard::kTableCount; ++table)
    {
        EXPECT_EQ(Scores(card, table), DefaultScores(bases[table])) << table;
        for (const CScoreCard::Entry& entry : card.GetTable(table))
            EXPECT_EQ(entry.m_Initials.size(), 3u);
    }
    // The next start reads them back.
    CScoreCard again;
    for (int table = 0; table < CScoreCard::kTableCount; ++table)
        EXPECT_EQ(Scores(again, table), Scores(card, table));
}

TEST_F(ScoreCardTest, InsertionRanksByWholeDollars)
{
    CScoreCard defaults;
    // The lowest default is 75000 and a tie goes below it, which would be rank 11 of 10, so the
    // score is refused with -1. The 75000.99 that follows counts as 75000 and fares the same.
    EXPECT_EQ(defaults.InsertScore(0, 75000.0, "NEW"), -1);
    EXPECT_EQ(defaults.InsertScore(0, 75000.99, "NEW"), -1);
    // Ranks count from 1, while GetTable's entries count from 0.
    EXPECT_EQ(defaults.InsertScore(0, 2000000.0, "TOP"), 1);
    std::vector<double> expected = DefaultScores(75000.0);
    expected.insert(expected.begin(), 2000000.0);
    // The table stays at ten entries, so the old lowest, 75000, drops out.
    expected.pop_back();
    EXPECT_EQ(Scores(defaults, 0), expected);
    EXPECT_EQ(defaults.GetTable(0)[0].m_Initials, "TOP");
    // The score would top every default table, so only the table index, outside 0 to 2, can be the
    // reason for the refusal.
    EXPECT_EQ(defaults.InsertScore(3, 1.0e9, "BAD"), -1);
    EXPECT_EQ(defaults.InsertScore(-1, 1.0e9, "BAD"), -1);

    struct Case
    {
        double score;
        const char* initials;
        int32_t rank;
    };
    // Into a table that holds 75,000 alone: ties go below, cents do not count.
    const Case cases[] = {
        {75000.99, "TIE", 2},
        {75000.01, nullptr, 3},
        {75001.0, "", 1},
    };
    CScoreCard card(false);
    ASSERT_EQ(card.InsertScore(1, 75000.0, "OLD"), 1);
    // The order of the cases matters, as each rank depends on the entries before it. TIE goes
    // below OLD, the null entry below both, and 75001 above all, leaving "", OLD, TIE, AAA.
    for (const Case& c : cases)
        EXPECT_EQ(card.InsertScore(1, c.score, c.initials), c.rank) << c.score;
    ASSERT_EQ(card.GetTable(1).size(), 4u);
    // Empty initials are kept as they are; only a null pointer turns into "AAA".
    EXPECT_EQ(card.GetTable(1)[0].m_Initials, "");
    EXPECT_EQ(card.GetTable(1)[1].m_Initials, "OLD");
    EXPECT_EQ(card.GetTable(1)[3].m_Initials, "AAA");
}

TEST_F(ScoreCardTest, TheFileHoldsExactlyTheTablesInOrder)
{
    CScoreCard card(false);
    card.InsertScore(0, 1.5, "AB");
    card.InsertScore(2, 250.0, "XYZ");
    CMemoryIOStream out;
    out.OpenFile("ScoreCard.QDR", true);
    ASSERT_TRUE(card.Serialize(&out, true));
    // Format byte, table count, then for each table its entry count and entries. The unused middle
    // table still writes a count of 0.
    const std::vector<uint8_t> expected = CScoreBytes()
                                              .Byte(0)
                                              .Int(3)
                                              .Int(1)
                                              .Entry("AB", 1.5)
                                              .Int(0)
                                              .Int(1)
                                              .Entry("XYZ", 250.0)
                                              .bytes;
    EXPECT_EQ(std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize()), expected);

    // Saved, the file holds the same bytes.
    ASSERT_TRUE(card.Save(true));
    EXPECT_EQ(ReadBytes(CScoreCard::GetPath()), expected);
    // Nothing has changed since the save above, so there is nothing to write and the result is
    // false.
    EXPECT_FALSE(card.Save(false));

    // The second argument is a rank from 1. Table 2 holds one entry, so ranks 2 and 0 match
    // nothing, and null initials leave "QQQ" in place.
    card.SetInitials(2, 1, "QQQ");
    card.SetInitials(2, 2, "NOPE");
    card.SetInitials(2, 0, "NOPE");
    card.SetInitials(2, 1, nullptr);
    // No Save is called after the edits and the first card is still alive, so finding "QQQ" here
    // shows that SetInitials itself reached the disk.
    CScoreCard reread;
    ASSERT_EQ(reread.GetTable(2).size(), 1u);
    EXPECT_EQ(reread.GetTable(2)[0].m_Initials, "QQQ");
}

TEST_F(ScoreCardTest, FilesThatDifferFromTheWriterReadAsTheySay)
{
    // Twelve entries load whole; the next insertion trims them to ten.
    CScoreBytes twelve;
    twelve.Byte(0).Int(3).Int(12);
    for (int i = 12; i >= 1; --i)
        twelve.Entry("T" + std::to_string(i), i * 1000.0);
    twelve.Int(0).Int(0);
    WriteBytes(CScoreCard::GetPath(), twelve.bytes);
    {
        CScoreCard card;
        EXPECT_EQ(card.GetTable(0).size(), 12u);
        // 500 would rank 13th and is refused, yet the call still trims the table: 12000 down to
        // 1000 becomes 12000 down to 3000.
        EXPECT_EQ(card.InsertScore(0, 500.0, "LOW"), -1);
        EXPECT_EQ(card.GetTable(0).size(), 10u);
        EXPECT_EQ(card.GetTable(0).back().m_Score, 3000.0);
    }

    // Two tables, one entry stored as a whole int32: the file's tables stay
    // and the third is the default, on disk as well.
    const std::vector<uint8_t> two = CScoreBytes()
                                         .Byte(0)
                                         .Int(2)
                                         .Int(1)
                                         .Byte(0)
                                         .Text("ABC")
                                         .Int(10000)
                                         .Int(1)
                                         .Entry("DEF", 42.0)
                                         .bytes;
    WriteBytes(CScoreCard::GetPath(), two);
    // The first start reads the two-table file and adds the third table; the second reads what the
    // first left on disk.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        CScoreCard card;
        EXPECT_EQ(Scores(card, 0), std::vector<double>({10000.0}));
        EXPECT_EQ(card.GetTable(0)[0].m_Initials, "ABC");
        EXPECT_EQ(Scores(card, 1), std::vector<double>({42.0}));
        EXPECT_EQ(Scores(card, 2), DefaultScores(125000.0));
    }
    // A file with fewer tables counts as readable, so no copy is set aside.
    EXPECT_FALSE(FileExists((CScoreCard::GetPath() + ".bad").c_str()));

    // Another format byte: the tables follow it without their count.
    const std::vector<uint8_t> odd =
        CScoreBytes().Byte(9).Int(1).Entry("ODD", 7.0).Int(0).Int(0).bytes;
    WriteBytes(CScoreCard::GetPath(), odd);
    CScoreCard card;
    EXPECT_EQ(Scores(card, 0), std::vector<double>({7.0}));
}

TEST_F(ScoreCardTest, BrokenFilesGiveTheDefaultsAndAreKept)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each case breaks one rule of the layout. Counts must be neither negative nor larger than the
    // file can hold, and a text or score must be there in full: "initials cut short" promises 40
    // characters and has one, "score cut short" has four of a double's eight bytes.
    const Case cases[] = {
        {"empty", {}},
        {"format byte only", CScoreBytes().Byte(0).bytes},
        {"four tables", CScoreBytes().Byte(0).Int(4).Int(0).Int(0).Int(0).Int(0).bytes},
        {"negative table count", CScoreBytes().Byte(0).Int(-1).bytes},
        {"no entry count", CScoreBytes().Byte(0).Int(3).bytes},
        {"negative entry count", CScoreBytes().Byte(0).Int(3).Int(-5).Int(0).Int(0).bytes},
        {"entry count beyond the file", CScoreBytes().Byte(0).Int(3).Int(0x7FFFFFFF).bytes},
        {"score kind 2", CScoreBytes().Byte(0).Int(3).Int(1).Byte(2).Text("AB").Double(1).bytes},
        {"initials cut short", CScoreBytes().Byte(0).Int(3).Int(1).Byte(1).Int(40).Byte('A').bytes},
        {"score cut short", CScoreBytes().Byte(0).Int(3).Int(1).Byte(1).Text("AB").Int(0).bytes},
        {"third table missing", CScoreBytes().Byte(0).Int(3).Int(0).Int(0).bytes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = CScoreCard::GetPath();
        // Clears the copy left by the previous case, so the check below sees only this one's.
        fs::remove(path + ".bad");
        WriteBytes(path, c.bytes);
        // Must exist before the card, because loading and its log message happen in the
        // constructor.
        testing_support::LogCapture log;
        EngineSrand(3);
        CScoreCard card;
        EXPECT_EQ(Scores(card, 0), DefaultScores(75000.0));
        EXPECT_EQ(Scores(card, 2), DefaultScores(125000.0));
        EXPECT_TRUE(log.Contains("CScoreCard:"));
        EXPECT_EQ(ReadBytes(path + ".bad"), c.bytes);
        // The defaults replaced the file.
        CScoreCard reread(false);
        const std::vector<uint8_t> now = ReadBytes(path);
        // Parses the bytes directly. A card that loaded the file by itself would put defaults in
        // place of a broken one and hide the failure.
        ASSERT_TRUE(reread.ReadFrom(now.data(), now.size()));
        EXPECT_EQ(Scores(reread, 1), DefaultScores(100000.0));
    }
}

} // namespace
