/*
 * Finds a key in text of the form "key = value" and converts what follows it: numbers, lists,
 * quoted texts or brace blocks. Most readers build a tokenizer, skip to the key and take the
 * tokens behind it, while GetPropertyString, FindPropertyKey and HasPropertyKeyword walk the
 * characters themselves. ReadPropertyValue first finds the key outside nested blocks, then lets
 * the block or quoted reader work from there. Keys are compared without regard to case, and each
 * call scans afresh from the text it is given.
 */
#include "core/PropertyText.h"

#include "core/PropertyTokenizer.h"
#include "platform/DebugPrint.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int kTokenSize = 256;
constexpr const char* kComment = "//";
constexpr const char* kValueDelimiters = ",=()";
constexpr int kStringCapacity = 2048;

bool SameNoCase(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Line ends count as blanks too. Bytes from 0x80 up do not, whatever the locale, and the cast
// keeps negative char values away from isspace, where they are undefined.
bool IsBlank(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 && std::isspace(u);
}

// Moves the tokenizer past the first token equal to key; false at the end.
bool SkipToKey(CPropertyTokenizer& tokens, const char* key)
{
    for (;;)
    {
        const char* token = tokens.NextToken();
        // An empty token marks the end of the text. Any other token can match, including a value
        // or a key inside a nested block.
        if (!*token)
            return false;
        if (SameNoCase(token, key))
            return true;
    }
}

// The value token of the first "key <delimiter> value"; null when the key is
// missing or not followed by a delimiter, or when nothing follows the
// delimiter on its line ("key =" alone: the next line's first word is not
// its value).
const char* FindValueToken(CPropertyTokenizer& tokens, const char* key)
{
    if (!SkipToKey(tokens, key))
        return nullptr;
    tokens.NextToken();
    if (!tokens.WasDelimiter())
        return nullptr;
    const char* afterDelimiter = tokens.GetCursor();
    const char* value = tokens.NextToken();
    if (!*value)
        return nullptr;
    for (const char* c = afterDelimiter; c < tokens.GetTokenStart(); ++c)
        if (IsLineEnd(*c))
            return nullptr;
    return value;
}

// Reads up to count (delimiter, number) pairs, handing each number's text
// and index to store; answers how many were read.
template <typename Store>
int ReadNumberPairs(CPropertyTokenizer& tokens, int count, Store store)
{
    int read = 0;
    while (read < count)
    {
        // "Scale(1, 2)" gives the pairs "(" 1 and "," 2. Numbers parted by blanks alone end the
        // reading after the first, since a delimiter must precede each.
        tokens.NextToken();
        if (!tokens.WasDelimiter())
            break;
        const char* number = tokens.NextToken();
        if (!*number)
            break;
        store(read++, number);
    }
    return read;
}

int ReadFloatPairs(CPropertyTokenizer& tokens, float* out, int count)
{
    return ReadNumberPairs(tokens, count,
                           [out](int i, const char* number)
                           { out[i] = static_cast<float>(std::atof(number)); });
}

// Walks a block whose opening brace has just been taken; answers the start
// of the first token inside and the position of the matching closing brace
// (null when the text ends first).
const char* FindBlockEnd(CPropertyTokenizer& tokens, const char** contentStart)
{
    // The opening brace is already counted: "{ a { b } c }" goes 1, 2, 1, 0, and only the last
    // brace ends the block.
    int depth = 1;
    *contentStart = nullptr;
    for (;;)
    {
        const char* token = tokens.NextToken();
        if (!*token)
            return nullptr;
        // Set before the brace test, so that an empty block starts at its own closing brace and
        // the caller sees start equal to end.
        if (!*contentStart)
            *contentStart = tokens.GetTokenStart();
        if (tokens.WasDelimiter() && token[0] == '{')
            ++depth;
        else if (tokens.WasDelimiter() && token[0] == '}' && --depth == 0)
            return tokens.GetTokenStart();
    }
}
} // namespace

