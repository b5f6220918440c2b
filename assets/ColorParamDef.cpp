/*
 * Keeps a colour parameter as one 32-bit word with alpha in the top byte, stored in text as a
 * decimal integer and starting as opaque white.
 */
#include "assets/ColorParamDef.h"

CColorParamDef::CColorParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t CColorParamDef::GetDataSize() const
{
    return 4;
}

void CColorParamDef::InitValue(void* value) const
{
    ParamStore<uint32_t>(value, 0xFFFFFFFFu);
}

void CColorParamDef::WriteValueText(void* value, std::string& text, int) const
{
    // The word is printed as signed, so opaque white, 0xFFFFFFFF, is written as -1.
    AppendParamFormat(text, "%d", ParamLoad<int32_t>(value));
}

void CColorParamDef::ReadValueText(void* value, const char* text) const
{
    ParamStore(value, ParseParamInteger(text));
}

void CColorParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    const uint32_t word = ParamLoad<uint32_t>(value);
    // Alpha is split off and shown in decimal: 0x80FF0000 gives "#FF0000 a=128".
    AppendParamFormat(text, "#%06X a=%03u", word & 0xFFFFFFu, word >> 24);
}

const char* CColorParamDef::GetEditorPanelName() const
{
    return "ColorEdit";
}

bool CColorParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, 1, stream, write);
}

int32_t CColorParamDef::GetBinaryWordCount() const
{
    return 1;
}
