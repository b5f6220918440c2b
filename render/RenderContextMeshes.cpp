/*
 * Chooses which level of a mesh instance to draw this pass, has its textures asked for at a
 * fitting size, and hands it to RenderInstance or to the software path. RenderMeshInstance leads:
 * it takes a level from the debug keys, a forced level or DrawMesh, then draws the instance's
 * layers and recurses into flagged children. DrawMesh selects rather than draws; it stores
 * m_LodCentre, which GetMeshProjectedSize reads, so the centre has to be set before a size is
 * asked for. Texture requests are limited to once a frame by a stamp kept on an instance.
 */
#include "core/DebugSwitches.h"
#include "core/math/Vector3.h"
#include "lighting/MeshLayer.h"
#include "mesh/DataAttachments.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/MeshSection.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "render/DDTexture.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"

namespace
{

// The texture a material draws with, made resident first when it has none.
CDDTexture* ResidentTexture(CRasterizerInterface* rasterizer, CMaterial* material)
{
    if (!material)
        return nullptr;
    if (!material->GetDeviceTexture() && rasterizer)
        rasterizer->MakeMaterialResident(material);
    // Read again rather than kept from the test above, since the call may have supplied it. It can
    // still be null, so callers check.
    return material->GetDeviceTexture();
}

// Coverage values are read from the root of the mesh's tree, whichever level is passed in. No
// mesh, a negative index or one past the end gives 0, which turns into a requested size of 0.
float Coverage(const CShadedMesh* mesh, int32_t index)
{
    const CShadedMesh* root = mesh ? mesh->GetRoot() : nullptr;
    if (!root || index < 0 || size_t(index) >= root->m_TextureCoverage.size())
        return 0.0f;
    return root->m_TextureCoverage[size_t(index)];
}

} // namespace

// Returns 0 to 8 for the digit keys 1 to 9 held together with Alt, or -1 for no choice. With
// several digits down the lowest wins: Alt with 3 and 5 gives level 2.
int32_t CRenderContext::GetDebugKeyLevel() const
{
    // Every instance drawn asks: the switch first, the keys only with it on.
    if (!GetDebugSwitches().m_bEngineDebugging)
        return -1;
    bool (*keyDown)(int) = m_KeyQuery ? m_KeyQuery : platform::IsKeyDown;
    if (!keyDown(platform::kKeyAlt))
        return -1;
    for (int32_t key = 0; key < 9; ++key)
        if (keyDown('1' + key))
            return key;
    return -1;
}

// The imposter test applies only to instances submitted here; children reached by the recursion in
// RenderMeshInstance do not pass through it.
void CRenderContext::SubmitMeshInstance(CMeshInstance* instance)
{
    if (!instance || (m_bSkipImposters && instance->m_ImposterIndex != -1))
        return;
    RenderMeshInstance(instance);
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] void CRenderContext::RenderMeshInstance(CMeshInstance* instance)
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
        // A key level outside the list is ignored, not clamped: with three levels, Alt and 5 gives
        // 4 and the forced level is tried next. A level picked by key or force bypasses DrawMesh,
        // and with it the minimum size test and the lighting level update.
        if (keyLevel >= 0 && keyLevel < count)
            drawn = entry(keyLevel);
        else if (instance->m_nForcedLOD >= 0 && instance->m_nForcedLOD < count)
            drawn = entry(instance->m_nForcedLOD);
        else if (count > 1 || instance->m_fMinDrawSize > 0.0f ||
                 (source && source->m_LODList.size() > 1))
            drawn = DrawMesh(instance);

        CGeometryBuffer* geometry =
            drawn && drawn->m_pSource ? drawn->m_pSource->m_pGeometry : nullptr;
        // The chosen level may be null, for example when DrawMesh finds the instance too small.
        // Only the mesh itself is then left out: the layers and children below are still handled.
        const bool drawable = drawn && geometry && geometry->GetFaceCount() != 0 && m_pRasterizer;
        if (drawable && !m_pRasterizer->RequiresSoftwareRendering(drawn->m_pSource))
        {
            UpdateTextureDetail(drawn);
            // The tests run in order, so source flag 0x4000 wins over rasterizer capability 9 and
            // source flag 0x2000. Without kDeferTranslucent none of them matter.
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
        else if (drawable)
            RenderMeshInstanceSoftware(drawn, instance);
        // The instance's receiver layers (projected shadows) go right over it.
        for (size_t i = 0; i < instance->m_MeshLayers.size(); ++i)
            if (CMeshLayerBase* layer = instance->m_MeshLayers[i]; layer && layer->IsCurrent(this))
                layer->Draw(*this);
    }
    // Children flagged to draw with their parent draw even when it is hidden
    // or too small.
    for (const CMeshInstance::ChildEntry& child : instance->m_Children)
        if (child.m_pInstance && child.m_pInstance->m_pSourceMesh &&
            (child.m_pInstance->m_pSourceMesh->m_nFlags & 0x2) != 0)
            RenderMeshInstance(child.m_pInstance);
}

