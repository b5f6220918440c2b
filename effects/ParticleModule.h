#pragma once

#include "core/math/Color.h"
#include "core/math/Orientation.h"
#include "core/math/Vector3.h"

#include <cstdint>

class CParamDef;
class CParticleConstantsParamDef;
class CParticleSystem;
class CRenderContext;
class CXForm;

// One particle's record. A system's records are ParticleStateSize bytes
// long: only the fields that lie within that size exist (the modules of the
// definition decide it), so code touches a field only when the size reaches
// its end.
struct ParticleState
{
    int32_t m_Next;   // next index in the live or free list, -1 at the end
    float m_Life;     // 1 at birth; the particle dies at 0 or less
    float m_LifeRate; // 1 / lifespan in seconds, 0 for no lifespan
    CVector3 m_Position;
    float m_Size; // half-extent of what is drawn
    CColor m_Color;
    CVector3 m_Velocity; // from kStateWithVelocity
    float m_InverseMass; // from kStateWithMass
    float m_Stretch;     // from kStateWithStretch
    float m_Angle;       // from kStateWith2DRotation
    float m_AngularVelocity;
    COrientation m_Orientation; // from kStateWith3DRotation
    CVector3 m_SpinAxis;
};

// Record sizes at which the optional fields exist.
constexpr uint32_t kStateBase = 32;
constexpr uint32_t kStateWithVelocity = 44;
constexpr uint32_t kStateWithMass = 48;
constexpr uint32_t kStateWithStretch = 52;
constexpr uint32_t kStateWith2DRotation = 60;
constexpr uint32_t kStateWith3DRotation = 108;
static_assert(sizeof(ParticleState) == kStateWith3DRotation, "packed 32-bit fields");

// One behaviour of a particle system: a generator, a spawn-time setter, an
// updater or a renderer. The particle manager owns one prototype per type;
// a type that keeps state per running system (kFlagPrivateCopy) gives every
// system a copy of its own, the others are shared and keep no state.
// Every operation gets the system and the module entry's constants record.
class CParticleModule
{
public:
    static constexpr uint32_t kFlagSpawn = 0x01;
    static constexpr uint32_t kFlagUpdate = 0x02;
    static constexpr uint32_t kFlagRender = 0x04;
    static constexpr uint32_t kFlagGenerator = 0x08;
    static constexpr uint32_t kFlagPrivateCopy = 0x10;

    CParticleModule() = default;
    virtual ~CParticleModule() = default;
    CParticleModule(const CParticleModule&) = delete;
    CParticleModule& operator=(const CParticleModule&) = delete;

    virtual const char* GetTypeName() const = 0;
    virtual uint32_t GetFlags() const = 0;
    // A new private copy in its start state; null for shared types.
    virtual CParticleModule* CreateInstance() const { return nullptr; }
    virtual uint32_t GetStateSize() const = 0;
    virtual void StartForSystem(const void* /*constants*/, CParticleSystem& /*system*/) {}
    // Runs once for each new particle, after its common fields are set.
    virtual void InitParticle(CParticleSystem& /*system*/, const void* /*constants*/,
                              ParticleState& /*particle*/, int32_t /*index*/,
                              const CXForm& /*emitterXform*/, const CVector3& /*velocity*/,
                              void* /*tag*/)
    {
    }
    virtual void Update(CParticleSystem& /*system*/, const void* /*constants*/, float /*dt*/) {}
    virtual void Render(CParticleSystem& /*system*/, const void* /*constants*/,
                        CRenderContext& /*context*/)
    {
    }
    virtual void DrawDebug(CRenderContext& /*context*/, CParticleSystem& /*system*/,
                           const void* /*constants*/)
    {
    }
    // The constants type, registered under the type name on first call when
    // no type of that name exists; null for a type without constants.
    virtual CParamDef* GetConstantsDef() { return nullptr; }
    virtual bool ReservedQuery() const { return false; }

    CParamDef* GetRegisteredConstants() const { return m_pConstantsDef; }
    void SetRegisteredConstants(CParamDef* def) { m_pConstantsDef = def; }

protected:
    // The registered constants record when it is a complete particle record;
    // null otherwise (the module then leaves particles alone).
    const CParticleConstantsParamDef* GetRecord() const;
    // The type registered under name with the world's parameter manager,
    // else the record of that name built and registered; null without one.
    static CParamDef* FindOrRegisterConstants(const char* name);

private:
    CParamDef* m_pConstantsDef = nullptr;
};

// A uniform draw in [0, 1] of the engine's generator.
float ParticleRandom();

// A function constant of a module, evaluated for many particles in one
// update: a constant node is read once rather than per particle.
class CParticleFunction
{
public:
    explicit CParticleFunction(const void* node);
    float operator()(float x) const { return m_bConstant ? m_Value : Evaluate(x); }

private:
    float Evaluate(float x) const;

    const void* m_pNode;
    bool m_bConstant;
    float m_Value;
};

// The age of a particle: 0 at birth, 1 at death.
inline float ParticleAge(const ParticleState& particle)
{
    return 1.0f - particle.m_Life;
}
