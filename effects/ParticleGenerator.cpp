/*
 * Emits particles in bursts and gives each a starting velocity. StartForSystem clears the counters
 * and looks up where each constant lies in the record; Update and InitParticle do nothing unless
 * that lookup succeeded. Update turns emit rate and elapsed time into particles owed and spawns
 * whole bursts at points drawn from the emit box, while InitParticle draws from the velocity box
 * in the same way. Both go through PointInEnvelope, which maps a unit-cube point from
 * GetEnvelopePoint into a box.
 */
#include "effects/ParticleGenerator.h"

#include "assets/FunctionNodeParamDef.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "mesh/MeshGeometry.h"

#include <algorithm>
#include <cmath>

CVector3 GetEnvelopePoint(int32_t shape)
{
    switch (shape)
    {
    case kEnvelopePoint:
        return {0.5f, 0.5f, 0.5f};
    case kEnvelopeBox:
    {
        const float x = ParticleRandom();
        const float y = ParticleRandom();
        const float z = ParticleRandom();
        return {x, y, z};
    }
    case kEnvelopeSphere:
    {
        float a, b, c;
        // Cube points are redrawn until one lies within 0.5 of the centre, which fills the ball
        // evenly. For example (0.9, 0.9, 0.5) gives 0.16 + 0.16 + 0 = 0.32, above 0.25, and is
        // drawn again.
        do
        {
            a = ParticleRandom();
            b = ParticleRandom();
            c = ParticleRandom();
        } while ((a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f) + (c - 0.5f) * (c - 0.5f) >
                 0.25f);
        return {c, b, a};
    }
    case kEnvelopePyramid:
    {
        const float g = ParticleRandom();
        const float h = ParticleRandom();
        const float t0 = ParticleRandom();
        // The product of two draws averages 0.25, the centroid height of a solid pyramid, so
        // points gather towards the wide base. At t = 0.25 the cross-section is 1 - t = 0.75 wide
        // and runs from 0.125 to 0.875.
        const float t = t0 * ParticleRandom();
        return {(g - 0.5f) * (1.0f - t) + 0.5f, (h - 0.5f) * (1.0f - t) + 0.5f, t};
    }
    case kEnvelopeCone:
    case kEnvelopeCylinder:
    {
        float a, b;
        do
        {
            a = ParticleRandom();
            b = ParticleRandom();
        } while ((a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f) > 0.25f);
        if (shape == kEnvelopeCylinder)
            return {b, a, ParticleRandom()};
        const float t0 = ParticleRandom();
        const float t = t0 * ParticleRandom();
        return {(b - 0.5f) * (1.0f - t) + 0.5f, (a - 0.5f) * (1.0f - t) + 0.5f, t};
    }
    case kEnvelopeCylinderShell:
    {
        const float angle = 6.2831855f * ParticleRandom();
        const float z = ParticleRandom();
        return {std::cos(angle) * 0.5f + 0.5f, std::sin(angle) * 0.5f + 0.5f, z};
    }
    case kEnvelopeSphericalShell:
    {
        const CVector3 d = CMeshGeometry::GetRandomUnitDirection();
        return d * 0.5f + CVector3{0.5f, 0.5f, 0.5f};
    }
    case kEnvelopeSphereCW:
    {
        const CVector3 d = CMeshGeometry::GetRandomUnitDirection();
        const float s = ParticleRandom();
        // The distance from the centre is uniform in s, so points crowd towards the middle, unlike
        // the even fill of kEnvelopeSphere.
        return d * s * 0.5f + CVector3{0.5f, 0.5f, 0.5f};
    }
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

namespace
{
// A point of the box by the envelope, pushed by up to `variance` in a
// random direction.
CVector3 PointInEnvelope(const CBox& box, int32_t shape, float variance)
{
    CVector3 point = box.PointFromFractions(GetEnvelopePoint(shape));
    if (variance != 0.0f)
    {
        const float r = ParticleRandom();
        point = point + CMeshGeometry::GetRandomUnitDirection() * (r * variance);
    }
    return point;
}
} // namespace

CParticleModule* CParticleGenerator::CreateInstance() const
{
    auto* copy = new CParticleGenerator();
    // FindOffsets works from the registered constants; a copy without them would never emit.
    copy->SetRegisteredConstants(GetRegisteredConstants());
    return copy;
}

bool CParticleGenerator::FindOffsets()
{
    using namespace ParticleGeneratorMembers;
    auto* def = dynamic_cast<CParticleConstantsParamDef*>(GetRegisteredConstants());
    auto* velocity = def && def->IsComplete() ? dynamic_cast<CParticleConstantsParamDef*>(
                                                    def->GetMemberDef(nullptr, kVelocityEnvelope))
                                              : nullptr;
    if (!velocity || !velocity->IsComplete())
        return false;
    m_EmitBox = def->Offset(kEmitBox);
    m_BoundaryVariance = def->Offset(kBoundaryVariance);
    m_GeometryType = def->Offset(kGeometryType);
    const uint32_t envelope = def->Offset(kVelocityEnvelope);
    // The velocity envelope is a record nested in the constants, so its members' offsets need the
    // envelope's own offset added: an envelope at 40 with a box at 8 gives 48.
    m_VelocityBox = envelope + velocity->Offset(ParticleVelocityMembers::kBoundaryBox);
    m_VelocityVariance = envelope + velocity->Offset(ParticleVelocityMembers::kBoundaryVariance);
    m_VelocityType = envelope + velocity->Offset(ParticleVelocityMembers::kGeometryType);
    m_EmitCount = def->Offset(kEmitCount);
    m_Timing = def->Offset(kTiming);
    return true;
}

void CParticleGenerator::StartForSystem(const void*, CParticleSystem&)
{
    m_EmittedCount = 0;
    m_Accumulator = 0.0f;
    m_bOffsetsKnown = FindOffsets();
}

void CParticleGenerator::InitParticle(CParticleSystem& system, const void* constants,
                                      ParticleState& particle, int32_t, const CXForm& emitterXform,
                                      const CVector3&, void*)
{
    if (!m_bOffsetsKnown || !constants || system.GetStateSize() < kStateWithVelocity)
        return;
    const CVector3 v = PointInEnvelope(LoadParticleBox(constants, m_VelocityBox),
                                       LoadParticleInt(constants, m_VelocityType),
                                       LoadParticleFloat(constants, m_VelocityVariance));
    // The drawn vector is rotated but not translated, as a velocity has no position, and it adds
    // to what the particle already carries.
    particle.m_Velocity =
        particle.m_Velocity + emitterXform.RotateVector(v) * system.GetEmitScalar();
}

void CParticleGenerator::Update(CParticleSystem& system, const void* constants, float dt)
{
    if (!m_bOffsetsKnown || !constants)
        return;
    const int32_t emitCount = LoadParticleInt(constants, m_EmitCount);
    // A burst of no particles (or fewer than none) never pays the
    // accumulator back: it would be emitted forever.
    if (system.GetLiveCount() >= system.GetCapacity() || emitCount <= 0)
        return;
    // Time spent full adds nothing to the accumulator, because the return above comes first.
    const float rate =
        EvaluateFunctionNode(ParamOffset(constants, m_Timing), system.GetTotalTime()) *
        system.GetEmitRateScale() * system.GetDistanceRateScale();
    // With an emit rate of 50 and scales of 1, a dt of 0.1 adds 5. For an emit count of 2 the loop
    // runs at 5 and at 3, then stops with 1 left over for the next update.
    m_Accumulator += system.GetEmitRate() * rate * dt;

    const CBox box = LoadParticleBox(constants, m_EmitBox);
    const int32_t shape = LoadParticleInt(constants, m_GeometryType);
    const float variance = LoadParticleFloat(constants, m_BoundaryVariance);
    // Spawns can be refused while room remains (an emit scalar below the
    // minimum); no more bursts than the system holds are tried per update.
    uint32_t bursts = system.GetCapacity() / uint32_t(emitCount) + 1;
    while (m_Accumulator > float(emitCount) && bursts-- > 0 &&
           system.GetCapacity() - system.GetLiveCount() >= uint32_t(emitCount))
    {
        const CXForm world = system.GetEmitterWorldXform();
        for (int32_t i = 0; i < emitCount; ++i)
        {
            CXForm at = world;
            at.position = world.TransformPoint(PointInEnvelope(box, shape, variance));
            system.SpawnParticle(at, {0.0f, 0.0f, 0.0f}, system.GetEmitScalar(), system.GetTag(),
                                 system.GetEmitterColor());
            ++m_EmittedCount;
            // Paid even when the spawn is refused, so each burst brings the loop nearer its end.
            m_Accumulator -= 1.0f;
        }
    }
}
