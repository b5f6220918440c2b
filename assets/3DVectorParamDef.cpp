/*
 * Handles a parameter value of three packed floats, 12 bytes in all, for the default value, text
 * and binary forms. The text methods work on a local copy, while the binary method passes the
 * caller's memory straight to the shared word serializer.
 */
#include "assets/3DVectorParamDef.h"

namespace
{
constexpr int k3DCount = 3;
} // namespace

C3DVectorParamDef::C3DVectorParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t C3DVectorParamDef::GetDataSize() const
{
    return k3DCount * sizeof(float);
}

void C3DVectorParamDef::InitValue(void* value) const
{
    // All bits zero reads back as 0.0f in each component.
    std::memset(value, 0, k3DCount * sizeof(float));
}

void C3DVectorParamDef::WriteValueText(void* value, std::string& text, int) const
{
    float v[k3DCount];
    std::memcpy(v, value, sizeof(v));
    // Two decimals lose precision: 1.239 is written as 1.24, so text does not always restore the
    // exact value.
    AppendParamFloatGroup(text, v, k3DCount, "%.2f");
}

void C3DVectorParamDef::ReadValueText(void* value, const char* text) const
{
    float v[k3DCount];
    ReadParamFloatGroups(text, v, 1, k3DCount);
    std::memcpy(value, v, sizeof(v));
}

void C3DVectorParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    float v[k3DCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, k3DCount, "%.2f");
}

const char* C3DVectorParamDef::GetEditorPanelName() const
{
    return "3DVectorEdit";
}

bool C3DVectorParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, k3DCount, stream, write);
}

int32_t C3DVectorParamDef::GetBinaryWordCount() const
{
    return k3DCount;
}
