/*
 * Finds the slot of a named material in the node's source mesh and later overrides that slot on
 * the whole tree of the source carrier's mesh instance. The name and the node arrive through
 * different calls, so each of them repeats the search. SetTexture relies on the slot and blend
 * settings the search stored.
 */
#include "ui/UITextureSwapper.h"

#include "core/math/XForm.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "ui/UIMeshCarrier.h"
#include "ui/UIPropertyText.h"

#include <strings.h>

namespace
{
// The slot's material and transform on every instance of the tree.
void SetSlotOnTree(CMeshInstance& node, int32_t index, CMaterial* material, const CXForm* transform)
{
    // The same slot number is used on every instance. Without a transform, the texture matrix
    // already there stays.
    node.SetMaterialOverride(index, material, false);
    if (transform)
        node.SetTextureMatrix(index, *transform);
    for (const CMeshInstance::ChildEntry& entry : node.m_Children)
        if (entry.m_pInstance)
            SetSlotOnTree(*entry.m_pInstance, index, material, transform);
}
} // namespace

void CUITextureSwapper::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIElement::ParseProperties(text, attachIndex);
    m_MaterialName.clear();
    if (text)
        GetProperty(text, "material_name", &m_MaterialName);
    FindMaterialSlot();
}

void CUITextureSwapper::SetMeshInstance(CMeshInstance* node)
{
    C3DUIElement::SetMeshInstance(node);
    FindMaterialSlot();
}

void CUITextureSwapper::FindMaterialSlot()
{
    // Reset first, so that a failed search turns SetTexture off instead of leaving an old slot in
    // use.
    m_MaterialIndex = -1;
    CShadedMesh* mesh = m_pNode ? m_pNode->m_pSourceMesh : nullptr;
    if (!mesh || m_MaterialName.empty())
        return;
    for (int32_t i = 0; i < mesh->GetMaterialCount(); ++i)
    {
        const CMaterial* material = mesh->GetMaterial(i);
        if (!material || strcasecmp(material->GetName(), m_MaterialName.c_str()) != 0)
            continue;
        m_MaterialIndex = i;
        m_KeptFlags = material->m_MaterialFlags & kKeptMaterialFlags;
        m_BlendMode = material->GetBlendMode();
        m_AlphaReference = material->m_RenderFlags & CMaterial::kAlphaRefMask;
        m_BlendParameter = material->m_BlendParameter & 0xFFu;
        m_bTwoSided = (material->m_MaterialFlags & CMaterial::kTwoSided) != 0;
        return;
    }
}

void CUITextureSwapper::SetTexture(CMaterial* material, const CXForm* textureTransform)
{
    CMeshInstance* root = m_pSourceCarrier ? m_pSourceCarrier->GetMeshInstance() : nullptr;
    if (!m_pNode || m_MaterialIndex < 0 || !root || !m_pNode->m_pSourceMesh)
        return;
    if (!material)
    {
        CXForm identity;
        identity.SetIdentity();
        SetSlotOnTree(*root, m_MaterialIndex, m_pNode->m_pSourceMesh->GetMaterial(m_MaterialIndex),
                      m_bTransformed ? &identity : nullptr);
        m_bTransformed = false;
        return;
    }
    if (m_bCopySettings)
    {
        material->m_MaterialFlags = (material->m_MaterialFlags & ~kKeptMaterialFlags) | m_KeptFlags;
        material->SetBlendState(m_BlendMode, m_AlphaReference, m_BlendParameter, m_bTwoSided);
    }
    SetSlotOnTree(*root, m_MaterialIndex, material, textureTransform);
    m_bTransformed = m_bTransformed || textureTransform;
}
