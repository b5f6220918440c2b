#include "assets/3DVectorParamDef.h"

namespace
{
constexpr int kCount = 3;
} // namespace

C3DVectorParamDef::C3DVectorParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t C3DVectorParamDef::GetDataSize() const
{
    return kCount * sizeof(float);
}

void C3DVectorParamDef::InitValue(void* value) const
{
    std::memset(value, 0, kCount * sizeof(float));
}

void C3DVectorParamDef::WriteValueText(void* value, std::string& text, int) const
{
    float v[kCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, kCount, "%.2f");
}

void C3DVectorParamDef::ReadValueText(void* value, const char* text) const
{
    float v[kCount];
    ReadParamFloatGroups(text, v, 1, kCount);
    std::memcpy(value, v, sizeof(v));
}

void C3DVectorParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    float v[kCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, kCount, "%.2f");
}

const char* C3DVectorParamDef::GetEditorPanelName() const
{
    return "3DVectorEdit";
}

bool C3DVectorParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, kCount, stream, write);
}

int32_t C3DVectorParamDef::GetBinaryWordCount() const
{
    return kCount;
}
