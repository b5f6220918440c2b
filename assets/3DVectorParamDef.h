/*
 * Declares a parameter type over 12 bytes of caller-owned memory. The size and binary methods are
 * final, so a derived type may change the default, text or editor panel but not the stored layout.
 */
#pragma once

#include "assets/ParamDef.h"

// Three floats x, y, z (a CVector3). Written "(%.2f,...)" with two decimals.
class C3DVectorParamDef : public CParamDef
{
public:
    C3DVectorParamDef(int32_t typeCode, const char* typeName);

    uint32_t GetDataSize() const final;
    void InitValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueText(void* value, const char* text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const final;
    int32_t GetBinaryWordCount() const final;
};
