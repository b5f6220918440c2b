/*
 * Checks three string helpers that ignore case: a prefix test, a substring search and a hash that
 * samples long strings instead of adding up each character.
 */
#include "core/StringUtil.h"

#include <gtest/gtest.h>

TEST(StringUtil, StartsWithNoCase)
{
    // An empty or null word counts as no match, unlike the usual rule that every text starts with
    // the empty string.
    struct Case
    {
        const char* text;
        const char* word;
        int expected;
    } cases[] = {
        {"Hello world", "hello", 1},
        {"Hello", "HELLO", 1},
        {"Hel", "Hello", 0},
        {"Hello", "", 0},
        {"", "a", 0},
        {"abc", "abd", 0},
        {nullptr, "a", 0},
        {"a", nullptr, 0},
    };
    // The message replaces null pointers by a text, as they must not be streamed as strings.
    for (const Case& c : cases)
        EXPECT_EQ(StartsWithNoCase(c.text, c.word), c.expected)
            << (c.text ? c.text : "(null)") << " / " << (c.word ? c.word : "(null)");
}

TEST(StringUtil, FindSubstringNoCase)
{
    const char* text = "Tessaro --FROM_MCE -safemode";
    // The result points into the searched text: "Tessaro " takes 8 characters and "--FROM_MCE "
    // another 11, which gives 19 for the next word.
    EXPECT_EQ(FindSubstringNoCase(text, "--from_mce"), text + 8);
    EXPECT_EQ(FindSubstringNoCase(text, "-SafeMode"), text + 19);
    EXPECT_EQ(FindSubstringNoCase(text, "-dynamic"), nullptr);
    EXPECT_EQ(FindSubstringNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(FindSubstringNoCase(text, nullptr), nullptr);
}

TEST(StringUtil, HashStringNoCase)
{
    EXPECT_EQ(HashStringNoCase(""), 0xB0EF00D5u);
    // A short string adds every lower-case character code to the start value.
    EXPECT_EQ(HashStringNoCase("abc"), 0xB0EF00D5u + 'a' + 'b' + 'c');
    EXPECT_EQ(HashStringNoCase("abc"), HashStringNoCase("ABC"));
    // 32 characters: step 3, so only positions 0, 3, ..., 27 count; changing
    // position 1 leaves the hash alone, changing position 3 does not.
    const char* base = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    EXPECT_EQ(HashStringNoCase(base), HashStringNoCase("azaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    EXPECT_NE(HashStringNoCase(base), HashStringNoCase("aaazaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    // Position 30 would fit into 32 characters but is not counted, so ten codes are added, not
    // eleven.
    EXPECT_EQ(HashStringNoCase(base), 0xB0EF00D5u + 10u * 'a');
}
