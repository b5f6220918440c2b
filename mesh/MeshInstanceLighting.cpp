/*
 * Manages how a mesh instance is lit: its lighting record, the lights made from its attach points,
 * and the per-instance vertex state with corner colours, normal stamps and fog factors.
 * EnableVertexState creates that state, and most other methods skip their work on it while it is
 * absent. Vertex lighting is not computed here; writing the relight stamp to a normal asks the
 * next draw to do it, while baked meshes are kept out of that cycle. SetupLighting must come
 * before AddLocalLights, which needs a lighting record to add to. Many of the setters can carry
 * the same change down the child instances.
 */
#include "core/GameClock.h"
#include "core/MemoryIOStream.h"
#include "core/math/Color.h"
#include "lighting/Light.h"
#include "lighting/LightDesc.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/AnimationInfo.h"
#include "mesh/DataAttachments.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/MeshSection.h"
#include "mesh/ShadedMesh.h"
#include "render/FogState.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>

namespace
{
// The refresh band of meshes whose lighting is baked in (lightmaps or
// vertex colours): never relit.
constexpr float kBakedBand = 1000000.0f;
// The band of an instance whose lighting was switched off.
constexpr float kUnlitBand = 10000000.0f;

// Either UV set 2, which the lightmap bake fills, or UV set 1 marks a mesh as baked. A missing
// mesh or geometry counts as not baked.
bool HasBakedLighting(const CShadedMesh* source)
{
    CGeometryBuffer* geometry = source ? source->m_pGeometry : nullptr;
    return geometry && (geometry->HasUVSet(2) || geometry->HasUVSet(1));
}

// White as the lighting code writes it: in the light multiplier's range,
// which the texture stage scales back up, like every lit corner colour.
uint32_t WhiteCorner()
{
    return g_pColorCompress ? g_pColorCompress(0xFFFFFFFFu) : 0xFFFFFFFFu;
}

// The corner's lighting (its RGB) becomes white; the alpha byte carries the
// instance's opacity and stays.
uint32_t WhiteKeepingAlpha(uint32_t corner)
{
    // The top byte is kept and the lower three are replaced: where no compress function is set,
    // 0x80123456 becomes 0x80FFFFFF.
    return (WhiteCorner() & 0x00FFFFFFu) | (corner & 0xFF000000u);
}

// A normal stamp that makes the next draw relight the normal.
constexpr float kRelightStamp = -3.4028235e38f;
// Per-vertex fog: the source's render flag.
constexpr uint32_t kFlagVertexFog = 0x100;

float WorldTime()
{
    return float(GetCurrentGameTime());
}

uint32_t ChannelByte(float value)
{
    // Scales 0..1 to a byte by truncation, so 0.5 gives 127. Values outside are clamped, which
    // keeps one channel from spilling into the next when they are packed.
    return uint32_t(std::clamp(value * 255.0f, 0.0f, 255.0f));
}
} // namespace

void CMeshInstance::EnableVertexState(bool enable)
{
    // Asking for the state the instance already has changes nothing and does not visit the
    // children.
    if ((m_pVertexState != nullptr) == enable)
        return;
    if (enable)
    {
        m_pVertexState = std::make_unique<CMeshInstanceVertexState>();
        CMeshInstanceVertexState& state = *m_pVertexState;
        CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
        if (geometry && geometry->GetVertexCount() > 0 && geometry->GetFaceCount() > 0)
        {
            // The three arrays have different keys: one entry per vertex for fog, three colours
            // per face, one stamp per normal. Corner c of face f is at f * 3 + c. They stay empty
            // without usable geometry, so users of them check sizes first.
            state.m_Vertices.resize(size_t(geometry->GetVertexCount()));
            state.m_CornerColours.assign(size_t(geometry->GetFaceCount()) * 3, WhiteCorner());
            state.m_NormalStamps.assign(size_t(std::max(geometry->GetNormalCount(), 0)),
                                        kRelightStamp);
        }
        if (HasBakedLighting(m_pSourceMesh))
        {
            state.m_BandLow = kBakedBand;
            state.m_BandHigh = kBakedBand;
            state.m_CurrentLevel = kBakedBand;
            state.m_BandRange = 0.0f;
            // A stamp ahead of the current time takes the place of kRelightStamp, so that baked
            // normals do not ask for relighting on the next draw.
            std::fill(state.m_NormalStamps.begin(), state.m_NormalStamps.end(), WorldTime() + 1.0f);
        }
    }
    else
    {
        // This has to run before the state goes: it takes the instance off the shared partial
        // render list, where it would otherwise remain registered without face lists.
        RemovePartialRenderLists();
        m_pVertexState.reset();
    }
    // Children are drawn on the same road as their parent.
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->EnableVertexState(true);
}

