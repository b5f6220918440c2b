#pragma once

#include "assets/StringParamDef.h"

// A text that in files holds a string-table entry ID. Read outside the
// parameter editor it becomes the table's text for that ID; written, it is
// the stored text.
class CTranslatedStringParamDef : public CStringParamDef
{
public:
    CTranslatedStringParamDef(int32_t typeCode, const char* typeName);

    void InitValue(void* value) const override;
    void ReadValueText(void* value, const char* text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;

    // Installed by their owners (nulls remove them). The parameter editor
    // says whether it is open: it works on the IDs themselves. The string
    // table looks an ID up: false when there is no table or no such entry
    // (printWhenMissing: the table logs it); text is the entry's text.
    using EditingFunction = bool (*)();
    using LookupFunction = bool (*)(const char* id, bool printWhenMissing, const char*& text);
    static void SetEditingFunction(EditingFunction editing);
    static void SetLookupFunction(LookupFunction lookup);
};
