/*
 * Handles a parameter value that is a pointer to its own heap text: the overrides load that
 * pointer to show, compare or free the text, and store a new one to replace it.
 */
#include "assets/StringParamDef.h"

#include <strings.h>

CStringParamDef::CStringParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t CStringParamDef::GetDataSize() const
{
    return kPointerSize;
}

void CStringParamDef::InitValue(void* value) const
{
    // Even the empty default is a heap copy, because DestroyValue and SerializeBinary free what
    // the pointer holds.
    ParamStore(value, ParamDuplicateText(""));
}

void CStringParamDef::DestroyValue(void* value) const
{
    ParamFree(ParamLoad<char*>(value));
    // Leaves a null, which GetText reads as empty, instead of a pointer to freed memory.
    ParamStore<char*>(value, nullptr);
}

void CStringParamDef::WriteValueText(void* value, std::string& text, int) const
{
    text += '"';
    text += GetText(value);
    text += '"';
}

void CStringParamDef::ReadValueText(void* value, const char* text) const
{
    SetText(value, text);
}

void CStringParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    text += GetText(value);
}

const char* CStringParamDef::GetEditorPanelName() const
{
    return "SingleValue";
}

int CStringParamDef::Compare(const void* a, const void* b, const CParamDef*) const
{
    // Case is ignored, so "Door" and "door" compare as equal.
    return strcasecmp(GetText(a), GetText(b));
}

bool CStringParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    if (write)
        return WriteParamBinaryText(GetText(value), stream);
    // Even a short read leaves a text the value owns.
    bool ok = false;
    char* text = ReadParamBinaryTextCopy(stream, ok, "CStringParamDef");
    ParamFree(ParamLoad<char*>(value));
    ParamStore(value, text);
    return ok;
}
