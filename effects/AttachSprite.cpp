/*
 * Draws one sprite at an attach point as a camera-facing quad, a beam or a quad fixed to the
 * point's axes. No state is carried between frames: Render evaluates the trigger and reads the
 * attach matrix afresh each time, and the trigger's value blends the sprite's colour from off to
 * on. GetBounds repeats Render's choice of shape, so a new orientation needs a case in both.
 */
#include "effects/AttachSprite.h"

#include "effects/SpriteEmitterInfo.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"

#include <algorithm>

void CAttachSprite::Init(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                         int32_t attachIndex, CAttachObjectSourceData* data)
{
    m_pCarrier = carrier;
    m_pInstance = instance;
    m_AttachIndex = attachIndex;
    m_pConstants = dynamic_cast<CSpriteEmitterInfo*>(data);
}

void CAttachSprite::Render(CRenderContext& context)
{
    if (!m_pConstants || !m_pInstance)
        return;
    const CSpriteEmitterInfo& c = *m_pConstants;
    const float v = c.m_Trigger.EvaluateTrigger(m_pCarrier, m_pInstance);
    // Written as a negated test so that a NaN trigger value also draws nothing.
    if (!(v > 0.0f))
        return;
    CColor color = c.m_ColorOff;
    // A trigger of 0.25 gives a colour a quarter of the way from off to on. The alpha is tested
    // after the blend, since either end may be transparent by itself.
    color.Lerp(c.m_ColorOn, v);
    if (color.a == 0)
        return;
    CMaterial* material = nullptr;
    CShadedMesh* mesh = m_pInstance->m_pSourceMesh;
    // An index outside the mesh's materials draws without one.
    if (mesh && c.m_MaterialIndex >= 0 && c.m_MaterialIndex < mesh->GetMaterialCount())
        material = m_pInstance->GetMaterial(c.m_MaterialIndex);
    // Must precede the draw calls below, which are handed this material.
    if (material)
        material->SetBlendState(768, 0, 0, true);
    CXForm world;
    m_pInstance->GetAttachPointWorldMatrix(m_AttachIndex, world);
    const uint32_t word = color.GetWord();
    switch (c.m_OrientType)
    {
    case CSpriteEmitterInfo::kFacingCamera:
    {
        // Row 0 is the camera's forward axis, so a positive depth offset brings the quad nearer to
        // the viewer. The two side vectors are in view space, with y across and z up.
        const CVector3 back = context.GetCamera().m_XForm.Row(0) * c.m_DepthOffset;
        context.DrawViewAlignedQuad(world.position - back, {0.0f, c.m_HalfWidth, 0.0f},
                                    {0.0f, 0.0f, -c.m_HalfHeight}, material, word);
        break;
    }
    case CSpriteEmitterInfo::kBeamAlongZ:
    {
        // The beam is centred on the attach point and runs twice the half height. Any scale in the
        // matrix lengthens it, but the half width is passed unscaled.
        const CVector3 along = world.Row(2) * c.m_HalfHeight;
        context.DrawBeam(world.position - along, world.position + along, c.m_HalfWidth, material,
                         word, word, 0.0f, 0.0f, 1.0f, 1.0f);
        break;
    }
    case CSpriteEmitterInfo::kFixedOnYZ:
        context.DrawQuadByAxes(world.position, world.Row(1) * c.m_HalfWidth,
                               world.Row(2) * -c.m_HalfHeight, material, word, 0.0f, 0.0f, 1.0f,
                               1.0f);
        break;
    default:
        break;
    }
}

CBox& CAttachSprite::GetBounds(CBox& out)
{
    out = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    if (!m_pConstants || !m_pInstance)
        return out;
    const CSpriteEmitterInfo& c = *m_pConstants;
    CXForm world;
    m_pInstance->GetAttachPointWorldMatrix(m_AttachIndex, world);
    const CVector3& p = world.position;
    const auto around = [](const CVector3& centre, float half)
    {
        const CVector3 h = {half, half, half};
        return CBox{centre - h, centre + h};
    };
    const auto grow = [](CBox& box, const CBox& other)
    {
        box.min = {std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y),
                   std::min(box.min.z, other.min.z)};
        box.max = {std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y),
                   std::max(box.max.z, other.max.z)};
    };
    switch (c.m_OrientType)
    {
    case CSpriteEmitterInfo::kFacingCamera:
        // Takes the larger half size on all axes, so the box does not depend on where the camera
        // is: 3 by 1 gives a cube of half edge 3.
        out = around(p, std::max(c.m_HalfWidth, c.m_HalfHeight));
        break;
    case CSpriteEmitterInfo::kBeamAlongZ:
    {
        const CVector3 along = world.Row(2) * c.m_HalfHeight;
        // Joining the cubes around both ends also covers the beam between them, since a box that
        // holds two points holds the line joining them.
        out = around(p - along, c.m_HalfWidth);
        grow(out, around(p + along, c.m_HalfWidth));
        break;
    }
    case CSpriteEmitterInfo::kFixedOnYZ:
    {
        const CVector3 a = world.Row(1) * c.m_HalfWidth;
        const CVector3 b = world.Row(2) * c.m_HalfHeight;
        // Starts as a box of no size at one corner and grows to the other three. Growing from the
        // zero box set above would pull the world's origin into the bounds.
        out = {p + a + b, p + a + b};
        for (const CVector3& corner : {p + a - b, p - a + b, p - a - b})
            grow(out, {corner, corner});
        break;
    }
    default:
        break;
    }
    return out;
}

void CAttachSprite::CollectTriggerIDs(std::set<uint32_t>& ids)
{
    if (m_pConstants)
        m_pConstants->m_Trigger.CollectTriggerIDs(ids);
}
