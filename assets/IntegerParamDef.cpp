/*
 * Handles a parameter held as a signed 32-bit integer that starts at 0, prints in decimal for both
 * text and display, and moves as a single word in binary.
 */
#include "assets/IntegerParamDef.h"

#include <algorithm>
#include <climits>

CIntegerParamDef::CIntegerParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t CIntegerParamDef::GetDataSize() const
{
    return 4;
}

void CIntegerParamDef::InitValue(void* value) const
{
    ParamStore<int32_t>(value, 0);
}

void CIntegerParamDef::WriteValueText(void* value, std::string& text, int) const
{
    AppendParamFormat(text, "%d", ParamLoad<int32_t>(value));
}

void CIntegerParamDef::ReadValueText(void* value, const char* text) const
{
    ParamStore(value, ParseParamInteger(text));
}

void CIntegerParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    AppendParamFormat(text, "%d", ParamLoad<int32_t>(value));
}

const char* CIntegerParamDef::GetEditorPanelName() const
{
    return "SingleValue";
}

int CIntegerParamDef::Compare(const void* a, const void* b, const CParamDef*) const
{
    // a - b, without the overflow of the 32-bit difference.
    const int64_t difference = int64_t(ParamLoad<int32_t>(a)) - ParamLoad<int32_t>(b);
    // Comparing 2147483647 with -1 gives 2147483648, which is clamped to 2147483647 and still says
    // that a is larger. A bare cast to int would make it negative and reverse the order.
    return static_cast<int>(std::clamp<int64_t>(difference, INT_MIN, INT_MAX));
}

bool CIntegerParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, 1, stream, write);
}

int32_t CIntegerParamDef::GetBinaryWordCount() const
{
    return 1;
}
