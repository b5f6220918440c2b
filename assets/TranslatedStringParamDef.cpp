#include "assets/TranslatedStringParamDef.h"

#include "core/GameWorld.h"
#include "editors/EditNavigator.h"
#include "ui/StringTable.h"

namespace
{
CStringTable* GetWorldStringTable()
{
    CGameWorld* world = GetGameWorld();
    return world ? world->GetStringTable() : nullptr;
}
} // namespace

CTranslatedStringParamDef::CTranslatedStringParamDef(int32_t typeCode, const char* typeName)
    : CStringParamDef(typeCode, typeName)
{
}

void CTranslatedStringParamDef::InitValue(void* value) const
{
    ParamStore(value, ParamDuplicateText("TableIDNotSet"));
}

void CTranslatedStringParamDef::ReadValueText(void* value, const char* text) const
{
    // The editor works on the IDs themselves.
    if (GetEditNavigator())
    {
        SetText(value, text);
        return;
    }
    const char* id = text ? text : "";
    CStringTable* table = GetWorldStringTable();
    // The table reports a missing entry itself.
    if (table && table->FindEntry(id, true))
    {
        const char* translated = table->GetText(id, false);
        SetText(value, translated ? translated : "");
    }
    else
        SetText(value, "String Entry Not Found!");
}

void CTranslatedStringParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    const char* id = GetText(value);
    CStringTable* table = GetWorldStringTable();
    const char* translated =
        table && table->FindEntry(id, false) ? table->GetText(id, false) : nullptr;
    text += translated ? translated : "Not Found!";
}
