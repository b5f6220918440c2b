/*
 * Draws a system's particles as quads that share one pair of up and left vectors. The pair is
 * brought into view space once, before the loop, because the draw call takes its sides there. Each
 * particle then scales the pair by its size and, where its record is long enough, by its stretch
 * and angle.
 */
#include "effects/FixedDirectionRenderer.h"

#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "render/RenderContext.h"

#include <cmath>

void CFixedDirectionRenderer::Render(CParticleSystem& system, const void* constants,
                                     CRenderContext& context)
{
    using namespace ParticleFixedDirectionMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants)
        return;
    CVector3 up = LoadParticleVector(constants, record->Offset(kUpVector));
    CVector3 left = LoadParticleVector(constants, record->Offset(kLeftVector));
    const CXForm& view = context.GetCamera().m_XForm;
    switch (LoadParticleInt(constants, record->Offset(kOrientType)))
    {
    case 0: // world
        up = view.WorldToLocalVector(up);
        left = view.WorldToLocalVector(left);
        break;
    case 2: // object
    {
        // Goes from the emitter's frame to the world and then to the view; the order of the two
        // steps matters.
        const CXForm emitter = system.GetEmitterWorldXform();
        up = view.WorldToLocalVector(emitter.RotateVector(up));
        left = view.WorldToLocalVector(emitter.RotateVector(left));
        break;
    }
    default: // camera: view space already
        break;
    }
    if (LoadParticleInt(constants, record->Offset(kLeftVectorFacingCamera)))
    {
        // Only the length of the given left vector is kept. The new direction is perpendicular to
        // up and to the view's x axis, which is depth: up (0, 0, 1) and a left of length 2 give
        // (0, 2, 0).
        const float length = Vec3ApproxLength(left);
        CVector3 facing = Vec3Cross(up, CVector3{1.0f, 0.0f, 0.0f});
        facing.NormalizeOrKeep();
        left = facing * length;
    }

    const uint32_t stateSize = system.GetStateSize();
    CMaterial* material = system.GetMaterial();
    const int32_t frame = int32_t(context.m_PassCounter);
    for (int32_t slot = system.FirstDrawn(frame); slot >= 0; slot = system.NextDrawn(slot, frame))
    {
        const ParticleState& p = *system.GetParticle(slot);
        const uint32_t color = p.m_Color.GetWord();
        // The record size tells which optional fields exist, with the stretch before the angle.
        // Testing the shorter sizes first keeps the loop from reading a field past the record's
        // end.
        if (stateSize < kStateWithStretch)
            context.DrawViewAlignedQuad(p.m_Position, left * p.m_Size, up * p.m_Size, material,
                                        color);
        else if (stateSize < kStateWith2DRotation)
            context.DrawViewAlignedQuad(p.m_Position, left * p.m_Size,
                                        up * (p.m_Stretch * p.m_Size), material, color);
        else
        {
            // Turns the pair by the angle: at 0 the sides lie along -left and up, at a quarter
            // turn along -up and -left. The size scales both sides, the stretch only the second.
            const float s = std::sin(p.m_Angle);
            const float c = std::cos(p.m_Angle);
            context.DrawViewAlignedQuad(p.m_Position, -(up * s + left * c) * p.m_Size,
                                        (up * c - left * s) * (p.m_Stretch * p.m_Size), material,
                                        color);
        }
    }
}
