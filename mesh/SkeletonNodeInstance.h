#pragma once

#include "core/math/XForm.h"
#include "mesh/XFormNode.h"

#include <cstdint>

class CRenderableInstance;
class CSkeletonData;

// One joint of a placed skinned mesh, as a node of the instance's transform
// tree: it turns the joint's animated transform into the skin transform the
// renderer and the software skinning apply.
class CSkeletonNodeInstance : public CXFormNode
{
public:
    // Of m_Flags: the skin transform is up to date for this frame (cleared
    // with the world transform).
    static constexpr uint16_t kSkinValid = 0x0020;

    CSkeletonNodeInstance();
    ~CSkeletonNodeInstance() override = default;
    // The joint's name in the skeleton of the instance's source; null while
    // unbound.
    const char* GetName() const override;

    void Bind(CRenderableInstance* meshInstance, int32_t joint);
    // Parents first; joint 0 and a joint without a parent start from their
    // own transform.
    void UpdateSkinTransform();

    CRenderableInstance* m_pMeshInstance = nullptr;
    int32_t m_Joint = -1;
    CXForm m_JointXForm;
    CXForm m_SkinXForm;

private:
    const CSkeletonData* GetSkeleton() const;
};
