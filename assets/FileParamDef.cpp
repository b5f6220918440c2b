/*
 * Adds a file pattern to a string parameter; the check value takes in the base definition first,
 * then the pattern's characters without a terminating zero.
 */
#include "assets/FileParamDef.h"

#include "core/Crc32.h"

CFileParamDef::CFileParamDef(const char* filePattern, const char* typeName)
    : CStringParamDef(kTypeFile, typeName), m_FilePattern(filePattern ? filePattern : "")
{
}

const char* CFileParamDef::GetEditorPanelName() const
{
    return "File";
}

void CFileParamDef::HashDefinition(uint32_t& crc) const
{
    CParamDef::HashDefinition(crc);
    crc = UpdateCrc32(crc, m_FilePattern.data(), static_cast<int>(m_FilePattern.size()));
}
