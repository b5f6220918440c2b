/*
 * Draws the particles of one system, choosing the shape from the size of its particle record.
 * Records below the first threshold are gathered into a single billboard run; larger ones are
 * drawn quad by quad, with each threshold unlocking further fields. Both paths walk the slots with
 * FirstDrawn and NextDrawn, passing the frame number so that the system can leave particles out.
 */
#include "effects/StandardSpriteRenderer.h"

#include "core/math/Vector2.h"
#include "effects/ParticleSystem.h"
#include "render/RenderContext.h"

#include <cmath>

void CStandardSpriteRenderer::Render(CParticleSystem& system, const void*, CRenderContext& context)
{
    const uint32_t stateSize = system.GetStateSize();
    CMaterial* material = system.GetMaterial();
    // Tag-rendered particles are drawn only in the frames their owner was.
    const int32_t frame = int32_t(context.m_PassCounter);
    // The size tells which fields the record holds, so m_Stretch, m_Angle and m_Orientation may be
    // read only past their own thresholds. The tests must stay in ascending order.
    if (stateSize < kStateWithStretch)
    {
        // Plain squares go to the context as one run.
        m_Billboards.clear();
        // A negative slot ends the walk.
        for (int32_t slot = system.FirstDrawn(frame); slot >= 0;
             slot = system.NextDrawn(slot, frame))
        {
            const ParticleState& p = *system.GetParticle(slot);
            m_Billboards.push_back({p.m_Position, p.m_Size, p.m_Color.GetWord()});
        }
        context.DrawBillboards(m_Billboards.data(), m_Billboards.size(), material);
        return;
    }
    for (int32_t slot = system.FirstDrawn(frame); slot >= 0; slot = system.NextDrawn(slot, frame))
    {
        const ParticleState& p = *system.GetParticle(slot);
        const uint32_t color = p.m_Color.GetWord();
        if (stateSize < kStateWith2DRotation)
            context.DrawCameraPlaneQuad(p.m_Position, CVector2{-p.m_Stretch * p.m_Size, 0.0f},
                                        CVector2{0.0f, -p.m_Size}, material, color);
        else if (stateSize < kStateWith3DRotation)
        {
            // Both half axes turn by the same angle. At angle 0 they are (-along, 0) and (0,
            // -size), the same as in the unrotated case.
            const float c = std::cos(p.m_Angle);
            const float s = std::sin(p.m_Angle);
            const float along = p.m_Stretch * p.m_Size;
            context.DrawCameraPlaneQuad(p.m_Position, CVector2{-c * along, -s * along},
                                        CVector2{s * p.m_Size, -c * p.m_Size}, material, color);
        }
        else
        {
            // The axes are the matrix's second and third columns, hence one component from every
            // row.
            const COrientation& o = p.m_Orientation;
            const CVector3 second = {o.row[0].y, o.row[1].y, o.row[2].y};
            const CVector3 third = {o.row[0].z, o.row[1].z, o.row[2].z};
            context.DrawViewAlignedQuad(p.m_Position, second * (p.m_Stretch * p.m_Size),
                                        third * p.m_Size, material, color);
        }
    }
}
