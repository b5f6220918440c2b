/*
 * Keeps and draws the shadows that fall on the terrain from one light, using a table of slots that
 * point to casters. Changes to a slot or to the shadow colour are only noted at first; Update then
 * draws the affected faces and, when the shadow texture is ready, renders the casters' silhouettes
 * into it. DrawForNode draws the range of quads registered for a terrain node, and the section
 * texture code calls it per light.
 */
#include "terrain/ShadowReceiver.h"

#include "core/Random.h"
#include "core/math/CameraView.h"
#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"
#include "terrain/PatchGroup.h"

#include <algorithm>
#include <cmath>

namespace
{
// A shadow colour that moved by more than this (summed over the channels)
// redraws every face.
constexpr float kRedrawAllChange = 0.1f;
// Slot n owns faces 4n to 4n + 3, so slot 3 covers faces 12 to 15.
constexpr int32_t kFacesPerSlot = 4;
} // namespace

std::vector<CPatchReceiverRegistration>* GetRegistrationList(CPatchChild* node)
{
    // A leaf answers with its parent's list, so sibling leaves share one. The result is null for a
    // null node or a leaf without a parent.
    if (!node)
        return nullptr;
    if (node->IsLeaf())
        return node->m_pParent ? &node->m_pParent->m_Receivers : nullptr;
    return &static_cast<CPatchNode*>(node)->m_Receivers;
}

CShadowReceiver::~CShadowReceiver()
{
    // The light may already point to another receiver, and that link must survive.
    if (m_pLight && m_pLight->m_pShadowReceiver == this)
        m_pLight->m_pShadowReceiver = nullptr;
}

int32_t CShadowReceiver::GetShadowFaceCount() const
{
    if (m_pSource && m_pSource->m_pGeometry)
        return m_pSource->m_pGeometry->GetFaceCount();
    return int32_t(m_Slots.size()) * kFacesPerSlot;
}

void CShadowReceiver::FindCasterSlots(const IDecorationShadowCaster* object,
                                      std::vector<uint32_t>& out) const
{
    // Appends without clearing out, and goes through all slots because one caster may fill
    // several.
    for (size_t i = 0; i < m_Slots.size(); ++i)
        if (m_Slots[i] == object)
            out.push_back(uint32_t(i));
}

void CShadowReceiver::RemoveCaster(const IDecorationShadowCaster* object)
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
        if (m_Slots[i] == object)
        {
            // The slot is emptied, not erased, because m_Groups and m_ChangedSlots refer to slots
            // by index.
            m_Slots[i] = nullptr;
            m_ChangedSlots.push_back(uint32_t(i));
        }
}

void CShadowReceiver::Update(CRenderContext& context)
{
    if (m_pLight)
    {
        const CVector3 colour = ComputeShadowColor(*m_pLight);
        const CVector3 change = colour - m_LastShadowColour;
        // The stored colour moves only when the threshold is passed, so slow drift adds up: at
        // 0.04 per update in one channel, the third update reaches 0.12 and triggers a full
        // redraw.
        if (std::fabs(change.x) + std::fabs(change.y) + std::fabs(change.z) > kRedrawAllChange)
        {
            m_LastShadowColour = colour;
            m_bRedrawAll = true;
        }
    }

    // Face ranges as 16-bit (start, count) pairs.
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
    // A full redraw already covers the changed slots, so their ranges are left out. The face count
    // is capped at 65535 to fit 16 bits.
    if (m_bRedrawAll)
        ranges.emplace_back(uint16_t(0), uint16_t(std::min(GetShadowFaceCount(), 0xFFFF)));
    else
        for (uint32_t slot : m_ChangedSlots)
            ranges.emplace_back(uint16_t(slot * kFacesPerSlot), uint16_t(kFacesPerSlot));
    if (CRasterizerInterface* rasterizer = context.GetRasterizer())
        for (const auto& [start, count] : ranges)
            if (count)
                rasterizer->DrawInstanceSectionRange(this, 0, start, count);
    m_bRedrawAll = false;
    m_ChangedSlots.clear();

    CRasterizerInterface* rasterizer = context.GetRasterizer();
    if (rasterizer && m_pShadowTexture && m_pShadowTexture->GetTextureBitmap() &&
        rasterizer->GetTextureState(m_pShadowTexture->GetTextureBitmap()) == 1)
        RenderSilhouettes(context);
}

