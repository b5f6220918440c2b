/*
 * Tests string lookup by ID and the conversion of narrow text to UTF-16. A live CStringTable is
 * also the one that LookupGameString and ConvertToWide with page -1 consult, so the tests steer
 * that global state by where they declare a table. Logged lines are checked word for word, and
 * each Take empties the capture, so a later Take shows what came after it.
 */
#include "ui/StringTable.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringTable, MissesGiveTheKeyOrNullWithTheNotFoundLine)
{
    testing_support::LogCapture log;
    CStringTable table;
    const char* id = "SCORE_LABEL";
    // Two plain char pointers are compared by address here, so the fallback must be the caller's
    // own pointer and not a copy of its text.
    EXPECT_EQ(table.GetText(id, true), id);
    EXPECT_EQ(table.GetText(id, false), nullptr);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_EQ(line, "String table entry \"SCORE_LABEL\" not found.\n");
    EXPECT_EQ(table.FindEntry(id, false), nullptr);
    EXPECT_TRUE(log.Take().empty());
}

TEST(StringTable, IdsMatchExactlyAndCaseSlipsAreReported)
{
    testing_support::LogCapture log;
    CStringTable table;
    table.AddEntry("Score_Label", "Score");
    EXPECT_STREQ(table.GetText("Score_Label", false), "Score");
    EXPECT_TRUE(log.Take().empty());

    // Differing in case alone: a miss, the not-found line and one line that
    // names the stored ID.
    EXPECT_EQ(table.FindEntry("SCORE_LABEL", true), nullptr);
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{"String table entry \"SCORE_LABEL\" not found.\n",
                                        "Uh oh, found ID \"Score_Label\" manually\n"}));
    // Unreported misses still walk the table.
    EXPECT_EQ(table.FindEntry("score_label", false), nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Uh oh, found ID \"Score_Label\" manually\n"}));

    // Adding a stored ID again replaces its text, so the count stays at 1.
    table.AddEntry("Score_Label", "Points");
    EXPECT_STREQ(table.GetText("Score_Label", false), "Points");
    EXPECT_EQ(table.GetEntryCount(), 1u);
    table.Clear();
    EXPECT_EQ(table.GetEntryCount(), 0u);
    EXPECT_EQ(table.GetText("Score_Label", false), nullptr);
}

TEST(StringTable, NewestTableIsCurrentUntilItGoes)
{
    // Without a live table the lookup still honours its flag: the key comes back for true, null
    // for false.
    EXPECT_EQ(LookupGameString("KEY", true), std::string("KEY"));
    EXPECT_EQ(LookupGameString("KEY", false), nullptr);
    {
        CStringTable table;
        EXPECT_EQ(GetCurrentStringTable(), &table);
        table.AddEntry("KEY", "Text");
        EXPECT_STREQ(LookupGameString("KEY", false), "Text");
    }
    EXPECT_EQ(GetCurrentStringTable(), nullptr);
}

TEST(ConvertToWide, ConvertsThroughTheTablesCodePage)
{
    struct Case
    {
        const char* narrow;
        int32_t codePage;
        std::u16string wide;
        // UTF-16 units including the terminator: "\xE9" gives 2 and an empty string 1, which keeps
        // 0 free to mean failure.
        int32_t count;
    };
    const Case cases[] = {
        {"\xE9", -1, u"\u00E9", 2}, // no table: the ANSI page
        {"\x80"
         "5",
         0, u"\u20AC5", 3},                       // Windows-1252's euro sign
        {"\xE9t\xE9", 1250, u"\u00E9t\u00E9", 4}, // Central European
        {"\xD0\xAF", 65001, u"\u042F", 2},        // UTF-8
        {"a\x81z", 0, u"a\uFFFDz", 4},            // a byte the page leaves undefined
        {"", 0, u"", 1},
    };
    for (const Case& c : cases)
    {
        std::u16string wide = u"old";
        EXPECT_EQ(ConvertToWide(c.narrow, wide, c.codePage), c.count) << c.codePage;
        EXPECT_EQ(wide, c.wide) << c.codePage;
    }

    // -1 takes the current table's page.
    CStringTable table;
    // Byte 0xC0 tells the pages apart: U+0410 in 1251, but U+00C0 in Windows-1252.
    table.SetCodePage(1251);
    std::u16string wide;
    EXPECT_EQ(ConvertToWide("\xC0", wide, -1), 2);
    EXPECT_EQ(wide, u"\u0410");

    // Pages that cannot be converted, and no text, fail with 0.
    testing_support::LogCapture log;
    // A table with a usable page is current here, so -2 failing shows that only -1 falls back to
    // it.
    for (int32_t page : {12345, -2})
    {
        wide = u"old";
        EXPECT_EQ(ConvertToWide("abc", wide, page), 0) << page;
        EXPECT_TRUE(wide.empty());
    }
    EXPECT_EQ(ConvertToWide(nullptr, wide, 0), 0);
}
