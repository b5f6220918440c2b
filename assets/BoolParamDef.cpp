/*
 * Keeps a true/false parameter as a 32-bit integer and converts it to and from the words "true"
 * and "false".
 */
#include "assets/BoolParamDef.h"

#include <strings.h>

CBoolParamDef::CBoolParamDef(int32_t typeCode, const char* typeName) : CParamDef(typeCode, typeName)
{
}

uint32_t CBoolParamDef::GetDataSize() const
{
    return 4;
}

void CBoolParamDef::InitValue(void* value) const
{
    ParamStore<int32_t>(value, 0);
}

void CBoolParamDef::WriteValueText(void* value, std::string& text, int) const
{
    // Any non-zero word counts as true, not just 1.
    text += ParamLoad<int32_t>(value) ? "true" : "false";
}

// Only the first four characters are compared, so "TRUE" and "trueish" both store 1. Null or other
// text stores 0 instead of keeping the old value.
void CBoolParamDef::ReadValueText(void* value, const char* text) const
{
    // Parameter text knows only the word: "1" is false here, unlike in
    // property text.
    ParamStore<int32_t>(value, text && strncasecmp(text, "true", 4) == 0 ? 1 : 0);
}

void CBoolParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    text += ParamLoad<int32_t>(value) ? "true" : "false";
}

const char* CBoolParamDef::GetEditorPanelName() const
{
    return "BooleanEdit";
}

bool CBoolParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, 1, stream, write);
}

int32_t CBoolParamDef::GetBinaryWordCount() const
{
    return 1;
}
