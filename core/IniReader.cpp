#include "core/IniReader.h"

#include "core/Files.h"
#include "core/PropertyTokenizer.h"
#include "core/StringUtil.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

const char* LineEnd(const char* c)
{
    while (*c && !IsLineEnd(*c))
        ++c;
    return c;
}

const char* NextLine(const char* c)
{
    c = LineEnd(c);
    while (IsLineEnd(*c))
        ++c;
    return c;
}

void CopyBounded(char* out, int size, const char* text, size_t length)
{
    if (!out || size <= 0)
        return;
    if (length > static_cast<size_t>(size - 1))
        length = static_cast<size_t>(size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Collects NUL-terminated names followed by a final NUL, keeping whole names
// only while they fit.
class CNameList
{
public:
    CNameList(char* out, int size) : m_pOut(out), m_Size(size) {}

    void Add(const char* name, size_t length)
    {
        // Room is kept for this name's NUL and the list's final NUL.
        if (!m_pOut || m_Used + length + 2 > static_cast<size_t>(m_Size))
            return;
        std::memcpy(m_pOut + m_Used, name, length);
        m_Used += length;
        m_pOut[m_Used++] = '\0';
        ++m_Count;
    }

    void Finish()
    {
        if (!m_pOut || m_Size <= 0)
            return;
        if (m_Size == 1)
        {
            m_pOut[0] = '\0';
            return;
        }
        if (m_Used == 0)
            m_pOut[m_Used++] = '\0'; // an empty list is two NULs
        m_pOut[m_Used] = '\0';
    }

    int Count() const { return m_Count; }

private:
    char* m_pOut;
    int m_Size;
    size_t m_Used = 0;
    int m_Count = 0;
};

// The end of the "[section]" header line's closing bracket, or null.
const char* FindSection(const char* text, const char* section)
{
    const std::string header = std::string("[") + section + "]";
    const char* found = FindSubstringNoCase(text, header.c_str());
    return found ? found + header.size() : nullptr;
}

bool ListSections(const char* text, char* out, int size)
{
    CNameList list(out, size);
    for (const char* c = std::strchr(text, '['); c; c = std::strchr(c, '['))
    {
        const char* end = std::strchr(c + 1, ']');
        if (!end)
            break;
        list.Add(c + 1, static_cast<size_t>(end - c - 1));
        c = end + 1;
    }
    list.Finish();
    return list.Count() > 0;
}

bool ListKeys(const char* text, const char* section, char* out, int size)
{
    CNameList list(out, size);
    const char* header = FindSection(text, section);
    if (header)
    {
        for (const char* line = NextLine(header); *line; line = NextLine(line))
        {
            if (*line == '[')
                break;
            // A comment line names no key, as for value look-ups.
            const char* first = line;
            while (*first == ' ' || *first == '\t')
                ++first;
            if (first[0] == '/' && first[1] == '/')
                continue;
            const char* equals = std::strchr(line, '=');
            if (!equals)
                break;
            if (equals < LineEnd(line))
                list.Add(line, static_cast<size_t>(equals - line));
        }
    }
    list.Finish();
    return list.Count() > 0;
}

// The value's text, from its first word to the end of its line.
bool FindValue(const char* text, const char* section, const char* key, const char** start,
               size_t* length)
{
    const char* header = FindSection(text, section);
    if (!header)
        return false;
    CPropertyTokenizer tokens(header, "[]=", "//", 256);
    std::string previous;
    for (;;)
    {
        const char* token = tokens.NextToken();
        if (!*token || token[0] == '[')
            return false;
        // A key is a word directly followed by "="; a value word that happens
        // to equal the key does not count.
        if (tokens.WasDelimiter() && token[0] == '=' && strcasecmp(previous.c_str(), key) == 0)
        {
            const char* equals = tokens.GetTokenStart();
            tokens.NextToken();
            const char* value = tokens.GetTokenStart();
            // A value on a later line belongs to another entry: this one is empty.
            if (LineEnd(equals) < value || !*value)
                return false;
            *start = value;
            *length = static_cast<size_t>(LineEnd(value) - value);
            return *length > 0;
        }
        previous = tokens.WasDelimiter() ? std::string() : std::string(token);
    }
}
} // namespace

int GetIniString(const char* section, const char* key, const char* defaultValue, char* out,
                 int size, const char* file)
{
    uint32_t fileSize = 0;
    uint8_t* block =
        IsSharedBufferFree() ? LoadFileShared(file, &fileSize) : LoadFile(file, &fileSize);
    if (!block)
    {
        if (out && defaultValue)
            CopyBounded(out, size, defaultValue, std::strlen(defaultValue));
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(block);

    bool found;
    if (!section)
        found = ListSections(text, out, size);
    else if (!key)
        found = ListKeys(text, section, out, size);
    else
    {
        const char* start = nullptr;
        size_t length = 0;
        found = FindValue(text, section, key, &start, &length);
        if (found)
            CopyBounded(out, size, start, length);
    }
    if (!found && out && defaultValue)
        CopyBounded(out, size, defaultValue, std::strlen(defaultValue));
    else if (!found && out && size > 0)
        out[0] = '\0';
    FreeFileBuffer(block);
    return 1;
}
