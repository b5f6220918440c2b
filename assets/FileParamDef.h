#pragma once

#include "assets/StringParamDef.h"

#include <string>

// A file name relative to the program's folder ("data/..." with "/"
// separators). The pattern ("*.mesh") limits the editor's browser and is
// part of the check value.
class CFileParamDef : public CStringParamDef
{
public:
    CFileParamDef(const char* filePattern, const char* typeName);

    const char* GetEditorPanelName() const override;
    void HashDefinition(uint32_t& crc) const override;

    const char* GetFilePattern() const { return m_FilePattern.c_str(); }

private:
    std::string m_FilePattern;
};
