/*
 * Stores an enum value as the 32-bit position of a name in an ordered list, turning it into the
 * name for text and display and back into the position on reading. AddValue builds the list, so
 * the order of its calls fixes the number each name gets. Binary data moves that number as a
 * single word and never looks at the names.
 */
#include "assets/EnumParamDef.h"

#include "core/Crc32.h"

#include <algorithm>
#include <climits>
#include <strings.h>

CEnumParamDef::CEnumParamDef(const char* typeName) : CParamDef(kTypeEnum, "Enum")
{
    SetTypeName(typeName);
}

void CEnumParamDef::AddValue(const char* name)
{
    m_ValueNames.emplace_back(name ? name : "");
}

int32_t CEnumParamDef::FindValue(const char* name) const
{
    if (!name)
        return -1;
    // When two entries share a name, a value holding the second index is written by name and reads
    // back as the first.
    for (size_t i = 0; i < m_ValueNames.size(); ++i)
        if (strcasecmp(m_ValueNames[i].c_str(), name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

const char* CEnumParamDef::GetValueName(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_ValueNames.size())
        return "INVALID";
    return m_ValueNames[static_cast<size_t>(index)].c_str();
}

uint32_t CEnumParamDef::GetDataSize() const
{
    return 4;
}

void CEnumParamDef::InitValue(void* value) const
{
    ParamStore<int32_t>(value, 0);
}

void CEnumParamDef::WriteValueText(void* value, std::string& text, int) const
{
    // An index of -1 is written as "INVALID", which reads back as -1 unless the list has a value
    // of that name.
    text += GetValueName(ParamLoad<int32_t>(value));
}

void CEnumParamDef::ReadValueText(void* value, const char* text) const
{
    // The whole extracted text must be a name: trailing blanks or a comment
    // on the value's line match nothing.
    ParamStore(value, FindValue(text ? text : ""));
}

void CEnumParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    text += GetValueName(ParamLoad<int32_t>(value));
}

const char* CEnumParamDef::GetEditorPanelName() const
{
    return "EnumEdit";
}

int CEnumParamDef::Compare(const void* a, const void* b, const CParamDef*) const
{
    const int64_t difference = int64_t(ParamLoad<int32_t>(a)) - ParamLoad<int32_t>(b);
    return static_cast<int>(std::clamp<int64_t>(difference, INT_MIN, INT_MAX));
}

void CEnumParamDef::HashDefinition(uint32_t& crc) const
{
    CParamDef::HashDefinition(crc);
    // Names are fed in list order, because reordering them changes what a stored index means.
    for (const std::string& name : m_ValueNames)
        crc = UpdateCrc32(crc, name.data(), static_cast<int>(name.size()));
}

bool CEnumParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, 1, stream, write);
}

int32_t CEnumParamDef::GetBinaryWordCount() const
{
    return 1;
}
