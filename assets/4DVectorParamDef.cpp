#include "assets/4DVectorParamDef.h"

namespace
{
constexpr int kCount = 4;
} // namespace

C4DVectorParamDef::C4DVectorParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t C4DVectorParamDef::GetDataSize() const
{
    return kCount * sizeof(float);
}

void C4DVectorParamDef::InitValue(void* value) const
{
    std::memset(value, 0, kCount * sizeof(float));
}

void C4DVectorParamDef::WriteValueText(void* value, std::string& text, int) const
{
    float v[kCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, kCount, "%.2f");
}

void C4DVectorParamDef::ReadValueText(void* value, const char* text) const
{
    float v[kCount];
    ReadParamFloatGroups(text, v, 1, kCount);
    std::memcpy(value, v, sizeof(v));
}

void C4DVectorParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    float v[kCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, kCount, "%.2f");
}

const char* C4DVectorParamDef::GetEditorPanelName() const
{
    return "4DVectorEdit";
}

bool C4DVectorParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, kCount, stream, write);
}

int32_t C4DVectorParamDef::GetBinaryWordCount() const
{
    return kCount;
}
