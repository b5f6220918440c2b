/*
 * Ties one joint of a skinned mesh to a node of the transform tree and works out the matrix that
 * carries bind-pose vertices to the animated pose. A node must be bound to a mesh instance and a
 * joint index before it can reach the skeleton. An update chains the parent joint's transform, the
 * node's own local transform and the inverse bind transform, then marks the result valid.
 */
#include "mesh/SkeletonNodeInstance.h"

#include "mesh/SkeletonData.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

CSkeletonNodeInstance::CSkeletonNodeInstance()
{
    m_LocalFlags |= kLocalNoWorldScale;
    m_JointXForm.SetIdentity();
    m_SkinXForm.SetIdentity();
}

const CSkeletonData* CSkeletonNodeInstance::GetSkeleton() const
{
    if (!m_pMeshInstance || !m_pMeshInstance->m_pSource)
        return nullptr;
    return m_pMeshInstance->m_pSource->m_pSkeleton;
}

const char* CSkeletonNodeInstance::GetName() const
{
    const CSkeletonData* skeleton = GetSkeleton();
    if (!skeleton || m_Joint < 0 || m_Joint >= skeleton->GetJointCount())
        return nullptr;
    return skeleton->m_Joints[size_t(m_Joint)].m_Name;
}

void CSkeletonNodeInstance::Bind(CRenderableInstance* meshInstance, int32_t joint)
{
    m_pMeshInstance = meshInstance;
    m_Joint = joint;
}

void CSkeletonNodeInstance::UpdateSkinTransform()
{
    UpdateWorldMatrix();
    CXForm local;
    m_LocalXForm.Compose(GetAnimatedMatrix(), local);
    auto* parent = dynamic_cast<CSkeletonNodeInstance*>(m_Parent);
    if (m_Joint != 0 && parent)
    {
        // Climbs only while ancestors are stale, so joints that share a parent reuse its transform
        // as long as its flag stays set.
        if (!(parent->m_Flags & kSkinValid))
            parent->UpdateSkinTransform();
        parent->m_JointXForm.Compose(local, m_JointXForm);
    }
    else
        m_JointXForm = local;
    const CSkeletonData* skeleton = GetSkeleton();
    if (skeleton && m_Joint >= 0 && size_t(m_Joint) < skeleton->m_InverseBind.size())
        m_JointXForm.Compose(skeleton->m_InverseBind[size_t(m_Joint)], m_SkinXForm);
    else
        m_SkinXForm = m_JointXForm;
    m_Flags |= kSkinValid;
}