// Gives the instance a lighting record of its own, shares the root's, or drops it, and then sets
// the refresh band. Parents are handled before children, so a child that shares picks up the
// root's new record, or null once the root has released its own.
void CMeshInstance::SetupLighting(bool enable, float bandLow, float bandHigh, bool recursive)
{
    if (!m_bOwnLighting && m_pParent)
    {
        // An owned record is deleted before the pointer is replaced by the root's; otherwise the
        // owned one would leak.
        ReleaseLighting();
        m_pLighting = m_pRoot ? m_pRoot->m_pLighting : nullptr;
    }
    else if (enable)
    {
        // A record shared before the instance took its own lighting stays
        // with its owner.
        if (!m_bLightingOwned)
        {
            m_pLighting = new CObjectLighting(this);
            m_bLightingOwned = true;
        }
    }
    else
    {
        ReleaseLighting();
    }
    if (m_pVertexState)
    {
        // A band passed in upside down collapses to its lower value: 300 and 200 become 200 and
        // 200, so the range is not negative.
        if (bandHigh < bandLow)
            bandLow = bandHigh;
        CMeshInstanceVertexState& state = *m_pVertexState;
        if (enable)
        {
            state.m_CurrentLevel = bandLow;
            state.m_BandLow = bandLow;
            state.m_BandHigh = bandHigh;
            // The range is stored beside the two ends and has to be updated with them: a band from
            // 100 to 160 has a range of 60. SetLightingBand keeps the same relation.
            state.m_BandRange = bandHigh - bandLow;
        }
        else
        {
            state.m_CurrentLevel = kUnlitBand;
            state.m_BandLow = kUnlitBand;
            state.m_BandHigh = kUnlitBand;
            state.m_BandRange = 0.0f;
            // With lighting off the corners are not relit, so the last lit colours have to be
            // replaced by white here.
            for (uint32_t& corner : state.m_CornerColours)
                corner = WhiteKeepingAlpha(corner);
        }
    }
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetupLighting(enable, bandLow, bandHigh, true);
}

void CMeshInstance::ReleaseLighting()
{
    // Deletes the record just when this instance made it. A shared one belongs to another instance
    // and is merely forgotten.
    if (m_bLightingOwned)
        delete m_pLighting;
    m_pLighting = nullptr;
    m_bLightingOwned = false;
}

// Builds a light from the data stored in an attach point, or returns null when the index is out of
// range, the point is not a light, or its local flag differs from the one asked for.
// AddLocalLights asks for the local ones and CreateAttachedLights for the others, so each light
// point is taken up by one of the two.
CLight* CMeshInstance::CreateLightFromAttachPoint(int32_t attachIndex, bool local)
{
    const CShadedMesh* source = m_pSourceMesh;
    if (!source || attachIndex < 0 || attachIndex >= source->GetAttachPointCount())
        return nullptr;
    const auto* point = dynamic_cast<const CLightAttachPoint*>(source->GetAttachPoint(attachIndex));
    if (!point)
        return nullptr;
    CMemoryIOStream stream;
    stream.SetMemory(point->m_Data.data(), point->GetDataSize(), false);
    CLightDesc desc;
    desc.Init();
    desc.Serialize(stream, false);
    if (((desc.m_Flags & CLightDesc::kFlagLocal) != 0) != local)
        return nullptr;
    // The description was read just to test its flag, which moved the stream on; the light is made
    // from the same bytes and needs them from the start.
    stream.Seek(0, CIOStream::kSeekStart);
    CXForm matrix;
    GetAttachPointLocalMatrix(attachIndex, matrix);
    return CreateLightFromStream(stream, matrix);
}