float ReadPropertyFloat(const char* text, const char* key, float defaultValue)
{
    CPropertyTokenizer tokens(text, kValueDelimiters, kComment, kTokenSize);
    const char* value = FindValueToken(tokens, key);
    // Text that is no number, such as "abc", reads as 0 and not as the default.
    return value ? static_cast<float>(std::atof(value)) : defaultValue;
}

bool ReadPropertyBool(const char* text, const char* key, bool defaultValue)
{
    CPropertyTokenizer tokens(text, kValueDelimiters, kComment, kTokenSize);
    const char* value = FindValueToken(tokens, key);
    if (!value)
        return defaultValue;
    if (strncasecmp(value, "true", 4) == 0 || value[0] == '1')
        return true;
    if (strncasecmp(value, "false", 5) == 0 || value[0] == '0')
        return false;
    // A value that is present but matches neither form, such as "yes", counts as true.
    return true;
}

CVector2 ReadPropertyVector2(const char* text, const char* key)
{
    float values[2] = {0.0f, 0.0f};
    CPropertyTokenizer tokens(text, kValueDelimiters, kComment, kTokenSize);
    if (SkipToKey(tokens, key))
        ReadFloatPairs(tokens, values, 2);
    return {values[0], values[1]};
}

CVector3 ReadPropertyVector3(const char* text, const char* key)
{
    float values[3] = {0.0f, 0.0f, 0.0f};
    CPropertyTokenizer tokens(text, kValueDelimiters, kComment, kTokenSize);
    if (SkipToKey(tokens, key))
    {
        const int read = ReadFloatPairs(tokens, values, 3);
        // The last number read fills the rest: "Scale = 2" gives (2, 2, 2) and "Scale = 1, 2"
        // gives (1, 2, 2).
        for (int i = read; i < 3 && read > 0; ++i)
            values[i] = values[read - 1];
    }
    return {values[0], values[1], values[2]};
}

CColor ReadPropertyColor(const char* text, const char* key, CColor defaultColor)
{
    CPropertyTokenizer tokens(text, kValueDelimiters, kComment, kTokenSize);
    if (!SkipToKey(tokens, key))
        return defaultColor;
    // The default serves only a missing key. Parts not given stay 255, so "255, 0, 0" is opaque
    // red; the cast below keeps the low eight bits, so 300 becomes 44.
    uint8_t rgba[4] = {255, 255, 255, 255};
    ReadNumberPairs(tokens, 4,
                    [&rgba](int i, const char* number)
                    { rgba[i] = static_cast<uint8_t>(std::atoi(number)); });
    CColor color;
    color.r = rgba[0];
    color.g = rgba[1];
    color.b = rgba[2];
    color.a = rgba[3];
    return color;
}

// The result is one of three pointers: defaultValue itself, a place inside text when wantPointer
// is set (the text runs on past the value), or this thread's buffer, which a later call on the
// same thread can overwrite.
const char* GetPropertyString(const char* text, const char* key, bool wantPointer, bool allowSpaces,
                              const char* defaultValue)
{
    // One buffer per thread: loader threads read property text too.
    thread_local char buffer[kStringCapacity];

    const char* found = FindPropertyKey(text, key);
    if (!found)
        return defaultValue;
    const char* c = found + std::strlen(key);
    while (*c == ' ' || *c == '\t' || *c == '=')
        ++c;
    bool quoted = false;
    if (*c == '"')
    {
        quoted = true;
        ++c;
    }
    if (!*c || IsLineEnd(*c))
        return defaultValue;
    if (wantPointer)
        return c;

    int length = 0;
    // One byte is kept for the terminator, so a longer value is cut at 2047 characters.
    while (length < kStringCapacity - 1 && c[length] && !IsLineEnd(c[length]))
    {
        const char ch = c[length];
        // From "Name = Big Tree, 3" comes "Big Tree" with allowSpaces and "Big" without. Inside
        // quotes, commas, brackets and blanks are ordinary characters.
        if (quoted ? ch == '"'
                   : (ch == '(' || ch == ')' || ch == ',' || ch == '=' || ch == '"' ||
                      (!allowSpaces && (ch == ' ' || ch == '\t'))))
            break;
        ++length;
    }
    // A value that ends where it starts ("", or "(" and "," right away) is
    // an empty text, not a missing one.
    std::memcpy(buffer, c, static_cast<size_t>(length));
    buffer[length] = '\0';
    return buffer;
}

