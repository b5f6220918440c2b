#pragma once

class CParamDef;

// The constants record of a module type by its type name (the types with a
// record of their own), built from the current parameter manager's basic
// types and not registered; null for any other name.
CParamDef* MakeParticleModuleConstants(const char* typeName);

// Member indices of the records the built modules read.
namespace ParticleGeneratorMembers
{
enum : unsigned
{
    kEmitBox,
    kBoundaryVariance,
    kGeometryType,
    kVelocityEnvelope,
    kEmitCount,
    kTiming,
};
}
namespace ParticleVelocityMembers
{
enum : unsigned
{
    kBoundaryBox,
    kBoundaryVariance,
    kGeometryType,
};
}
namespace ParticleMassMembers
{
enum : unsigned
{
    kDefaultMass,
    kLinkMassToSize,
    kMinMass,
    kMaxMass,
    kOneOverMinMass,
    kOneOverMaxMass,
    kCalculateVelocityAsImpulse,
};
}
