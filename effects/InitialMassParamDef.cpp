/*
 * Declares the mass settings with their defaults and keeps two hidden reciprocals in step with the
 * masses. The reciprocals are refreshed when a value is written as text, so code that reads them
 * needs no division of its own.
 */
#include "effects/InitialMassParamDef.h"

#include "effects/ParticleModuleConstants.h"
#include "platform/DebugPrint.h"

// Readers find members by index, and the index is the order of these calls, so a new member must
// not be put between existing ones without changing the indices too.
CInitialMassParamDef::CInitialMassParamDef()
    : CParticleConstantsParamDef("InitialMass",
                                 "Gives particles physical mass characteristics, which may scale "
                                 "the effect of initial velocity or accelerations. ")
{
    AddNumber("DefaultMass", "Default mass, corresponding to the initial size of the particle.",
              1.0f);
    AddBoolean("LinkMassToSize",
               "Scale the mass with the size of the particle, given an initial size variance.",
               true);
    AddNumber("MinMass", "Min mass that can be assigned to the particle.", 0.5f);
    AddNumber("MaxMass", "Max mass that can be assigned to the particle.", 2.0f);
    // The defaults are already 1 / 0.5 and 1 / 2, so a new value is consistent before anything
    // derives them.
    AddNumber("OneOverMinMass", nullptr, 2.0f, kHidden);
    AddNumber("OneOverMaxMass", nullptr, 0.5f, kHidden);
    AddBoolean("CalculateVelocityAsImpulse",
               "Scale the initial velocity by the mass, so that larger particles start out "
               "slower, and smaller particles start out faster.",
               true);
}

void CInitialMassParamDef::DeriveReciprocals(void* value) const
{
    using namespace ParticleMassMembers;
    const auto reciprocal = [](float mass)
    {
        if (mass == 0.0f)
        {
            DebugPrintf("HACK to avoid divide by zero\n");
            return 0.0f;
        }
        return 1.0f / mass;
    };
    const float minMass = LoadParticleFloat(value, Offset(kMinMass));
    const float maxMass = LoadParticleFloat(value, Offset(kMaxMass));
    ParamStore(ParamOffset(value, Offset(kOneOverMaxMass)), reciprocal(maxMass));
    ParamStore(ParamOffset(value, Offset(kOneOverMinMass)), reciprocal(minMass));
}

void CInitialMassParamDef::WriteValueText(void* value, std::string& text, int level) const
{
    // Offsets match the expected layout only in a complete record. The derivation comes first so
    // that the text carries the fresh reciprocals.
    if (IsComplete())
        DeriveReciprocals(value);
    CParticleConstantsParamDef::WriteValueText(value, text, level);
}
