#include "ui/StringTable.h"

#include "platform/DebugPrint.h"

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
