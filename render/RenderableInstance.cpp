/*
 * Answers the render context's questions about a placed instance and keeps its opacity, visibility
 * and source binding. Opacity is the product of a base value and an animated factor; both routes
 * end in SetOpacity, which stores the clamped result as the fourth colour component. Without a
 * source, the queries fall back to zero, null or the node's own origin.
 */
#include "render/RenderableInstance.h"

#include "core/math/Matrix4.h"
#include "core/math/XForm.h"
#include "mesh/AnimTrack.h"
#include "mesh/GeometryBuffer.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <cmath>

CRenderableInstance::CRenderableInstance()
{
    m_WorldMatrix.SetIdentity();
    m_OpacityChannel.Init();
}

CRenderableInstance::~CRenderableInstance() = default;

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] int32_t CRenderableInstance::GetBatchCount()
{
    if (!m_pSource || !m_pSource->m_pGeometry)
        return 0;
    return m_pSource->m_pGeometry->GetSectionCount();
}

CMaterial* CRenderableInstance::GetPassMaterial(int32_t batch, int32_t kind)
{
    if (kind == 0)
        return GetBatchMaterial(batch);
    if (kind == 2)
        return GetBatchLightmapMaterial(batch);
    return nullptr;
}

CMaterial* CRenderableInstance::GetSectionMaterial(int32_t section)
{
    return m_pSource ? m_pSource->GetMaterial(section) : nullptr;
}

// When the answer is false, out is left unwritten.
bool CRenderableInstance::GetPassMatrix(int32_t batch, int32_t kind, CMatrix4& out)
{
    if (kind != 0)
        return false;
    const CXForm* transform = GetBatchTransform(batch);
    if (!transform)
        return false;
    transform->BuildMatrix4(out);
    return true;
}

void CRenderableInstance::SetSource(CRenderableSource* source)
{
    m_pSource = source;
    m_pCurrentLOD = source ? source->GetFirstLOD() : nullptr;
    // Moves even when the same source is set again.
    ++m_ChangeCounter;
}

void CRenderableInstance::UpdateOpacityFromKeys()
{
    // The track must not be null here; GetOpacity tests it before calling.
    if (!m_AnimTrack->m_ScalarKeys.empty())
        UpdateOpacity();
}

void CRenderableInstance::UpdateOpacity()
{
    float factor = EvaluateTopOpScalar(&m_OpacityChannel);
    switch (m_pSource ? m_pSource->m_OpacityRounding : CRenderableSource::kRoundNone)
    {
    case CRenderableSource::kRoundNearest:
        // Halves go up: 0.5 gives 1, 0.49 gives 0.
        factor = std::floor(factor + 0.5f);
        break;
    case CRenderableSource::kRoundDown:
        factor = std::floor(factor);
        break;
    case CRenderableSource::kRoundUp:
        factor = std::ceil(factor);
        break;
    default:
        break;
    }
    if (factor != m_AnimatedOpacity)
    {
        // Stored before SetOpacity, which multiplies by it. The base is passed back unchanged, so
        // the factor never accumulates in it.
        m_AnimatedOpacity = factor;
        SetOpacity(m_BaseOpacity);
    }
}

void CRenderableInstance::SetOpacity(float value)
{
    // The base is kept unclamped, as only the product is limited: base 2 with factor 0.25 gives
    // 0.5.
    m_BaseOpacity = value;
    const float effective = std::clamp(value * m_AnimatedOpacity, 0.0f, 1.0f);
    if (effective != m_Colour[3])
    {
        m_Colour[3] = effective;
        OnOpacityChanged();
    }
}

void CRenderableInstance::SetVisible(bool visible)
{
    if (m_bHidden == !visible)
        return;
    m_bHidden = !visible;
    // The physics world keeps nothing by what is drawn, so it is not told
    // of the change.
}

void CRenderableInstance::GetWorldCentre(CVector3& out)
{
    const CVector3 centre = m_pSource ? m_pSource->m_Centre : CVector3{0.0f, 0.0f, 0.0f};
    out = GetWorldXForm().TransformPoint(centre);
}

// Level fills bits 20 to 31, the vertex buffer handle 12 to 19, the source 0 to 11. Pointers are
// cut to 32 bits and folded, so different instances can share a key: equal keys do not prove equal
// state.
uint32_t CRenderableInstance::GetSortKey() const
{
    const uint32_t level = uint32_t(reinterpret_cast<uintptr_t>(m_pCurrentLOD));
    const uint32_t source = uint32_t(reinterpret_cast<uintptr_t>(m_pSource));
    const uint32_t handle = m_pSource && m_pSource->m_pGeometry
                                ? uint32_t(m_pSource->m_pGeometry->m_VertexBufferHandle)
                                : 0xFFFFFFFEu;
    const uint32_t levelBits = (level ^ (level >> 9) ^ (level >> 20)) & 0xFFFu;
    // Folds the four bytes into one: without geometry, 0xFFFFFFFE gives FE ^ FF ^ FF ^ FF = 01.
    const uint32_t handleBits = (handle ^ (handle >> 8) ^ (handle >> 16) ^ (handle >> 24)) & 0xFFu;
    const uint32_t sourceBits = (source ^ (source >> 11) ^ (source >> 20)) & 0xFFFu;
    return levelBits << 20 | handleBits << 12 | sourceBits;
}
