/*
 * Handles a single 4-byte float as a parameter value: its default of 0, its text and display
 * forms, ordering and binary transfer as one word.
 */
#include "assets/NumberParamDef.h"

CNumberParamDef::CNumberParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t CNumberParamDef::GetDataSize() const
{
    return 4;
}

void CNumberParamDef::InitValue(void* value) const
{
    ParamStore(value, 0.0f);
}

void CNumberParamDef::WriteValueText(void* value, std::string& text, int) const
{
    // ParamTextNumber turns NaN into 0 and infinities into the largest float, so the text is one
    // ParseParamNumber can read.
    AppendParamFormat(text, "%.8f", ParamTextNumber(ParamLoad<float>(value)));
}

void CNumberParamDef::ReadValueText(void* value, const char* text) const
{
    ParamStore(value, ParseParamNumber(text));
}

void CNumberParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    AppendParamFormat(text, "%.3f", double(ParamLoad<float>(value)));
}

const char* CNumberParamDef::GetEditorPanelName() const
{
    return "SingleValue";
}

int CNumberParamDef::Compare(const void* a, const void* b, const CParamDef*) const
{
    // A NaN on either side fails both tests and compares as equal; 2.5 against 4 gives -1.5 and so
    // -1.
    const float difference = ParamLoad<float>(a) - ParamLoad<float>(b);
    return difference < 0.0f ? -1 : (difference > 0.0f ? 1 : 0);
}

bool CNumberParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, 1, stream, write);
}

int32_t CNumberParamDef::GetBinaryWordCount() const
{
    return 1;
}
