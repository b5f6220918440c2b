#include "core/DebugSwitches.h"
#include "core/math/Vector3.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"

namespace
{

// The lighting refresh level of a tree: each instance with per-vertex state
// takes it.
void SetLightingLevelTree(CMeshInstance* instance, float level)
{
    if (instance->m_pVertexState)
        instance->m_pVertexState->m_CurrentLevel = level;
    for (const CMeshInstance::ChildEntry& child : instance->m_Children)
        if (child.m_pInstance)
            SetLightingLevelTree(child.m_pInstance, level);
}

} // namespace

int32_t CRenderContext::GetDebugKeyLevel() const
{
    bool (*keyDown)(int) = m_KeyQuery ? m_KeyQuery : platform::IsKeyDown;
    if (!GetDebugSwitches().m_bEngineDebugging || !keyDown(platform::kKeyAlt))
        return -1;
    for (int32_t key = 0; key < 9; ++key)
        if (keyDown('1' + key))
            return key;
    return -1;
}

void CRenderContext::RenderMeshInstance(CMeshInstance* instance)
{
    if (!instance)
        return;
    if (instance->IsVisible() && instance->GetOpacity() > 0.0f)
    {
        const int32_t count = instance->m_nLODCount;
        const int32_t keyLevel = GetDebugKeyLevel();
        const auto entry = [&](int32_t level) -> CMeshInstance*
        {
            // A level list shorter than its count (an LOD child) selects nothing.
            return size_t(level) < instance->m_LODs.size()
                       ? instance->m_LODs[size_t(level)].m_pInstance
                       : nullptr;
        };
        CMeshInstance* drawn = instance;
        CRenderableSource* source = instance->m_pSource;
        if (keyLevel >= 0 && keyLevel < count)
            drawn = entry(keyLevel);
        else if (instance->m_nForcedLOD >= 0 && instance->m_nForcedLOD < count)
            drawn = entry(instance->m_nForcedLOD);
        else if (count > 1 || instance->m_fMinDrawSize > 0.0f ||
                 (source && source->m_LODList.size() > 1))
            drawn = DrawMesh(instance);

        CGeometryBuffer* geometry =
            drawn && drawn->m_pSource ? drawn->m_pSource->m_pGeometry : nullptr;
        if (drawn && geometry && geometry->GetFaceCount() != 0 && m_pRasterizer &&
            !m_pRasterizer->RequiresSoftwareRendering(drawn->m_pSource))
        {
            uint32_t flags = 21;
            if ((m_ContextFlags & kDeferTranslucent) == 0)
                flags = 3;
            else if (drawn->m_pSource->m_RenderFlags & 0x4000)
                flags = 9;
            else if (m_pRasterizer->GetCapability(9) || (drawn->m_pSource->m_RenderFlags & 0x2000))
                flags = 5;
            m_LastMeshFlags = flags;
            RenderInstance(drawn, flags);
        }
    }
    // Children flagged to draw with their parent draw even when it is hidden
    // or too small.
    for (const CMeshInstance::ChildEntry& child : instance->m_Children)
        if (child.m_pInstance && child.m_pInstance->m_pSourceMesh &&
            (child.m_pInstance->m_pSourceMesh->m_nFlags & 0x2) != 0)
            RenderMeshInstance(child.m_pInstance);
}

CMeshInstance* CRenderContext::DrawMesh(CMeshInstance* instance)
{
    if (!instance || !instance->m_pSource)
        return nullptr;
    CRenderableSource* source = instance->m_pSource;
    instance->GetWorldCentre(m_LodCentre);

    const float scale = instance->GetWorldScale();
    const float radius = source->m_BoundingRadius;
    float metric = 3.4028235e38f;
    if (scale > 0.0f && radius > 0.0f)
    {
        const float half = 0.5f / scale / radius;
        metric = half * half;
        if (GetCamera().IsOrthographic())
        {
            metric *= m_InvPixelsPerUnitSquared;
        }
        else
        {
            const CVector3 offset = m_LodCentre - GetCamera().m_XForm.position;
            metric *= Vec3Dot(offset, offset) * m_InvFocalLengthSquared;
        }
    }

    CShadedMesh* mesh = instance->m_pSourceMesh;
    if ((mesh && mesh->GetParent()) || source->m_LODList.size() <= 1)
    {
        if (instance->m_pRoot && instance->m_pRoot != instance)
            instance->m_pCurrentLOD = instance->m_pRoot->m_pCurrentLOD;
    }
    else
    {
        instance->m_pCurrentLOD = source->FindLOD(GetMeshProjectedSize(instance), m_LodGroupKey);
    }

    if (instance->m_fMinDrawSizeInvSq < metric)
        return nullptr;

    CMeshInstanceVertexState* state = instance->m_pVertexState.get();
    if (!instance->m_pParent && state && instance->m_pLighting &&
        state->m_BandLow != state->m_BandHigh)
    {
        const float t = (GetMeshProjectedSize(instance) - m_FullDetailSize) * m_DetailSizeScale;
        float level = state->m_BandLow;
        if (t >= 1.0f)
            level = state->m_BandHigh;
        else if (t > 0.0f)
            level = state->m_BandLow + float(int32_t(t * state->m_BandRange));
        SetLightingLevelTree(instance, level);
    }

    CMeshInstance* drawn = instance;
    if (instance->m_nLODCount > 1 && (m_ContextFlags & kNoLevelOfDetail) == 0)
    {
        drawn = instance->SelectLOD(metric);
        if (drawn)
            instance->m_pCurrentLOD = drawn->m_pCurrentLOD;
    }
    if (!drawn)
    {
        DebugPrintf("Invalid LOD Mesh Instance in DrawMesh.  \n");
        return nullptr;
    }
    if (!drawn->m_pSource)
    {
        DebugPrintf("Invalid LOD Source Mesh in DrawMesh.  \n");
        return nullptr;
    }
    return drawn;
}

float CRenderContext::GetMeshProjectedSize(CMeshInstance* instance)
{
    if (!instance || !instance->m_pSourceMesh)
        return 0.0f;
    const float radius =
        instance->m_pSourceMesh->ComputeBoundingRadius() * instance->GetWorldScale();
    if (GetCamera().IsOrthographic())
        return radius * m_PixelsPerUnit;
    const float distance = Vec3ApproxLength(m_LodCentre - GetCamera().m_XForm.position);
    return radius * m_FocalLength / (distance + 0.001f);
}
