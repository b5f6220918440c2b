/*
 * Pins down how property text, made of "key = value" lines with // comments, quotes and brace
 * blocks, is split into tokens and turned into typed values. The first tests drive
 * CPropertyTokenizer directly, where an empty token marks the end of the text. The others go
 * through the reader functions, which look a key up as a whole token in any letter case and fall
 * back to a default or report failure when it has no value. Some results point into the source
 * text or a per-thread buffer, others are heap copies the caller must free.
 */
#include "core/PropertyText.h"
#include "core/PropertyTokenizer.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(PropertyTokenizer, TokensCommentsAndLongWords)
{
    const char* text = "  // a comment line = 1\n key=value//trailing\n word\t(1,2) "
                       "abcdefghij";
    // A buffer of 5 holds four characters and the terminator, so "value" comes out as "valu" and
    // "e", and "abcdefghij" as three pieces. The "=" inside the leading comment gives no token.
    CPropertyTokenizer tokens(text, "=(),", "//", 5);
    const char* expected[] = {"key", "=", "valu", "e",    "word", "(",  "1",
                              ",",   "2", ")",    "abcd", "efgh", "ij", ""};
    for (const char* want : expected)
        EXPECT_STREQ(tokens.NextToken(), want);
    EXPECT_FALSE(tokens.WasDelimiter());

    CPropertyTokenizer again(text, "=", "//", 256);
    again.NextToken();
    // The start points into the caller's text, not into the token buffer, so it can be compared
    // with a search result.
    EXPECT_EQ(again.GetTokenStart(), std::strstr(text, "key"));
}

TEST(PropertyTokenizer, CommentMarkersInsideQuotesAreText)
{
    // With and without the quote as a delimiter: inside a quoted text the
    // marker neither ends a word nor starts a comment; a quote left open
    // ends with its line.
    struct Case
    {
        const char* delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {"=\"", {"a", "=", "\"", "x//y", "\"", "b", "\"", "//open", "c", "d"}},
        {"=", {"a", "=", "\"x//y\"", "b", "\"//open", "c", "d"}},
    };
    // With the quote as a delimiter it becomes a token of its own; without, it stays part of the
    // word. The open quote before //open protects the marker only up to the line end, so the
    // comment after c is skipped again.
    const char* text = "a = \"x//y\" b // gone\n\"//open\nc // gone\n  // gone\nd";
    for (const Case& c : cases)
    {
        CPropertyTokenizer tokens(text, c.delimiters, "//", 64);
        std::vector<std::string> got;
        while (*tokens.NextToken())
            got.emplace_back(tokens.GetToken());
        EXPECT_EQ(got, c.tokens) << c.delimiters;
    }
}

TEST(PropertyTokenizer, LongWordsSplitIntoBufferSizedTokens)
{
    // Each piece costs its own length: a word far longer than the buffer
    // splits into pieces that together are the word, in order.
    const std::string word(300000, 'w');
    // The comment after the word checks that splitting stops at the marker. The "=" then ends the
    // loop below as a delimiter.
    const std::string text = word + "//tail\n=";
    CPropertyTokenizer tokens(text.c_str(), "=", "//", 2);
    std::string joined;
    size_t pieces = 0;
    // NextToken has to run first, because WasDelimiter describes the token just read.
    while (*tokens.NextToken() && !tokens.WasDelimiter())
    {
        ASSERT_EQ(std::strlen(tokens.GetToken()), 1u);
        joined += tokens.GetToken();
        ++pieces;
    }
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of 300000 characters.
    EXPECT_TRUE(joined == word);
    EXPECT_EQ(pieces, word.size());
    CPropertyTokenizer large(text.c_str(), "=", "//", 256);
    // 256 less the terminator. The token start still marks the beginning of the word.
    EXPECT_EQ(std::strlen(large.NextToken()), 255u);
    EXPECT_EQ(large.GetTokenStart(), text.c_str());
}

