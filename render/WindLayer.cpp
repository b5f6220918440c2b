#include "render/WindLayer.h"

#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

void CWindLayer::Update()
{
    if (!m_pNode)
        return;
    // A wave weighs as much as it is large: an animation that grows or
    // shrinks the wave node makes the wind gust and calm.
    const CRenderableSource* source = m_pNode->m_pSource;
    m_Weight = (source ? source->m_BoundingRadius : 0.0f) * m_pNode->GetWorldScale();
    m_Transform = m_pNode->GetWorldXForm();
    m_Strength = m_Transform.orientation.row[0].Length();
    m_InverseStrength = m_Strength > 0.0f ? 1.0f / m_Strength : 0.0f;
    m_Transform.orientation.Orthonormalize();
}
