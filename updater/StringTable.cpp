/*
 * Turns KEY="value" lines into a table of texts looked up by field ID. Files and in-memory text
 * both pass through LoadFromBytes(), which cuts lines and gives them to ParseKeyLine() with a
 * shared current entry: a FIELD_ID line opens an entry and the lines after it fill it, so their
 * order matters. Loading adds to what the table holds, so a language file can lie over earlier
 * texts. Lookups hand out the UTF-8 copy in narrowText, which must be rebuilt whenever text
 * changes.
 */
#include "updater/StringTable.h"

#include "platform/DebugPrint.h"

#include <climits>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace updater
{
namespace
{

const char16_t kBreak[] = u"<BR>";

// Decimal with leading blanks and a sign, up to the first other character;
// 0 when there is no digit. Saturates rather than overflowing.
int ParseInt(const std::u16string& text, size_t& at)
{
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    long long value = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
    {
        value = value * 10 + (text[at++] - u'0');
        // Clamping at each digit keeps the next multiplication within long long while the
        // remaining digits are still consumed: 99999999999 gives 2147483647, and with a minus sign
        // -2147483647.
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return int(negative ? -value : value);
}

int ParseInt(const std::u16string& text)
{
    size_t at = 0;
    return ParseInt(text, at);
}

// Builds a new string and resumes behind each match, so inserted text is not searched again. from
// must not be empty, or the search would not move on.
void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to)
{
    std::u16string out;
    size_t at = 0;
    for (size_t found; (found = text.find(from, at)) != std::u16string::npos;
         at = found + from.size())
        out.append(text, at, found - at).append(to);
    out.append(text, at, std::u16string::npos);
    text.swap(out);
}

} // namespace

std::string ConvertToNarrow(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A surrogate pair joins into one code point, and ++i steps over its second half: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Fields are stored as they are found: "12/5" sets the day, clears tm_isdst and leaves the rest as
// it was.
void ParseLastModified(const std::u16string& value, std::tm& time)
{
    time.tm_isdst = 0;
    const size_t firstSlash = value.find(u'/');
    if (firstSlash == std::u16string::npos)
        return;
    time.tm_mday = ParseInt(value.substr(0, firstSlash));
    const size_t secondSlash = value.find(u'/', firstSlash + 1);
    if (secondSlash == std::u16string::npos)
        return;
    time.tm_mon = ParseInt(value.substr(firstSlash + 1, secondSlash - firstSlash - 1));
    const size_t blank = value.find(u' ', secondSlash + 1);
    if (blank == std::u16string::npos)
        return;
    int year = ParseInt(value.substr(secondSlash + 1, blank - secondSlash - 1));
    // tm counts years from 1900, so 2004 becomes 104, while 99 is stored as it is.
    time.tm_year = year > 1900 ? year - 1900 : year;
    const size_t colon = value.find(u':', blank + 1);
    if (colon == std::u16string::npos)
        return;
    time.tm_hour = ParseInt(value.substr(blank + 1, colon - blank - 1));
    const std::u16string minute = value.substr(colon + 1);
    if (!minute.empty())
        time.tm_min = ParseInt(minute);
}

bool CStringTable::LoadFromFile(const std::string& path)
{
    m_FileName = path;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t block[16384];
    bool tooLarge = false;
    size_t count;
    while ((count = std::fread(block, 1, sizeof(block), file)) > 0)
    {
        // A file of exactly kMaxFileSize still passes. Parsing waits until the whole file is read,
        // so a failure leaves the entries untouched.
        if (bytes.size() + count > kMaxFileSize)
        {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), block, block + count);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge || failed)
    {
        DebugPrintf("CStringTable: %s %s; the built-in texts stay\n", path.c_str(),
                    tooLarge ? "is too large" : "could not be read");
        return false;
    }
    LoadFromBytes(bytes.data(), bytes.size());
    return true;
}

void CStringTable::LoadFromBytes(const uint8_t* bytes, size_t count)
{
    std::u16string text;
    text.reserve(count / 2);
    // Joins bytes low one first whatever the machine's own order; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < count; i += 2)
    {
        const char16_t c = char16_t(bytes[i] | (bytes[i + 1] << 8));
        text += c;
    }
    // A NUL inside the file ends nothing: lines are cut at LF only.
    CStringTableEntry* current = nullptr;
    size_t at = 0;
    bool first = true;
    while (at < text.size())
    {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(at, end - at);
        // The byte order mark has to go, or the first line's key would not match. It is looked for
        // only at the very start.
        if (first && !line.empty() && line[0] == 0xFEFF)
            line.erase(0, 1);
        first = false;
        ParseKeyLine(line, current);
        at = end + 1;
    }
}

void CStringTable::LoadFromText(const char16_t* text)
{
    if (!text)
        return;
    std::u16string all(text);
    std::vector<uint8_t> bytes;
    bytes.reserve(all.size() * 2);
    for (char16_t c : all)
    {
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    LoadFromBytes(bytes.data(), bytes.size());
}

void CStringTable::ParseKeyLine(const std::u16string& line, CStringTableEntry*& current)
{
    const size_t split = line.find(u"=\"");
    if (split == std::u16string::npos)
        return;
    const std::u16string key = line.substr(0, split);
    const size_t valueStart = split + 2;
    // The value runs to the last quote, so inner quotes survive and a trailing CR is dropped:
    // TEXT="Say "hi"" gives Say "hi". Without a closing quote the search finds the opening one,
    // which lies before valueStart, and the rest of the line is taken.
    const size_t lastQuote = line.rfind(u'"');
    const std::u16string value = lastQuote != std::u16string::npos && lastQuote >= valueStart
                                     ? line.substr(valueStart, lastQuote - valueStart)
                                     : line.substr(valueStart);

    if (key == u"FILE_VERSION")
    {
        m_FileVersion = ParseInt(value);
        return;
    }
    if (key == u"FIELD_ID")
    {
        CStringTableEntry* entry = new CStringTableEntry;
        entry->fieldId = value;
        current = entry;
        AddEntry(current);
        return;
    }
    // Other keys ahead of the first FIELD_ID have no entry to go to and are ignored.
    if (!current)
        return;
    if (key == u"FIELD_CONTEXT")
        current->fieldContext = value;
    else if (key == u"ACTOR")
        current->actor = value;
    else if (key == u"TEXT")
    {
        current->text = value;
        ExpandLineBreaks(current->text, m_bCrLf);
        current->narrowText = ConvertToNarrow(current->text);
    }
    else if (key == u"LOC_COMMENT")
    {
        current->locComment = value;
        ExpandLineBreaks(current->locComment, m_bCrLf);
    }
    else if (key == u"ACTOR_COMMENT")
    {
        current->actorComment = value;
        ExpandLineBreaks(current->actorComment, m_bCrLf);
    }
    else if (key == u"MAX_CHARS")
        current->maxChars = ParseInt(value);
    else if (key == u"MAX_LINES")
        current->maxLines = ParseInt(value);
    else if (key == u"TIME_CODE")
        current->timeCode = ParseInt(value);
    else if (key == u"LAST_MODIFIED")
        ParseLastModified(value, current->lastModified);
}

void CStringTable::AddEntry(CStringTableEntry*& current)
{
    // Takes ownership, so current must come from new and not be in the table yet. For a duplicate
    // ID the new entry is freed on return and current becomes the stored one; later lines
    // overwrite its fields, and those they do not name keep their earlier values.
    std::unique_ptr<CStringTableEntry> entry(current);
    // Looked up by the whole ID: one holding a NUL is its own key, and a
    // C-string lookup would stop at the NUL and miss the entry it collides
    // with.
    const std::string id = ConvertToNarrow(entry->fieldId);
    auto found = m_Entries.find(id);
    if (found != m_Entries.end())
    {
        DebugPrintf("Found and duplicate entry for %s, using later entry.\n", id.c_str());
        current = found->second.get();
        return;
    }
    current = m_Entries.emplace(id, std::move(entry)).first->second.get();
}

CStringTableEntry* CStringTable::FindEntry(const char* fieldId, bool report) const
{
    if (!fieldId)
        return nullptr;
    auto found = m_Entries.find(fieldId);
    if (found != m_Entries.end())
        return found->second.get();
    if (report)
        DebugPrintf("String table entry \"%s\" not found.\n", fieldId);
    // Runs on a miss, whatever report says, and only logs: an ID that differs in letter case is
    // reported but not returned.
    for (const auto& [id, entry] : m_Entries)
        if (strcasecmp(id.c_str(), fieldId) == 0)
            DebugPrintf("Uh oh, found ID \"%s\" manually\n", id.c_str());
    return nullptr;
}

const char* CStringTable::GetString(const char* fieldId) const
{
    const CStringTableEntry* entry = FindEntry(fieldId, true);
    // An unknown ID comes back as its own text, an entry without TEXT as an empty string. The
    // pointer lies inside narrowText, so do not keep it across a load, RefreshEntries() or
    // Clear().
    return entry ? entry->narrowText.c_str() : fieldId;
}

void CStringTable::ExpandLineBreaks(std::u16string& text, bool crLf)
{
    ReplaceAll(text, kBreak, crLf ? u"\r\n" : u"\n");
}

void CStringTable::EncodeLineBreaks(std::u16string& text)
{
    // CR LF goes first; the other way round, a CR would be left in front of the <BR>.
    ReplaceAll(text, u"\r\n", kBreak);
    ReplaceAll(text, u"\n", kBreak);
}

void CStringTable::RefreshEntries()
{
    // Needed after SetCrLfLineBreaks(), which only changes the flag. Going back to <BR> first lets
    // either form of break turn into the current one.
    for (auto& [id, entry] : m_Entries)
    {
        EncodeLineBreaks(entry->text);
        ExpandLineBreaks(entry->text, m_bCrLf);
    }
    for (auto& [id, entry] : m_Entries)
        entry->narrowText = ConvertToNarrow(entry->text);
}

void CStringTable::Clear()
{
    m_Entries.clear();
    m_FileVersion = 0;
}

CStringTable& GetStringTable()
{
    // Built at the first call and empty until something is loaded; until then GetString() returns
    // the IDs.
    static CStringTable s_Table;
    return s_Table;
}

const char* GetString(const char* fieldId)
{
    return GetStringTable().GetString(fieldId);
}

std::string FormatText(const std::string& format, const std::string& first,
                       const std::string& second)
{
    std::string out;
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's')
        {
            // Arguments are copied in without being scanned, so a "%s" inside one stays as it is.
            // "%s of %s" with 3 and 10 gives "3 of 10"; a third "%s" would add nothing.
            out += used == 0 ? first : used == 1 ? second : std::string();
            ++used;
            ++i;
        }
        else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%')
        {
            out += '%';
            ++i;
        }
        else
            out += format[i];
    }
    return out;
}

} // namespace updater
