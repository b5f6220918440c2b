/*
 * Clamps a number to a range when it is read from text, and picks a starting value that already
 * lies inside the range.
 */
#include "assets/LimitNumberParamDef.h"

CLimitNumberParamDef::CLimitNumberParamDef(float minimum, float maximum)
    : CNumberParamDef(kTypeNumber, "Number"), m_Minimum(minimum), m_Maximum(maximum)
{
}

void CLimitNumberParamDef::InitValue(void* value) const
{
    // The start is 0 where the range allows it, otherwise the limit nearest to 0: 2 for 2..5, -2
    // for -5..-2.
    float v = 0.0f;
    if (m_Minimum > 0.0f)
        v = m_Minimum;
    else if (m_Maximum < 0.0f)
        v = m_Maximum;
    ParamStore(value, v);
}

float CLimitNumberParamDef::Limit(float value) const
{
    if (value < m_Minimum)
        value = m_Minimum;
    if (value > m_Maximum)
        value = m_Maximum;
    return value;
}

void CLimitNumberParamDef::ReadValueText(void* value, const char* text) const
{
    ParamStore(value, Limit(ParseParamNumber(text)));
}
