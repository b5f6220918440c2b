/*
 * Checks GetIniString by writing small INI files and looking things up in them. A section and key
 * ask for a value, a null key asks for the section's key names, and a null section asks for the
 * section names. The same lines are tried with both kinds of line end.
 */
#include "core/IniReader.h"
#include "core/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fstream>
#include <string>

namespace
{
std::string Write(const testing_support::TempDir& dir, const char* name, const std::string& text)
{
    const std::string path = (dir.Path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The buffer holds 256 bytes and size is passed on unchecked, so it must not be larger.
std::string Value(const char* section, const char* key, const std::string& file, int size = 256)
{
    char out[256];
    GetIniString(section, key, "DEF", out, size, file.c_str());
    return out;
}

std::string List(const char* section, const std::string& file)
{
    char out[256];
    GetIniString(section, nullptr, "", out, sizeof(out), file.c_str());
    std::string joined;
    // Names lie one after another, each with its own zero byte, and an empty name ends the list.
    for (const char* name = out; *name; name += std::strlen(name) + 1)
        joined += std::string(name) + "|";
    return joined;
}
} // namespace

TEST(IniReader, Values)
{
    testing_support::TempDir dir;
    for (const char* lineEnd : {"\r\n", "\n"})
    {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CRLF" : "LF");
        auto lines = [&](std::initializer_list<const char*> list)
        {
            std::string text;
            for (const char* line : list)
                text += std::string(line) + lineEnd;
            return text;
        };
        const std::string file =
            Write(dir, "pie.ini",
                  lines({"[GameRules]", "Rounds = 5", "Title = two words  ", "// Hidden = 1",
                         "a = rounds", "Empty =", "Next = 7", "[Other]", "Only = here"}));
        // A key with no value gives the default, just like a missing key. Spaces after the value
        // are kept, those before it are not.
        const struct
        {
            const char* section;
            const char* key;
            const char* expected;
        } cases[] = {
            {"gamerules", "ROUNDS", "5"},    {"GameRules", "title", "two words  "},
            {"GameRules", "hidden", "DEF"},  {"GameRules", "only", "DEF"},
            {"GameRules", "empty", "DEF"},   {"GameRules", "next", "7"},
            {"GameRules", "missing", "DEF"}, {"Missing", "rounds", "DEF"},
            {"other", "only", "here"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Value(c.section, c.key, file), c.expected) << c.section << "/" << c.key;
        // Four characters and the terminator fill the five bytes.
        EXPECT_EQ(Value("GameRules", "title", file, 5), "two ") << "cut at size - 1";
        EXPECT_EQ(List(nullptr, file), "GameRules|Other|");
        // Listed names keep the space before the equals sign. "Empty" is listed although its
        // lookup gives the default.
        EXPECT_EQ(List("gamerules", file), "Rounds |Title |a |Empty |Next |");
    }
}

TEST(IniReader, MissingFileGivesDefaultAndZero)
{
    testing_support::TempDir dir;
    char out[16];
    // The result is 0 although the default was copied, so it cannot be used as the length of the
    // text.
    EXPECT_EQ(GetIniString("a", "b", "fallback", out, sizeof(out),
                           (dir.Path() / "none.ini").string().c_str()),
              0);
    EXPECT_STREQ(out, "fallback");
    EXPECT_TRUE(IsSharedBufferFree());
}
