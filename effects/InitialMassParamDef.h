#pragma once

#include "effects/ParticleConstantsParamDef.h"

// The "InitialMass" record: its two reciprocal masses are worked out from
// the masses before a value is written.
class CInitialMassParamDef : public CParticleConstantsParamDef
{
public:
    CInitialMassParamDef();

    void WriteValueText(void* value, std::string& text, int level) const override;
    // Stores 1 / MinMass and 1 / MaxMass (0 for a mass of 0).
    void DeriveReciprocals(void* value) const;
};
