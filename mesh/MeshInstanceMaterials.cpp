#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"

CMaterial* CMeshInstance::GetMaterial(int32_t index)
{
    if (!m_pSourceMesh || index < 0 || index >= m_pSourceMesh->GetMaterialCount())
        return nullptr;
    const CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    if (size_t(index) < owner->m_pMaterialOverrides.size())
        return owner->m_pMaterialOverrides[size_t(index)];
    return m_pSourceMesh->GetMaterial(index);
}

void CMeshInstance::UpdateTextureSets(const CAnimationSequence* /*sequence*/)
{
    // Flip-book texture sets are not stepped by sequences yet.
}

void CMeshInstance::UpdateTextureTransforms(const CAnimationSequence* /*sequence*/)
{
    // Texture-transform tracks are not evaluated by sequences yet.
}
