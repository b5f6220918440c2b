#pragma once

#include "assets/ParamDef.h"

// A text: a pointer to a NUL-terminated text on the engine heap, owned by
// the value. A null pointer (left by a binary read that failed) reads as an
// empty text everywhere.
class CStringParamDef : public CParamDef
{
public:
    CStringParamDef(int32_t typeCode, const char* typeName);

    uint32_t GetDataSize() const override;
    void InitValue(void* value) const override;
    void DestroyValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueText(void* value, const char* text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    int Compare(const void* a, const void* b, const CParamDef* sortDefinition) const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const override;

    // The value's text; never null.
    static const char* GetText(const void* value) { return ParamTextOf(value); }
    // Replaces the value's text with a copy.
    static void SetText(void* value, const char* text) { ParamReplaceText(value, text); }
};
