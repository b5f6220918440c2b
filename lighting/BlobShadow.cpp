/*
 * Draws a mesh instance's cheap ground shadow in one go: size from the mesh, colour from a light,
 * place from the terrain, then a single quad. It keeps no state of its own, but picks its light
 * from the shared object light list.
 */
#include "lighting/BlobShadow.h"
#include "core/math/Color.h"
#include "core/math/Vector3.h"
#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "lighting/TerrainSurface.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/DebugDrawing.h"

namespace
{
// Every light kind.
constexpr uint32_t kAllLightTypes = 0x7FFF;
} // namespace

void DrawBlobShadow(CRenderContext& context, ITerrainSurface* terrain, CMeshInstance* instance,
                    int32_t attachIndex)
{
    if (!instance || !instance->m_pSourceMesh || !instance->m_pLighting)
        return;
    // The world transform (and with it the world scale) brought up to date.
    const CVector3 origin = instance->GetWorldXForm().position;
    const CVector3 extent = instance->m_pSourceMesh->m_BoundingBox.GetExtent();
    // The extents are summed, so a long thin mesh still gets a fair size: extents 2, 2 and 1 at
    // world scale 1 give 0.16 * 5 = 0.8.
    const float size = instance->GetWorldScale() * 0.16f * (extent.x + extent.y + extent.z);

    // Must come before the list is read below, which would otherwise hold the result of an earlier
    // gathering.
    instance->m_pLighting->GatherLights(kAllLightTypes);
    CLight* shadowLight = nullptr;
    // The first match in list order wins; further shadow-casting lights add nothing.
    for (CLight* light : GetObjectLightList())
        if (light->m_Flags & CLight::kFlagCastsShadows)
        {
            shadowLight = light;
            break;
        }
    if (!shadowLight)
        return;
    const CColor tint = ColorFromVector3(
        ComputeCasterShadowColor(instance, *shadowLight, shadowLight->m_Attenuation, &context));

    CVector3 position;
    if (attachIndex < 0)
        position = origin;
    else
        instance->GetAttachPointWorldPosition(attachIndex, position);

    CVector3 point = position;
    CVector3 normal = {0.0f, 0.0f, 1.0f};
    if (terrain && !terrain->GetSurfacePointBelow(position, point, &normal))
    {
        // No ground here: lie at the position itself rather than wherever
        // the query left its outputs.
        point = position;
        normal = {0.0f, 0.0f, 1.0f};
    }
    DrawShadowQuad(context, point, normal, static_cast<CMaterial*>(instance->m_pShadowTexture),
                   size, tint.GetWord(), 0.05f * size);
}
