/*
 * Keeps a text that is given as a table ID. Reading parameter text replaces the ID with its
 * translation, unless the editing hook says the IDs are being edited; then the ID is stored and
 * looked up for display. The static setters install both hooks, and without a lookup hook each ID
 * counts as missing.
 */
#include "assets/TranslatedStringParamDef.h"

#include <atomic>

namespace
{
// Read by loader threads that parse parameter text.
constinit std::atomic<CTranslatedStringParamDef::EditingFunction> g_Editing{nullptr};
constinit std::atomic<CTranslatedStringParamDef::LookupFunction> g_Lookup{nullptr};

bool Lookup(const char* id, bool printWhenMissing, const char*& text)
{
    text = nullptr;
    // Loaded once, so the null test and the call use the same function even if another thread
    // replaces the hook.
    const CTranslatedStringParamDef::LookupFunction lookup = g_Lookup;
    return lookup && lookup(id, printWhenMissing, text);
}
} // namespace

void CTranslatedStringParamDef::SetEditingFunction(EditingFunction editing)
{
    g_Editing = editing;
}

void CTranslatedStringParamDef::SetLookupFunction(LookupFunction lookup)
{
    g_Lookup = lookup;
}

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
    const EditingFunction editing = g_Editing;
    if (editing && editing())
    {
        SetText(value, text);
        return;
    }
    const char* id = text ? text : "";
    const char* translated = nullptr;
    // The table reports a missing entry itself.
    if (Lookup(id, true, translated))
        SetText(value, translated ? translated : "");
    else
        SetText(value, "String Entry Not Found!");
}

void CTranslatedStringParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    const char* translated = nullptr;
    // Drops any text a failed lookup left behind. A null translation also shows as not found here,
    // while ReadValueText stores it as empty.
    if (!Lookup(GetText(value), false, translated))
        translated = nullptr;
    text += translated ? translated : "Not Found!";
}
