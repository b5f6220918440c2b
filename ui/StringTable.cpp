/*
 * Keeps localised texts by ID and converts narrow text to UTF-16. One global pointer names the
 * current table: making a table sets it, and the lookup functions go through it. A static
 * initialiser gives translated-text parameters a lookup that reads the same pointer at call time,
 * so they follow a change of table. The conversion runs on iconv and can take its code page from
 * the current table.
 */
#include "ui/StringTable.h"

#include "assets/TranslatedStringParamDef.h"
#include "platform/DebugPrint.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <strings.h>
#include <vector>

namespace
{
CStringTable* g_pCurrentStringTable = nullptr;

// On a hit, text points into the entry's own string, so it holds only until that entry is changed
// or removed. On a miss text is left untouched.
bool LookUpInWorldTable(const char* id, bool printWhenMissing, const char*& text)
{
    CStringTable* table = GetCurrentStringTable();
    const CStringTableEntry* entry = table ? table->FindEntry(id, printWhenMissing) : nullptr;
    if (!entry)
        return false;
    text = entry->m_Text.c_str();
    return true;
}

// Translated-text parameters read their texts from the world's string table.
const bool g_LookupInstalled =
    (CTranslatedStringParamDef::SetLookupFunction(LookUpInWorldTable), true);

// The iconv name of a Windows code page; empty for one we cannot name.
std::string IconvNameOfCodePage(int32_t codePage)
{
    if (codePage == 0)
        return "WINDOWS-1252"; // the system ANSI page of the game's languages
    if (codePage == 65001)
        return "UTF-8";
    if (codePage < 0)
        return std::string();
    // Page 1250 becomes "CP1250"; whether iconv knows the name shows only when the converter is
    // opened.
    return "CP" + std::to_string(codePage);
}
} // namespace

CStringTable::CStringTable()
{
    g_pCurrentStringTable = this;
}

CStringTable::~CStringTable()
{
    Clear();
    // A newer table may have become current since, and must stay so when an older one goes.
    if (g_pCurrentStringTable == this)
        g_pCurrentStringTable = nullptr;
}

const char* CStringTable::GetText(const char* id, bool giveKeyWhenMissing)
{
    if (const CStringTableEntry* entry = FindEntry(id, true))
        return entry->m_Text.c_str();
    return giveKeyWhenMissing ? id : nullptr;
}

const CStringTableEntry* CStringTable::FindEntry(const char* id, bool printWhenMissing) const
{
    if (!id)
        return nullptr;
    auto found = m_Entries.find(id);
    if (found != m_Entries.end())
        return found->second.get();
    if (printWhenMissing)
        DebugPrintf("String table entry \"%s\" not found.\n", id);
    // IDs are matched exactly; one that differs only in case points at a
    // typing error in the caller or the table.
    for (const auto& [key, entry] : m_Entries)
        if (strcasecmp(key.c_str(), id) == 0)
            DebugPrintf("Uh oh, found ID \"%s\" manually\n", key.c_str());
    return nullptr;
}

void CStringTable::AddEntry(const char* id, const char* text)
{
    if (!id)
        return;
    // A known ID keeps its entry object and only the text changes, so entry pointers stay valid
    // but earlier text pointers may not.
    std::unique_ptr<CStringTableEntry>& entry = m_Entries[id];
    if (!entry)
    {
        entry = std::make_unique<CStringTableEntry>();
        entry->m_FieldId = id;
    }
    entry->m_Text = text ? text : "";
}

void CStringTable::Clear()
{
    m_Entries.clear();
    m_bInEntry = false;
    m_bInText = false;
    m_ReaderLine = 0;
}

CStringTable* GetCurrentStringTable()
{
    return g_pCurrentStringTable;
}

void SetCurrentStringTable(CStringTable* current)
{
    g_pCurrentStringTable = current;
}

const char* LookupGameString(const char* key, bool keyWhenMissing)
{
    if (CStringTable* table = GetCurrentStringTable())
        return table->GetText(key, keyWhenMissing);
    return keyWhenMissing ? key : nullptr;
}

int32_t ConvertToWide(const char* narrow, std::u16string& wide, int32_t codePage)
{
    wide.clear();
    if (!narrow)
        return 0;
    if (codePage == -1)
    {
        const CStringTable* table = GetCurrentStringTable();
        codePage = table ? table->GetCodePage() : 0;
    }
    const std::string name = IconvNameOfCodePage(codePage);
    if (name.empty())
        return 0;
    // Naming the byte order keeps iconv from writing a byte order mark, which would be counted as
    // text.
    iconv_t converter = iconv_open("UTF-16LE", name.c_str());
    if (converter == iconv_t(-1))
    {
        DebugPrintf("ConvertToWide: code page %d cannot be converted\n", int(codePage));
        return 0;
    }
    // The terminator is converted with the text, as the count includes it.
    size_t inLeft = std::strlen(narrow) + 1;
    char* in = const_cast<char*>(narrow);
    // Two units per input byte and two spare: "abc" with its terminator is 4 bytes, so 10 units.
    std::vector<char16_t> out(inLeft * 2 + 2);
    char* outStart = reinterpret_cast<char*>(out.data());
    char* outPtr = outStart;
    size_t outLeft = out.size() * sizeof(char16_t);
    bool failed = false;
    while (inLeft > 0)
    {
        // iconv advances the pointers and counts as it converts, so after an error they stand at
        // the byte that stopped it and the loop can resume there.
        if (iconv(converter, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if ((errno == EILSEQ || errno == EINVAL) && outLeft >= sizeof(char16_t))
        {
            // An undefined byte: the replacement character, then on.
            const char16_t replacement = u'\uFFFD';
            std::memcpy(outPtr, &replacement, sizeof(replacement));
            outPtr += sizeof(replacement);
            outLeft -= sizeof(replacement);
            ++in;
            --inLeft;
            continue;
        }
        failed = true;
        break;
    }
    iconv_close(converter);
    if (failed)
        return 0;
    // Counted before the cut at the terminator: "abc" returns 4 while wide ends up with 3 units.
    const size_t count = size_t(outPtr - outStart) / sizeof(char16_t);
    wide.assign(out.data(), count);
    // The output holds the text up to its terminator.
    const size_t end = wide.find(u'\0');
    if (end != std::u16string::npos)
        wide.resize(end);
    return int32_t(count);
}