bool ReadPropertyQuotedString(const char* text, const char* key, std::string& out)
{
    CPropertyTokenizer tokens(text, ",=\"", kComment, kTokenSize);
    while (SkipToKey(tokens, key))
    {
        tokens.NextToken();
        if (!tokens.WasDelimiter())
            continue;
        const char* quote = tokens.NextToken();
        if (!tokens.WasDelimiter() || quote[0] != '"')
            continue;
        // Copied from the raw text, so blanks, commas and slashes survive. The text is appended to
        // out, and without a closing quote it runs to the end of the input.
        const char* c = tokens.GetCursor();
        while (*c && *c != '"')
        {
            // A backslash at a line end continues the text on the next line.
            if (c[0] == '\\' && c[1] == '\r' && c[2] == '\n')
                c += 3;
            else if (c[0] == '\\' && c[1] == '\n')
                c += 2;
            else
                out.push_back(*c++);
        }
        return true;
    }
    return false;
}

bool ReadPropertyBlock(const char* text, const char* identifier, std::string& out, int index)
{
    CPropertyTokenizer tokens(text, "={}", kComment, kTokenSize);
    int occurrence = 0;
    while (SkipToKey(tokens, identifier))
    {
        // Every occurrence counts, with or without a block behind it. Index 1 skips the first;
        // from the second on, the first one followed by a delimiter and a brace is taken.
        if (occurrence++ < index)
            continue;
        tokens.NextToken();
        if (!tokens.WasDelimiter())
            continue;
        const char* brace = tokens.NextToken();
        if (!tokens.WasDelimiter() || brace[0] != '{')
            continue;
        const char* start = nullptr;
        const char* end = FindBlockEnd(tokens, &start);
        if (!end)
        {
            DebugPrintf("Missing End Bracket on Identifier: %s\n", identifier);
            if (start)
                out.append(start);
            return true;
        }
        // Blanks before the first inner token are dropped and those before the closing brace kept.
        // An empty block adds nothing but still answers true.
        if (start && start < end)
            out.append(start, end);
        return true;
    }
    return false;
}

// The caller owns the copy and releases it with delete[]. Unlike ReadPropertyBlock, this tries
// only the first occurrence and keeps the blanks right behind the opening brace.
char* ReadPropertyBlockAlloc(const char* text, const char* key)
{
    CPropertyTokenizer tokens(text, "={}", kComment, kTokenSize);
    if (!SkipToKey(tokens, key))
        return nullptr;
    const char* equals = tokens.NextToken();
    if (!tokens.WasDelimiter() || equals[0] != '=')
        return nullptr;
    const char* brace = tokens.NextToken();
    if (!tokens.WasDelimiter() || brace[0] != '{')
        return nullptr;
    const char* start = tokens.GetCursor();
    const char* ignored = nullptr;
    const char* end = FindBlockEnd(tokens, &ignored);
    if (!end)
        end = start + std::strlen(start);
    if (end <= start)
        return nullptr;
    const size_t length = static_cast<size_t>(end - start);
    char* copy = new char[length + 1];
    std::memcpy(copy, start, length);
    copy[length] = '\0';
    return copy;
}

// Unquoted values are visited as well: "A = B" hands both A and B to visit, which stops the scan
// by answering false.
void ScanPropertyKeys(const char* text,
                      const std::function<bool(const char* token, const char* position)>& visit)
{
    if (!text)
        return;
    CPropertyTokenizer tokens(text, "=,<>[]{}()\"", kComment, kTokenSize);
    // A quoted text ends at its closing quote or its line's end, as the
    // tokenizer sees it.
    int depth = 0;
    for (;;)
    {
        const char* token = tokens.NextToken();
        if (!*token)
            return;
        const bool quoted = tokens.WasQuoted();
        if (tokens.WasDelimiter())
        {
            // A stray closing brace leaves depth at 0; below 0, the keys after it would be passed
            // over.
            if (!quoted && token[0] == '{')
                ++depth;
            else if (!quoted && token[0] == '}' && depth > 0)
                --depth;
            continue;
        }
        if (depth == 0 && !quoted && !visit(token, tokens.GetTokenStart()))
            return;
    }
}

