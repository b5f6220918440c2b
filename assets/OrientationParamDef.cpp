/*
 * Handles a 48-byte CXForm as a parameter value: three orientation rows followed by a position,
 * twelve floats in all. The text form has four groups of three numbers in that same order, and the
 * binary form transfers the twelve floats as words. Reader and writer must keep to this order.
 */
#include "assets/OrientationParamDef.h"

#include "core/math/XForm.h"

static_assert(sizeof(CXForm) == 48, "orientation values are laid out as CXForm");

COrientationParamDef::COrientationParamDef() : CParamDef(kTypeOrientation, "Orientation") {}

uint32_t COrientationParamDef::GetDataSize() const
{
    return sizeof(CXForm);
}

void COrientationParamDef::InitValue(void* value) const
{
    // Starts from the identity, since all-zero rows would not describe an orientation.
    CXForm xform;
    xform.SetIdentity();
    ParamStore(value, xform);
}

void COrientationParamDef::WriteValueText(void* value, std::string& text, int) const
{
    const CXForm xform = ParamLoad<CXForm>(value);
    for (int row = 0; row < 3; ++row)
    {
        const float axis[3] = {xform.orientation.row[row].x, xform.orientation.row[row].y,
                               xform.orientation.row[row].z};
        AppendParamFloatGroup(text, axis, 3, "%.6f");
        text += ", ";
    }
    const float position[3] = {xform.position.x, xform.position.y, xform.position.z};
    AppendParamFloatGroup(text, position, 3, "%.2f");
}

void COrientationParamDef::ReadValueText(void* value, const char* text) const
{
    // The twelve floats are copied over the value as they come, which relies on the rows lying
    // before the position in CXForm. Numbers absent from the text become 0, not the identity.
    float v[12];
    ReadParamFloatGroups(text, v, 4, 3);
    std::memcpy(value, v, sizeof(v));
}

void COrientationParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    const CXForm xform = ParamLoad<CXForm>(value);
    const CVector3& p = xform.position;
    const CVector3& f = xform.orientation.row[0];
    AppendParamFormat(text, "P(%.2f,%.2f,%.2f), F(%.2f,%.2f,%.2f)", double(p.x), double(p.y),
                      double(p.z), double(f.x), double(f.y), double(f.z));
}

const char* COrientationParamDef::GetEditorPanelName() const
{
    return "OrientationEdit";
}

bool COrientationParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    return SerializeParamWords(value, 12, stream, write);
}

static_assert(sizeof(CXForm) == 12 * sizeof(float), "an orientation is twelve floats");

int32_t COrientationParamDef::GetBinaryWordCount() const
{
    return 12;
}