TEST(PropertyText, NumbersVectorsColoursAndBooleans)
{
    const char* text = "Speed = 2.5\n"
                       "SpeedUp = 9\n"
                       "Pos = 1, 2\n"
                       "Tint = 255, 0, 0\n"
                       "A = yes\nB = No\nC = 0\nD = TRUE\n";
    EXPECT_FLOAT_EQ(ReadPropertyFloat(text, "speed", 1.0f), 2.5f);
    EXPECT_FLOAT_EQ(ReadPropertyFloat(text, "Spee", 7.0f), 7.0f) << "a key is a whole token";
    EXPECT_FLOAT_EQ(ReadPropertyFloat(text, "missing", 7.0f), 7.0f);

    const CVector2 v2 = ReadPropertyVector2(text, "pos");
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 2.0f);
    // Only two components are given: x is 1, and z takes the 2 again, so a short list never leaves
    // zeros at the end.
    const CVector3 v3 = ReadPropertyVector3(text, "pos");
    EXPECT_EQ(v3.x, 1.0f);
    EXPECT_EQ(v3.z, 2.0f) << "the last component read repeats";
    EXPECT_EQ(ReadPropertyVector3(text, "missing").x, 0.0f);
    EXPECT_EQ(ReadPropertyVector2(text, "missing").y, 0.0f);

    const CColor fallback = CColor::FromWord(0x12345678u);
    // The missing alpha becomes 0xFF. It does not repeat the last component as the vectors do,
    // which would give 0 here.
    EXPECT_EQ(ReadPropertyColor(text, "tint", fallback).GetWord(), 0xFFFF0000u);
    EXPECT_EQ(ReadPropertyColor(text, "missing", fallback).GetWord(), 0x12345678u);

    EXPECT_TRUE(ReadPropertyBool(text, "a", false));
    // "No" counts as true, because it is not one of the words read as false. The digit 0 is, and
    // so is "false" in the next test.
    EXPECT_TRUE(ReadPropertyBool(text, "b", false));
    EXPECT_FALSE(ReadPropertyBool(text, "c", true));
    EXPECT_TRUE(ReadPropertyBool(text, "d", false));
    EXPECT_FALSE(ReadPropertyBool(text, "missing", false));
}

// A key with nothing after its "=" on its own line has no value: the
// readers answer their defaults rather than taking the next line's word.
TEST(PropertyText, AKeyWithoutAValueOnItsLineGivesTheDefault)
{
    for (const char* text :
         {"Flag =", "Flag = \n", "Flag =\nOther = 1\n", "Flag = // none\nOther\n", "Flag =\r\n5\n"})
    {
        // Each text is read with both defaults; a reader that returned one fixed answer would fail
        // one of the two checks.
        EXPECT_FALSE(ReadPropertyBool(text, "flag", false)) << text;
        EXPECT_TRUE(ReadPropertyBool(text, "flag", true)) << text;
        EXPECT_FLOAT_EQ(ReadPropertyFloat(text, "flag", 7.0f), 7.0f) << text;
    }
    EXPECT_FALSE(ReadPropertyBool("Flag =\tfalse\n", "flag", true)) << "a blank is no line end";
    EXPECT_FLOAT_EQ(ReadPropertyFloat("Flag = 3\nOther =\n", "flag", 7.0f), 3.0f);
}

TEST(PropertyText, GetPropertyString)
{
    const char* text = "Name = Big Board, other\nTitle=\"Deal or not\" x\nEmpty =\nLast";
    EXPECT_STREQ(GetPropertyString(text, "name", false, false, "def"), "Big");
    // The fourth argument lets the value run over blanks up to the comma; without it the value
    // ends at the first blank. Quoted text keeps its blanks either way.
    EXPECT_STREQ(GetPropertyString(text, "name", false, true, "def"), "Big Board");
    EXPECT_STREQ(GetPropertyString(text, "title", false, false, "def"), "Deal or not");
    EXPECT_STREQ(GetPropertyString(text, "empty", false, false, "def"), "def");
    EXPECT_STREQ(GetPropertyString(text, "missing", false, false, "def"), "def");
    // With the third argument set, the result points into the source text instead of at a copy, so
    // it is valid only as long as that text is.
    EXPECT_EQ(GetPropertyString(text, "name", true, false, "def"), std::strstr(text, "Big"));
    // A value that ends where it starts is an empty text, not a missing one.
    for (const char* empty : {"Key = \"\"\n", "Key = (1, 2)\n", "Key = ,3\n", "Key=\"\""})
        EXPECT_STREQ(GetPropertyString(empty, "key", false, true, "def"), "") << empty;

    // A value longer than the buffer is cut, never overrun.
    const std::string longText = "Key = " + std::string(5000, 'x');
    // The buffer holds 2048 bytes including the terminator.
    EXPECT_EQ(std::strlen(GetPropertyString(longText.c_str(), "key", false, false, "")), 2047u);

    // Each thread has its own copy buffer.
    const char* mine = GetPropertyString(text, "name", false, false, "");
    std::thread other([&] { GetPropertyString(text, "title", false, true, ""); });
    other.join();
    // The other thread has read "Deal or not" by now. With a shared buffer, `mine` would show that
    // text.
    EXPECT_STREQ(mine, "Big");
}