// In "Box = { Width = 1 } Width = 2" this finds the second Width, since the first lies in a block.
const char* FindPropertyKeyToken(const char* text, const char* key)
{
    const char* found = nullptr;
    ScanPropertyKeys(text,
                     [&](const char* token, const char* position)
                     {
                         if (!SameNoCase(token, key))
                             return true;
                         found = position;
                         return false;
                     });
    return found;
}

bool ReadPropertyValue(const char* text, const char* key, std::string& out, const char*& position)
{
    out.clear();
    position = FindPropertyKeyToken(text, key);
    if (!position)
        return false;
    CPropertyTokenizer tokens(position, "=,.{\"", kComment, kTokenSize);
    tokens.NextToken(); // the key
    tokens.NextToken(); // "="
    const char* first = tokens.NextToken();
    bool ok = true;
    // Both readers append to out, hence the clearing above. They search again from the key's
    // position, so the first match they meet is this very key.
    if (tokens.WasDelimiter() && first[0] == '{')
        ok = ReadPropertyBlock(position, key, out, 0);
    else if (tokens.WasDelimiter() && first[0] == '"')
        ok = ReadPropertyQuotedString(position, key, out);
    else
    {
        // The rest of the line is taken as it stands from the token's start, so "1.5" stays whole
        // although the dot is a delimiter here.
        const char* start = tokens.GetTokenStart();
        const char* end = start;
        while (*end && !IsLineEnd(*end))
            ++end;
        out.assign(start, end);
    }
    if (!ok)
        position = nullptr;
    return ok;
}

// A key is recognised only at the start of a segment: at the start of the text or behind a line
// end, "(" or ",". So B is found in "A=1, B=2", but Height is not found in "Width Height = 3".
const char* FindPropertyKey(const char* text, const char* key)
{
    if (!text || !key || !*key)
        return nullptr;
    const size_t length = std::strlen(key);
    const char* c = text;
    while (*c)
    {
        while (IsBlank(*c))
            ++c;
        if (strncasecmp(c, key, length) == 0)
        {
            // All length characters matched, so this reads the terminator at the furthest. The
            // test keeps "Size" from being found in "SizeX = 1".
            const char after = c[length];
            if (IsBlank(after) || after == '=' || after == ',')
                return c;
        }
        // On to the next segment.
        while (*c && !IsLineEnd(*c) && *c != '(' && *c != ',')
        {
            // One slash is enough to give up the rest of the line, which keeps commented keys from
            // matching.
            if (*c == '/')
            {
                while (*c && *c != '\n')
                    ++c;
                break;
            }
            ++c;
        }
        if (*c)
            ++c;
    }
    return nullptr;
}

// Compares whole words anywhere in the text, values included: "Solid" is found in "Type = Solid,
// 1" but not in "SolidWall".
bool HasPropertyKeyword(const char* text, const char* keyword)
{
    if (!text || !keyword || !*keyword)
        return false;
    const size_t length = std::strlen(keyword);
    auto separates = [](char c)
    { return c == '\0' || IsBlank(c) || c == '(' || c == ')' || c == ',' || c == '='; };
    const char* c = text;
    while (*c)
    {
        if (*c == '/')
        {
            while (*c && *c != '\n')
                ++c;
            continue;
        }
        if (separates(*c))
        {
            ++c;
            continue;
        }
        const char* start = c;
        // The word begins on neither a separator nor a slash, so at least one character is taken
        // and the outer loop moves on.
        while (!separates(*c) && *c != '/')
            ++c;
        if (static_cast<size_t>(c - start) == length && strncasecmp(start, keyword, length) == 0)
            return true;
    }
    return false;
}

// The caller releases the copy with delete[]; null stays null.
char* DuplicateString(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}
