// The launcher's string table: the text format, merging, dates and lookups.

#include "updater/StringTable.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

using namespace updater;
using namespace updater_tests;

namespace
{

// UTF-16 little-endian bytes of text, with a byte-order mark when asked.
std::string Utf16(const std::u16string& text, bool bom)
{
    // The units are split by hand rather than copied from memory, so the bytes come out
    // little-endian whatever the byte order of the machine that runs the test.
    std::string out;
    if (bom)
        out += "\xFF\xFE";
    for (char16_t c : text)
    {
        // Low byte first: u'A' (0x0041) becomes 41 00, and the mark U+FEFF above is FF FE by the
        // same rule.
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

std::u16string WithCrLf(std::u16string text)
{
    std::u16string out;
    for (char16_t c : text)
    {
        // The input must hold bare LF: a text that already has CR LF would come out with CR CR LF.
        if (c == u'\n')
            out += u'\r';
        out += c;
    }
    return out;
}

// Holds the awkward cases on purpose: a MAX_CHARS before any FIELD_ID, quotes inside a quoted
// text, a number with a blank before and a letter after it, and UP_TO_DATE twice, the second time
// without a date.
const std::u16string kSample = u"FILE_VERSION=\"3\"\n"
                               u"MAX_CHARS=\"9\"\n"
                               u"FIELD_ID=\"GREETING\"\n"
                               u"TEXT=\"A<BR>B\"\n"
                               u"MAX_CHARS=\" -12x\"\n"
                               u"LAST_MODIFIED=\"28/0/2005 1:51\"\n"
                               u"FIELD_ID=\"UP_TO_DATE\"\n"
                               u"TEXT=\"first \"quoted\" text\"\n"
                               u"LAST_MODIFIED=\"3/4/2004 5:06\"\n"
                               u"FIELD_ID=\"UP_TO_DATE\"\n"
                               u"TEXT=\"second\"\n";

} // namespace

TEST(StringTable, ByteOrderMarkAndCrLfReadAsPlainLf)
{
    testing_support::TempDir dir;
    WriteFile(dir.Path() / "a", Utf16(WithCrLf(kSample), true));
    WriteFile(dir.Path() / "b", Utf16(kSample, false));
    CStringTable withBom, plain;
    withBom.SetCrLfLineBreaks(true);
    plain.SetCrLfLineBreaks(true);
    ASSERT_TRUE(withBom.LoadFromFile((dir.Path() / "a").string()));
    ASSERT_TRUE(plain.LoadFromFile((dir.Path() / "b").string()));
    EXPECT_EQ(withBom.GetFileVersion(), 3);
    EXPECT_EQ(withBom.GetEntryCount(), plain.GetEntryCount());
    for (const char* id : {"GREETING", "UP_TO_DATE"})
    {
        EXPECT_STREQ(withBom.GetString(id), plain.GetString(id)) << id;
        EXPECT_EQ(withBom.FindEntry(id, false)->maxChars, plain.FindEntry(id, false)->maxChars);
    }
    EXPECT_FALSE(withBom.LoadFromFile((dir.Path() / "missing").string()));
}

TEST(StringTable, ValuesLineBreaksDatesAndMerging)
{
    CStringTable table;
    table.SetCrLfLineBreaks(true);
    testing_support::LogCapture log;
    table.LoadFromText(kSample.c_str());
    EXPECT_STREQ(table.GetString("GREETING"), "A\r\nB");
    const CStringTableEntry* greeting = table.FindEntry("GREETING", false);
    ASSERT_NE(greeting, nullptr);
    // " -12x" reads as -12: the leading blank is skipped and the number ends at the x. The 9 from
    // the top of the sample belongs to no entry, so it must not show up here.
    EXPECT_EQ(greeting->maxChars, -12) << "before the first FIELD_ID MAX_CHARS is ignored";
    EXPECT_EQ(greeting->lastModified.tm_mday, 28);
    // The month is stored as written, and tm_mon counts from 0, so 28/0/2005 is 28 January. The
    // year is stored less 1900: 2005 gives 105.
    EXPECT_EQ(greeting->lastModified.tm_mon, 0);
    EXPECT_EQ(greeting->lastModified.tm_year, 105);
    EXPECT_EQ(greeting->lastModified.tm_hour, 1);
    EXPECT_EQ(greeting->lastModified.tm_min, 51);
    EXPECT_EQ(greeting->timeCode, -1);

    const CStringTableEntry* upToDate = table.FindEntry("UP_TO_DATE", false);
    ASSERT_NE(upToDate, nullptr);
    EXPECT_EQ(upToDate->narrowText, "second");
    EXPECT_EQ(upToDate->lastModified.tm_mday, 3) << "the first block's date stays";
    EXPECT_TRUE(log.Contains("Found and duplicate entry for UP_TO_DATE, using later entry.\n"));

    CStringTable lf;
    lf.LoadFromText(u"FIELD_ID=\"X\"\nTEXT=\"A<BR>B\"\n");
    EXPECT_STREQ(lf.GetString("X"), "A\nB");
    // The entries were loaded with LF breaks. After the switch and RefreshEntries they must carry
    // CR LF without the text being loaded again.
    lf.SetCrLfLineBreaks(true);
    lf.RefreshEntries();
    EXPECT_STREQ(lf.GetString("X"), "A\r\nB");
}

TEST(StringTable, DuplicateIdHoldingANulMergesIntoTheFirst)
{
    // The IDs differ from every C-string lookup ("A" stops at the NUL), so
    // the duplicate must be found by its whole key, not added twice.
    using namespace std::string_literals;
    // The s suffix keeps the literal's full length. Passed as a plain pointer, the text would end
    // at the first NUL, inside the first ID.
    const std::u16string text = u"FIELD_ID=\"A\0\"\nTEXT=\"x\"\nFIELD_ID=\"A\0\"\nTEXT=\"y\"\n"s;
    const std::string bytes = Utf16(text, true);
    CStringTable table;
    testing_support::LogCapture log;
    table.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(table.GetEntryCount(), 1u);
    // The argument is the one-character key "A", while the stored key is two characters long, 'A'
    // and NUL, so the lookup finds nothing.
    EXPECT_EQ(table.FindEntry("A", false), nullptr);
    EXPECT_TRUE(log.Contains("Found and duplicate entry"));
}

TEST(StringTable, MissingIdsAreReportedAndShownAsTheId)
{
    CStringTable table;
    table.LoadFromText(u"FIELD_ID=\"Known\"\nTEXT=\"x\"\n");
    testing_support::LogCapture log;
    EXPECT_STREQ(table.GetString("NOPE"), "NOPE");
    EXPECT_TRUE(log.Contains("String table entry \"NOPE\" not found.\n"));
    // The stored ID is "Known", and lookups respect letter case. The near match is only named in
    // the log: the caller still gets the ID back, not the text "x".
    EXPECT_STREQ(table.GetString("KNOWN"), "KNOWN");
    EXPECT_TRUE(log.Contains("Uh oh, found ID \"Known\" manually\n"));
}

TEST(StringTable, DatesStopAtTheFirstMissingSeparator)
{
    const struct
    {
        const char16_t* text;
        int day, month, year, hour, minute;
    } cases[] = {
        {u"28/0/2005 1:51", 28, 0, 105, 1, 51},
        {u"1/7/99 5:", 1, 7, 99, 5, 4},
        {u"2/3", 2, 0, 0, 0, 4},
        {u"2/3/2001", 2, 3, 0, 0, 4},
    };
    for (const auto& item : cases)
    {
        // The minute starts at 4 so that the cases without a minute show it left untouched. The
        // daylight flag starts at 1 so that its reset to 0 shows in each case.
        std::tm time{};
        time.tm_min = 4;
        time.tm_isdst = 1;
        ParseLastModified(item.text, time);
        EXPECT_EQ(time.tm_mday, item.day);
        EXPECT_EQ(time.tm_mon, item.month);
        EXPECT_EQ(time.tm_year, item.year);
        EXPECT_EQ(time.tm_hour, item.hour);
        EXPECT_EQ(time.tm_min, item.minute);
        EXPECT_EQ(time.tm_isdst, 0);
    }
}

TEST(StringTable, BuiltInTableAndLongLines)
{
    CStringTable table;
    table.SetCrLfLineBreaks(true);
    table.LoadFromText(kBuiltInStringTable);
    // These two numbers are tied to kBuiltInStringTable: adding an entry or raising its version
    // means changing them here too.
    EXPECT_EQ(table.GetEntryCount(), 27u);
    EXPECT_EQ(table.GetFileVersion(), 17);
    EXPECT_STREQ(table.GetString("UP_TO_DATE"), "You already have the latest version.\r\n");
    EXPECT_STREQ(table.GetString("CANCEL_BUTTON"), "Cancel");

    std::u16string longText(5000, u'x');
    CStringTable big;
    big.LoadFromText((u"FIELD_ID=\"L\"\nTEXT=\"" + longText + u"\"\n").c_str());
    EXPECT_EQ(std::string(big.GetString("L")).size(), 5000u);
}

TEST(StringTable, FormatTextFillsOnlyTextSlots)
{
    EXPECT_EQ(FormatText("Downloading File: %s ", "a.bin"), "Downloading File: a.bin ");
    EXPECT_EQ(FormatText("%s to %s", "a", "b"), "a to b");
    // Slots are filled from the left: the first %s takes "x", the two left over become empty,
    // which leaves three blanks before 100, and %% shrinks to one %. Other conversions such as %d
    // and %n are copied as they stand.
    EXPECT_EQ(FormatText("%d %n %s %s %s 100%%", "x"), "%d %n x   100%");
}
