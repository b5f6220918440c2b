/*
 * Handles a box parameter as six consecutive floats, minimum corner first, which text and binary
 * forms both follow. Only the display text departs from that and shows centre and size.
 */
#include "assets/BoxParamDef.h"

#include "core/math/Box.h"

static_assert(sizeof(CBox) == 24, "box values are laid out as CBox");

CBoxParamDef::CBoxParamDef(int32_t typeCode, const char* typeName) : CParamDef(typeCode, typeName)
{
}

uint32_t CBoxParamDef::GetDataSize() const
{
    return sizeof(CBox);
}

void CBoxParamDef::InitValue(void* value) const
{
    const CBox box = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    ParamStore(value, box);
}

void CBoxParamDef::WriteValueText(void* value, std::string& text, int) const
{
    // Two decimals are written, so finer detail in a coordinate is lost in the text form.
    const CBox box = ParamLoad<CBox>(value);
    const float minimum[3] = {box.min.x, box.min.y, box.min.z};
    const float maximum[3] = {box.max.x, box.max.y, box.max.z};
    AppendParamFloatGroup(text, minimum, 3, "%.2f");
    text += ", ";
    AppendParamFloatGroup(text, maximum, 3, "%.2f");
}

void CBoxParamDef::ReadValueText(void* value, const char* text) const
{
    float v[6];
    ReadParamFloatGroups(text, v, 2, 3);
    // The two groups of three arrive in CBox's member order, so the array can be copied over the
    // value whole.
    std::memcpy(value, v, sizeof(v));
}

void CBoxParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    const CBox box = ParamLoad<CBox>(value);
    // A box from (0,0,0) to (2,4,6) is shown with centre (1,2,3) and dims (2,4,6).
    const CVector3 centre = (box.min + box.max) * 0.5f;
    const CVector3 dims = box.max - box.min;
    AppendParamFormat(text, "(%.2f,%.2f,%.2f), Dims(%.2f,%.2f,%.2f)", double(centre.x),
                      double(centre.y), double(centre.z), double(dims.x), double(dims.y),
                      double(dims.z));
}

const char* CBoxParamDef::GetEditorPanelName() const
{
    return "BoxEdit";
}

bool CBoxParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, 6, stream, write);
}

// Both the 6 passed to SerializeParamWords and the count below depend on this size.
static_assert(sizeof(CBox) == 6 * sizeof(float), "a box is six floats");

int32_t CBoxParamDef::GetBinaryWordCount() const
{
    return 6;
}
