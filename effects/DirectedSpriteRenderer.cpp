/*
 * Draws a system's particles as quads stretched along their velocities. The plane normal is
 * brought into world space once, before the loop, and each quad's two half axes then come from
 * that normal and the particle's own velocity, size and stretch.
 */
#include "effects/DirectedSpriteRenderer.h"

#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "render/RenderContext.h"

namespace
{
// 1 / the approximate length, a length below 1e-6 counting as 1.
float DirectedInverseLength(const CVector3& v)
{
    const float length = Vec3ApproxLength(v);
    // A zero vector stays zero this way instead of being divided by zero.
    return length < 1e-6f ? 1.0f : 1.0f / length;
}
} // namespace

void CDirectedSpriteRenderer::Render(CParticleSystem& system, const void* constants,
                                     CRenderContext& context)
{
    using namespace ParticleDirectedMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    const uint32_t stateSize = system.GetStateSize();
    // Records too short to hold a velocity cannot be drawn here, as m_Velocity would lie past
    // their end.
    if (!record || !constants || stateSize < kStateWithVelocity)
        return;
    CVector3 normal = LoadParticleVector(constants, record->Offset(kPlaneDirection));
    switch (LoadParticleInt(constants, record->Offset(kOrientType)))
    {
    case 1: // camera
        normal = context.GetCamera().m_XForm.RotateVector(normal);
        break;
    case 2: // object
        normal = system.GetEmitterWorldXform().RotateVector(normal);
        break;
    default: // world
        break;
    }
    CMaterial* material = system.GetMaterial();
    const int32_t frame = int32_t(context.m_PassCounter);
    for (int32_t slot = system.FirstDrawn(frame); slot >= 0; slot = system.NextDrawn(slot, frame))
    {
        const ParticleState& p = *system.GetParticle(slot);
        float along = p.m_Size;
        if (stateSize >= kStateWithStretch)
            along *= p.m_Stretch;
        // A velocity of (0, 0, 4) with size 2 and stretch 3 gives about (0, 0, 6): the speed
        // itself does not change the length.
        const CVector3 u = p.m_Velocity * (DirectedInverseLength(p.m_Velocity) * along);
        const CVector3 cross = Vec3Cross(normal, u);
        // Normalizing removes the lengths of both the normal and u, leaving the size as half
        // width. A velocity parallel to the normal gives a zero cross product, and the quad
        // shrinks to a line.
        const CVector3 w = cross * (DirectedInverseLength(cross) * p.m_Size);
        context.DrawQuadByAxes(p.m_Position, w, u, material, p.m_Color.GetWord(), 0.0f, 0.0f, 1.0f,
                               1.0f);
    }
}
