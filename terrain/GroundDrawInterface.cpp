/*
 * Flattens geometry onto the ground along a light's direction and draws a mesh that way as its own
 * shadow. MakeGroundProjection reduces the direction to a horizontal shift per unit of height,
 * which ShearToGround applies to an orientation and InitGroundProjection packs into a transform.
 * DrawMeshShadow changes the instance temporarily, draws it and puts its pose back.
 */
#include "terrain/GroundDrawInterface.h"

#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>

// Returns a reference to one counter shared by all callers, so assigning through it changes the
// pass that ReportPatchChange stamps.
uint32_t& CGroundDrawInterface::CurrentPass()
{
    static uint32_t pass = 0;
    return pass;
}

bool CGroundDrawInterface::ReportPatchChange(CPatchSquare* /*patch*/, CBox& /*newBox*/,
                                             bool& /*castsShadow*/)
{
    m_FrameStamp = CurrentPass();
    return false;
}

namespace
{
constexpr float kMinShadowStrength = 0.1f;
constexpr float kShadowDrawDistance = 16.0f;
constexpr float kMaxShadowSlope = 0.5f;
// The node flag that marks a local matrix set from outside its animation.
constexpr uint16_t kLocalMatrixSet = 0x200;
// Larger than any level-of-detail list: clamped to the coarsest.
constexpr int32_t kCoarsestLOD = 0x7FFF;

uint8_t ColourByte(float v)
{
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

void CGroundDrawInterface::DrawMeshShadow(CRenderContext& context, CLight* light,
                                          CMeshInstance* instance)
{
    if (!instance || !instance->m_pLighting || !light ||
        !(light->m_Flags & CLight::kFlagCastsShadows) || !instance->m_pLighting->FindLink(light) ||
        light->m_ShadowStrength < kMinShadowStrength)
        return;

    CVector3 direction;
    const CXForm& lightXForm = light->GetWorldXForm();
    if (light->m_Type == CLight::kTypeDirectional)
        direction = lightXForm.Row(0);
    else if (light->m_Type == CLight::kTypePoint || light->m_Type == CLight::kTypeSpot)
        direction = instance->GetWorldXForm().position - lightXForm.position;
    else
        return;
    direction.EnforceMinimumSlope(kMaxShadowSlope);
    CVector3 step;
    // Tested before the instance is touched, so this return has nothing to restore.
    if (!MakeGroundProjection(step, direction))
        return;

    const CVector3 colour = ComputeShadowColor(*light) * light->m_ShadowStrength;
    if (CRasterizerInterface* rasterizer = context.GetRasterizer())
        rasterizer->SetFogColor(0xFF000000u | uint32_t(ColourByte(colour.x)) << 16 |
                                uint32_t(ColourByte(colour.y)) << 8 | ColourByte(colour.z));

    const CXForm saved = instance->GetLocalMatrix();
    CXForm flattened = saved;
    ShearToGround(saved.orientation, step, flattened.orientation);
    // With z cleared, the sheared mesh collapses into the horizontal plane through its origin.
    for (CVector3& row : flattened.orientation.row)
        row.z = 0.0f;

    const float savedOpacity = instance->m_BaseOpacity;
    const float savedDrawDistance = instance->m_fMinDrawSize;
    instance->SetAlphaTree(1.0f, true);
    instance->SetMinDrawSize(kShadowDrawDistance, true);
    instance->SetLocalMatrix(flattened);
    instance->m_LocalFlags |= kLocalMatrixSet;
    instance->SetForcedLOD(kCoarsestLOD, true);
    instance->SetHideAttachedObjectsTree(true, true);
    // The flush has to precede the restore below, so that the instance is drawn while still
    // flattened.
    context.SubmitMeshInstance(instance);
    context.FlushRenderLists();

    instance->SetHideAttachedObjectsTree(false, true);
    instance->SetForcedLOD(-1, true);
    instance->SetLocalMatrix(saved);
    instance->m_LocalFlags |= kLocalMatrixSet;
    instance->SetAlphaTree(savedOpacity, true);
    instance->SetMinDrawSize(savedDrawDistance, true);
}

// Direction (1, 0, -2) gives (0.5, 0, 1): a point 4 units up lands 2 units along x. Level or
// upward directions return false, and out is then not a usable step.
bool MakeGroundProjection(CVector3& out, const CVector3& direction)
{
    out = {direction.x, direction.y, -direction.z};
    if (out.z <= 0.01f)
        return false;
    out = {out.x / out.z, out.y / out.z, 1.0f};
    return true;
}

void ShearToGround(const COrientation& m, const CVector3& step, COrientation& out)
{
    for (int i = 0; i < 3; ++i)
    {
        // Copying the row first lets m and out be the same object.
        const CVector3 r = m.row[i];
        out.row[i] = {r.x + step.x * r.z, r.y + step.y * r.z, step.z * r.z};
    }
}

bool InitGroundProjection(CXForm& out, const CVector3& direction)
{
    out.SetIdentity();
    CVector3 step;
    const bool down = MakeGroundProjection(step, direction);
    // Only the z row changes, so height adds the shift; on failure the transform stays the
    // identity.
    if (down)
        out.orientation.row[2] = step;
    return down;
}

// The caller must seed the record: {2, 5} with point (3, 7) becomes {3, 5}.
void UpdateMaxXMinY(float record[2], const CVector3& point)
{
    record[0] = std::max(record[0], point.x);
    record[1] = std::min(record[1], point.y);
}