void CMeshInstance::AddLocalLights()
{
    // Local lights are made once per instance: loading adds them, and so may
    // the owner of a freshly loaded tree again.
    bool made = false;
    // This is the base class's list of nodes, where lights are found, and not the instance's own
    // m_Children, which holds the child mesh entries.
    for (CXFormNode* node : CXFormNode::m_Children)
    {
        const auto* light = dynamic_cast<const CLight*>(node);
        made = made || (light && (light->m_Flags & CLight::kFlagLocal));
    }
    // Without a lighting record nothing is made at this node, though its children are still
    // visited. One local light already present stops the whole set from being made again.
    if (m_pLighting && m_pSourceMesh && !made)
    {
        for (int32_t i = 0; i < m_pSourceMesh->GetAttachPointCount(); ++i)
        {
            CLight* light = CreateLightFromAttachPoint(i, true);
            if (!light)
                continue;
            AddChild(light, nullptr);
            m_pLighting->AddLocalLight(light);
        }
    }
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->AddLocalLights();
}

// Makes the non-local lights, hands each to the light manager and, where there is a lighting
// record, notes it there as owned. There is no check for lights made earlier as in AddLocalLights,
// so call it once per instance.
void CMeshInstance::CreateAttachedLights(CLightManager& lights, bool recursive)
{
    if (m_pSourceMesh)
    {
        const CAnimationInfo* info = m_pAnimOwner ? m_pAnimOwner->m_pAnimInfo : nullptr;
        // The sequence is looked up once, outside the loop, in the animation owner's data. Where
        // there is no "idle", the lights are made without an animation.
        const CAnimationSequence* idle = info ? info->FindSequence("idle", false) : nullptr;
        for (int32_t i = 0; i < m_pSourceMesh->GetAttachPointCount(); ++i)
        {
            CLight* light = CreateLightFromAttachPoint(i, false);
            if (!light)
                continue;
            AddChild(light, nullptr);
            lights.AddLight(light);
            if (m_pLighting)
                m_pLighting->AddOwnedLight(light);
            if (idle)
                light->PlayAnimation(idle, 0.0f, 0.0f, false, 1.0f, 0);
        }
    }
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->CreateAttachedLights(lights, true);
}

void CMeshInstance::OnOpacityChanged()
{
    if (!m_pVertexState)
        return;
    // The opacity goes into the top byte and the RGB stays: 0.5 gives 127, so the corner starts
    // with 0x7F. This expects an opacity between 0 and 1, as nothing is clamped here.
    const uint32_t alpha = uint32_t(m_Colour[3] * 255.0f) << 24;
    for (uint32_t& corner : m_pVertexState->m_CornerColours)
        corner = (corner & 0x00FFFFFFu) | alpha;
}

// Sets new ends and restarts the current level at the low one. Unlike SetupLighting it leaves the
// lighting record alone and takes the ends in the order given.
void CMeshInstance::SetLightingBand(float bandLow, float bandHigh, bool recursive)
{
    if (m_pVertexState)
    {
        CMeshInstanceVertexState& state = *m_pVertexState;
        state.m_CurrentLevel = bandLow;
        state.m_BandLow = bandLow;
        state.m_BandHigh = bandHigh;
        state.m_BandRange = bandHigh - bandLow;
    }
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetLightingBand(bandLow, bandHigh, true);
}

