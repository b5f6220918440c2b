/*
 * Handles a parameter value of four packed floats held in memory the caller owns, turning it to
 * and from text and binary words. The object itself keeps no value, so each method works only on
 * the pointer it is given.
 */
#include "assets/4DVectorParamDef.h"

namespace
{
constexpr int k4DCount = 4;
} // namespace

C4DVectorParamDef::C4DVectorParamDef(int32_t typeCode, const char* typeName)
    : CParamDef(typeCode, typeName)
{
}

uint32_t C4DVectorParamDef::GetDataSize() const
{
    // 4 * 4 = 16 bytes; value must point to at least that much.
    return k4DCount * sizeof(float);
}

void C4DVectorParamDef::InitValue(void* value) const
{
    std::memset(value, 0, k4DCount * sizeof(float));
}

void C4DVectorParamDef::WriteValueText(void* value, std::string& text, int) const
{
    float v[k4DCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, k4DCount, "%.2f");
}

void C4DVectorParamDef::ReadValueText(void* value, const char* text) const
{
    float v[k4DCount];
    // The 1 asks for a single group, the form WriteValueText produces.
    ReadParamFloatGroups(text, v, 1, k4DCount);
    std::memcpy(value, v, sizeof(v));
}

void C4DVectorParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    float v[k4DCount];
    std::memcpy(v, value, sizeof(v));
    AppendParamFloatGroup(text, v, k4DCount, "%.2f");
}

const char* C4DVectorParamDef::GetEditorPanelName() const
{
    return "4DVectorEdit";
}

bool C4DVectorParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    // Must pass the same count that GetBinaryWordCount reports; both use k4DCount.
    return SerializeParamWords(value, k4DCount, stream, write);
}

int32_t C4DVectorParamDef::GetBinaryWordCount() const
{
    return k4DCount;
}
