/*
 * Finds a key in property text by testing each case-blind occurrence of it against its
 * surroundings. GetProperty accepts an occurrence that starts an entry and is followed by an
 * equals sign, a separator or the end, then ReadValue cuts out the value; GetPropertyFloats splits
 * that value at commas. Nothing is kept between calls, so each lookup scans from the start and the
 * first matching entry wins.
 */
#include "ui/UIPropertyText.h"

#include "ui/BaseUIContainer.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
bool IsLineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The first place at or after from where key occurs, ignoring case; null
// when none.
const char* FindNoCase(const char* from, const char* key, size_t keyLength)
{
    for (const char* p = from; *p; ++p)
        if (strncasecmp(p, key, keyLength) == 0)
            return p;
    return nullptr;
}

// Whether only blanks stand between the entry's start and the key.
bool StartsEntry(const char* text, const char* at)
{
    // Walking back from "b" in "a b=1" meets "a" before any separator, so that "b" is no key.
    for (const char* p = at; p > text; --p)
    {
        const char c = p[-1];
        if (c == '\n' || c == ',')
            return true;
        if (!IsLineBlank(c))
            return false;
    }
    return true;
}

std::string ReadValue(const char* p)
{
    while (*p && IsUIWhitespace(*p))
        ++p;
    const char* begin = p;
    const char* end = nullptr;
    // Without its closing mark, a quoted or bracketed value runs to the end of the text.
    if (*p == '"' || *p == '<')
    {
        const char close = *p == '"' ? '"' : '>';
        begin = p + 1;
        end = strchr(begin, close);
        if (!end)
            end = begin + strlen(begin);
    }
    else
    {
        end = p;
        while (*end && *end != ',' && *end != '\n')
            ++end;
    }
    while (end > begin && IsUIWhitespace(end[-1]))
        --end;
    return std::string(begin, end);
}
} // namespace

bool GetProperty(const char* text, const char* key, std::string* value)
{
    if (value)
        value->clear();
    if (!text || !key || !*key)
        return false;
    const size_t keyLength = strlen(key);
    const char* from = text;
    while (const char* at = FindNoCase(from, key, keyLength))
    {
        // Resume one character on, so that a rejected match cannot hide one overlapping it.
        from = at + 1;
        if (!StartsEntry(text, at))
            continue;
        const char* p = at + keyLength;
        while (IsLineBlank(*p))
            ++p;
        if (*p == '=')
            ++p;
        else if (*p != '\n' && *p != ',' && *p != '\0')
            continue; // a longer word that starts with the key
        if (value)
            *value = ReadValue(p);
        return true;
    }
    return false;
}

bool GetPropertyFloats(const char* text, const char* key, float* floats, int count,
                       float defaultValue)
{
    for (int i = 0; i < count; ++i)
        floats[i] = defaultValue;
    std::string value;
    if (!GetProperty(text, key, &value))
        return false;
    const char* p = value.c_str();
    // With three floats and default 5, a quoted "1,,3" gives 1, 0, 3, as an empty item reads as 0,
    // while "1" gives 1, 5, 5.
    for (int i = 0; i < count && *p; ++i)
    {
        const char* comma = strchr(p, ',');
        const std::string item = comma ? std::string(p, comma) : std::string(p);
        floats[i] = strtof(item.c_str(), nullptr);
        if (!comma)
            break;
        p = comma + 1;
    }
    return true;
}
