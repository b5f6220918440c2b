/*
 * Handles a parameter value of two packed floats, reached through an untyped pointer, as zeroed
 * memory, text or binary words. One constant sets the size, the text group and the word count, so
 * these stay in step.
 */
#include "assets/2DVectorParamDef.h"

namespace
{
constexpr int k2DCount = 2;
} // namespace

C2DVectorParamDef::C2DVectorParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t C2DVectorParamDef::GetDataSize() const
{
    // 2 * 4 = 8 bytes, the same span that InitValue clears and the text methods copy.
    return k2DCount * sizeof(float);
}

void C2DVectorParamDef::InitValue(void* value) const
{
    std::memset(value, 0, k2DCount * sizeof(float));
}

void C2DVectorParamDef::WriteValueText(void* value, std::string& text, int) const
{
    float v[k2DCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, k2DCount, "%.2f");
}

void C2DVectorParamDef::ReadValueText(void* value, const char* text) const
{
    // One group of two floats is parsed into a local array and then copied out, so value needs no
    // float alignment.
    float v[k2DCount];
    ReadParamFloatGroups(text, v, 1, k2DCount);
    std::memcpy(value, v, sizeof(v));
}

void C2DVectorParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    float v[k2DCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, k2DCount, "%.2f");
}

const char* C2DVectorParamDef::GetEditorPanelName() const
{
    return "4DVectorEdit";
}

bool C2DVectorParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, k2DCount, stream, write);
}

int32_t C2DVectorParamDef::GetBinaryWordCount() const
{
    return k2DCount;
}