// Returns the instance to draw, or null when it is too small or no usable level is found. Along
// the way it updates the current LOD and, for an instance without a parent, the lighting level.
CMeshInstance* CRenderContext::DrawMesh(CMeshInstance* instance)
{
    if (!instance || !instance->m_pSource)
        return nullptr;
    CRenderableSource* source = instance->m_pSource;
    instance->GetWorldCentre(m_LodCentre);

    const float scale = instance->GetWorldScale();
    const float radius = source->m_BoundingRadius;
    // The metric is the inverse square of the projected diameter, so it grows as the instance
    // shrinks on screen. Without a positive scale and radius it stays at the largest float, which
    // counts as smallest.
    float metric = 3.4028235e38f;
    if (scale > 0.0f && radius > 0.0f)
    {
        // For scale 1 and radius 2, half is 0.25 and its square 0.0625. At distance 10 with
        // m_InvFocalLengthSquared at 1/250000 the metric is 0.000025, or one over 200 squared: a
        // diameter of 200.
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
        // Such an instance follows its root's choice, so the root has to be updated first for the
        // copy to be current.
        if (instance->m_pRoot && instance->m_pRoot != instance)
            instance->m_pCurrentLOD = instance->m_pRoot->m_pCurrentLOD;
    }
    else
    {
        instance->m_pCurrentLOD = source->FindLOD(GetMeshProjectedSize(instance), m_LodGroupKey);
    }

    // Both sides are inverse squares, so a limit below the metric means the instance is smaller
    // than its minimum size. The current LOD above has already been updated by then.
    if (instance->m_fMinDrawSizeInvSq < metric)
        return nullptr;

    CMeshInstanceVertexState* state = instance->m_pVertexState.get();
    if (!instance->m_pParent && state && instance->m_pLighting &&
        state->m_BandLow != state->m_BandHigh)
    {
        // t runs from 0 at m_FullDetailSize to 1 at the far end of the range, and is held to the
        // band's ends outside it. Between them the cast drops the fraction, so the level moves in
        // whole steps: t 0.5 with a band range of 5 gives 2.5, hence m_BandLow + 2.
        const float t = (GetMeshProjectedSize(instance) - m_FullDetailSize) * m_DetailSizeScale;
        float level = state->m_BandLow;
        if (t >= 1.0f)
            level = state->m_BandHigh;
        else if (t > 0.0f)
            level = state->m_BandLow + float(int32_t(t * state->m_BandRange));
        instance->SetLightingLevel(level, true);
    }

    CMeshInstance* drawn = instance;
    if (instance->m_nLODCount > 1 && (m_ContextFlags & kNoLevelOfDetail) == 0)
    {
        // The selected level's own current LOD replaces the one found above, so the instance and
        // what is drawn for it agree.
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

// Measures a projected radius, not the diameter behind DrawMesh's metric. It relies on m_LodCentre
// belonging to this instance, which DrawMesh sees to before calling.
float CRenderContext::GetMeshProjectedSize(CMeshInstance* instance)
{
    if (!instance || !instance->m_pSourceMesh)
        return 0.0f;
    const float radius =
        instance->m_pSourceMesh->ComputeBoundingRadius() * instance->GetWorldScale();
    if (GetCamera().IsOrthographic())
        return radius * m_PixelsPerUnit;
    const float distance = Vec3ApproxLength(m_LodCentre - GetCamera().m_XForm.position);
    // The small addend keeps the division finite when the eye is at the centre.
    return radius * m_FocalLength / (distance + 0.001f);
}

namespace
{
// Asks for the textures of an instance's materials at the sizes the
// instance shows them at. Out of line: see UpdateTextureDetail.
[[gnu::noinline]] void RequestTextureDetail(const CRenderContext& context,
                                            CRasterizerInterface* rasterizer,
                                            CMeshInstance* instance)
{
    const CCameraView& camera = context.GetCamera();
    const bool orthographic = camera.IsOrthographic();
    const CVector3& eye = camera.m_XForm.position;
    const float sizeScale = context.GetSizeScale();
    const float nearDistance = context.GetNearDistance();
    // A size seen from distance d; closer than the near plane counts as at it.
    const auto sizeAt = [&](float coverage, float distance)
    {
        // An orthographic view shows the same size at every distance, so the distance is ignored
        // there.
        const float scaled = coverage * sizeScale;
        if (orthographic)
            return scaled;
        return scaled / (distance > nearDistance ? distance : nearDistance);
    };

    CGeometryBuffer* geometry = instance->m_pSource ? instance->m_pSource->m_pGeometry : nullptr;
    if (!instance->m_Sections.empty())
    {
        for (size_t i = 0; i < instance->m_Sections.size(); ++i)
        {
            const int32_t number = geometry ? geometry->GetSectionUVPage(int32_t(i), 0) : -1;
            CDDTexture* texture = ResidentTexture(rasterizer, instance->GetMaterial(number));
            if (!texture)
                continue;
            // A missing section keeps distance 0, which a perspective view raises to the near
            // distance.
            float distance = 0.0f;
            if (const CMeshSection* section = instance->m_Sections[i])
            {
                const CBox& box = section->GetBounds();
                const CVector3 centre = (box.min + box.max) * 0.5f;
                // Takes off the box's whole diagonal, not half, so the distance errs towards near
                // and the size towards large. With the eye in or close to the box it goes
                // negative, and sizeAt then uses the near distance.
                distance = Vec3ApproxLength(centre - eye) - Vec3ApproxLength(box.max - box.min);
            }
            texture->RequestSize(sizeAt(Coverage(instance->m_pSourceMesh, number), distance));
        }
    }
    else
    {
        CMeshInstance* root = instance->m_pRoot ? instance->m_pRoot : instance;
        const CShadedMesh* tree =
            root->m_pSourceMesh ? root->m_pSourceMesh : instance->m_pSourceMesh;
        // The mesh's scaled extent is taken off, so the size suits its nearest part rather than
        // its origin. The source mesh is used unchecked here because UpdateTextureDetail has
        // turned away instances without one.
        const float distance = Vec3ApproxLength(instance->GetWorldXForm().position - eye) -
                               instance->m_pSourceMesh->m_PositionRange * instance->GetWorldScale();
        const uint32_t count = instance->m_pSourceMesh->m_nCoverageCount;
        for (uint32_t i = 0; i < count; ++i)
            if (CDDTexture* texture =
                    ResidentTexture(rasterizer, instance->GetMaterial(int32_t(i))))
                texture->RequestSize(sizeAt(Coverage(tree, int32_t(i)), distance));
    }

    // Every frame of a flip-book is drawn at the size its shown frame settled on.
    for (const CMeshInstance::TextureSetEntry& entry : instance->m_TextureSets)
    {
        if (!entry.m_pSet)
            continue;
        // Must follow the requests above, because the size read back here depends on them. Without
        // a base texture the frames are asked for at size 0.
        CDDTexture* base =
            ResidentTexture(rasterizer, instance->GetMaterial(entry.m_pSet->m_MaterialSlot));
        const float size = base ? base->GetDesiredSize() : 0.0f;
        for (int32_t number : entry.m_pSet->m_MaterialIndices)
            if (CDDTexture* texture =
                    ResidentTexture(rasterizer, instance->m_pSource->GetMaterial(number)))
                texture->RequestSize(size);
    }
}
} // namespace

// Returns true only when requests were made by this call; false covers both a missing source mesh
// and an instance already marked this frame.
bool CRenderContext::UpdateTextureDetail(CMeshInstance* instance)
{
    if (!instance || !instance->m_pSourceMesh)
        return false;
    const uint32_t frame = m_pRasterizer ? m_pRasterizer->GetTextureCacheFrame() : 0u;
    // Once a frame: an instance with sections keeps its own mark, one
    // without shares its animation owner's. Every instance drawn asks, mostly
    // when it was already marked, which needs none of the work below.
    CMeshInstance* marked = !instance->m_Sections.empty() || !instance->m_pAnimOwner
                                ? instance
                                : instance->m_pAnimOwner;
    // Of several instances without sections that share an animation owner, only the first one
    // drawn in a frame makes requests.
    if (marked->m_nTextureDetailStamp == frame)
        return false;
    marked->m_nTextureDetailStamp = frame;
    RequestTextureDetail(*this, m_pRasterizer, instance);
    return true;
}