TEST(PropertyText, QuotedStringsAndBlocks)
{
    const char* text = "Line = \"first \\\r\nsecond\"\n"
                       "Block = { word { nested } last }\n"
                       "Block = {two}\n"
                       "Open = { never closed";
    std::string quoted;
    ASSERT_TRUE(ReadPropertyQuotedString(text, "line", quoted));
    // The backslash and the CR LF after it vanish together, which joins the two lines without a
    // gap beyond the blank already there.
    EXPECT_EQ(quoted, "first second");

    std::string block;
    // The last argument picks among blocks of the same name, counted from 0. Nested braces are
    // matched, so the block ends at its own closing brace; the leading blank is dropped and the
    // trailing one kept.
    ASSERT_TRUE(ReadPropertyBlock(text, "block", block, 0));
    EXPECT_EQ(block, "word { nested } last ");
    block.clear();
    ASSERT_TRUE(ReadPropertyBlock(text, "block", block, 1));
    EXPECT_EQ(block, "two");
    block.clear();
    EXPECT_TRUE(ReadPropertyBlock(text, "open", block, 0)) << "unclosed: what was there";
    EXPECT_EQ(block, "never closed");
    EXPECT_FALSE(ReadPropertyBlock(text, "missing", block, 0));

    // The caller owns this copy and must release it with delete[]. Unlike ReadPropertyBlock it
    // keeps the leading blank, and an empty block gives null just like a missing one.
    std::unique_ptr<char[]> copy(ReadPropertyBlockAlloc(text, "block"));
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy.get(), " word { nested } last ");
    EXPECT_EQ(ReadPropertyBlockAlloc(text, "missing"), nullptr);
    EXPECT_EQ(ReadPropertyBlockAlloc("Empty = {}", "empty"), nullptr);
}

TEST(PropertyText, KeysValuesAndKeywords)
{
    const char* text = "Outer = { Speed = 1 }\n\"Speed\"\nSpeed = 3.5 // fast\n";
    const char* position = nullptr;
    std::string value;
    // Two earlier matches are passed over: the Speed inside the braces of Outer and the quoted
    // "Speed".
    EXPECT_EQ(FindPropertyKeyToken(text, "speed"), std::strstr(text, "Speed = 3.5"));
    std::vector<std::string> scanned;
    // The callback returns true to carry on. The scan also reports the value 3.5, so a caller must
    // not take each token for a key; block contents, quoted text and comments are left out.
    ScanPropertyKeys(text,
                     [&scanned](const char* token, const char*)
                     {
                         scanned.emplace_back(token);
                         return true;
                     });
    EXPECT_EQ(scanned, (std::vector<std::string>{"Outer", "Speed", "3.5"}));
    ASSERT_TRUE(ReadPropertyValue(text, "speed", value, position));
    // A plain value is the rest of its line, comment included, whereas a value in braces is the
    // text between them.
    EXPECT_EQ(value, "3.5 // fast");
    ASSERT_TRUE(ReadPropertyValue(text, "outer", value, position));
    EXPECT_EQ(value, "Speed = 1 ");
    EXPECT_FALSE(ReadPropertyValue(text, "missing", value, position));
    EXPECT_EQ(position, nullptr);

    // Commas, line ends and parentheses all separate entries, and a key needs no "=" after it, as
    // Beta shows.
    const char* keys = "Alpha=1,Beta 2\n  Gamma,3 // Delta = 4\n(Epsilon=5)";
    EXPECT_EQ(FindPropertyKey(keys, "beta"), std::strstr(keys, "Beta"));
    EXPECT_EQ(FindPropertyKey(keys, "gamma"), std::strstr(keys, "Gamma"));
    EXPECT_EQ(FindPropertyKey(keys, "epsilon"), std::strstr(keys, "Epsilon"));
    EXPECT_EQ(FindPropertyKey(keys, "delta"), nullptr) << "inside a comment";
    EXPECT_EQ(FindPropertyKey(keys, "alph"), nullptr);

    // A keyword has to match a whole word in any letter case, and words inside a comment do not
    // count.
    EXPECT_TRUE(HasPropertyKeyword("Tessaro -SafeMode x", "-safemode"));
    EXPECT_FALSE(HasPropertyKeyword("Tessaro -safemodes", "-safemode"));
    EXPECT_FALSE(HasPropertyKeyword("x // -safemode", "-safemode"));

    // The copy is a char array owned by the caller; null in gives null out.
    std::unique_ptr<char[]> copy(DuplicateString("text"));
    EXPECT_STREQ(copy.get(), "text");
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
}