// Moves the current level and leaves the band's ends as they are.
void CMeshInstance::SetLightingLevel(float level, bool recursive)
{
    if (m_pVertexState)
        m_pVertexState->m_CurrentLevel = level;
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetLightingLevel(level, true);
}

void CMeshInstance::InvalidateLighting(bool recursive)
{
    // Baked lighting never changes, and neither does that of the tree below.
    if (HasBakedLighting(m_pSourceMesh))
        return;
    // A tree with lightmaps below is drawn as a lightmapped one, its normals
    // never relit; and this node's own faces have no lightmap coordinates
    // (a node with them stopped above), so none of them has a lightmap to
    // refresh (TouchFaceLightmap finds none): nothing here changes, and the
    // recursion reaches the nodes below. Otherwise the vertex-lit normals
    // are relit on the next draw.
    if (!HasLightmapUVs() && m_pVertexState)
        std::fill(m_pVertexState->m_NormalStamps.begin(), m_pVertexState->m_NormalStamps.end(),
                  kRelightStamp);
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->InvalidateLighting(true);
}

// Brings the faces of one material in line after its lighting is switched. Going unlit takes
// effect at once by writing white; going lit marks the normals, and the next draw computes the
// colours.
void CMeshInstance::OnMaterialLightingChanged(int32_t index, bool unlit)
{
    if (HasBakedLighting(m_pSourceMesh) || !m_pVertexState)
        return;
    // A tree with lightmaps below is drawn as a lightmapped one; this node's
    // faces have no lightmap coordinates of their own (a node with them
    // stopped above), so none has a lightmap to refresh (TouchFaceLightmap
    // finds none) and their lighting is left as it is.
    CMeshGeometry* geometry = m_pSourceMesh ? m_pSourceMesh->GetGeometry() : nullptr;
    if (!geometry || HasLightmapUVs())
        return;
    CMeshInstanceVertexState& state = *m_pVertexState;
    const int32_t faceCount = geometry->GetFaceCount();
    for (int32_t face = 0; face < faceCount; ++face)
    {
        // Faces are matched by their page in UV set 0, so the index passed in must be of that
        // kind.
        if (geometry->GetFaceUVPage(face, 0) != index)
            continue;
        for (size_t corner = size_t(face) * 3; corner < size_t(face) * 3 + 3; ++corner)
        {
            if (unlit)
            {
                if (corner < state.m_CornerColours.size())
                    state.m_CornerColours[corner] =
                        WhiteKeepingAlpha(state.m_CornerColours[corner]);
            }
            else if (corner < geometry->m_CornerNormals.size())
            {
                // Stamps are kept per normal, so faces of other materials that share this normal
                // are relit as well.
                const uint16_t normal = geometry->m_CornerNormals[corner];
                if (normal != CMeshGeometry::kNoNormal && normal < state.m_NormalStamps.size())
                    state.m_NormalStamps[normal] = kRelightStamp;
            }
        }
    }
}

void CMeshInstance::SetColorTree(const CVector3& colour, bool recursive)
{
    m_Colour[0] = colour.x;
    m_Colour[1] = colour.y;
    m_Colour[2] = colour.z;
    ++m_ChangeCounter;
    if (m_pVertexState)
    {
        const uint32_t rgb =
            (ChannelByte(colour.x) << 16) | (ChannelByte(colour.y) << 8) | ChannelByte(colour.z);
        // The new colour goes to the corners at once, with the opacity byte kept: a colour of (1,
        // 0.5, 0) writes 0xFF7F00 into the lower three bytes.
        for (uint32_t& corner : m_pVertexState->m_CornerColours)
            corner = (corner & 0xFF000000u) | rgb;
    }
    // The marking goes down the whole tree, even when the colour itself is not handed to the
    // children.
    InvalidateLighting(true);
    for (const ChildEntry& child : m_Children)
    {
        if (!child.m_pInstance)
            continue;
        // Levels of detail take the colour even without recursion, because they stand in for this
        // same instance when drawn. SetAlphaTree follows the same rule.
        if (recursive || child.m_pInstance->IsLODChild())
            child.m_pInstance->SetColorTree(colour, recursive);
    }
}

