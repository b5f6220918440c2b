#pragma once

#include "assets/ParamDef.h"

#include <string>
#include <vector>

// An enumeration: a 32-bit index into the definition's value names, -1 when
// no name matched. Written and shown by name; the names take part in the
// check value.
class CEnumParamDef : public CParamDef
{
public:
    explicit CEnumParamDef(const char* typeName);

    void AddValue(const char* name);
    int32_t GetNumValues() const { return static_cast<int32_t>(m_ValueNames.size()); }
    // The first name equal to name without regard to case, or -1.
    int32_t FindValue(const char* name) const;
    // "INVALID" for an index that names no value (-1 included).
    const char* GetValueName(int32_t index) const;

    uint32_t GetDataSize() const final;
    void InitValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueText(void* value, const char* text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    int Compare(const void* a, const void* b, const CParamDef* sortDefinition) const override;
    void HashDefinition(uint32_t& crc) const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const final;
    int32_t GetBinaryWordCount() const final;

private:
    std::vector<std::string> m_ValueNames;
};
