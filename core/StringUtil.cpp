/*
 * Matches and hashes C strings regardless of case; the search runs the prefix test wherever the
 * first character fits, while the hash folds with tolower instead.
 */
#include "core/StringUtil.h"

#include <cctype>
#include <cstring>

namespace
{
inline unsigned char Fold(char c)
{
    return static_cast<unsigned char>(c) | 0x20u;
}
} // namespace

int StartsWithNoCase(const char* text, const char* word)
{
    if (!text || !word || !*text || !*word)
        return 0;
    while (*word)
    {
        // The end of text is tested first because its terminator folds to 0x20, just like a space
        // in word.
        if (!*text || Fold(*text) != Fold(*word))
            return 0;
        ++text;
        ++word;
    }
    return 1;
}

const char* FindSubstringNoCase(const char* text, const char* word)
{
    if (!text || !word || !*word)
        return nullptr;
    for (; *text; ++text)
    {
        if (Fold(*text) == Fold(*word) && StartsWithNoCase(text, word))
            return text;
    }
    return nullptr;
}

uint32_t HashStringNoCase(const char* text)
{
    uint32_t hash = 0xB0EF00D5u;
    if (!text)
        return hash;
    const size_t length = std::strlen(text);
    // Length 40 gives step 3, sampling indices 0 to 36 (13 characters); below length 16 the step
    // is 1 and every character counts.
    const size_t step = length / 16 + 1;
    for (size_t i = 0; i + step <= length; i += step)
        hash += static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(text[i])));
    return hash;
}
