#include "ui/StringTable.h"

#include "assets/TranslatedStringParamDef.h"
#include "platform/DebugPrint.h"

namespace
{
bool LookUpInWorldTable(const char* id, bool printWhenMissing, const char*& text)
{
    CStringTable* table = GetCurrentStringTable();
    if (!table || !table->FindEntry(id, printWhenMissing))
        return false;
    text = table->GetText(id, false);
    return true;
}

// Translated-text parameters read their texts from the world's string table.
const bool g_LookupInstalled =
    (CTranslatedStringParamDef::SetLookupFunction(LookUpInWorldTable), true);
} // namespace

const char* CStringTable::GetText(const char* key, bool giveKeyWhenMissing)
{
    return giveKeyWhenMissing ? key : nullptr;
}

bool CStringTable::FindEntry(const char* id, bool printWhenMissing)
{
    if (printWhenMissing)
        DebugPrintf("String table entry \"%s\" not found.\n", id ? id : "");
    return false;
}

namespace
{
CStringTable* g_pCurrentStringTable = nullptr;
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
