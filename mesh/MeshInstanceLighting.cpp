#include "lighting/ObjectLighting.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"

namespace
{
// The refresh band of meshes whose lighting is baked in (lightmaps or
// vertex colours): never relit.
constexpr float kBakedBand = 1000000.0f;
// The band of an instance whose lighting was switched off.
constexpr float kUnlitBand = 10000000.0f;

bool HasBakedLighting(const CShadedMesh* source)
{
    CGeometryBuffer* geometry = source ? source->m_pGeometry : nullptr;
    return geometry && (geometry->HasUVSet(2) || geometry->HasUVSet(1));
}
} // namespace

void CMeshInstance::EnableVertexState(bool enable)
{
    if ((m_pVertexState != nullptr) == enable)
        return;
    if (enable)
    {
        m_pVertexState = std::make_unique<CMeshInstanceVertexState>();
        if (HasBakedLighting(m_pSourceMesh))
        {
            m_pVertexState->m_BandLow = kBakedBand;
            m_pVertexState->m_BandHigh = kBakedBand;
            m_pVertexState->m_CurrentLevel = kBakedBand;
            m_pVertexState->m_BandRange = 0.0f;
        }
    }
    else
    {
        RemovePartialRenderLists();
        m_pVertexState.reset();
    }
    // Children are drawn on the same road as their parent.
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->EnableVertexState(true);
}

void CMeshInstance::SetupLighting(bool enable, float bandLow, float bandHigh, bool recursive)
{
    if (!m_bOwnLighting && m_pParent)
    {
        ReleaseLighting();
        m_pLighting = m_pRoot ? m_pRoot->m_pLighting : nullptr;
    }
    else if (enable)
    {
        // A record shared before the instance took its own lighting stays
        // with its owner.
        if (!m_bLightingOwned)
        {
            m_pLighting = new CObjectLighting();
            m_bLightingOwned = true;
        }
    }
    else
    {
        ReleaseLighting();
    }
    if (m_pVertexState)
    {
        if (bandHigh < bandLow)
            bandLow = bandHigh;
        CMeshInstanceVertexState& state = *m_pVertexState;
        if (enable)
        {
            state.m_CurrentLevel = bandLow;
            state.m_BandLow = bandLow;
            state.m_BandHigh = bandHigh;
            state.m_BandRange = bandHigh - bandLow;
        }
        else
        {
            state.m_CurrentLevel = kUnlitBand;
            state.m_BandLow = kUnlitBand;
            state.m_BandHigh = kUnlitBand;
            state.m_BandRange = 0.0f;
        }
    }
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetupLighting(enable, bandLow, bandHigh, true);
}

void CMeshInstance::ReleaseLighting()
{
    if (m_bLightingOwned)
        delete m_pLighting;
    m_pLighting = nullptr;
    m_bLightingOwned = false;
}

void CMeshInstance::AddLocalLights()
{
    // No light is made from light attach points yet: the lighting code
    // builds none from a stored description.
}

void CMeshInstance::OnOpacityChanged()
{
    // The per-face corner colours that would carry the opacity are not kept
    // yet; the renderer reads the instance's own opacity.
}
