#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// One text of a string table. The table files carry more per entry (for the
// translators); the game reads only the ID and the text.
struct CStringTableEntry
{
    std::string m_FieldId;
    std::string m_Text;
};

// Localised texts by ID. The game creates its table empty and loads none, so
// every lookup misses and callers show the ID. Making a table makes it the
// current one; it stops being current when it goes.
class CStringTable
{
public:
    CStringTable();
    ~CStringTable();
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

    // The text for id; when absent, the id itself if giveKeyWhenMissing, else
    // null (with the not-found line).
    const char* GetText(const char* id, bool giveKeyWhenMissing);
    // The entry whose ID equals id exactly, or null. A miss prints a line
    // when asked, and one line for each entry whose ID differs only in
    // letter case (that entry is not returned).
    const CStringTableEntry* FindEntry(const char* id, bool printWhenMissing) const;
    // Adds an entry or replaces the text of the one with that ID.
    void AddEntry(const char* id, const char* text);
    // Removes every entry and forgets what a reader was in the middle of.
    void Clear();
    size_t GetEntryCount() const { return m_Entries.size(); }
    // The Windows code page of the texts (0: the system's ANSI page).
    int32_t GetCodePage() const { return m_CodePage; }
    void SetCodePage(int32_t codePage) { m_CodePage = codePage; }

private:
    std::string m_LeadingText;
    bool m_bInEntry = false;
    bool m_bInText = false;
    int32_t m_ReaderLine = 0;
    std::unordered_map<std::string, std::unique_ptr<CStringTableEntry>> m_Entries;
    int32_t m_CodePage = 0;
};

// The running world's string table, or null. The newest table is current
// until it goes; the world also sets it when it publishes its services and
// clears it when it goes, so code below the world reaches it without knowing
// the world.
CStringTable* GetCurrentStringTable();
void SetCurrentStringTable(CStringTable* current);
// The current string table's text for key; without a table, the key when
// keyWhenMissing, else null.
const char* LookupGameString(const char* key, bool keyWhenMissing);

// Converts narrow text of a Windows code page (0: Windows-1252, the pages'
// "CPnnnn" numbers otherwise, 65001 UTF-8; -1: the current string table's
// page, 0 without a table) to UTF-16 in wide. The number of UTF-16 units
// written, the terminator counted; 0 (wide empty) for a null text or a page
// that cannot be converted. A byte the page does not define becomes U+FFFD.
int32_t ConvertToWide(const char* narrow, std::u16string& wide, int32_t codePage);
