#pragma once

#include "assets/NumberParamDef.h"

// A Number kept within [minimum, maximum] when read or edited. Built by the
// records that need it as an unregistered member definition of type name
// "Number"; its limits are not part of its check value.
class CLimitNumberParamDef : public CNumberParamDef
{
public:
    CLimitNumberParamDef(float minimum, float maximum);

    void InitValue(void* value) const override;
    void ReadValueText(void* value, const char* text) const override;

    // Below the minimum gives the minimum, then above the maximum the maximum.
    float Limit(float value) const;
    float GetMinimum() const { return m_Minimum; }
    float GetMaximum() const { return m_Maximum; }

private:
    float m_Minimum;
    float m_Maximum;
};
