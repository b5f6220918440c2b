/*
 * Checks how money amounts become text and how data paths gain a language folder. The money tests
 * format into a prefilled buffer, first with ordinary amounts and then with NaN, infinities and
 * huge values that have to be held to kMaxMoneyTextLength. The path tests start with plain string
 * insertion and go on to the resolver, which looks for real files below a temporary directory.
 */
#include "core/Localization.h"
#include "core/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

namespace
{
struct MoneyCase
{
    double amount;
    bool cents;
    bool grouping;
    // Buffer size including the terminator, so 4 leaves room for the three characters "$1,". With
    // -1 the text comes out whole.
    int32_t length;
    const char* expected;
};

std::string Money(double amount, bool cents, bool grouping, bool currency, int32_t length)
{
    char buffer[kMaxMoneyTextLength + 1];
    // With no zero byte in the buffer beforehand, the returned string can end only at a terminator
    // that FormatMoney wrote.
    std::memset(buffer, '#', sizeof(buffer));
    FormatMoney(buffer, amount, cents, grouping, currency, length);
    return buffer;
}
} // namespace

TEST(FormatMoney, WritesAmountsAsTheScreensShowThem)
{
    // Halves round upwards, not away from zero: 1234.5 becomes 1,235 but -1234.5 becomes -1,234.
    // The sign follows the rounded amount, so -0.4 is a plain $0. Five billion is there because it
    // does not fit in 32 bits.
    const MoneyCase cases[] = {
        {0.0, false, true, -1, "$0"},
        {0.0, true, true, -1, "$0.00"},
        {-0.4, false, true, -1, "$0"},
        {-0.6, false, true, -1, "-$1"},
        {999.0, false, true, -1, "$999"},
        {1000.0, false, true, -1, "$1,000"},
        {1234.5, false, true, -1, "$1,235"},
        {-1234.5, false, true, -1, "-$1,234"},
        {0.05, true, true, -1, "$0.05"},
        {12.3, true, true, -1, "$12.30"},
        {5000000000.0, false, true, -1, "$5,000,000,000"},
        {12345678901.0, false, true, -1, "$12,345,678,901"},
        {1234567.891, true, true, -1, "$1,234,567.89"},
        {1234.0, false, false, -1, "$1234"},
        {1234.0, false, true, 4, "$1,"},
        {1234.0, false, true, 1, ""},
        {1234.0, false, true, 7, "$1,234"},
    };
    for (const MoneyCase& c : cases)
        EXPECT_EQ(Money(c.amount, c.cents, c.grouping, true, c.length), c.expected)
            << c.amount << (c.cents ? " with cents" : "") << " at length " << c.length;
    EXPECT_EQ(Money(-1234.0, false, true, false, -1), "-1,234");
}

// Amounts past the working text stay inside it: NaN is nothing owed,
// infinities and huge amounts the largest amount that fits, sign kept.
TEST(FormatMoney, AmountsOutOfRangeStayInsideTheBuffer)
{
    EXPECT_EQ(Money(std::numeric_limits<double>::quiet_NaN(), true, true, true, -1), "$0.00");
    const double inf = std::numeric_limits<double>::infinity();
    for (double amount : {inf, -inf, 1e300, -1e300})
        for (bool cents : {false, true})
            for (bool grouping : {false, true})
            {
                // Exactly the bytes the text needs: nothing past them is written.
                const std::string text = Money(amount, cents, grouping, true, -1);
                SCOPED_TRACE(text);
                // One more digit (and its separator) would not have fitted.
                ASSERT_LE(text.size(), size_t(kMaxMoneyTextLength));
                // Grouped text may end one character short, because a further digit can need a
                // comma as well.
                ASSERT_GE(text.size(), size_t(kMaxMoneyTextLength) - 1);
                EXPECT_EQ(text[0] == '-', amount < 0.0);
                // The largest amount that fits is all nines, whatever the sign, cents or grouping.
                EXPECT_EQ(text.find_first_not_of("-$9,."), std::string::npos);
                std::unique_ptr<char[]> exact(new char[text.size() + 1]);
                // The heap block has room for the text and its terminator and no more, so an
                // address sanitizer build reports a write one byte too far.
                FormatMoney(exact.get(), amount, cents, grouping, true, int32_t(text.size() + 1));
                EXPECT_EQ(std::string(exact.get()), text);
            }
    // A big amount that fits keeps its digits.
    EXPECT_EQ(Money(1e20, false, false, true, -1), "$100000000000000000000");
    // No room at all writes nothing.
    char untouched = 'x';
    FormatMoney(&untouched, 5.0, false, true, true, 0);
    EXPECT_EQ(untouched, 'x');
}

TEST(LocalizePath, InsertsTheLanguageFolderOnce)
{
    struct Case
    {
        const char* path;
        int32_t language;
        bool localized;
        const char* expected;
    };
    // The folder goes after the last separator of either kind and brings its own forward slash. A
    // path already in the folder of the same language is left alone, in any letter case, while
    // another language's folder does not count. Languages 1, 7 and -1 have no folder here.
    const Case cases[] = {
        {"data/ui/x.mesh", 3, true, "data/ui/FRENCH/x.mesh"},
        {"a.ini", 2, true, "GERMAN/a.ini"},
        {"data\\ui\\x.mesh", 6, true, "data\\ui\\DUTCH/x.mesh"},
        {"data/GERMAN/a.ini", 2, false, "data/GERMAN/a.ini"},
        {"data/german/a.ini", 2, false, "data/german/a.ini"},
        {"data/FRENCH/a.ini", 2, true, "data/FRENCH/GERMAN/a.ini"},
        {"a.ini", 1, false, "a.ini"},
        {"a.ini", 7, false, "a.ini"},
        {"a.ini", -1, false, "a.ini"},
    };
    for (const Case& c : cases)
    {
        // A path that needs no change is still copied out over this text; only a null path leaves
        // it standing.
        std::string out = "old";
        EXPECT_EQ(LocalizePath(c.path, c.language, out), c.localized)
            << c.path << " " << c.language;
        EXPECT_EQ(out, c.expected);
    }
    std::string out = "old";
    EXPECT_FALSE(LocalizePath(nullptr, 2, out));
    EXPECT_EQ(out, "old");
    EXPECT_EQ(GetLanguageIndex(), 1);
}

// The resolver reads a language's copy only where one exists.
TEST(LocalizePath, ResolverTakesTheLanguageCopyOnlyWhenItExists)
{
    testing_support::ScopedWorkingDir dir;
    // Made in lower case on purpose: the lookup has to find it although the resolver spells the
    // folder GERMAN.
    std::filesystem::create_directories(dir.Path() / "data/german");
    std::ofstream(dir.Path() / "data/german/a.ini") << "x";
    std::ofstream(dir.Path() / "data/b.ini") << "y";
    std::string resolved;
    EXPECT_TRUE(ResolveDataPathForLanguage("data/a.ini", 2, resolved));
    EXPECT_EQ(resolved, "data/GERMAN/a.ini");
    // False means that no language copy was taken, not that the file is absent: data/b.ini exists.
    EXPECT_FALSE(ResolveDataPathForLanguage("data/b.ini", 2, resolved));
    EXPECT_EQ(resolved, "data/b.ini");
    // Only the German copy exists, and without a language argument it is not picked up.
    EXPECT_FALSE(ResolveDataPath("data/a.ini", resolved));
    EXPECT_EQ(resolved, "data/a.ini");
    EXPECT_FALSE(FileExists("data/a.ini"));
    EXPECT_TRUE(FileExists("data/b.ini"));
}