void CShadowReceiver::RenderSilhouettes(CRenderContext& context)
{
    // Used without a null check; Update calls this only when it has a rasterizer and a shadow
    // texture.
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    // Returns before any state is saved or changed, so there is nothing to restore.
    if (!rasterizer->SwitchRenderTarget(m_pShadowTexture, -1, 0, true, nullptr))
        return;
    const CCameraView savedCamera = context.GetCamera();
    const CBox savedViewport = context.GetViewport();
    CFogState* fog = context.GetFogState();
    CFogParams savedFog;
    if (fog)
        savedFog = fog->GetParams();
    // Everything drawn comes out fully fogged: white.
    CFogParams white;
    white.SetDefaults();
    white.m_FogDistance = 0.01f;
    white.m_FogColor = kColorOpaqueWhite;
    white.m_LayerInsideColor = kColorOpaqueWhite;
    context.SetFogParameters(white);
    context.BeginPass(nullptr, rasterizer, true);
    context.Clear(true, true, 0x00FFFFFFu);

    for (const CasterGroup& group : m_Groups)
    {
        // A removed caster leaves a null slot, and its group is then skipped.
        IDecorationShadowCaster* caster =
            group.m_Slot < m_Slots.size() ? m_Slots[group.m_Slot] : nullptr;
        CMeshInstance* instance = caster ? caster->GetShadowCasterInstance() : nullptr;
        if (!instance)
            continue;
        for (const SilhouetteView& view : group.m_Views)
        {
            instance->UpdateWorldMatrix();
            // The caster's own instance is borrowed for the picture, so its matrix is saved here
            // and put back after each view.
            const CXForm local = instance->GetLocalMatrix();
            const bool visible =
                instance->m_pSource && instance->m_pSource->m_BoundingRadius > 0.0f;
            instance->SetLocalMatrix(view.m_CasterXForm);
            instance->SetVisibleTree(true, true);

            const CVector3 extent = view.m_Box.GetExtent();
            CCameraView camera;
            camera.m_XForm.orientation = view.m_Orientation;
            // Row 0 is the viewing axis and the camera starts at the near side of the box. With x
            // from -3 to 5, it stands 3 units behind the origin and m_Far is 8.001.
            camera.m_XForm.position = view.m_Origin + view.m_Orientation.row[0] * view.m_Box.min.x;
            camera.EnableOrthographic();
            camera.m_Near = 0.0f;
            camera.m_Far = extent.x + 0.001f;
            // The small addition keeps the width above zero for a flat box, and likewise the
            // divisor of the aspect ratio.
            camera.SetOrthographicWidth(extent.y + 0.001f);
            camera.SetAspectRatio(extent.y / (extent.z + 0.001f));
            context.SetCameraAndViewport(camera, &view.m_Viewport);
            instance->SetHideAttachedObjectsTree(true, true);
            if (view.m_bDebug)
                context.Clear(false, true,
                              0xFF000000u | uint32_t(EngineRand()) << 9 | uint32_t(EngineRand()));
            context.SubmitMeshInstance(instance);
            // The instance must be drawn while the view's matrix and visibility are still on it,
            // hence a flush per view and not one at the end.
            context.FlushRenderLists();
            instance->SetHideAttachedObjectsTree(false, true);
            instance->SetLocalMatrix(local);
            instance->SetVisibleTree(visible, true);
            camera.FreeFrustumPolyhedra();
        }
    }

    context.EndPass();
    rasterizer->SwitchRenderTarget(nullptr, -1, 0, false, nullptr);
    if (fog)
        context.SetFogParameters(savedFog);
    context.SetCameraAndViewport(savedCamera, &savedViewport);
}

void CShadowReceiver::DrawForNode(CPatchChild* node, CRenderContext& context)
{
    if (m_Slots.empty() || !m_bDrawEnabled || !node)
        return;
    const auto isEmpty = [](CPatchChild* child)
    {
        std::vector<CPatchReceiverRegistration>* list = GetRegistrationList(child);
        return !list || list->empty();
    };
    // Climbs from small nodes without registrations to an ancestor that has some, is large enough
    // or is the root. It stops at any registration, even one for another receiver.
    while (node->GetSquareCount() < m_PatchThreshold && node->m_pParent && isEmpty(node))
        node = node->m_pParent;
    std::vector<CPatchReceiverRegistration>* list = GetRegistrationList(node);
    if (!list)
        return;
    for (const CPatchReceiverRegistration& entry : *list)
        if (entry.m_pReceiver == this)
        {
            // Registrations count quads and the draw call counts faces, two per quad: first quad 6
            // with 4 quads becomes face 12 with 8 faces.
            if (CRasterizerInterface* rasterizer = context.GetRasterizer())
                rasterizer->DrawInstanceSectionRange(this, 0, 2 * entry.m_FirstQuad,
                                                     2 * entry.m_QuadCount);
            return;
        }
}
