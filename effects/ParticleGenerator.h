#pragma once

#include "effects/ParticleModule.h"

#include <cstdint>

class CParticleConstantsParamDef;

// Envelope shapes of the "Boundary" enumeration.
enum ParticleEnvelope : int32_t
{
    kEnvelopePoint,
    kEnvelopeBox,
    kEnvelopeSphere,
    kEnvelopePyramid,
    kEnvelopeCone,
    kEnvelopeCylinder,
    kEnvelopeCylinderShell,
    kEnvelopeSphericalShell,
    kEnvelopeSphereCW,
};

// A random point of the unit cube inside the shape (shapes stand along +Z);
// the origin for a value that names no shape.
CVector3 GetEnvelopePoint(int32_t shape);

// The "VolumeGenerator" module: emits bursts of EmitCount particles at
// random points of an envelope shape over EmitBox, at the system's emit
// rate scaled by its Timing function, and gives each a random velocity from
// its velocity envelope. Every system has its own copy, which keeps the
// emitted count and the fraction of a particle owed.
class CParticleGenerator : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "VolumeGenerator"; }
    uint32_t GetFlags() const override { return 0x19; }
    uint32_t GetStateSize() const override { return 44; }
    CParticleModule* CreateInstance() const override;
    void StartForSystem(const void* constants, CParticleSystem& system) override;
    void InitParticle(CParticleSystem& system, const void* constants, ParticleState& particle,
                      int32_t index, const CXForm& emitterXform, const CVector3& velocity,
                      void* tag) override;
    void Update(CParticleSystem& system, const void* constants, float dt) override;
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("VolumeGenerator"); }

    uint32_t GetEmittedCount() const { return m_EmittedCount; }
    float GetAccumulator() const { return m_Accumulator; }

private:
    // Member offsets in the constants record, found at the start.
    bool FindOffsets();

    uint32_t m_EmittedCount = 0;
    float m_Accumulator = 0.0f;
    bool m_bOffsetsKnown = false;
    uint32_t m_EmitBox = 0;
    uint32_t m_BoundaryVariance = 0;
    uint32_t m_GeometryType = 0;
    uint32_t m_VelocityBox = 0;
    uint32_t m_VelocityVariance = 0;
    uint32_t m_VelocityType = 0;
    uint32_t m_EmitCount = 0;
    uint32_t m_Timing = 0;
};
