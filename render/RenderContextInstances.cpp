// Drawing a renderable instance batch by batch: opaque batches straight to
// the rasterizer, the faces of alpha batches sorted back to front or queued
// one by one in the sorted render list, and a translucent instance queued
// whole.
#include "core/math/XForm.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
// Larger distances first; a distance that is not a number goes last, so the
// order stays a strict weak ordering.
bool FartherFirst(const CSortedAlphaFace& a, const CSortedAlphaFace& b)
{
    if (std::isnan(a.m_Distance))
        return false;
    if (std::isnan(b.m_Distance))
        return true;
    return a.m_Distance > b.m_Distance;
}

// The camera in an instance's own space: face centres are measured there
// without carrying each one into the world.
struct CLocalCamera
{
    CVector3 m_Forward;
    CVector3 m_Eye;
    float m_Base; // the eye's distance along the forward axis
};

// Out of line: only batches whose faces are sorted need it, and most
// instances have none.
[[gnu::noinline]] CLocalCamera PlaceCameraLocally(CRenderableInstance* instance,
                                                  const CXForm& camera)
{
    CXForm toLocal;
    instance->GetInverseWorldXForm(toLocal);
    CLocalCamera local;
    local.m_Forward = toLocal.RotateVector(camera.Row(0));
    local.m_Eye = toLocal.TransformPoint(camera.position);
    local.m_Base = Vec3Dot(local.m_Eye, local.m_Forward);
    return local;
}
} // namespace

void CRenderContext::DrawCollectedAlphaFaces(CRenderableInstance* instance)
{
    if (m_AlphaFaces.empty())
        return;
    std::sort(m_AlphaFaces.begin(), m_AlphaFaces.end(), FartherFirst);
    if (m_pRasterizer)
        m_pRasterizer->DrawSortedAlphaFaces(instance, m_AlphaFaces);
    m_AlphaFaces.clear();
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] bool CRenderContext::RenderInstance(CRenderableInstance* instance, uint32_t flags)
{
    CRenderableSource* source = instance ? instance->m_pSource : nullptr;
    CGeometryBuffer* geometry = source ? source->m_pGeometry : nullptr;
    // Without batches (never prepared, or no buffers at present) there is
    // nothing this road can draw.
    if (!geometry || geometry->m_VertexBufferHandle == -2 || geometry->m_VertexBufferHandle == -1)
        return false;
    instance->NextRandom();
    const float opacity = instance->GetOpacity();
    if (!instance->IsVisible() || !(opacity > 0.0f))
        return false;
    if (!instance->m_pCurrentLOD)
        instance->m_pCurrentLOD = source->GetFirstLOD();
    const uint32_t sourceFlags = source->m_RenderFlags;
    const bool fading = opacity < 1.0f;
    const bool translucent =
        (sourceFlags & CRenderableSource::kFlagTranslucent) != 0 ||
        (fading && (sourceFlags & CRenderableSource::kFlagOpaqueBelowFullOpacity) == 0);
    // See-through only because it fades: its batches draw whole, unsorted.
    const bool faded =
        fading && (sourceFlags & (CRenderableSource::kFlagTranslucent |
                                  CRenderableSource::kFlagOpaqueBelowFullOpacity)) == 0;
    if (translucent && (flags & kRenderQueueTranslucent) != 0)
    {
        CVector3 centre;
        instance->GetWorldCentre(centre);
        const CVector3 offset = centre - GetCamera().m_XForm.position;
        RenderItem& item = AddRenderItem();
        item.m_Kind = kItemInstance;
        item.m_pInstance = instance;
        item.m_ClipMask = int32_t(m_ClipPlaneMask);
        item.m_Key = Vec3Dot(offset, offset);
        if ((flags & kRenderOnlyQueue) != 0)
            return false;
    }

    // The shaders place the instance by its world matrix, built again only
    // when the node computed its world transform anew: most instances stand
    // still.
    const CXForm& world = instance->GetWorldXForm();
    const uint32_t changes = instance->GetWorldChangeCount();
    if (!instance->m_bWorldMatrixBuilt || instance->m_WorldMatrixChanges != changes)
    {
        world.BuildMatrix4(instance->m_WorldMatrix);
        instance->m_WorldMatrixChanges = changes;
        instance->m_bWorldMatrixBuilt = true;
    }
    // The camera in the instance's own space, worked out for the first batch
    // whose faces are sorted.
    m_AlphaFaces.clear();
    std::optional<CLocalCamera> local;
    const bool sortPerBatch = (sourceFlags & CRenderableSource::kFlagSortAlphaByBatch) != 0;

    const uint32_t savedMask = m_ClipPlaneMask;
    const bool applyMasks = savedMask != 0;

    const int32_t count = instance->GetBatchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t batch = instance->GetBatch(i);
        if (!instance->IsBatchVisible(batch, int32_t(m_PassCounter)))
            continue;
        if (applyMasks)
        {
            const int32_t mask = instance->GetBatchClipMask(batch);
            SetClipPlaneMask(mask == -1 ? savedMask : uint32_t(mask));
        }
        CMaterial* material = instance->GetBatchMaterial(batch);
        if (material && (material->m_MaterialFlags & CMaterial::kNotDrawn) != 0)
            continue;
        const bool alpha = material && (material->m_RenderFlags & CMaterial::kBlendMode300) != 0;

        if (faded || !alpha || !m_bSortAlphaFaces)
        {
            if ((flags & kRenderDirect) != 0 && m_pRasterizer)
                m_pRasterizer->DrawInstanceSection(instance, batch, material);
        }
        else if ((flags & (kRenderSortAlphaFaces | kRenderQueueAlphaFaces)) != 0)
        {
            // Sorted here among the instance's own faces, or queued with
            // the pass's other sorted items.
            const bool sortHere = (flags & kRenderSortAlphaFaces) != 0;
            if (!local)
                local = PlaceCameraLocally(instance, GetCamera().m_XForm);
            const int32_t faces = geometry->GetSectionFaceCount(batch);
            for (int32_t f = 0; f < faces; ++f)
            {
                CVector3 centre;
                geometry->GetSectionFaceCentre(batch, f, centre);
                if (sortHere)
                {
                    m_AlphaFaces.push_back(
                        {batch, f, Vec3Dot(centre, local->m_Forward) - local->m_Base});
                    continue;
                }
                const CVector3 offset = centre - local->m_Eye;
                RenderItem& item = AddRenderItem();
                item.m_Kind = kItemAlphaFace;
                item.m_pInstance = instance;
                item.m_First = batch;
                item.m_End = f;
                item.m_ClipMask = int32_t(m_ClipPlaneMask);
                item.m_Key = Vec3Dot(offset, offset);
            }
            if (sortHere && sortPerBatch)
                DrawCollectedAlphaFaces(instance);
        }
    }
    // The alpha faces of all batches together, back to front.
    if (!m_AlphaFaces.empty())
        DrawCollectedAlphaFaces(instance);
    if (applyMasks && m_ClipPlaneMask != savedMask)
        SetClipPlaneMask(savedMask);
    return true;
}
