#pragma once

#include "assets/ParamDef.h"

// An axis-aligned box laid out as CBox: minimum x, y, z, then maximum.
class CBoxParamDef : public CParamDef
{
public:
    CBoxParamDef(int32_t typeCode, const char* typeName);

    uint32_t GetDataSize() const final;
    void InitValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueText(void* value, const char* text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const final;
    int32_t GetBinaryWordCount() const final;
};