void CMeshInstance::SetAlphaTree(float opacity, bool recursive)
{
    SetOpacity(opacity);
    for (const ChildEntry& child : m_Children)
    {
        if (!child.m_pInstance)
            continue;
        if (recursive || child.m_pInstance->IsLODChild())
            child.m_pInstance->SetAlphaTree(opacity, recursive);
    }
}

// The vector serves as the normal for faces with a fixed-normal material when
// CalculateLightsOnFace bakes them.
void CMeshInstance::SetRenderVectorTree(const CVector3& vector, bool recursive)
{
    m_RenderVector = vector;
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetRenderVectorTree(vector, true);
}

void CMeshInstance::SetSectionsVisibleStamp(const CRenderContext* context, bool visible,
                                            bool recursive)
{
    // Visible sections get the context's current pass counter. Hiding, or a null context, writes 0
    // instead.
    const uint32_t stamp = visible && context ? context->m_PassCounter : 0;
    for (CMeshSection* section : m_Sections)
        if (section)
            section->m_VisitStamp = stamp;
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetSectionsVisibleStamp(context, visible, true);
}

// Without the vertex fog flag the whole instance gets one factor, taken at its world position.
// With the flag each vertex has its own, and they are recomputed here when the layer bounds or the
// layered switch differ from the stored ones.
void CMeshInstance::UpdateFog(const CFogState& fog)
{
    if (!m_pVertexState)
        return;
    CMeshInstanceVertexState& state = *m_pVertexState;
    if (!m_pSourceMesh || !(m_pSourceMesh->m_RenderFlags & kFlagVertexFog))
    {
        // The world position is read next, so the matrix has to be brought up to date first.
        UpdateWorldMatrix();
        const float factor = fog.GetLayeredFogFactor(m_WorldXForm.position);
        // The vertices already hold this factor, so rewriting them all can be skipped.
        if (factor == state.m_FogFactor)
            return;
        state.m_FogFactor = factor;
        for (CMeshInstanceVertexState::VertexEntry& entry : state.m_Vertices)
            entry.m_FogFactor = factor;
        return;
    }
    const CFogParams& params = fog.GetParams();
    if (params.m_LayerBottom != state.m_FogLayerValue1 ||
        params.m_LayerTop != state.m_FogLayerValue2 ||
        (params.m_UseLayeredFog != 0) != (state.m_bFogLayered != 0))
        UpdateVertexFog(fog);
}

void CMeshInstance::UpdateVertexFog(const CFogState& fog)
{
    if (!m_pVertexState)
        return;
    CMeshInstanceVertexState& state = *m_pVertexState;
    const CFogParams& params = fog.GetParams();
    // These copies are what UpdateFog compares against; leaving one out would make it refill the
    // vertices on each call.
    state.m_FogLayerValue1 = params.m_LayerBottom;
    state.m_FogLayerValue2 = params.m_LayerTop;
    state.m_bFogLayered = params.m_UseLayeredFog != 0 ? 1 : 0;
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    if (!geometry)
        return;
    UpdateWorldMatrix();
    // The state's array was sized when it was created, so the loop stops at the smaller of the two
    // counts in case the geometry has changed since.
    const size_t count =
        std::min(state.m_Vertices.size(), size_t(std::max(geometry->GetVertexCount(), 0)));
    for (size_t v = 0; v < count; ++v)
    {
        CVector3 local;
        CVector3 world;
        geometry->GetPosition(int32_t(v), local);
        world = m_WorldXForm.TransformPoint(local);
        state.m_Vertices[v].m_FogFactor = fog.GetLayeredFogFactor(world);
    }
}
