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
};
