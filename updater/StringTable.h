#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>

namespace updater
{

// One text of the launcher, named by its field ID, with what translators
// need beside it.
struct CStringTableEntry
{
    std::u16string text; // line breaks expanded
    std::u16string fieldId;
    std::u16string fieldContext;
    int maxChars = 0;
    int maxLines = 0;
    std::u16string locComment; // line breaks expanded
    std::u16string actor;
    std::u16string actorComment; // line breaks expanded
    int timeCode = -1;
    std::tm lastModified{};
    std::string narrowText; // the text in UTF-8
};

// The launcher's texts: read from a language file (UTF-16 little-endian,
// one KEY="value" per line) or from the text built into the program.
class CStringTable
{
public:
    // Language files larger than this are refused unread.
    static constexpr size_t kMaxFileSize = 4 * 1024 * 1024;

    CStringTable() = default;
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

    // Reads a language file; false (table unchanged) when it cannot be read.
    bool LoadFromFile(const std::string& path);
    // Reads a NUL-terminated text held in memory.
    void LoadFromText(const char16_t* text);
    // Reads UTF-16 little-endian bytes (a language file's contents).
    void LoadFromBytes(const uint8_t* bytes, size_t count);

    // Applies one line; current is the entry that later keys fill.
    void ParseKeyLine(const std::u16string& line, CStringTableEntry*& current);
    // Files current under its field ID; a second entry of an ID merges into
    // the first, which becomes current.
    void AddEntry(CStringTableEntry*& current);
    CStringTableEntry* FindEntry(const char* fieldId, bool report) const;
    // The entry's UTF-8 text, or the ID itself when there is none.
    const char* GetString(const char* fieldId) const;

    static void ExpandLineBreaks(std::u16string& text, bool crLf);
    static void EncodeLineBreaks(std::u16string& text);
    void RefreshEntries();
    void Clear();

    void SetCrLfLineBreaks(bool crLf) { m_bCrLf = crLf; }
    int GetFileVersion() const { return m_FileVersion; }
    size_t GetEntryCount() const { return m_Entries.size(); }
    const std::string& GetFileName() const { return m_FileName; }

private:
    std::string m_FileName;
    std::unordered_map<std::string, std::unique_ptr<CStringTableEntry>> m_Entries;
    int m_FileVersion = 0;
    bool m_bCrLf = false;
};

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ConvertToNarrow(const std::u16string& text);
// "day/month/year hour:minute"; stops at the first missing separator.
void ParseLastModified(const std::u16string& value, std::tm& time);

// The launcher's one table, and the text of a field ID in it.
CStringTable& GetStringTable();
const char* GetString(const char* fieldId);

// The table built into the program (25 entries).
extern const char16_t kBuiltInStringTable[];

// Replaces each "%s" of format, in order, by the next argument ("" when
// they run out) and "%%" by "%"; nothing else is interpreted, so a text
// from a language file can never read past its arguments.
std::string FormatText(const std::string& format, const std::string& first = std::string(),
                       const std::string& second = std::string());

} // namespace updater
